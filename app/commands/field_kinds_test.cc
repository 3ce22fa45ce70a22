// Values of the wrong kind in a command's body are refused, whichever command
// sends them, instead of being stored as something else (a string balance as
// 0, a fraction day as none, a seventh flag value, a day that does not exist)
// and the plan file's bytes stay as they were. What the page sends is still
// taken.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/commands/plan_item_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::PlanItemCommandTest;

class FieldKinds : public PlanItemCommandTest {
 protected:
  void SetUp() override {
    PlanItemCommandTest::SetUp();
    const auto accounts = make_accounts();
    checking_ = accounts.checking;
    savings_ = accounts.savings;
    card_ = accounts.card;
    bill_ = make("create_bill", {{"body",
                                  {{"label", "Rent"},
                                   {"default_amount", 1000},
                                   {"start_month", "2026-07"},
                                   {"end_month", "2027-06"},
                                   {"pay_from_account_id", checking_}}}});
    milestone_ = make("create_milestone", {{"body", {{"label", "Move"}, {"planned_month", "2027-02"}}}});
  }

  // Runs each refused call and checks its exact text and that the file's
  // bytes did not change.
  void expect_refused(const std::vector<std::tuple<std::string, json, std::string>>& cases) {
    for (const auto& [command, args, detail] : cases) {
      SCOPED_TRACE(command + " " + args.dump().substr(0, 200));
      const std::string before = file_bytes();
      auto reply = call(command, args);
      EXPECT_FALSE(reply.ok) << reply.json;
      EXPECT_EQ(testing_support::code_and_detail(json::parse(reply.json)),
                (json{{"code", "error"}, {"detail", detail}}));
      EXPECT_TRUE(file_bytes() == before) << "the refusal changed the file";
    }
  }

  json account_body(const json& fields) const {
    json body = {{"name", "Spare"}};
    body.update(fields);
    return {{"body", body}};
  }

  std::int64_t checking_ = 0, savings_ = 0, card_ = 0, bill_ = 0, milestone_ = 0;
};

TEST_F(FieldKinds, AValueOfAnotherKindIsRefusedNotStored) {
  const std::string past_safe = "9007199254740993";  // 2^53 + 1: a double reads it as 2^53
  expect_refused({
      // Money and numbers are numbers.
      {"create_account", account_body({{"current_balance", "100"}}), "current_balance must be a number"},
      {"create_account", account_body({{"current_balance", true}}), "current_balance must be a number"},
      {"create_account", account_body({{"current_balance", {1}}}), "current_balance must be a number"},
      {"create_account", account_body({{"current_balance", json::object()}}), "current_balance must be a number"},
      {"update_balance",
       {{"accountId", checking_}, {"body", {{"current_balance", "5"}}}},
       "current_balance must be a number"},
      {"create_income_stream",
       {{"body", {{"scenario_id", 1}, {"label", "Pay"}, {"amount", "3000"}, {"start_month", "2026-07"}}}},
       "amount must be a number"},
      {"create_income_adjustment",
       {{"body", {{"income_stream_id", 1}, {"effective_month", "2026-08"}, {"percent", "5"}}}},
       "percent must be a number"},
      {"cc_set_mode",
       {{"accountId", card_}, {"body", {{"mode", "fixed"}, {"fixed_amount", "300"}}}},
       "fixed_amount must be a number"},
      // Whole numbers: no fraction, nothing a double cannot hold exactly.
      {"create_account", account_body({{"type", "credit_card"}, {"cc_closing_day", 15.5}}),
       "cc_closing_day must be a whole number"},
      {"create_account", account_body({{"sort_order", json::parse("9223372036854775808")}}),
       "sort_order must be a whole number"},
      {"create_account", account_body({{"sort_order", 1e20}}), "sort_order must be a whole number"},
      {"create_bill",
       {{"body",
         {{"label", "Gym"},
          {"default_amount", 40},
          {"start_month", "2026-07"},
          {"pay_from_account_id", json::parse(past_safe)}}}},
       "pay_from_account_id must be a whole number"},
      {"update_settings", {{"body", {{"birth_year", 1980.5}}}}, "birth_year must be a whole number"},
      // Flags are 0 or 1, true or false.
      {"update_account",
       {{"accountId", card_}, {"body", {{"cc_is_autopay", 7}}}},
       "cc_is_autopay must be true or false"},
      {"update_bill", {{"billId", bill_}, {"body", {{"is_active", 2}}}}, "is_active must be true or false"},
      {"set_statement_window",
       {{"accountId", card_}, {"body", {{"paid_this_month", 5}}}},
       "paid_this_month must be true or false"},
      // Days of the calendar.
      {"create_milestone",
       {{"body", {{"label", "Trip"}, {"planned_month", "2027-02"}, {"planned_date", "2027-02-31"}}}},
       "planned_date must be a date (YYYY-MM-DD)"},
      {"update_milestone",
       {{"milestoneId", milestone_}, {"body", {{"planned_date", "2027-02-29"}}}},
       "planned_date must be a date (YYYY-MM-DD)"},
      // A month given with a day is filed under its month only when the day is one of its days.
      {"create_bill",
       {{"body", {{"label", "Gym"}, {"default_amount", 40}, {"start_month", "2026-12-99"}}}},
       "create_bill: invalid: bad start_month: 2026-12-99"},
      {"create_milestone",
       {{"body", {{"label", "Trip"}, {"planned_month", "2027-02-30"}}}},
       "create_milestone: invalid: bad planned_month: 2027-02-30"},
      // Text: no NUL, a generous length.
      {"create_bill",
       {{"body", {{"label", std::string("a\0b", 3)}, {"default_amount", 40}, {"start_month", "2026-07"}}}},
       "label must not contain a NUL character"},
      {"create_account", account_body({{"name", std::string(120'000, 'n')}}),
       "name must be at most 200 characters long"},
      {"update_bill",
       {{"billId", bill_}, {"body", {{"notes", std::string(10'001, 'n')}}}},
       "notes must be at most 10000 characters long"},
      {"create_scenario", {{"body", {{"name", 5}}}}, "name must be text"},
      // The transfer writer's fields are read by the same kinds.
      {"create_transfer",
       {{"body",
         {{"label", "Save"},
          {"from_account_id", checking_},
          {"to_account_id", savings_},
          {"amount", "200"},
          {"start_month", "2026-07"}}}},
       "amount must be a number"},
      // A required field of the wrong kind names its kind, not its absence.
      {"create_spending",
       {{"billId", bill_}, {"body", {{"month", "2026-07"}, {"amount", "12"}}}},
       "amount must be a number"},
  });
}

TEST_F(FieldKinds, AnIdArgumentPastWhatThePageCanHoldIsRefused) {
  const std::string before = file_bytes();
  auto reply = call("mark_complete", {{"eventType", "bill"}, {"eventId", json::parse("9007199254740993")}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(json::parse(reply.json)["detail"], "mark_complete: eventId must be a whole number");
  EXPECT_TRUE(file_bytes() == before);
}

TEST_F(FieldKinds, WhatThePageSendsIsStillTaken) {
  // Flags as numbers or booleans; null clears a three-state field.
  auto account =
      answer("update_account", {{"accountId", card_}, {"body", {{"cc_is_autopay", true}, {"is_active", 1}}}});
  EXPECT_EQ(account["cc_is_autopay"], 1);
  auto bill = answer("update_bill", {{"billId", bill_}, {"body", {{"is_active", false}, {"end_month", nullptr}}}});
  EXPECT_EQ(bill["is_active"], 0);
  EXPECT_EQ(bill["end_month"], nullptr);
  answer("set_statement_window", {{"accountId", card_}, {"body", {{"paid_this_month", true}}}});

  // A name of 200 characters of two bytes each is a name.
  std::string name;
  for (int i = 0; i < 200; ++i) name += "\u00e9";
  EXPECT_EQ(answer("update_account", {{"accountId", savings_}, {"body", {{"name", name}}}})["name"], name);

  auto milestone =
      answer("update_milestone", {{"milestoneId", milestone_}, {"body", {{"planned_date", "2028-02-29"}}}});
  EXPECT_EQ(milestone["planned_date"], "2028-02-29");
  EXPECT_EQ(answer("update_settings", {{"body", {{"default_account_id", nullptr}}}}).is_object(), true);
}

}  // namespace
}  // namespace app
