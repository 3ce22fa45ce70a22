// Test helpers: real plan files in a temporary folder, built from the
// current schema, filled with plain INSERT statements.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"
#include "sqlite/sqlite.h"

namespace loader::testing {

// A plan file in a fresh temporary folder, removed with the object.
class TempPlan {
 public:
  TempPlan() {
    auto base = std::filesystem::temp_directory_path() /
                ("merivane-loader-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    dir_ = base;
    path_ = (base / "plan.db").string();
  }
  ~TempPlan() {
    conn_ = sqlite::Connection{};
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempPlan(const TempPlan&) = delete;
  TempPlan& operator=(const TempPlan&) = delete;

  const std::string& path() const { return path_; }
  const std::filesystem::path& dir() const { return dir_; }

  // A file built the way the program builds its first file: the current
  // schema with its seed rows (scenario 1 "Current" as the baseline). The
  // end year is pinned so that answers do not follow the clock; the build
  // writes nothing dated, so its day is any.
  static std::unique_ptr<TempPlan> with_schema() {
    auto p = std::make_unique<TempPlan>();
    auto made = db::create_fresh_db(p->path(), engine::make_date(2026, 6, 15));
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().text());
    p->exec("UPDATE user_settings SET projection_end_year = 2066");
    return p;
  }

  // A writable connection kept open for the test's inserts.
  sqlite::Connection& conn() {
    if (conn_.handle() == nullptr) {
      auto c = sqlite::Connection::open(path_, sqlite::OpenMode::Create);
      EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().message);
      conn_ = std::move(*c);
      // Tests write rows that refer to items they never create; the loader
      // itself does not rely on the references.
      EXPECT_TRUE(conn_.exec("PRAGMA foreign_keys = OFF").has_value());
    }
    return conn_;
  }

  void exec(const std::string& sql) {
    auto r = conn().exec(sql);
    ASSERT_TRUE(r.has_value()) << r.error().message << "\n" << sql;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
  std::string path_;
  sqlite::Connection conn_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string testdata(const std::string& name) {
  return std::string(MERIVANE_SOURCE_DIR) + "/db-loader/testdata/" + name;
}

}  // namespace loader::testing
