// The engine's whole input: the plan read from the database in one pass.
// Lists and maps are in ascending id (or month) order; the engine processes
// items in that order and its results follow it.
#pragma once

#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dates.h"

namespace engine {

using Id = std::int64_t;

struct Account {
  Id id = 0;
  std::string name;
  // "checking", "savings", "credit_card", "investment", "other", "line_of_credit"
  std::string type;
  double current_balance = 0.0;
  std::optional<double> credit_limit;
  std::optional<std::int64_t> cc_closing_day;
  std::optional<std::int64_t> cc_payment_day;
  std::optional<Id> cc_payment_account_id;
  bool cc_is_autopay = false;
  std::optional<std::string> cc_payment_type;  // "full", "fixed", "minimum"
  std::optional<double> cc_fixed_amount;
  std::optional<double> interest_rate;  // yearly fraction; absent counts as 0
  std::optional<double> cc_monthly_payment;
  std::optional<std::string> loc_payment_type;
};

struct Scenario {
  Id id = 0;
  std::string name;
  bool is_baseline = false;
};

struct IncomeStream {
  Id id = 0;
  // Absent for a what-if session's own stream: the session adds it to the
  // plan whatever scenario is in force, so it counts under every one.
  std::optional<Id> scenario_id;
  std::optional<std::string> label;
  double amount = 0.0;
  std::string frequency;
  Date start_month{};
  std::optional<Date> end_month;
  std::optional<Id> deposit_account_id;
  std::optional<double> escalation_rate;
  std::optional<std::int64_t> raise_month;  // 1 to 12 when present
  std::optional<Date> pay_anchor_date;
};

// Stored as "set", "percent", "ends", "resume". The numeric codes are part of
// how changes are ordered and stored; do not renumber.
enum class AmountChangeKind : std::uint8_t { Set = 0, Percent = 1, Ends = 2, Resume = 3 };

struct AmountChange {
  Date effective_month{};
  AmountChangeKind kind = AmountChangeKind::Set;
  // The amount of a "set", the per-cent value of a "percent"; absent otherwise.
  std::optional<double> value;
  bool one_month = false;
};

struct ScenarioSwitch {
  std::optional<Id> from_scenario_id;  // carried, never read by the engine
  Id to_scenario_id = 0;
  Date switch_month{};
};

struct Bill {
  Id id = 0;
  std::string label;
  std::optional<std::string> category;
  double default_amount = 0.0;
  std::string frequency;
  Date start_month{};
  std::optional<Date> end_month;
  bool is_seasonal = false;
  std::optional<Id> pay_from_account_id;
  bool loan_is_amortized = false;
  std::optional<double> loan_original_principal;
  std::optional<double> loan_annual_rate;
  std::optional<std::int64_t> loan_term_months;
  std::optional<Date> loan_origination_date;
  std::optional<double> escalation_rate;
  bool is_auto_generated = false;
  std::optional<Id> auto_source_account_id;
  std::optional<Id> pay_to_account_id;
  // The payment bill of the card or credit line it pays into, the one bill
  // whose amount may follow that account's balance; any other bill into it
  // pays its own amount.
  bool is_payment_bill = false;
  bool is_envelope = false;
  std::optional<std::int64_t> raise_month;
  std::optional<Date> pay_anchor_date;
};

struct OneTimeItem {
  Id id = 0;
  std::optional<std::string> label;
  double amount = 0.0;
  Date planned_month{};
  std::optional<Id> account_id;
};

// Codes are stored in the database and ordered on; do not renumber.
enum class TransferChangeKind : std::uint8_t { Amount = 0, Keep = 1, Pause = 2, Ends = 3 };

struct TransferChange {
  Id id = 0;
  Date effective_month{};
  TransferChangeKind kind = TransferChangeKind::Amount;
  std::optional<double> value;
  bool one_month = false;
  bool in_sandbox = false;
};

struct Transfer {
  Id id = 0;
  std::optional<std::string> label;
  Id from_account_id = 0;
  Id to_account_id = 0;
  bool is_once = false;   // stored frequency is exactly "once"
  bool is_above = false;  // stored amount mode is exactly "above"
  std::optional<double> amount;
  std::optional<double> keep_at_least;
  Date start_month{};
  std::optional<Date> end_month;
  std::optional<double> stop_after_total;
  double moved_before = 0.0;
  std::vector<TransferChange> changes;
  // A what-if session's own transfer: it runs after the live plan's of its
  // kind, so a session and a copy of it move the same money whatever the
  // ids of their transfers.
  bool in_sandbox = false;
};

// The kinds of events that can be marked done, in the byte order of their
// stored texts: "bill", "income", "one_time_expense", "one_time_income",
// "transfer".
enum class EventType : std::uint8_t { Bill, Income, OneTimeExpense, OneTimeIncome, Transfer };

// The event type of a stored text; none for any other text.
std::optional<EventType> event_type_of(std::string_view text);

struct CompletionKey {
  EventType event_type = EventType::Bill;
  Id event_id = 0;
  Date month{};
  std::uint8_t occurrence = 0;  // 0 whole month, 1 to 5 the n-th payment

  bool operator==(const CompletionKey&) const = default;
  auto operator<=>(const CompletionKey&) const = default;
};

// The completed events of a plan: small keys in one sorted vector. A plan
// holds thousands of them; a hash set of keys holding texts cost more to
// fill than the whole projection used them. The database hands the rows over
// in the keys' own order (its lookup index), so filling it is one pass.
class CompletionSet {
 public:
  CompletionSet() = default;
  CompletionSet(std::initializer_list<CompletionKey> keys);
  // Keys in any order; equal keys collapse into one.
  explicit CompletionSet(std::vector<CompletionKey> keys);

  void insert(const CompletionKey& key);
  bool contains(const CompletionKey& key) const;

  std::size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }
  auto begin() const { return keys_.begin(); }
  auto end() const { return keys_.end(); }

 private:
  std::vector<CompletionKey> keys_;  // ascending, no two equal
};

struct SpendingEntry {
  Id id = 0;
  double amount = 0.0;
  std::optional<std::string> label;
};

struct Plan {
  std::map<Id, Account> accounts;  // active accounts only
  std::map<Id, Scenario> scenarios;
  Id baseline_scenario_id = 0;
  std::vector<IncomeStream> income_streams;
  std::map<Id, std::vector<AmountChange>> income_changes;
  std::vector<ScenarioSwitch> scenario_switches;
  std::vector<Bill> bills;                                // active bills only
  std::map<Id, std::map<int, double>> monthly_overrides;  // bill -> month number 1..12 -> amount
  std::map<Id, std::vector<AmountChange>> bill_changes;
  CompletionSet completions;
  std::vector<OneTimeItem> one_time_income;
  std::vector<OneTimeItem> one_time_expenses;
  std::vector<Transfer> transfers;
  std::map<Id, double> transfer_completed_sums;
  std::optional<Id> default_account_id;
  std::map<Id, double> month_spending;
};

// The money rounding of the whole system: x * 100 rounded half away from
// zero, divided by 100. Not-a-number and infinities pass through.
//
// Inline, and without the library's round() below 2^52 (where a double can
// still have a fraction): a projection rounds a few hundred thousand times.
// Truncating through an integer is exact there, and so is the fraction left
// over, so the result is std::round's to the bit, -0.0 included.
inline double round2(double x) {
  const double y = x * 100.0;
  if (!(std::fabs(y) < 4503599627370496.0)) return std::isfinite(x) ? std::round(y) / 100.0 : x;
  double whole = static_cast<double>(static_cast<std::int64_t>(y));
  const double fraction = y - whole;
  if (fraction >= 0.5) {
    whole += 1.0;
  } else if (fraction <= -0.5) {
    whole -= 1.0;
  }
  return std::copysign(whole, y) / 100.0;
}

// Whether an amount of money is below zero, judged in cents as it is shown:
// a balance a few floating-point crumbs under zero (0.3 - 0.1 - 0.2) is zero,
// never negative.
inline bool below_zero(double money) { return round2(money) < 0; }

// The scenario in force in the month: the last switch on or before it
// (switches in ascending month), or the baseline.
Id active_scenario(Id baseline, const std::vector<ScenarioSwitch>& switches, Date month);

// Whether the stream pays while `scenario` is in force.
inline bool counts_in_scenario(const IncomeStream& s, Id scenario) {
  return !s.scenario_id || *s.scenario_id == scenario;
}

// An account reference counts when present and not 0; otherwise the default.
std::optional<Id> account_or_default(std::optional<Id> reference, std::optional<Id> default_account);

// The user's default account if active, else the first active checking
// account, else the first active account bills are paid from (no card or
// credit line), else none.
std::optional<Id> resolve_default_account(const Plan& plan);

// A card or a credit line: an account whose balance is owed rather than held.
bool is_debt_type(const std::string& type);

// The yearly rate a debt account's balance grows by at month end: none for a
// card paid in full each month, else its rate (0 when absent). A payment into
// the account is capped at the balance grown by this rate, so it never pays
// interest the account does not charge.
double accruing_rate(const Account& account);

}  // namespace engine
