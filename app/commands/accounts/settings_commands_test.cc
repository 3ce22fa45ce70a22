#include <gtest/gtest.h>

#include "app/commands/plan_item_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::PlanItemCommandTest;

class SettingsCommands : public PlanItemCommandTest {
 protected:
  void SetUp() override {
    PlanItemCommandTest::SetUp();
    add_rows("accounts", json::parse(R"([
        {"id": 5, "name": "Checking", "type": "checking"},
        {"id": 6, "name": "Savings", "type": "savings"}
      ])"));
    set_rows(
        "user_settings",
        {{"birth_year", 1980}, {"projection_end_year", 2060}, {"default_account_id", 6}, {"updated_at", "2000-01-01"}});
  }

  // [birth_year, projection_end_year, default_account_id] as stored.
  json stored() {
    auto r = rows("user_settings")[0];
    return {r["birth_year"], r["projection_end_year"], r["default_account_id"]};
  }
};

// Today is 15 June 2026 in these tests.
TEST_F(SettingsCommands, RefusalsAreExactAndWriteNothing) {
  expect_refusals({
      // The projection ends on 1 January of the end year, so the current
      // year would leave no month to project.
      {"update_settings",
       {{"body", {{"projection_end_year", 2026}}}},
       "update_settings: invalid: projection_end_year cannot be in the past"},
      {"update_settings",
       {{"body", {{"projection_end_year", 1999}, {"birth_year", 1990}}}},
       "update_settings: invalid: projection_end_year cannot be in the past"},
      {"update_settings",
       {{"body", {{"projection_end_year", 2127}}}},
       "update_settings: invalid: projection_end_year cannot exceed 2126"},
      // Years and the account are whole numbers: neither 2050.0 nor "2050" is a year.
      {"update_settings", {{"body", {{"projection_end_year", 2050.0}}}}, "projection_end_year must be a whole number"},
      {"update_settings", {{"body", {{"projection_end_year", "2050"}}}}, "projection_end_year must be a whole number"},
      {"update_settings", {{"body", {{"birth_year", 1990.5}}}}, "birth_year must be a whole number"},
      {"update_settings", {{"body", {{"default_account_id", 5.0}}}}, "default_account_id must be a whole number"},
      {"update_settings", {{"body", {{"default_account_id", 99}}}}, "update_settings: invalid: account 99 not found"},
      {"update_settings", json::object(), "update_settings: body required"},
  });
  remove_rows("user_settings");
  expect_refusals({{"update_settings",
                    {{"body", {{"birth_year", 1990}}}},
                    "update_settings: invalid: user settings not initialised"},
                   {"get_settings", json::object(), "get_settings: sqlite: Query returned no rows"}});
}

TEST_F(SettingsCommands, FieldsAreIntegersAndTheDefaultAccountHasThreeStates) {
  struct Case {
    json body;
    json stored;  // [birth_year, projection_end_year, default_account_id]
  };
  const Case cases[] = {
      {{{"projection_end_year", 2027}}, {1980, 2027, 6}},
      {{{"projection_end_year", 2126}}, {1980, 2126, 6}},
      {{{"birth_year", nullptr}}, {nullptr, 2060, 6}},
      {{{"birth_year", 1991}}, {1991, 2060, 6}},
      {{{"default_account_id", 5}}, {1980, 2060, 5}},
      {{{"default_account_id", nullptr}}, {1980, 2060, nullptr}},
      {json::object(), {1980, 2060, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    TearDown();
    SetUp();
    auto record = answer("update_settings", {{"body", c.body}});
    EXPECT_EQ(stored(), c.stored);
    // Every update stamps the row, even one that changes no column.
    EXPECT_NE(record["updated_at"], "2000-01-01");
    EXPECT_EQ(record, rows("user_settings")[0]);
    EXPECT_EQ(record.size(), 6u);
  }
  // A value of another type is refused, never taken for a clear.
  TearDown();
  SetUp();
  const auto before = rows("user_settings");
  EXPECT_EQ(json::parse(call("update_settings", {{"body", {{"default_account_id", "5"}}}}).json)["detail"],
            "default_account_id must be a whole number");
  EXPECT_EQ(rows("user_settings"), before);
  // A body that is no object names no field: refused, not taken as "change
  // nothing".
  for (const json& body : {json(nullptr), json::array({1})}) {
    SCOPED_TRACE(body.dump());
    expect_refused("update_settings", {{"body", body}}, {{"code", "error"}, {"detail", "body must be an object"}});
  }
}

TEST_F(SettingsCommands, OnlyTheFirstRowIsChangedAndRead) {
  add_rows("user_settings", json::parse(R"({"id": 7, "projection_end_year": 2090})"));
  EXPECT_EQ(answer("update_settings", {{"body", {{"birth_year", 1970}}}})["id"], 1);
  EXPECT_EQ(rows("user_settings")[1]["birth_year"], nullptr);
  auto got = answer("get_settings", json::object());
  ASSERT_TRUE(got.is_object());
  EXPECT_EQ(got["default_account_in_use"], 6);
  got.erase("default_account_in_use");
  EXPECT_EQ(got, rows("user_settings")[0]);
}

TEST_F(SettingsCommands, TheDefaultProjectionRunsToTheNewEndYear) {
  answer("update_settings", {{"body", {{"projection_end_year", 2029}}}});
  auto projected = answer("project", {{"req", json::object()}});
  EXPECT_EQ(projected["start_month"], "2026-06-01");
  EXPECT_EQ(projected["end_month"], "2029-01-01");
}

// With no default account chosen and no checking account, the account bills
// fall back to is the first that pays bills, never a card or a credit line
// with a lower id: the card's payment bill, which names no payer, is paid
// from the savings and brings the card's balance down.
TEST_F(SettingsCommands, TheFallbackDefaultAccountIsNeverADebt) {
  remove_rows("accounts");
  set_rows("user_settings", {{"default_account_id", nullptr}});
  add_rows("accounts", json::parse(R"([
      {"id": 1, "name": "Visa", "type": "credit_card", "current_balance": 500, "cc_payment_type": "fixed",
       "cc_fixed_amount": 100},
      {"id": 2, "name": "Line", "type": "line_of_credit", "current_balance": 0},
      {"id": 3, "name": "Savings", "type": "savings", "current_balance": 5000}
    ])"));
  add_rows("bills", json::parse(R"(
      {"id": 1, "label": "Visa payment", "default_amount": 100, "frequency": "monthly", "start_month": "2026-06-01",
       "pay_to_account_id": 1, "parent_account_id": 1, "auto_source_account_id": 1}
    )"));
  const json june = answer("project", {{"req", {{"end_month", "2026-07"}}}})["months"]["2026-06-01"];
  EXPECT_EQ(june["account_balances"]["3"], 4900.0);
  EXPECT_EQ(june["account_balances"]["1"], -400.0);
  EXPECT_EQ(june["bills_applied"]["1"], 100.0);
  EXPECT_EQ(answer("get_settings", json::object())["default_account_in_use"], 3);
}

// The settings answer which account the forecast charges a bill that names
// no payer, so the page never works it out: the stored choice while it is
// open, else the first checking account, else the first that pays bills.
TEST_F(SettingsCommands, TheSettingsNameTheDefaultAccountInUse) {
  struct Case {
    const char* name;
    json stored;
    const char* accounts;
    json in_use;
  };
  const Case cases[] = {
      {"the stored choice", 6, R"([{"id": 5, "type": "checking"}, {"id": 6, "type": "savings"}])", 6},
      {"none stored: the first checking", nullptr,
       R"([{"id": 4, "type": "savings"}, {"id": 5, "type": "checking"}, {"id": 6, "type": "checking"}])", 5},
      {"a closed choice", 6, R"([{"id": 4, "type": "savings"}, {"id": 6, "type": "checking", "is_active": 0}])", 4},
      {"only debts", nullptr, R"([{"id": 1, "type": "credit_card"}, {"id": 2, "type": "line_of_credit"}])", nullptr},
      {"no account", nullptr, "[]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_rows("user_settings", {{"default_account_id", nullptr}});
    remove_rows("accounts");
    json accounts = json::parse(c.accounts);
    for (json& a : accounts) a["name"] = "Account " + std::to_string(a["id"].get<int>());
    if (!accounts.empty()) add_rows("accounts", accounts);
    if (!c.stored.is_null()) set_rows("user_settings", {{"default_account_id", c.stored}});
    EXPECT_EQ(answer("get_settings", json::object())["default_account_in_use"], c.in_use);
  }
}

}  // namespace
}  // namespace app
