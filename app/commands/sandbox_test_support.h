// Helpers of the what-if command tests: the whole file as text (to show that
// a refused write changed nothing) and a table of refused calls.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/command_test_fixture.h"
#include "db-loader/db_loader.h"
#include "sqlite/sqlite.h"

namespace app::testing_support {

class SandboxCommandTest : public CommandTest {
 protected:
  // Every row of every table, in rowid order, as one text.
  std::string snapshot() {
    auto conn = sqlite::Connection::open(path_, sqlite::OpenMode::ReadOnly);
    EXPECT_TRUE(conn);
    if (!conn) return {};
    auto tables = loader::query_rows_json(
        *conn, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name", {});
    EXPECT_TRUE(tables);
    if (!tables) return {};
    std::string out;
    for (const auto& t : *tables) {
      const std::string name = t["name"].get<std::string>();
      auto rows = loader::query_rows_json(*conn, "SELECT * FROM \"" + name + "\" ORDER BY rowid", {});
      EXPECT_TRUE(rows) << name;
      if (rows) out += name + ": " + rows->dump() + "\n";
    }
    return out;
  }

  // One call that must be refused with exactly `rejection` (a CommandError
  // detail, or the plain text of an argument failure) and write nothing.
  struct Refusal {
    std::string command;
    nlohmann::json args;
    std::string rejection;
  };

  void expect_refused(const std::vector<Refusal>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command + " " + c.args.dump());
      const std::string before = snapshot();
      auto r = call(c.command, c.args);
      ASSERT_FALSE(r.ok) << r.json;
      auto value = nlohmann::json::parse(r.json);
      if (value.is_object()) {
        EXPECT_EQ(value["code"], "error");
        EXPECT_EQ(value["detail"], c.rejection);
      } else {
        EXPECT_EQ(value, c.rejection);
      }
      EXPECT_EQ(snapshot(), before);
    }
  }

  // Row count of a statement's answer, for "nothing of the session is left".
  std::int64_t count(const std::string& sql) {
    auto conn = sqlite::Connection::open(path_, sqlite::OpenMode::ReadOnly);
    EXPECT_TRUE(conn);
    auto n = conn->query_int(sql);
    EXPECT_TRUE(n) << sql;
    return n.value_or(-1);
  }
};

}  // namespace app::testing_support
