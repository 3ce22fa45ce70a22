/*
 * Works out what a bill or income stream comes to in a given month from its usual amount, the
 * user's changes and the yearly raises. Reset dates are derived from the changes first.
 * apply_changes then walks the changes up to the month and yields either a fixed amount or a
 * multiplier of the usual amount, and amount_from turns that into the result, adding raises where
 * they are still due. The changes must be sorted by effective month, as the walk stops at the
 * first later one. Explain steps are recorded along the way only on request.
 */
#include "engine/amounts.h"

#include <algorithm>
#include <cmath>

#include "engine/months.h"
#include "engine/schedule.h"

namespace engine {

// A missing rate and a rate of 0 both mean no raises. A negative rate does count and lowers the
// amount each year.
bool escalates(std::optional<double> rate) { return rate.has_value() && *rate != 0.0; }

namespace {

// Raises compound: a rate of 0.03 over 2 raises gives 1.03 * 1.03 = 1.0609.
double raise_factor(double rate, std::int32_t count) { return std::pow(1.0 + rate, static_cast<double>(count)); }

// Rounding happens once, after all the raises together, so 100 with two raises of 3% becomes
// 106.09. A null `factors` works the power out directly.
double raised(double v, double rate, std::int32_t count, RaiseFactors* factors) {
  return round2(v * (factors != nullptr ? factors->factor(rate, count) : raise_factor(rate, count)));
}

// Steps are recorded only when asked for; the month loop asks for the figure
// and the raise count alone.
struct StepLog {
  bool enabled;
  std::vector<ExplainStep>& steps;

  // A set amount or a resume makes everything before it irrelevant to the figure, so the earlier
  // steps are dropped.
  void replace(const ExplainStep& s) {
    if (!enabled) return;
    steps.clear();
    steps.push_back(s);
  }
  void add(const ExplainStep& s) {
    if (enabled) steps.push_back(s);
  }
};

ExplainStep step(ExplainKind kind, Date month, double value = 0.0, bool one_month = false) {
  ExplainStep s;
  s.kind = kind;
  s.month = month;
  s.value = value;
  s.one_month = one_month;
  return s;
}

// Returns the count of raises added: 0 when there are none, which leaves the
// amount as it is.
std::int32_t add_raises(StepLog& log, std::int32_t& raises, std::optional<double> rate, int r, Date from, Date to,
                        std::span<const Date> resets) {
  if (!escalates(rate)) return 0;
  const std::int32_t c = raise_count(from, to, r, resets);
  // Resets can cancel every raise in the span, in which case no step is logged and the raise total
  // stays as it was.
  if (c < 1) return 0;
  ExplainStep s;
  s.kind = ExplainKind::Raises;
  s.count = c;
  s.raise_month = std::clamp(r, 1, 12);
  s.rate = *rate;
  log.add(s);
  // The total adds up over several stretches, since a set amount may be raised once before a
  // percentage and again after it.
  raises += c;
  return c;
}

ChangeOutcome apply_changes(std::span<const AmountChange> changes, Date m, std::optional<double> rate, int r,
                            std::span<const Date> resets, bool with_steps, RaiseFactors* factors) {
  ChangeOutcome out;
  StepLog log{with_steps, out.steps};

  log.add(step(ExplainKind::Own, Date{}));
  // `v` has two meanings. While no set amount is in force it multiplies the usual amount, starting
  // at 1; once one is in force it is the amount itself, and `w` is the month from which its raises
  // are counted.
  double v = 1.0;
  bool set_in_force = false;
  Date w{};

  // Brings the set amount from `w` up to `to`. It does not move `w`, so a caller that carries on
  // from there must do so, or the same raises would be added twice.
  auto raise_set_amount = [&](Date to) {
    if (const std::int32_t c = add_raises(log, out.raises, rate, r, w, to, resets); c > 0) {
      v = raised(v, *rate, c, factors);
    }
  };

  for (const AmountChange& c : changes) {
    if (c.one_month) continue;
    // Relies on the changes being in month order: nothing after this one can apply yet.
    if (c.effective_month > m) break;
    switch (c.kind) {
      case AmountChangeKind::Resume:
        log.replace(step(ExplainKind::Resume, c.effective_month));
        // The raises counted so far belonged to the dropped amount. amount_from counts afresh from
        // the item's start month.
        out.raises = 0;
        v = 1.0;
        set_in_force = false;
        break;
      case AmountChangeKind::Set: {
        // A set change without a value counts as 0.
        const double a = c.value.value_or(0.0);
        log.replace(step(ExplainKind::Set, c.effective_month, a, false));
        out.raises = 0;
        v = a;
        set_in_force = true;
        w = c.effective_month;
        break;
      }
      case AmountChangeKind::Percent: {
        const double p = c.value.value_or(0.0);
        if (set_in_force) {
          // Raises due up to this month come before the percentage. With 100 set in January 2026,
          // a 3% rate and January raises, a 10% cut from March 2027 gives 103 and then 92.70. A
          // 10% increase replaces the January 2027 raise through its reset date and gives 110.
          raise_set_amount(c.effective_month);
          v = round2((p / 100.0 + 1.0) * v);
          w = c.effective_month;
        } else {
          // The multiplier is left unrounded so that percentages compound exactly: two increases
          // of 10% give 1.21. Rounding waits until amount_from applies it.
          v = v * (p / 100.0 + 1.0);
        }
        log.add(step(ExplainKind::Percent, c.effective_month, p, false));
        break;
      }
      case AmountChangeKind::Ends:
        // Ending is final: a later resume does not bring the item back.
        log.add(step(ExplainKind::Ends, c.effective_month, 0.0, false));
        out.state = ChangeState::Ended;
        out.value = v;
        // Returning here also skips the one-month changes, so none of them can bring an ended item
        // back for a month.
        return out;
    }
  }

  const AmountChange* one = nullptr;
  // Searching from the back makes the last one win when several one-month changes name the same
  // month.
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    if (it->one_month && it->effective_month == m) {
      one = &*it;
      break;
    }
  }
  if (one != nullptr) {
    switch (one->kind) {
      case AmountChangeKind::Percent: {
        const double p = one->value.value_or(0.0);
        if (set_in_force) {
          // The raises come first, as for a standing percentage, so the percentage applies to the
          // amount in force in this month.
          const std::int32_t c = add_raises(log, out.raises, rate, r, w, m, resets);
          log.add(step(ExplainKind::Percent, m, p, true));
          if (c > 0) v = raised(v, *rate, c, factors);
          v = round2((p / 100.0 + 1.0) * v);
          // The figure is complete, raises included, so amount_from must not add any more.
          out.state = ChangeState::Explicit;
        } else {
          log.add(step(ExplainKind::Percent, m, p, true));
          // Multiplies on top of the standing percentages: a standing 10% increase and a one-month
          // 50% cut give 0.55 of the usual amount.
          v = v * (p / 100.0 + 1.0);
          out.state = ChangeState::Own;
        }
        break;
      }
      case AmountChangeKind::Ends:
        log.add(step(ExplainKind::Ends, m, 0.0, true));
        // This ends the item for month `m` alone; a call for the next month does not match this
        // change.
        out.state = ChangeState::Ended;
        break;
      case AmountChangeKind::Resume:
        log.replace(step(ExplainKind::Resume, m));
        out.raises = 0;
        // Puts the usual amount back for this month even where a standing set amount or percentage
        // is in force.
        v = 1.0;
        out.state = ChangeState::Own;
        break;
      case AmountChangeKind::Set: {
        const double a = one->value.value_or(0.0);
        log.replace(step(ExplainKind::Set, m, a, true));
        out.raises = 0;
        v = a;
        out.state = ChangeState::Explicit;
        break;
      }
    }
    out.value = v;
    return out;
  }

  // No change is special to this month, so a set amount still needs the raises due since `w`.
  if (set_in_force) {
    raise_set_amount(m);
    out.state = ChangeState::Explicit;
  } else {
    out.state = ChangeState::Own;
  }
  out.value = v;
  return out;
}

AmountResult amount_from(ChangeOutcome&& co, double usual, std::optional<double> rate, int r, Date start, Date m,
                         std::span<const Date> resets, bool with_steps, RaiseFactors* factors) {
  AmountResult res;
  res.raises = co.raises;
  // The amount is left unassigned, so an ended item can be told from one that comes to 0.
  if (co.state == ChangeState::Ended) {
    res.origin = AmountOrigin::None;
  } else if (co.state == ChangeState::Explicit) {
    res.origin = AmountOrigin::Set;
    res.amount = co.value;
  } else {
    StepLog log{with_steps, co.steps};
    // The usual amount is the figure as of the item's start month, so its raises are counted from
    // there.
    const std::int32_t c = add_raises(log, res.raises, rate, r, start, m, resets);
    // A multiplier of exactly 1 leaves the usual amount unrounded. Otherwise the percentage is
    // applied and rounded before the raises: 200 with a 10% increase is 220, and one 3% raise
    // makes it 226.60.
    double amount = co.value != 1.0 ? round2(co.value * usual) : usual;
    if (c > 0) amount = raised(amount, *rate, c, factors);
    res.origin = AmountOrigin::Own;
    res.amount = amount;
  }
  // `log` writes into co.steps, so the steps are moved out after the last raise has been logged.
  res.steps = std::move(co.steps);
  return res;
}

// What amount_from gives an item with no changes and no escalation, without
// walking through it: most items of a plan are such, month after month.
AmountResult usual_amount(double usual) {
  AmountResult res;
  res.origin = AmountOrigin::Own;
  res.amount = usual;
  return res;
}

// An item without changes gets an empty span. Otherwise the span points into the map, which must
// outlive it.
std::span<const AmountChange> changes_of(const AmountChanges& all, Id id) {
  auto it = all.find(id);
  if (it == all.end()) return {};
  return it->second;
}

}  // namespace

// Keeps the last factor only, which is enough while successive calls ask for the same rate and
// count. Each miss overwrites it.
double RaiseFactors::factor(double rate, std::int32_t count) {
  // A rate that is not a number never equals itself and is worked out anew.
  if (count != count_ || rate != rate_) {
    rate_ = rate;
    count_ = count;
    factor_ = raise_factor(rate, count);
  }
  return factor_;
}

int effective_raise_month(std::optional<std::int64_t> raise_month) {
  if (!raise_month) return 1;
  // Clamps before narrowing, so a very large stored value cannot wrap: 0 becomes January and 15
  // becomes December.
  return static_cast<int>(std::clamp<std::int64_t>(*raise_month, 1, 12));
}

// Gives the latest raise month at or before `month`. With raises in April, March 2026 gives April
// 2025, while April 2026 gives itself.
Date last_raise_date(Date month, int raise_month) {
  const int r = std::clamp(raise_month, 1, 12);
  const int mon = static_cast<int>(unsigned(month.month()));
  const int year = static_cast<int>(month.year()) - (mon >= r ? 0 : 1);
  return make_date(year, static_cast<unsigned>(r), 1);
}

// Counts the raise months after `from` up to and including `to`, less the resets in that span.
// From January 2026 to April 2028 with April raises, `k` is 27 and `first` is 3, so (27 - 3) / 12
// + 1 = 3 raises.
std::int32_t raise_count(Date from, Date to, int raise_month, std::span<const Date> reset_dates) {
  const int k = month_index(to) - month_index(from);
  if (k == 0) return 0;
  const int r = std::clamp(raise_month, 1, 12);
  const int from_month = static_cast<int>(unsigned(from.month()));
  // The months from `from` to the first raise. The added 12 handles a raise month earlier in the
  // year: from November to January is -10, which becomes 2.
  int first = ((r - from_month) % 12 + 12) % 12;
  // An amount that starts in the raise month waits a full year for its first raise.
  if (first == 0) first = 12;
  // Also catches a `to` that lies before `from`, where `k` is negative.
  if (k < first) return 0;
  std::int32_t n = 0;
  for (const Date& d : reset_dates) {
    if (d > from && d <= to) ++n;
  }
  return (k - first) / 12 + 1 - n;
}

void push_raise_step(std::vector<ExplainStep>& steps, std::int32_t& raises, std::optional<double> escalation_rate,
                     int raise_month, Date from, Date to, std::span<const Date> reset_dates) {
  StepLog log{true, steps};
  add_raises(log, raises, escalation_rate, raise_month, from, to, reset_dates);
}

std::vector<Date> reset_dates_of(std::span<const AmountChange> changes, std::optional<double> escalation_rate,
                                 int raise_month) {
  // A raise given by the user as a percentage stands in for the estimated
  // raise of its raise year, whenever it takes effect. A cut is no raise: it
  // applies from its own month to that month's amount, raise included, and
  // leaves the months before it as they were.
  std::vector<Date> out;
  if (!escalates(escalation_rate)) return out;
  for (const AmountChange& c : changes) {
    if (c.one_month || c.kind != AmountChangeKind::Percent) continue;
    // A percentage of 0 or one without a value still stands in for the raise of its year.
    if (c.value && *c.value < 0.0) continue;
    out.push_back(last_raise_date(c.effective_month, raise_month));
  }
  // Two increases in one raise year give the same date and must cancel one raise, not two. unique
  // drops only neighbouring duplicates, hence the sort.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

ChangeOutcome apply_amount_changes(std::span<const AmountChange> changes, Date month,
                                   std::optional<double> escalation_rate, int raise_month) {
  std::vector<Date> resets = reset_dates_of(changes, escalation_rate, raise_month);
  ChangeOutcome out = apply_changes(changes, month, escalation_rate, raise_month, resets, true, nullptr);
  out.reset_dates = std::move(resets);
  return out;
}

// `resets` must come from reset_dates_of with this bill's changes, rate and raise month; otherwise
// the wrong raises are cancelled.
AmountResult bill_amount_with(const Bill& bill, Date month, const std::map<int, double>* overrides,
                              std::span<const AmountChange> changes, std::span<const Date> resets, bool with_steps,
                              RaiseFactors* factors) {
  const int r = effective_raise_month(bill.raise_month);
  double usual = bill.default_amount;
  if (bill.is_seasonal && overrides != nullptr) {
    // Overrides are keyed by calendar month, so an amount for July applies to July of every year.
    // A month without one keeps the default amount.
    auto it = overrides->find(static_cast<int>(unsigned(month.month())));
    if (it != overrides->end()) usual = it->second;
  }
  // The shortcut is closed when steps are wanted, because the full path records where the amount
  // comes from.
  if (!with_steps && changes.empty() && !escalates(bill.escalation_rate)) return usual_amount(usual);
  return amount_from(apply_changes(changes, month, bill.escalation_rate, r, resets, with_steps, factors), usual,
                     bill.escalation_rate, r, bill.start_month, month, resets, with_steps, factors);
}

AmountResult income_amount_with(const IncomeStream& stream, Date month, std::span<const AmountChange> changes,
                                std::span<const Date> resets, bool with_steps, RaiseFactors* factors) {
  const int r = effective_raise_month(stream.raise_month);
  if (!with_steps && changes.empty() && !escalates(stream.escalation_rate)) return usual_amount(stream.amount);
  return amount_from(apply_changes(changes, month, stream.escalation_rate, r, resets, with_steps, factors),
                     stream.amount, stream.escalation_rate, r, stream.start_month, month, resets, with_steps, factors);
}

namespace {

AmountResult bill_amount_full(const Bill& bill, Date month, const std::map<int, double>* overrides,
                              std::span<const AmountChange> changes) {
  std::vector<Date> resets = reset_dates_of(changes, bill.escalation_rate, effective_raise_month(bill.raise_month));
  AmountResult r = bill_amount_with(bill, month, overrides, changes, resets, true);
  // Moved only now, because the calculation above reads the dates through a span.
  r.reset_dates = std::move(resets);
  return r;
}

AmountResult income_amount_full(const IncomeStream& stream, Date month, std::span<const AmountChange> changes,
                                bool with_steps) {
  std::vector<Date> resets = reset_dates_of(changes, stream.escalation_rate, effective_raise_month(stream.raise_month));
  AmountResult r = income_amount_with(stream, month, changes, resets, with_steps);
  r.reset_dates = std::move(resets);
  return r;
}

}  // namespace

AmountResult bill_amount_for_month(const Bill& bill, Date month, const MonthlyOverrides& monthly_overrides,
                                   const AmountChanges& bill_changes) {
  auto ov = monthly_overrides.find(bill.id);
  return bill_amount_full(bill, month, ov == monthly_overrides.end() ? nullptr : &ov->second,
                          changes_of(bill_changes, bill.id));
}

AmountResult income_amount_for_month(const IncomeStream& stream, Date month, const AmountChanges& income_changes) {
  return income_amount_full(stream, month, changes_of(income_changes, stream.id), true);
}

std::optional<double> income_payment_amount(const IncomeStream& stream, Date month,
                                            const AmountChanges& income_changes) {
  return income_amount_full(stream, month, changes_of(income_changes, stream.id), false).amount;
}

std::optional<double> income_month_total(const IncomeStream& stream, Date month, const AmountChanges& income_changes) {
  const std::optional<double> payment = income_payment_amount(stream, month, income_changes);
  // An ended month stays empty rather than becoming a total of 0.
  if (!payment) return std::nullopt;
  const Occurrences o = occurrences_in_month(stream.frequency, stream.pay_anchor_date, stream.start_month, month);
  if (o.kind == Occurrences::Kind::Times || o.kind == Occurrences::Kind::Dates) {
    // The rounded payment is multiplied by the number of pay dates: 500 paid three times in the
    // month gives 1500. Other kinds of occurrence return the single payment as it is.
    return round2(*payment * o.count());
  }
  return payment;
}

}  // namespace engine
