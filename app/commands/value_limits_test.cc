// Values every writer refuses whichever command sends them, because stored
// they would break the plan's figures rather than any one form: money past
// the largest amount a plan keeps, an item that ends before it starts, and a
// card day that is no day of a month.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/commands/plan_item_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::PlanItemCommandTest;
using testing_support::Refusal;

constexpr double kTooLarge = 1e13;
constexpr std::string_view kTransferSentence =
    "invalid: That amount is too large. Merivane keeps amounts up to $1,000,000,000,000.";

// Today is 15 June 2026. One item of every kind that stores money, made
// through the commands themselves.
class ValueLimits : public PlanItemCommandTest {
 protected:
  void SetUp() override {
    PlanItemCommandTest::SetUp();
    checking_ = make("create_account", {{"body", {{"name", "Checking"}, {"current_balance", 5000}}}});
    savings_ = make("create_account", {{"body", {{"name", "Savings"}, {"type", "savings"}}}});
    full_card_ = make("create_account", {{"body",
                                          {{"name", "Visa"},
                                           {"type", "credit_card"},
                                           {"current_balance", 300},
                                           {"cc_payment_type", "full"},
                                           {"cc_payment_account_id", checking_}}}});
    minimum_card_ = make("create_account", {{"body",
                                             {{"name", "Store"},
                                              {"type", "credit_card"},
                                              {"current_balance", 900},
                                              {"interest_rate", 20},
                                              {"cc_payment_type", "minimum"},
                                              {"cc_payment_account_id", checking_}}}});
    bill_ = make("create_bill", {{"body",
                                  {{"label", "Rent"},
                                   {"default_amount", 1000},
                                   {"start_month", "2026-07"},
                                   {"end_month", "2027-06"},
                                   {"pay_from_account_id", checking_}}}});
    seasonal_bill_ = make("create_bill", {{"body",
                                           {{"label", "Heating"},
                                            {"default_amount", 80},
                                            {"start_month", "2026-07"},
                                            {"is_seasonal", 1},
                                            {"pay_from_account_id", checking_}}}});
    bill_entry_ =
        make("create_bill_schedule",
             {{"body", {{"bill_id", bill_}, {"effective_month", "2026-09"}, {"amount", 1100}, {"label", "dearer"}}}});
    stream_ = make("create_income_stream", {{"body",
                                             {{"scenario_id", 1},
                                              {"label", "Pay"},
                                              {"amount", 3000},
                                              {"start_month", "2026-07"},
                                              {"end_month", "2030-12"},
                                              {"deposit_account_id", checking_}}}});
    adjustment_ =
        make("create_income_adjustment",
             {{"body", {{"income_stream_id", stream_}, {"effective_month", "2027-01"}, {"new_amount", 3200}}}});
    income_item_ =
        make("create_one_time_income", {{"body", {{"label", "Bonus"}, {"amount", 500}, {"planned_month", "2026-12"}}}});
    expense_item_ = make("create_one_time_expense",
                         {{"body", {{"label", "Repair"}, {"amount", 400}, {"planned_month", "2026-10"}}}});
    transfer_ = make("create_transfer", {{"body", transfer_body({})}});
    session_ = make("create_sandbox", {{"body", {{"label", "Move"}}}});
    sandbox_bill_ = make("create_sandbox_bill", {{"sandboxId", session_}, {"body", sandbox_body({})}});
    sandbox_stream_ = make("create_sandbox_stream", {{"sandboxId", session_}, {"body", sandbox_body({})}});
  }

  std::int64_t make(std::string_view command, const json& args) {
    return answer(command, args)["id"].get<std::int64_t>();
  }

  json transfer_body(const json& fields) const {
    json body = {{"label", "Save"},         {"from_account_id", checking_}, {"to_account_id", savings_},
                 {"frequency", "monthly"},  {"amount_mode", "fixed"},       {"amount", 200},
                 {"start_month", "2026-07"}};
    if (fields.is_object()) body.update(fields);
    return body;
  }

  static json sandbox_body(const json& fields) {
    json body = {{"label", "Nursery"}, {"amount", 700}, {"start_month", "2027-01"}, {"end_month", "2029-12"}};
    if (fields.is_object()) body.update(fields);
    return body;
  }

  // Every table a refused call could have touched.
  const std::vector<std::string> tables_ = {
      "accounts",         "balance_history",   "bills",           "amount_changes",    "monthly_overrides",
      "spending_entries", "income_streams",    "one_time_income", "one_time_expenses", "transfers",
      "transfer_changes", "event_completions", "strategy_config"};

  std::int64_t checking_ = 0, savings_ = 0, full_card_ = 0, minimum_card_ = 0;
  std::int64_t bill_ = 0, seasonal_bill_ = 0, bill_entry_ = 0, stream_ = 0, adjustment_ = 0;
  std::int64_t income_item_ = 0, expense_item_ = 0, transfer_ = 0, session_ = 0, sandbox_bill_ = 0, sandbox_stream_ = 0;
};

TEST_F(ValueLimits, EveryStoredAmountPastTheLargestIsRefused) {
  const double big = kTooLarge;
  auto too_large = [](std::string_view command) { return fmt::format("{}: invalid: amount is too large", command); };
  const std::string transfer_refusal(kTransferSentence);
  expect_refusals(
      {
          // Accounts: each money field, either way where a sign is allowed.
          {"create_account", {{"body", {{"name", "Rich"}, {"current_balance", big}}}}, too_large("create_account")},
          {"create_account", {{"body", {{"name", "Poor"}, {"current_balance", -big}}}}, too_large("create_account")},
          {"create_account",
           {{"body", {{"name", "Line"}, {"type", "line_of_credit"}, {"credit_limit", big}}}},
           too_large("create_account")},
          {"create_account",
           {{"body",
             {{"name", "Card"}, {"type", "credit_card"}, {"cc_payment_type", "minimum"}, {"cc_monthly_payment", big}}}},
           too_large("create_account")},
          {"create_account",
           {{"body",
             {{"name", "Card"}, {"type", "credit_card"}, {"cc_payment_type", "fixed"}, {"cc_fixed_amount", big}}}},
           too_large("create_account")},
          {"update_account",
           {{"accountId", checking_}, {"body", {{"current_balance", -big}}}},
           too_large("update_account")},
          {"update_account",
           {{"accountId", full_card_}, {"body", {{"credit_limit", big}}}},
           too_large("update_account")},
          {"update_account",
           {{"accountId", full_card_}, {"body", {{"cc_fixed_amount", big}}}},
           too_large("update_account")},
          {"update_account",
           {{"accountId", minimum_card_}, {"body", {{"cc_monthly_payment", big}}}},
           too_large("update_account")},
          {"update_balance",
           {{"accountId", checking_}, {"body", {{"current_balance", big}}}},
           too_large("update_balance")},
          {"update_balance",
           {{"accountId", checking_}, {"body", {{"current_balance", -big}}}},
           too_large("update_balance")},
          {"update_balance",
           {{"accountId", checking_}, {"body", {{"posted_balance", big}, {"pending_amount", -big}}}},
           too_large("update_balance")},
          {"update_balance",
           {{"accountId", checking_}, {"body", {{"posted_balance", 9e11}, {"pending_amount", 9e11}}}},
           too_large("update_balance")},  // each part fits, the sum does not
                                          // Cards.
          {"set_statement_window",
           {{"accountId", full_card_}, {"body", {{"m1_amount", big}}}},
           too_large("set_statement_window")},
          {"set_statement_window",
           {{"accountId", full_card_}, {"body", {{"m2_amount", big}}}},
           too_large("set_statement_window")},
          {"cc_set_mode",
           {{"accountId", full_card_}, {"body", {{"mode", "fixed"}, {"fixed_amount", big}}}},
           too_large("cc_set_mode")},
          {"strategy_preview",
           {{"body", {{"attack_order", {minimum_card_}}, {"monthly_budget", big}}}},
           too_large("strategy_preview")},
          {"strategy_apply",
           {{"body", {{"attack_order", {minimum_card_}}, {"monthly_budget", big}}}},
           too_large("strategy_apply")},
          // Bills and their amounts over time.
          {"create_bill",
           {{"body", {{"label", "x"}, {"default_amount", big}, {"start_month", "2026-07"}}}},
           too_large("create_bill")},
          {"create_bill",
           {{"body",
             {{"label", "Loan"},
              {"default_amount", 300},
              {"start_month", "2026-07"},
              {"loan_original_principal", big}}}},
           too_large("create_bill")},
          {"update_bill", {{"billId", bill_}, {"body", {{"default_amount", big}}}}, too_large("update_bill")},
          {"update_bill", {{"billId", bill_}, {"body", {{"loan_original_principal", big}}}}, too_large("update_bill")},
          {"create_spending",
           {{"billId", bill_}, {"body", {{"month", "2026-07-01"}, {"amount", big}}}},
           too_large("create_spending")},
          {"create_spending",
           {{"billId", bill_}, {"body", {{"month", "2026-07-01"}, {"amount", -big}}}},
           too_large("create_spending")},
          {"upsert_bill_override",
           {{"billId", seasonal_bill_}, {"monthNumber", 1}, {"body", {{"amount", big}}}},
           too_large("upsert_bill_override")},
          {"set_month_override",
           {{"body", {{"bill_id", bill_}, {"effective_month", "2026-10"}, {"amount", big}}}},
           too_large("set_month_override")},
          {"create_bill_schedule",
           {{"body", {{"bill_id", bill_}, {"effective_month", "2027-01"}, {"amount", big}}}},
           too_large("create_bill_schedule")},
          {"update_bill_schedule",
           {{"entryId", bill_entry_}, {"body", {{"amount", big}}}},
           too_large("update_bill_schedule")},
          {"set_bill_usual_amount",
           {{"body", {{"bill_id", seasonal_bill_}, {"effective_month", "2026-08"}, {"amount", big}}}},
           too_large("set_bill_usual_amount")},
          {"preview_bill_change",
           {{"body", {{"bill_id", bill_}, {"effective_month", "2026-09"}, {"amount", big}}}},
           too_large("preview_bill_change")},
          // Income, its changes and one-time items.
          {"create_income_stream",
           {{"body", {{"scenario_id", 1}, {"label", "x"}, {"amount", big}, {"start_month", "2026-07"}}}},
           too_large("create_income_stream")},
          {"update_income_stream",
           {{"streamId", stream_}, {"body", {{"amount", big}}}},
           too_large("update_income_stream")},
          {"create_income_adjustment",
           {{"body", {{"income_stream_id", stream_}, {"effective_month", "2027-06"}, {"new_amount", big}}}},
           too_large("create_income_adjustment")},
          {"update_income_adjustment",
           {{"adjId", adjustment_}, {"body", {{"new_amount", big}}}},
           too_large("update_income_adjustment")},
          {"preview_income_change",
           {{"body", {{"income_stream_id", stream_}, {"effective_month", "2027-06"}, {"new_amount", big}}}},
           too_large("preview_income_change")},
          {"create_one_time_income",
           {{"body", {{"label", "x"}, {"amount", big}, {"planned_month", "2026-12"}}}},
           too_large("create_one_time_income")},
          {"update_one_time_income",
           {{"itemId", income_item_}, {"body", {{"amount", big}}}},
           too_large("update_one_time_income")},
          {"create_one_time_expense",
           {{"body", {{"label", "x"}, {"amount", big}, {"planned_month", "2026-12"}}}},
           too_large("create_one_time_expense")},
          {"update_one_time_expense",
           {{"itemId", expense_item_}, {"body", {{"amount", big}}}},
           too_large("update_one_time_expense")},
          // Transfers answer in their form's own words, without the command.
          {"create_transfer", {{"body", transfer_body({{"amount", big}})}}, transfer_refusal},
          {"create_transfer", {{"body", transfer_body({{"keep_at_least", big}})}}, transfer_refusal},
          {"create_transfer", {{"body", transfer_body({{"stop_after_total", big}})}}, transfer_refusal},
          {"create_transfer",
           {{"body", transfer_body({{"amount_mode", "above"}, {"amount", nullptr}, {"keep_at_least", big}})}},
           transfer_refusal},
          {"create_transfer", {{"body", transfer_body({{"frequency", "once"}, {"amount", big}})}}, transfer_refusal},
          {"update_transfer", {{"itemId", transfer_}, {"body", transfer_body({{"amount", big}})}}, transfer_refusal},
          {"update_transfer",
           {{"itemId", transfer_}, {"body", transfer_body({{"moved_so_far", big}})}},
           transfer_refusal},
          {"set_transfer_change",
           {{"body", {{"transfer_id", transfer_}, {"effective_month", "2026-08"}, {"kind", "amount"}, {"value", big}}}},
           transfer_refusal},
          {"set_transfer_change",
           {{"body", {{"transfer_id", transfer_}, {"effective_month", "2026-08"}, {"kind", "keep"}, {"value", big}}}},
           transfer_refusal},
          {"preview_transfer", {{"body", {{"create", transfer_body({{"amount", big}})}}}}, transfer_refusal},
          {"mark_complete",
           {{"eventType", "transfer"}, {"eventId", transfer_}, {"month", "2026-07"}, {"amount", big}},
           too_large("mark_complete")},
          // Sandbox items.
          {"create_sandbox_bill",
           {{"sandboxId", session_}, {"body", sandbox_body({{"amount", big}})}},
           too_large("create_sandbox_bill")},
          {"update_sandbox_bill",
           {{"sandboxId", session_}, {"billId", sandbox_bill_}, {"body", sandbox_body({{"amount", big}})}},
           too_large("update_sandbox_bill")},
          {"create_sandbox_stream",
           {{"sandboxId", session_}, {"body", sandbox_body({{"amount", big}})}},
           too_large("create_sandbox_stream")},
          {"update_sandbox_stream",
           {{"sandboxId", session_}, {"streamId", sandbox_stream_}, {"body", sandbox_body({{"amount", big}})}},
           too_large("update_sandbox_stream")},
      },
      tables_);
}

TEST_F(ValueLimits, TheLargestAmountItselfIsStoredEitherWay) {
  EXPECT_EQ(
      answer("update_balance", {{"accountId", checking_}, {"body", {{"current_balance", -1e12}}}})["current_balance"],
      -1e12);
  EXPECT_EQ(answer("update_bill", {{"billId", bill_}, {"body", {{"default_amount", 1e12}}}})["default_amount"], 1e12);
  EXPECT_EQ(answer("update_transfer", {{"itemId", transfer_}, {"body", transfer_body({{"amount", 1e12}})}})["amount"],
            1e12);
}

TEST_F(ValueLimits, AnItemThatEndsBeforeItStartsIsRefused) {
  auto refusal = [](std::string_view command) {
    return fmt::format("{}: invalid: end_month must not be before start_month", command);
  };
  const json bill = {{"label", "x"}, {"default_amount", 10}, {"start_month", "2026-08"}, {"end_month", "2026-07"}};
  const json stream = {
      {"scenario_id", 1}, {"label", "x"}, {"amount", 10}, {"start_month", "2026-08"}, {"end_month", "2026-07"}};
  const json late_start = sandbox_body({{"start_month", "2030-01"}});
  expect_refusals(
      {
          {"create_bill", {{"body", bill}}, refusal("create_bill")},
          // An update of one side is checked against the stored other side
          // (the bill and the stream run from 2026-07 to 2027-06 / 2030-12).
          {"update_bill", {{"billId", bill_}, {"body", {{"end_month", "2026-06"}}}}, refusal("update_bill")},
          {"update_bill", {{"billId", bill_}, {"body", {{"start_month", "2027-07"}}}}, refusal("update_bill")},
          {"update_bill",
           {{"billId", bill_}, {"body", {{"start_month", "2027-09"}, {"end_month", "2027-08"}}}},
           refusal("update_bill")},
          {"create_income_stream", {{"body", stream}}, refusal("create_income_stream")},
          {"update_income_stream",
           {{"streamId", stream_}, {"body", {{"end_month", "2026-06"}}}},
           refusal("update_income_stream")},
          {"update_income_stream",
           {{"streamId", stream_}, {"body", {{"start_month", "2031-01"}}}},
           refusal("update_income_stream")},
          {"create_sandbox_bill", {{"sandboxId", session_}, {"body", late_start}}, refusal("create_sandbox_bill")},
          {"update_sandbox_bill",
           {{"sandboxId", session_}, {"billId", sandbox_bill_}, {"body", late_start}},
           refusal("update_sandbox_bill")},
          {"create_sandbox_stream", {{"sandboxId", session_}, {"body", late_start}}, refusal("create_sandbox_stream")},
          {"update_sandbox_stream",
           {{"sandboxId", session_}, {"streamId", sandbox_stream_}, {"body", late_start}},
           refusal("update_sandbox_stream")},
      },
      tables_);
}

TEST_F(ValueLimits, AnItemMayEndInItsStartMonthOrLoseItsEnd) {
  auto one_month = answer("update_bill", {{"billId", bill_}, {"body", {{"end_month", "2026-07"}}}});
  EXPECT_EQ(one_month["end_month"], "2026-07-01");
  // With the end cleared, any later start is fine.
  answer("update_bill", {{"billId", bill_}, {"body", {{"end_month", nullptr}}}});
  EXPECT_EQ(answer("update_bill", {{"billId", bill_}, {"body", {{"start_month", "2031-01"}}}})["start_month"],
            "2031-01-01");
  EXPECT_EQ(answer("update_income_stream", {{"streamId", stream_}, {"body", {{"end_month", "2026-07"}}}})["end_month"],
            "2026-07-01");
}

TEST_F(ValueLimits, ACardDayIsADayOfAMonth) {
  const json card = {{"name", "Card"}, {"type", "credit_card"}};
  auto with = [&](const json& fields) {
    json body = card;
    if (fields.is_object()) body.update(fields);
    return body;
  };
  expect_refusals(
      {
          {"create_account",
           {{"body", with({{"cc_closing_day", 99}})}},
           "create_account: invalid: cc_closing_day must be 1-31, got 99"},
          {"create_account",
           {{"body", with({{"cc_payment_day", -5}})}},
           "create_account: invalid: cc_payment_day must be 1-31, got -5"},
          {"update_account",
           {{"accountId", full_card_}, {"body", {{"cc_closing_day", 0}}}},
           "update_account: invalid: cc_closing_day must be 1-31, got 0"},
          {"update_account",
           {{"accountId", full_card_}, {"body", {{"cc_payment_day", 32}}}},
           "update_account: invalid: cc_payment_day must be 1-31, got 32"},
      },
      tables_);
  auto stored =
      answer("update_account", {{"accountId", full_card_}, {"body", {{"cc_closing_day", 31}, {"cc_payment_day", 1}}}});
  EXPECT_EQ(stored["cc_closing_day"], 31);
  EXPECT_EQ(stored["cc_payment_day"], 1);
}

}  // namespace
}  // namespace app
