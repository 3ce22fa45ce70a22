// Test support for the transfer commands: a small household and a snapshot
// of the whole file, to show that a refused or previewed change leaves no
// trace behind.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/command_test_fixture.h"
#include "db-loader/db_loader.h"
#include "sqlite/sqlite.h"

namespace app::testing_support {

class TransferTest : public CommandTest {
 protected:
  // Every row of every table, `sqlite_sequence` included, keyed by table.
  nlohmann::json whole_file() {
    auto conn = sqlite::Connection::open(path_, sqlite::OpenMode::ReadOnly);
    EXPECT_TRUE(conn);
    nlohmann::json out = nlohmann::json::object();
    auto tables =
        loader::query_rows_json(*conn, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {});
    EXPECT_TRUE(tables);
    for (const auto& t : *tables) {
      const std::string name = t["name"];
      auto rows = loader::query_rows_json(*conn, "SELECT rowid AS rowid_, * FROM \"" + name + "\" ORDER BY rowid", {});
      EXPECT_TRUE(rows) << name;
      out[name] = rows ? *rows : nlohmann::json();
    }
    return out;
  }

  // Rows of one query, for the tests' own checks.
  nlohmann::json rows(const std::string& sql) {
    auto conn = sqlite::Connection::open(path_, sqlite::OpenMode::ReadOnly);
    EXPECT_TRUE(conn);
    auto r = loader::query_rows_json(*conn, sql, {});
    EXPECT_TRUE(r) << sql;
    return r ? *r : nlohmann::json();
  }

  // The rejection value of a call that must fail.
  nlohmann::json rejection(std::string_view name, const nlohmann::json& args) {
    auto r = call(name, args);
    EXPECT_FALSE(r.ok) << name << " " << args.dump() << " -> " << r.json;
    return nlohmann::json::parse(r.json);
  }

  static nlohmann::json error(const std::string& detail) { return {{"code", "error"}, {"detail", detail}}; }
};

}  // namespace app::testing_support
