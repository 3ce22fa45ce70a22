// The amount of one payment of a bill or income stream in one month: amount
// changes, seasonal amounts and estimated yearly raises, with the steps
// recorded so that the figure can be explained to the user.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "engine/dates.h"
#include "engine/plan.h"

namespace engine {

// Codes are part of the explanation answer's ordering; do not renumber.
enum class ExplainKind : std::uint8_t { Own = 0, Set = 1, Percent = 2, Resume = 3, Ends = 4, Raises = 5 };

// One step of working out an amount. Which fields are meaningful depends on
// the kind: Set has month, value (the amount set) and one_month; Percent has
// month, value (per cent) and one_month; Resume has month; Ends has month and
// one_month; Raises has count, raise_month and rate; Own has none.
struct ExplainStep {
  ExplainKind kind = ExplainKind::Own;
  Date month{};
  double value = 0.0;
  bool one_month = false;
  std::int32_t count = 0;
  int raise_month = 1;
  double rate = 0.0;

  bool operator==(const ExplainStep&) const = default;
};

// Where a bill's amount came from.
enum class AmountOrigin : std::uint8_t { None, Own, Set };

struct AmountResult {
  std::optional<double> amount;  // one payment; absent when the item has ended
  AmountOrigin origin = AmountOrigin::None;
  std::vector<ExplainStep> steps;
  std::vector<Date> reset_dates;
  // Estimated yearly raises included in the amount: the sum of the counts of
  // the Raises steps. Above 0 marks the figure as an estimate.
  std::int32_t raises = 0;
};

// The state after the item's changes: its own amount times `value`, an
// explicit amount `value`, or ended.
enum class ChangeState : std::uint8_t { Own, Explicit, Ended };

struct ChangeOutcome {
  ChangeState state = ChangeState::Own;
  double value = 1.0;
  std::vector<ExplainStep> steps;
  std::vector<Date> reset_dates;
  std::int32_t raises = 0;
};

using AmountChanges = std::map<Id, std::vector<AmountChange>>;
using MonthlyOverrides = std::map<Id, std::map<int, double>>;

AmountResult bill_amount_for_month(const Bill& bill, Date month, const MonthlyOverrides& monthly_overrides,
                                   const AmountChanges& bill_changes);

// origin is Own or Set when an amount is given, None when the stream ended.
AmountResult income_amount_for_month(const IncomeStream& stream, Date month, const AmountChanges& income_changes);

// The amount of one payment, without the steps.
std::optional<double> income_payment_amount(const IncomeStream& stream, Date month,
                                            const AmountChanges& income_changes);

// The stream's amount for the whole month: one payment times the number of
// payments for dated and twice-a-month schedules, otherwise one payment.
std::optional<double> income_month_total(const IncomeStream& stream, Date month, const AmountChanges& income_changes);

// The core shared by bills and income streams. `changes` is the item's list
// in ascending effective month, then ascending id.
ChangeOutcome apply_amount_changes(std::span<const AmountChange> changes, Date month,
                                   std::optional<double> escalation_rate, int raise_month);

// Number of yearly raises (in raise month r) from `from` to `to`, less the
// reset dates after `from` up to `to`. May be 0 or negative: no raise.
std::int32_t raise_count(Date from, Date to, int raise_month, std::span<const Date> reset_dates);

// The first day of the most recent raise month on or before d's month.
Date last_raise_date(Date month, int raise_month);

// Appends a Raises step and adds to `raises` when escalation applies and at
// least one raise falls from `from` to `to`.
void push_raise_step(std::vector<ExplainStep>& steps, std::int32_t& raises, std::optional<double> escalation_rate,
                     int raise_month, Date from, Date to, std::span<const Date> reset_dates);

// The item's raise month: 1 when absent, clamped into 1 to 12.
int effective_raise_month(std::optional<std::int64_t> raise_month);

// A yearly raise rate that is present and not 0; a not-a-number rate counts as
// not 0.
bool escalates(std::optional<double> rate);

// The reset dates of an item: the raise date of every standing percent
// change that is not a cut (below 0), ascending, without duplicates; none
// without escalation.
std::vector<Date> reset_dates_of(std::span<const AmountChange> changes, std::optional<double> escalation_rate,
                                 int raise_month);

// (1 + rate)^count for one item, remembered for the last rate and count
// asked for: the month loop asks for the same count month after month until
// the item's next raise month.
class RaiseFactors {
 public:
  double factor(double rate, std::int32_t count);

 private:
  double rate_ = 0.0;
  std::int32_t count_ = -1;
  double factor_ = 1.0;
};

// Lean variants for the month loop: the item's lists and reset dates are
// worked out once per run by the caller (null or empty when the item has
// none), and no steps are recorded when `with_steps` is false. The result's
// reset_dates stay empty. `factors`, when given, belongs to the item alone.
AmountResult bill_amount_with(const Bill& bill, Date month, const std::map<int, double>* overrides,
                              std::span<const AmountChange> changes, std::span<const Date> resets, bool with_steps,
                              RaiseFactors* factors = nullptr);
AmountResult income_amount_with(const IncomeStream& stream, Date month, std::span<const AmountChange> changes,
                                std::span<const Date> resets, bool with_steps, RaiseFactors* factors = nullptr);

}  // namespace engine
