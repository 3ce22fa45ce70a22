// The shared steps of every database command after its arguments are
// decoded: resolving the file and opening it. Each failure is the finished
// detail of the command's CommandError.
#pragma once

#include <expected>
#include <string>

#include "app/app.h"
#include "sqlite/sqlite.h"

namespace app {

// The plan file's path; the failure text goes to the page unprefixed (for
// instance while another running copy holds the start-up gate).
std::expected<std::string, std::string> resolve_database_path(Host& host);

// The write-open, which also brings an older file up to date; a failure is
// "open db: {}" with the write error's text.
std::expected<sqlite::Connection, std::string> open_for_writing(const std::string& path);

// The read-only open with the schema-version gate; a failure is
// "open db: {}" with the loader's text.
std::expected<sqlite::Connection, std::string> open_for_reading(const std::string& path);

}  // namespace app
