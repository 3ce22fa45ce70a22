// The checklist of one month of the live plan.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dates.h"
#include "engine/plan.h"
#include "engine/projection.h"

namespace engine {

// What a row moves, as the forecast books it: account id -> the amount it
// adds to (+) or takes from (-) the account, in ascending account id.
using RowMoves = std::vector<std::pair<Id, double>>;

// The live plan as the checklist needs it. Lists are in ascending id and
// their order is the order of the rows.
struct ThisMonthInputs {
  std::map<Id, Account> accounts;  // active accounts only
  Id baseline_scenario_id = 0;
  std::vector<ScenarioSwitch> scenario_switches;  // ascending switch_month
  std::vector<IncomeStream> income_streams;
  std::map<Id, std::vector<AmountChange>> income_changes;
  std::vector<Bill> bills;  // active bills only
  std::map<Id, bool> bill_locks;
  std::map<Id, std::map<int, double>> monthly_overrides;
  std::map<Id, std::vector<AmountChange>> bill_changes;
  std::vector<OneTimeItem> one_time_income;
  std::vector<OneTimeItem> one_time_expenses;
  std::vector<Transfer> transfers;
  std::map<std::pair<Id, Date>, double> transfer_completions_by_month;  // (transfer id, month) -> recorded amount
  std::map<std::pair<Id, Date>, double> bill_completions_by_month;      // (bill id, month) -> amount recorded, row 0
  std::map<CompletionKey, Id> completion_ids;                           // key -> completion row id
  std::map<std::pair<Id, Date>, std::vector<SpendingEntry>> spending_entries;  // (bill id, month) -> entries
};

struct BillSpending {
  std::vector<SpendingEntry> spending_entries;
  double spent_amount = 0.0;
  double remaining_amount = 0.0;
};

// One bill, or one payment date of a bill paid on dates.
struct BillRow {
  Id id = 0;
  std::string label;
  std::optional<std::string> category;
  double default_amount = 0.0;
  // None for a card or credit-line payment that follows the balance in a
  // month whose payment is not known: one outside the projection, or ticked
  // without an amount.
  std::optional<double> display_amount = 0.0;
  std::string frequency;
  Date start_month{};
  std::optional<Date> end_month;
  std::optional<Id> pay_from_account_id;  // as stored, no default put in
  std::optional<Id> pay_to_account_id;
  bool is_seasonal = false;
  bool is_envelope = false;  // always false on the rows of a bill paid on dates
  bool is_auto_generated = false;
  bool is_locked = false;
  std::optional<double> escalation_rate;
  bool completed = false;
  std::optional<Id> completion_id;
  std::uint8_t occurrence = 0;  // 0 single row; k for the k-th payment date
  std::optional<Date> date;
  std::optional<BillSpending> spending;  // the single row of an envelope bill only
  RowMoves moves;
};

// One payment of an income stream, or its single row.
struct IncomeRow {
  Id id = 0;
  std::string label;  // empty when the stream has none
  double amount = 0.0;
  std::string frequency;
  Date start_month{};
  std::optional<Id> deposit_account_id;
  bool completed = false;
  std::optional<Id> completion_id;
  std::optional<Id> original_stream_id;  // rows of a stream paid several times
  std::optional<double> monthly_amount;  // rows of a stream paid several times
  std::uint8_t occurrence = 0;
  std::optional<Date> date;
  RowMoves moves;
};

struct OneTimeRow {
  Id id = 0;
  std::optional<std::string> label;
  double amount = 0.0;
  std::optional<Id> account_id;
  bool completed = false;
  std::optional<Id> completion_id;
  RowMoves moves;
};

struct TransferRow {
  Id id = 0;
  std::optional<std::string> label;
  double amount = 0.0;
  Id from_account_id = 0;
  Id to_account_id = 0;
  bool is_once = false;
  std::string amount_mode;  // "above" or "fixed"
  std::optional<double> planned;
  std::optional<double> moved;        // projected month only
  std::optional<std::string> reason;  // projected month only
  double keep = 0.0;
  std::optional<double> from_before;  // projected month only
  std::optional<double> stop_after_total;
  std::optional<double> remaining;  // projected month only
  bool completed = false;
  std::optional<Id> completion_id;
  RowMoves moves;
};

// One account's month as the forecast books it: its balance before the
// month and after it (a month before the forecast has neither), and what each
// kind of row moved in it. Income, interest and transfers are what they add
// (a transfer out below 0); bills and expenses what they take (a bill paying
// into the account below 0). Card payments are the bills paying into a
// credit card, line payments those paying into a line of credit; regular
// bills every other bill.
struct AccountMonth {
  std::optional<double> starting;
  double regular_income = 0.0;
  double one_time_income = 0.0;
  double regular_bills = 0.0;
  double card_payments = 0.0;
  double line_payments = 0.0;
  double one_time_expenses = 0.0;
  double transfers = 0.0;
  double interest = 0.0;
  std::optional<double> closing;
};

// The month's rows still to settle: how many rows there are and how many are
// ticked, and what the unticked ones bring in (income and one-time income)
// and take out (bills at the amount they show, a bill of unknown amount as
// nothing, and one-time expenses). Transfers count as rows but move no money
// in or out. `sections` counts the rows still to settle in each section of
// the month as the page shows them: "income" (income streams), "cards" (bills
// that pay a credit card or a credit line), "bills" (every other bill),
// "one_time_income", "one_time_expenses" and "transfers" (a transfer that
// moves nothing this month, for a reason, is not one to settle).
struct MonthPending {
  int rows = 0;
  int settled = 0;
  double income = 0.0;
  double outgo = 0.0;
  std::map<std::string, int> sections;
};

struct ThisMonthView {
  Date month{};
  std::vector<BillRow> bills;
  std::vector<IncomeRow> income;
  std::vector<OneTimeRow> one_time_income;
  std::vector<OneTimeRow> one_time_expenses;
  std::vector<TransferRow> transfers;
  // Every active account, by id. In a month the forecast runs, every row's
  // moves are the forecast's and a ticked row moves nothing (the balance it
  // starts from holds it); before it, each row moves what it recorded the way
  // the forecast books a row.
  std::map<Id, AccountMonth> accounts;
  MonthPending pending;
};

// `month` and `current_month` are first days of months. `projected` is the
// month record of a live projection starting at the current month; it is used
// only when `month` is on or after the current month (nullptr: none), and
// keeps its moves (`run_projection_with_moves`). `plan` is the plan that
// projection ran on: how it books a row (its default account, who pays a
// bill) books a month before the forecast (nullptr: nothing is booked).
ThisMonthView build_this_month(const ThisMonthInputs& inputs, Date month, Date current_month,
                               const ProjectionMonth* projected, const Plan* plan = nullptr);

// "interest_only", "minimum" or "full" when the account's payment bill
// follows its balance; absent otherwise.
std::optional<std::string_view> card_payment_type(const Account& account);

}  // namespace engine
