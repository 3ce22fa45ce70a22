// Helpers of the what-if command tests: the live plan they start from, the
// whole file as text (to show that a refused write changed nothing) and a
// table of refused calls.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/command_test_fixture.h"
#include "sqlite/sqlite.h"

namespace app::testing_support {

class SandboxCommandTest : public CommandTest {
 protected:
  // The live plan the sessions work beside: Checking (account 1, 1000) with
  // pay (stream 1, 2000 into Checking) and rent (bill 1, 800 from Checking).
  void add_live_pay_and_rent() {
    add_rows("accounts", nlohmann::json::parse(R"(
        {"id": 1, "name": "Checking", "type": "checking", "current_balance": 1000}
      )"));
    add_rows("income_streams", nlohmann::json::parse(R"(
        {"id": 1, "scenario_id": 1, "label": "Pay", "amount": 2000, "start_month": "2026-01-01",
         "deposit_account_id": 1}
      )"));
    add_rows("bills", nlohmann::json::parse(R"(
        {"id": 1, "label": "Rent", "default_amount": 800, "start_month": "2026-01-01", "pay_from_account_id": 1}
      )"));
  }

  // Every row of every table, in rowid order, as one text.
  std::string snapshot() {
    auto file = on_file(sqlite::OpenMode::ReadOnly, [](auto& c) { return db::plan_rows::whole_file(c, false); });
    if (!file) return {};
    std::string out;
    for (const auto& [name, rows] : file->items()) {
      if (!name.starts_with("sqlite_")) out += name + ": " + rows.dump() + "\n";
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
};

}  // namespace app::testing_support
