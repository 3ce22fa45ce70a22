/*
 * Thin adapters over the database layers: each opening step turns a typed error into finished text
 * behind "open db: " and moves the connection out to the caller. The path step passes db's answer
 * through unchanged and ignores the host.
 */
#include "app/db_steps.h"

#include <fmt/format.h>

#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {

std::expected<std::string, std::string> resolve_database_path(Host&) { return db::database_path(); }

std::expected<sqlite::Connection, std::string> open_for_writing(const std::string& path) {
  auto conn = db::open_rw(path);
  if (!conn) return std::unexpected(fmt::format("open db: {}", conn.error().text()));
  return std::move(*conn);
}

std::expected<sqlite::Connection, std::string> open_for_reading(const std::string& path) {
  auto conn = loader::open_plan_readonly(path);
  if (!conn) return std::unexpected(fmt::format("open db: {}", loader::loader_error_text(conn.error())));
  return std::move(*conn);
}

}  // namespace app
