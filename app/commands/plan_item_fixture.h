// Dispatcher tests of the scenario, one-time, milestone, chart and settings
// commands: the fixture's plan file and its rows read back (refused calls go
// through CommandTest::expect_refusals).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_test_fixture.h"

namespace app::testing_support {

class PlanItemCommandTest : public CommandTest {
 protected:
  // Every row of `table` in id order, as the row lister answers them.
  nlohmann::json rows(const std::string& table) { return stored_rows(table, {}, nlohmann::json::object(), {"id"}); }

  // The id of the row a command made.
  std::int64_t make(std::string_view command, const nlohmann::json& args) {
    return answer(command, args)["id"].get<std::int64_t>();
  }

  // Checking with 5,000, Savings, and a Visa owing 300 paid in full from
  // Checking: the accounts most plans' money moves through.
  struct Accounts {
    std::int64_t checking = 0, savings = 0, card = 0;
  };
  Accounts make_accounts() {
    Accounts a;
    a.checking = make("create_account", {{"body", {{"name", "Checking"}, {"current_balance", 5000}}}});
    a.savings = make("create_account", {{"body", {{"name", "Savings"}, {"type", "savings"}}}});
    a.card = make("create_account", {{"body",
                                      {{"name", "Visa"},
                                       {"type", "credit_card"},
                                       {"current_balance", 300},
                                       {"cc_payment_type", "full"},
                                       {"cc_payment_account_id", a.checking}}}});
    return a;
  }

  // The `project` answer between two months ("YYYY-MM").
  nlohmann::json project(const std::string& start, const std::string& end) {
    return answer("project", {{"req", {{"start_month", start}, {"end_month", end}}}});
  }
};

}  // namespace app::testing_support
