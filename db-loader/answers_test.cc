// The answers' shapes on hand-built projections and views: key names and
// order, "only when" keys, value kinds, and null for money that is not finite.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "db-loader/db_loader.h"

namespace loader {
namespace {

using engine::make_date;

// Stands for money that is not finite. JSON has no spelling for infinity, so the tests below
// expect null wherever this value is put in.
const double kInf = std::numeric_limits<double>::infinity();

// The end month lies before the start month, so the run holds no months, yet both dates and the
// two name maps must still be written. The comparison is on the whole text, so key order and
// spacing count too: ids become string keys and sort as text, which puts "10" before "9". The
// sandbox id is left unset here and must come out as null, not be dropped.
TEST(ProjectAnswer, EmptyRunStillNamesAccountsAndScenarios) {
  engine::Projection p;
  p.start_month = make_date(2024, 5, 1);
  p.end_month = make_date(2024, 4, 1);
  p.account_names = {{9, "Nine"}, {10, "Ten"}};
  p.scenario_names = {{1, "Current"}};
  EXPECT_EQ(project_answer(p), R"({"accounts":{"10":"Ten","9":"Nine"},"chart_series":[],"end_month":"2024-04-01",)"
                               R"("generated_at":null,"months":{},"sandbox_id":null,"scenarios":{"1":"Current"},)"
                               R"("start_month":"2024-05-01"})");
}

// Two months are compared as exact text: January fills nearly every field, February leaves most at
// their defaults, so the pair shows which keys are always written and which appear only when there
// is something to say.
TEST(ProjectAnswer, MonthObjects) {
  engine::Projection p;
  p.sandbox_id = 7;
  p.start_month = make_date(2024, 1, 1);
  p.end_month = make_date(2024, 2, 1);
  p.account_names = {{9, "Nine"}, {10, "Ten"}};

  engine::ProjectionMonth jan;
  jan.month = make_date(2024, 1, 1);
  jan.active_scenario_id = 1;
  jan.active_scenario_name = "";
  // 2.675 is stored as a double slightly below that value, yet 2.68 is expected. Scaling by 100 in
  // double arithmetic gives exactly 267.5, which rounds up to 268; rounding the exact stored value
  // to two places would give 2.67 and fail here.
  jan.account_balances = {{9, 2.675}, {10, kInf}};
  jan.bills_applied = {{3, 50.0}};
  // Keys sort as text here as well, so "12" is expected before "2".
  jan.income_applied = {{12, 1000.0}, {2, 500.0}};
  // One estimated bill is enough to bring in the "estimated" object, with its empty "income" list
  // beside it. February has no estimates and its expected text has no such key at all.
  jan.estimated_bills = {3};
  jan.one_time_income = {engine::OneTimeItem{4, "Gift", 20.0, make_date(2024, 1, 1), std::nullopt}};
  // The last value is the account. It is written as "pay_from_account_id" for an expense but
  // "deposit_account_id" for income, and as null when unset, as in the gift above.
  jan.one_time_expenses = {engine::OneTimeItem{5, std::nullopt, 30.0, make_date(2024, 1, 1), 9}};
  // Id 8 stands before id 6 on purpose of order: the list must be written as given, not sorted by
  // id. The paused transfer has no planned or remaining amount and shows null for both, while the
  // finished one has a real 0.0 remaining (500 less 150 leaves 350).
  jan.transfers = {
      engine::TransferResult{8, std::nullopt, 0.0, engine::TransferReason::Paused, 100.0, 300.0, 300.0, std::nullopt},
      engine::TransferResult{6, 150.0, 150.0, engine::TransferReason::Done, 0.0, 500.0, 350.0, 0.0}};
  jan.total_income = 1520.0;
  jan.total_expenses = 80.0;
  jan.net_worth = kInf;

  engine::ProjectionMonth feb;
  feb.month = make_date(2024, 2, 1);
  feb.active_scenario_id = 1;
  feb.active_scenario_name = "Current";
  // The balances add up to 3.0 but net worth is left unset, and 0.0 is expected: the answer writes
  // the month's own field and does not work it out from the balances.
  feb.account_balances = {{9, 1.0}, {10, 2.0}};

  p.months.emplace(jan.month, jan);
  p.months.emplace(feb.month, feb);

  const std::string jan_text =
      R"({"account_balances":{"10":null,"9":2.68},"active_scenario_id":1,"active_scenario_name":"",)"
      R"("bills_applied":{"3":50.0},"estimated":{"bills":[3],"income":[]},)"
      R"("income_applied":{"12":1000.0,"2":500.0},"month":"2024-01-01","net_worth":null,)"
      R"("one_time_expenses":[{"amount":30.0,"id":5,"label":null,"pay_from_account_id":9,)"
      R"("planned_month":"2024-01-01"}],)"
      R"("one_time_income":[{"amount":20.0,"deposit_account_id":null,"id":4,"label":"Gift",)"
      R"("planned_month":"2024-01-01"}],"total_expenses":80.0,"total_income":1520.0,)"
      R"("transfers":[{"from_after":300.0,"from_before":300.0,"id":8,"keep":100.0,"moved":0.0,)"
      R"("planned":null,"reason":"paused","remaining":null},)"
      R"({"from_after":350.0,"from_before":500.0,"id":6,"keep":0.0,"moved":150.0,"planned":150.0,)"
      R"("reason":"done","remaining":0.0}]})";
  const std::string feb_text =
      R"({"account_balances":{"10":2.0,"9":1.0},"active_scenario_id":1,"active_scenario_name":"Current",)"
      R"("bills_applied":{},"income_applied":{},"month":"2024-02-01","net_worth":0.0,"one_time_expenses":[],)"
      R"("one_time_income":[],"total_expenses":0.0,"total_income":0.0,"transfers":[]})";
  // The scenarios object stays empty although both months name an active scenario, because it is
  // filled from the projection's scenario names, which this test never sets.
  EXPECT_EQ(project_answer(p), R"({"accounts":{"10":"Ten","9":"Nine"},"chart_series":[],"end_month":"2024-02-01",)"
                               R"("generated_at":null,"months":{"2024-01-01":)" +
                                   jan_text + R"(,"2024-02-01":)" + feb_text +
                                   R"(},"sandbox_id":7,"scenarios":{},"start_month":"2024-01-01"})");
}

// Builds a bill with just the fields the rows below have in common. Everything else keeps its
// default, so each test row sets only what it is about.
engine::BillRow bill_row(engine::Id id, std::string label) {
  engine::BillRow b;
  b.id = id;
  b.label = std::move(label);
  b.frequency = "monthly";
  b.start_month = make_date(2024, 1, 1);
  return b;
}

// With no rows at all, the lists and the accounts object are still written empty, and "pending" is
// still a full object with zero totals.
TEST(ThisMonthAnswer, EmptyMonth) {
  engine::ThisMonthView v;
  v.month = make_date(2024, 3, 1);
  EXPECT_EQ(
      this_month_answer(v),
      R"({"accounts":{},"bills":[],"income_streams":[],"month":"2024-03-01","one_time_expenses":[],)"
      R"("one_time_income":[],"pending":{"income":0.0,"outgo":0.0,"rows":0,"sections":{},"settled":0},"transfers":[]})");
}

// Both sides are parsed before they are compared, so this test checks keys and values but not key
// order or number spelling. A key that is present with null still differs from a key that is
// absent, which is what pins the optional keys.
TEST(ThisMonthAnswer, RowsWithTheirOptionalKeys) {
  engine::ThisMonthView v;
  v.month = make_date(2024, 3, 1);

  auto monthly = bill_row(1, "Rent");
  // Expected as 10.01, while 1.005 below is expected as 1.0: times 100 in doubles, the first
  // reaches 1000.5 and rounds up, the second stays just under 100.5 and rounds down.
  monthly.default_amount = 10.005;
  monthly.display_amount = 1.005;
  // A rate is not money: 0.035 must come through whole, where rounding to cents would turn it into
  // 0.04 or 0.03.
  monthly.escalation_rate = 0.035;
  monthly.is_locked = true;
  monthly.completed = true;
  monthly.completion_id = 44;
  monthly.pay_to_account_id = 3;
  // Ids 9 and 10 are written in key order: "10" before "9".
  monthly.moves = {{9, -1.25}, {10, 1.0}};

  auto weekly = bill_row(2, "Kids");
  weekly.frequency = "weekly";
  // The occurrence and date keys are expected on this row alone among the bills; the others leave
  // both unset and must not carry them, even as null.
  weekly.occurrence = 3;
  weekly.date = make_date(2024, 3, 15);
  weekly.end_month = make_date(2024, 12, 1);
  // A rate that is not finite is written as null, the same as one that was never set.
  weekly.escalation_rate = kInf;

  auto envelope = bill_row(3, "Food");
  envelope.is_envelope = true;
  envelope.category = "Groceries";
  // Spending adds three keys to the row: the entries, the spent amount and the remaining amount.
  // The entry itself holds no bill id; the expected "bill_id" of 3 comes from the row around it.
  envelope.spending = engine::BillSpending{{engine::SpendingEntry{7, 120.0, "Market"}}, 120.0, 180.0};

  auto empty_envelope = bill_row(4, "Fun");
  empty_envelope.is_envelope = true;
  // An envelope with no entries keeps all three spending keys, with an empty list. The negative
  // zero is there for the sign check at the end.
  empty_envelope.spending = engine::BillSpending{{}, -0.0, 50.0};
  v.bills = {monthly, weekly, envelope, empty_envelope};

  engine::IncomeRow once;
  once.id = 5;
  once.amount = 2000.0;
  once.frequency = "monthly";
  once.start_month = make_date(2024, 1, 1);
  // Copied before the label and the other extras are set, so the first row shows the answer
  // without "monthly_amount", "occurrence" and "original_stream_id", and this one with them.
  engine::IncomeRow twice = once;
  twice.id = 6;
  twice.label = "Pay";
  twice.frequency = "twice_a_month";
  twice.original_stream_id = 6;
  twice.monthly_amount = 4000.0;
  twice.occurrence = 2;
  twice.deposit_account_id = 1;
  v.income = {once, twice};

  v.one_time_income = {engine::OneTimeRow{8, "Gift", 25.0, std::nullopt, false, std::nullopt, {}}};
  v.one_time_expenses = {engine::OneTimeRow{9, std::nullopt, 40.0, 2, true, 12, {}}};

  engine::TransferRow past;
  past.id = 10;
  past.amount = 75.0;
  past.from_account_id = 1;
  past.to_account_id = 2;
  past.is_once = false;
  past.amount_mode = "fixed";
  past.planned = 100.0;
  past.keep = 0.0;
  // The copy starts from a row whose moved, reason, from_before and remaining are unset and
  // written as null. Here 100 is planned but the source holds 60, so 60 moves and 40 remains.
  engine::TransferRow projected = past;
  projected.id = 11;
  projected.label = "Sweep";
  // This flag is not written under its own name: it becomes "frequency", "once" when true and
  // "monthly" when false.
  projected.is_once = true;
  projected.moved = 60.0;
  projected.reason = "short";
  projected.from_before = 60.0;
  projected.remaining = 40.0;
  projected.stop_after_total = 1000.0;
  projected.completed = true;
  projected.completion_id = 3;
  v.transfers = {past, projected};

  engine::AccountMonth account;
  account.starting = 100.0;
  account.regular_income = 50.0;
  account.regular_bills = -0.0;
  account.closing = 150.0;
  v.accounts[9] = account;
  // An account with nothing set shows null for its starting and closing balances but 0.0 for every
  // flow.
  v.accounts[10] = engine::AccountMonth{};
  // The values are rows, settled, income, outgo and the count by section. A section with a count
  // of 0 is still written.
  v.pending = engine::MonthPending{8, 2, 4025.0, 1.25, {{"bills", 3}, {"cards", 1}, {"transfers", 0}}};

  auto parsed = nlohmann::json::parse(this_month_answer(v));
  auto expected = nlohmann::json::parse(R"({
    "accounts": {
      "10": {"card_payments": 0.0, "closing": null, "interest": 0.0, "line_payments": 0.0, "one_time_expenses": 0.0, "one_time_income": 0.0,
             "regular_bills": 0.0, "regular_income": 0.0, "starting": null, "transfers": 0.0},
      "9": {"card_payments": 0.0, "closing": 150.0, "interest": 0.0, "line_payments": 0.0, "one_time_expenses": 0.0, "one_time_income": 0.0,
            "regular_bills": 0.0, "regular_income": 50.0, "starting": 100.0, "transfers": 0.0}
    },
    "bills": [
      {"category": null, "moves": {"10": 1.0, "9": -1.25}, "completed": true, "completion_id": 44, "default_amount": 10.01, "display_amount": 1.0,
       "end_month": null, "escalation_rate": 0.035, "frequency": "monthly", "id": 1, "is_auto_generated": 0,
       "is_envelope": 0, "is_locked": 1, "is_seasonal": 0, "label": "Rent", "pay_from_account_id": null,
       "pay_to_account_id": 3, "start_month": "2024-01-01"},
      {"category": null, "moves": {}, "completed": false, "completion_id": null, "date": "2024-03-15", "default_amount": 0.0,
       "display_amount": 0.0, "end_month": "2024-12-01", "escalation_rate": null, "frequency": "weekly", "id": 2,
       "is_auto_generated": 0, "is_envelope": 0, "is_locked": 0, "is_seasonal": 0, "label": "Kids",
       "occurrence": 3, "pay_from_account_id": null, "pay_to_account_id": null, "start_month": "2024-01-01"},
      {"category": "Groceries", "moves": {}, "completed": false, "completion_id": null, "default_amount": 0.0,
       "display_amount": 0.0, "end_month": null, "escalation_rate": null, "frequency": "monthly", "id": 3,
       "is_auto_generated": 0, "is_envelope": 1, "is_locked": 0, "is_seasonal": 0, "label": "Food",
       "pay_from_account_id": null, "pay_to_account_id": null, "remaining_amount": 180.0,
       "spending_entries": [{"amount": 120.0, "bill_id": 3, "id": 7, "label": "Market"}],
       "spent_amount": 120.0, "start_month": "2024-01-01"},
      {"category": null, "moves": {}, "completed": false, "completion_id": null, "default_amount": 0.0,
       "display_amount": 0.0, "end_month": null, "escalation_rate": null, "frequency": "monthly", "id": 4,
       "is_auto_generated": 0, "is_envelope": 1, "is_locked": 0, "is_seasonal": 0, "label": "Fun",
       "pay_from_account_id": null, "pay_to_account_id": null, "remaining_amount": 50.0,
       "spending_entries": [], "spent_amount": 0.0, "start_month": "2024-01-01"}
    ],
    "income_streams": [
      {"amount": 2000.0, "moves": {}, "completed": false, "completion_id": null, "deposit_account_id": null,
       "frequency": "monthly", "id": 5, "label": "", "start_month": "2024-01-01"},
      {"amount": 2000.0, "moves": {}, "completed": false, "completion_id": null, "deposit_account_id": 1,
       "frequency": "twice_a_month", "id": 6, "label": "Pay", "monthly_amount": 4000.0, "occurrence": 2,
       "original_stream_id": 6, "start_month": "2024-01-01"}
    ],
    "month": "2024-03-01",
    "one_time_expenses": [
      {"amount": 40.0, "moves": {}, "completed": true, "completion_id": 12, "id": 9, "label": null, "pay_from_account_id": 2}
    ],
    "one_time_income": [
      {"amount": 25.0, "moves": {}, "completed": false, "completion_id": null, "deposit_account_id": null, "id": 8,
       "label": "Gift"}
    ],
    "pending": {"income": 4025.0, "outgo": 1.25, "rows": 8, "sections": {"bills": 3, "cards": 1, "transfers": 0},
                "settled": 2},
    "transfers": [
      {"amount": 75.0, "amount_mode": "fixed", "moves": {}, "completed": false, "completion_id": null, "frequency": "monthly",
       "from_account_id": 1, "from_before": null, "id": 10, "keep": 0.0, "label": null, "moved": null,
       "planned": 100.0, "reason": null, "remaining": null, "stop_after_total": null, "to_account_id": 2},
      {"amount": 75.0, "amount_mode": "fixed", "moves": {}, "completed": true, "completion_id": 3, "frequency": "once",
       "from_account_id": 1, "from_before": 60.0, "id": 11, "keep": 0.0, "label": "Sweep", "moved": 60.0,
       "planned": 100.0, "reason": "short", "remaining": 40.0, "stop_after_total": 1000.0, "to_account_id": 2}
    ]
  })");
  // On a mismatch the message lists the JSON Patch steps from the actual answer to the expected
  // one, which is easier to read than two long texts.
  EXPECT_EQ(parsed, expected) << nlohmann::json::diff(parsed, expected).dump(1);
  // Flags of the bill's own record are 0/1, "completed" a boolean.
  EXPECT_TRUE(parsed["bills"][0]["is_locked"].is_number_integer());
  EXPECT_TRUE(parsed["bills"][0]["completed"].is_boolean());
  // Zero is never written negative.
  EXPECT_FALSE(std::signbit(parsed["bills"][3]["spent_amount"].get<double>()));
  // The comparison above cannot catch this, since -0.0 equals 0.0; only the sign bit tells them
  // apart.
  EXPECT_FALSE(std::signbit(parsed["accounts"]["9"]["regular_bills"].get<double>()));
}

}  // namespace
}  // namespace loader
