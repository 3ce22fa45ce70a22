// The plan file's first-run build and the start-up database step. Where the
// file is, and whether another running copy keeps this one from it, are the
// caller's to know.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "db-writer/write_error.h"
#include "engine/dates.h"

namespace db {

// What the start-up step could not do, beside the line it wrote.
struct StartupFailure {
  // The first run could not make the plan: the sentence with its cause and
  // way out, as the commands name it.
  std::optional<std::string> not_made;
  // The plan that is there could not be write-opened (a damaged file, one of
  // a newer version, a read-only one, ...): whether a read fails too, and in
  // which words, is the reader's to say.
  bool not_opened = false;
};

// Builds the file at `path` on the first run, else write-opens it once (which
// upgrades it), on the day `today`. Never fails: problems, a path that could
// not be resolved among them, go to standard error. At most one start-up step
// runs at a time in the process. Answers what it could not do, so the
// start-up question can say it at once; nothing when it did its work.
std::optional<StartupFailure> startup_open_database(const std::expected<std::string, std::string>& path,
                                                    engine::Date today);

// The first-run build: version 7 from the stored texts into a file of its
// own beside `path` ("<path>.creating-XXXXXX"), upgraded on the day `today`,
// then moved into place. Leaves a file that appeared meanwhile alone (the
// build is thrown away and the caller opens that plan), so any number of
// processes may call it at once on the same path and all succeed. An empty
// file at `path` counts as absent. A plan it could not make is refused with
// the sentence the commands answer for its folder (a missing folder that
// cannot be made, a read-only one, a full disk, ...) when the one mapping
// knows the cause.
WriteResult<void> create_fresh_db(const std::string& path, engine::Date today);

}  // namespace db
