// Test support for the plan-file tests: temporary folders and real files.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db-writer/db_writer.h"

namespace db::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "merivane-db-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline sqlite::Connection open_plain(const std::string& path) {
  auto c = sqlite::Connection::open(path, sqlite::OpenMode::Create);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().message);
  return std::move(*c);
}

inline void exec_ok(sqlite::Connection& c, std::string_view sql) {
  auto r = c.exec(sql);
  ASSERT_TRUE(r.has_value()) << r.error().message << "\n" << sql;
}

inline std::int64_t int_of(sqlite::Connection& c, std::string_view sql) {
  auto r = c.query_int(sql);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message) << "\n" << sql;
  return r.value_or(-999);
}

// Every row of a query as text cells joined by "|" ("NULL" for NULL).
inline std::vector<std::string> rows_of(sqlite::Connection& c, std::string_view sql) {
  std::vector<std::string> out;
  auto stmt = c.prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << (stmt ? "" : stmt.error().message) << "\n" << sql;
  if (!stmt) return out;
  while (true) {
    auto more = stmt->step();
    EXPECT_TRUE(more.has_value());
    if (!more || !*more) break;
    std::string row;
    for (int i = 0; i < stmt->column_count(); ++i) {
      if (i > 0) row += "|";
      switch (stmt->column_type(i)) {
        case 1: row += std::to_string(stmt->get_int(i).value_or(0)); break;
        case 2: row += fmt::format("{}", stmt->get_float(i).value_or(0)); break;
        case 3: row += stmt->get_text(i).value_or("?"); break;
        case 5: row += "NULL"; break;
        default: row += "BLOB"; break;
      }
    }
    out.push_back(row);
  }
  return out;
}

// A plan file at version 7 exactly as the first-run build writes it, before
// its upgrade.
inline void write_v7_file(const std::string& path) {
  auto c = open_plain(path);
  exec_ok(c, db::schema::fresh_build_batch());
}

}  // namespace db::testing
