/*
 * Pins down what one payment of a bill or income stream comes to in a given month, and which steps
 * explain it. Small builders make first-of-month dates, changes and expected steps; tables of
 * cases then go through bill_amount_for_month and income_amount_for_month, and the results are
 * compared exactly, steps in order. Further tests take the parts beneath separately: counting
 * raises, finding the last raise month, and collecting the reset dates that cancel estimated
 * raises. The income tests also hold the payment and month-total functions to the same figures.
 */
#include "engine/amounts.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

// Changes take effect by whole month, so the test dates all fall on the first. Expected reset and
// raise dates are built here too and must equal the computed ones to the day.
Date d(int y, unsigned m) { return make_date(y, m, 1); }

// The closing false makes the change last from its month onward. The value is left out for Resume
// and Ends, which carry none.
AmountChange standing(AmountChangeKind kind, Date month, std::optional<double> value = std::nullopt) {
  return AmountChange{month, kind, value, false};
}
// Applies in its own month alone: a one-month end in September 2024 leaves October at the usual
// amount.
AmountChange one_month(AmountChangeKind kind, Date month, std::optional<double> value = std::nullopt) {
  return AmountChange{month, kind, value, true};
}

// ExplainStep's operator== compares all fields, including those that mean nothing for the kind.
// The step builders therefore leave unused fields at the struct's defaults (count 0, raise_month
// 1, rate 0.0); any other filler would make equal steps differ.
ExplainStep own() { return ExplainStep{}; }
ExplainStep set_step(Date m, double v, bool om = false) { return ExplainStep{ExplainKind::Set, m, v, om, 0, 1, 0.0}; }
ExplainStep percent_step(Date m, double p, bool om = false) {
  return ExplainStep{ExplainKind::Percent, m, p, om, 0, 1, 0.0};
}
ExplainStep resume_step(Date m) { return ExplainStep{ExplainKind::Resume, m, 0.0, false, 0, 1, 0.0}; }
ExplainStep ends_step(Date m, bool om = false) { return ExplainStep{ExplainKind::Ends, m, 0.0, om, 0, 1, 0.0}; }
// A Raises step covers a run of raises through its count and has no month of its own, hence the
// empty Date. Two January raises at 3 per cent are one step with count 2, not two steps.
ExplainStep raises_step(std::int32_t count, int month, double rate) {
  return ExplainStep{ExplainKind::Raises, Date{}, 0.0, false, count, month, rate};
}

// Without a rate the bill has no estimated raises, whatever the raise month. The id is fixed
// because it is the key under which the tests file changes and monthly overrides.
Bill make_bill(double amount, Date start, std::optional<double> rate = std::nullopt,
               std::optional<std::int64_t> raise_month = std::nullopt) {
  Bill b;
  b.id = 7;
  b.label = "bill";
  b.default_amount = amount;
  b.frequency = "monthly";
  b.start_month = start;
  b.escalation_rate = rate;
  b.raise_month = raise_month;
  return b;
}

// One row: the bill's own figures, its changes, the month asked for, and the full expected result.
// An absent amount means the bill has ended by then, which goes with origin None. `raises` must
// equal the sum of the counts in `steps`.
struct AmountCase {
  const char* name;
  double usual;
  Date start;
  std::optional<double> rate;
  std::optional<std::int64_t> raise_month;
  std::vector<AmountChange> changes;
  Date month;
  std::optional<double> amount;
  AmountOrigin origin;
  std::vector<ExplainStep> steps;
  std::int32_t raises;
};

TEST(BillAmountForMonth, ChangesAndRaises) {
  using K = AmountChangeKind;
  using O = AmountOrigin;
  // Traced through three rows at 3 per cent a year. The percent change of March 2025 resets the
  // raise of January 2025, so January stays at 80; March gives 80 * 1.10 = 88; January 2026 brings
  // the next raise, 88 * 1.03 = 90.64.
  const std::vector<AmountChange> set80_percent10 = {standing(K::Set, d(2024, 6), 80.0),
                                                     standing(K::Percent, d(2025, 3), 10.0)};
  // A raise is counted only after the start, so a January 2024 start is first raised in January
  // 2025, and January 2026 gives 100 * 1.03^2 = 106.09. With a 5 per cent change in March 2025,
  // two Januaries less one reset leave one raise: 100 * 1.05 * 1.03 = 108.15 in January 2026. A
  // set or resume drops the steps before it, and raises restart from the set month, or after a
  // resume from the bill's start. A one-month percent comes last, on the raised amount: 80 * 1.03
  // * 1.10 = 90.64.
  const AmountCase cases[] = {
      {"no raise in the first year", 100, d(2024, 1), 0.03, 1, {}, d(2024, 12), 100, O::Own, {own()}, 0},
      {"one raise", 100, d(2024, 1), 0.03, 1, {}, d(2025, 1), 103, O::Own, {own(), raises_step(1, 1, 0.03)}, 1},
      {"two raises", 100, d(2024, 1), 0.03, 1, {}, d(2026, 1), 106.09, O::Own, {own(), raises_step(2, 1, 0.03)}, 2},
      {"absent raise month is January",
       100,
       d(2024, 1),
       0.03,
       std::nullopt,
       {},
       d(2026, 1),
       106.09,
       O::Own,
       {own(), raises_step(2, 1, 0.03)},
       2},
      {"start in March, first raise in January",
       100,
       d(2024, 3),
       0.03,
       1,
       {},
       d(2025, 1),
       103,
       O::Own,
       {own(), raises_step(1, 1, 0.03)},
       1},
      {"start in March, none before January", 100, d(2024, 3), 0.03, 1, {}, d(2024, 12), 100, O::Own, {own()}, 0},
      {"zero rate means no raise", 100, d(2020, 1), 0.0, 1, {}, d(2026, 1), 100, O::Own, {own()}, 0},
      // A standing percent change replaces the estimated raise of its raise
      // year, already before it takes effect.
      {"reset cancels the raise in January",
       100,
       d(2024, 1),
       0.03,
       1,
       {standing(K::Percent, d(2025, 3), 5.0)},
       d(2025, 1),
       100,
       O::Own,
       {own()},
       0},
      {"reset cancels the raise in February",
       100,
       d(2024, 1),
       0.03,
       1,
       {standing(K::Percent, d(2025, 3), 5.0)},
       d(2025, 2),
       100,
       O::Own,
       {own()},
       0},
      {"a cut keeps the raise before it",
       100,
       d(2024, 1),
       0.03,
       1,
       {standing(K::Percent, d(2025, 3), -5.0)},
       d(2025, 2),
       103,
       O::Own,
       {own(), raises_step(1, 1, 0.03)},
       1},
      {"percent in force",
       100,
       d(2024, 1),
       0.03,
       1,
       {standing(K::Percent, d(2025, 3), 5.0)},
       d(2025, 3),
       105,
       O::Own,
       {own(), percent_step(d(2025, 3), 5.0)},
       0},
      {"raise after the reset year",
       100,
       d(2024, 1),
       0.03,
       1,
       {standing(K::Percent, d(2025, 3), 5.0)},
       d(2026, 1),
       108.15,
       O::Own,
       {own(), percent_step(d(2025, 3), 5.0), raises_step(1, 1, 0.03)},
       1},
      {"set amount",
       100,
       d(2024, 1),
       0.03,
       1,
       {standing(K::Set, d(2024, 6), 80.0)},
       d(2024, 7),
       80,
       O::Set,
       {set_step(d(2024, 6), 80.0)},
       0},
      {"raise on a set amount",
       100,
       d(2024, 1),
       0.03,
       1,
       {standing(K::Set, d(2024, 6), 80.0)},
       d(2025, 1),
       82.4,
       O::Set,
       {set_step(d(2024, 6), 80.0), raises_step(1, 1, 0.03)},
       1},
      {"set then percent: reset in January",
       100,
       d(2024, 1),
       0.03,
       1,
       set80_percent10,
       d(2025, 1),
       80,
       O::Set,
       {set_step(d(2024, 6), 80.0)},
       0},
      {"set then percent in force",
       100,
       d(2024, 1),
       0.03,
       1,
       set80_percent10,
       d(2025, 3),
       88,
       O::Set,
       {set_step(d(2024, 6), 80.0), percent_step(d(2025, 3), 10.0)},
       0},
      {"set then percent then a raise",
       100,
       d(2024, 1),
       0.03,
       1,
       set80_percent10,
       d(2026, 1),
       90.64,
       O::Set,
       {set_step(d(2024, 6), 80.0), percent_step(d(2025, 3), 10.0), raises_step(1, 1, 0.03)},
       1},
      {"one-month set over a standing set",
       100,
       d(2024, 1),
       0.03,
       1,
       {standing(K::Set, d(2024, 1), 80.0), one_month(K::Set, d(2025, 5), 50.0)},
       d(2025, 5),
       50,
       O::Set,
       {set_step(d(2025, 5), 50.0, true)},
       0},
      {"standing set back after a one-month set",
       100,
       d(2024, 1),
       std::nullopt,
       1,
       {standing(K::Set, d(2024, 1), 80.0), one_month(K::Set, d(2025, 5), 50.0)},
       d(2025, 6),
       80,
       O::Set,
       {set_step(d(2024, 1), 80.0)},
       0},
      {"one-month percent on a raised set amount",
       100,
       d(2024, 1),
       0.03,
       1,
       {standing(K::Set, d(2024, 6), 80.0), one_month(K::Percent, d(2025, 2), 10.0)},
       d(2025, 2),
       90.64,
       O::Set,
       {set_step(d(2024, 6), 80.0), raises_step(1, 1, 0.03), percent_step(d(2025, 2), 10.0, true)},
       1},
      {"one-month percent on the own amount",
       100,
       d(2024, 1),
       std::nullopt,
       1,
       {standing(K::Percent, d(2024, 1), 10.0), one_month(K::Percent, d(2024, 5), -20.0)},
       d(2024, 5),
       88,
       O::Own,
       {own(), percent_step(d(2024, 1), 10.0), percent_step(d(2024, 5), -20.0, true)},
       0},
      // Without a set amount the multipliers are kept unrounded.
      {"percent multipliers compound unrounded",
       33.33,
       d(2024, 1),
       std::nullopt,
       1,
       {standing(K::Percent, d(2024, 2), 10.0), standing(K::Percent, d(2024, 3), 10.0)},
       d(2024, 4),
       40.33,
       O::Own,
       {own(), percent_step(d(2024, 2), 10.0), percent_step(d(2024, 3), 10.0)},
       0},
      {"resume returns to the own amount with raises from the start",
       100,
       d(2024, 1),
       0.03,
       1,
       {standing(K::Set, d(2024, 3), 80.0), standing(K::Resume, d(2025, 4))},
       d(2025, 6),
       103,
       O::Own,
       {resume_step(d(2025, 4)), raises_step(1, 1, 0.03)},
       1},
      {"standing ends",
       100,
       d(2024, 1),
       std::nullopt,
       1,
       {standing(K::Ends, d(2024, 9))},
       d(2024, 9),
       std::nullopt,
       O::None,
       {own(), ends_step(d(2024, 9))},
       0},
      {"a resume after an end does not undo it",
       100,
       d(2024, 1),
       std::nullopt,
       1,
       {standing(K::Ends, d(2024, 9)), standing(K::Resume, d(2024, 12))},
       d(2024, 12),
       std::nullopt,
       O::None,
       {own(), ends_step(d(2024, 9))},
       0},
      {"before the end",
       100,
       d(2024, 1),
       std::nullopt,
       1,
       {standing(K::Ends, d(2024, 9))},
       d(2024, 8),
       100,
       O::Own,
       {own()},
       0},
      {"one-month ends",
       100,
       d(2024, 1),
       std::nullopt,
       1,
       {one_month(K::Ends, d(2024, 9))},
       d(2024, 9),
       std::nullopt,
       O::None,
       {own(), ends_step(d(2024, 9), true)},
       0},
      {"after a one-month end",
       100,
       d(2024, 1),
       std::nullopt,
       1,
       {one_month(K::Ends, d(2024, 9))},
       d(2024, 10),
       100,
       O::Own,
       {own()},
       0},
      {"one-month resume of a set amount",
       100,
       d(2024, 1),
       std::nullopt,
       1,
       {standing(K::Set, d(2024, 1), 80.0), one_month(K::Resume, d(2024, 4))},
       d(2024, 4),
       100,
       O::Own,
       {resume_step(d(2024, 4))},
       0},
      {"the later of two one-month changes wins",
       100,
       d(2024, 1),
       std::nullopt,
       1,
       {one_month(K::Set, d(2024, 5), 40.0), one_month(K::Set, d(2024, 5), 60.0)},
       d(2024, 5),
       60,
       O::Set,
       {set_step(d(2024, 5), 60.0, true)},
       0},
      {"changes after the month do not count",
       100,
       d(2024, 1),
       std::nullopt,
       1,
       {standing(K::Set, d(2024, 6), 80.0)},
       d(2024, 5),
       100,
       O::Own,
       {own()},
       0},
  };
  for (const AmountCase& c : cases) {
    const Bill bill = make_bill(c.usual, c.start, c.rate, c.raise_month);
    AmountChanges changes;
    // Rows without changes leave the map empty, so they also cover a bill that has no entry in it.
    if (!c.changes.empty()) changes[bill.id] = c.changes;
    const AmountResult r = bill_amount_for_month(bill, c.month, {}, changes);
    // Compares optionals: an ended bill must give no amount at all, and a 0 would fail. The
    // equality is exact, so the result has to be rounded to the same double as the literal. The
    // row's name identifies the failing case.
    EXPECT_EQ(r.amount, c.amount) << c.name;
    EXPECT_EQ(r.origin, c.origin) << c.name;
    EXPECT_EQ(r.steps, c.steps) << c.name;
    EXPECT_EQ(r.raises, c.raises) << c.name;
  }
}

// Overrides are keyed by month number, not by date, so the 180 for month 12 holds in every
// December. Months without an entry fall back to the default amount.
TEST(BillAmountForMonth, SeasonalAmountsComeFromTheMonthNumber) {
  Bill bill = make_bill(120, d(2024, 1));
  bill.is_seasonal = true;
  const MonthlyOverrides overrides = {{bill.id, {{12, 180.0}}}};
  EXPECT_EQ(bill_amount_for_month(bill, d(2024, 12), overrides, {}).amount, 180.0);
  EXPECT_EQ(bill_amount_for_month(bill, d(2024, 6), overrides, {}).amount, 120.0);

  // A percent change multiplies whichever amount the month has: 180 * 1.10 = 198 in December and
  // 120 * 1.10 = 132 in June.
  const AmountChanges changes = {{bill.id, {standing(AmountChangeKind::Percent, d(2024, 1), 10.0)}}};
  EXPECT_EQ(bill_amount_for_month(bill, d(2024, 12), overrides, changes).amount, 198.0);
  EXPECT_EQ(bill_amount_for_month(bill, d(2024, 6), overrides, changes).amount, 132.0);

  // The override is still passed in; the flag alone decides whether it counts.
  bill.is_seasonal = false;
  EXPECT_EQ(bill_amount_for_month(bill, d(2024, 12), overrides, {}).amount, 120.0);
}

TEST(RaiseCount, CountsAnniversariesLessResets) {
  struct Case {
    Date from, to;
    int raise_month;
    std::vector<Date> resets;
    std::int32_t expected;
  };
  // The range excludes `from` and includes `to`: June 2024 to May 2030 with raise month 6 holds
  // the Junes of 2025 to 2029, so 5. A reversed range gives 0. Raise month 0 acts as January and
  // 13 as December, which is why January to December 2024 already holds one raise. In the last row
  // the reset of January 2025 cancels the only raise, while that of January 2026 lies after `to`
  // and is ignored.
  const Case cases[] = {
      {d(2024, 1), d(2024, 1), 1, {}, 0},
      {d(2024, 1), d(2024, 12), 1, {}, 0},
      {d(2024, 1), d(2025, 1), 1, {}, 1},
      {d(2024, 3), d(2025, 1), 1, {}, 1},
      {d(2024, 3), d(2024, 12), 1, {}, 0},
      {d(2024, 6), d(2024, 6), 6, {}, 0},
      {d(2024, 6), d(2025, 6), 6, {}, 1},
      {d(2024, 6), d(2030, 5), 6, {}, 5},
      {d(2025, 6), d(2024, 6), 6, {}, 0},
      // Raise months outside 1 to 12 are clamped.
      {d(2024, 1), d(2025, 1), 0, {}, 1},
      {d(2024, 1), d(2024, 12), 13, {}, 1},
      // A reset on `from` itself does not count; one on `to` does.
      {d(2024, 1), d(2026, 1), 1, {d(2024, 1)}, 2},
      {d(2024, 1), d(2026, 1), 1, {d(2026, 1)}, 1},
      {d(2024, 1), d(2025, 2), 1, {d(2025, 1), d(2026, 1)}, 0},
  };
  for (const Case& c : cases) {
    // These rows have no names, so the inputs are printed to tell them apart.
    EXPECT_EQ(raise_count(c.from, c.to, c.raise_month, c.resets), c.expected)
        << date_text(c.from) << " to " << date_text(c.to) << " month " << c.raise_month;
  }
}

// The month itself counts when it is the raise month; otherwise the search goes back, into the
// previous year if need be: March 2025 with raise month 6 gives June 2024.
TEST(LastRaiseDate, IsTheMostRecentRaiseMonth) {
  EXPECT_EQ(last_raise_date(d(2025, 3), 1), d(2025, 1));
  EXPECT_EQ(last_raise_date(d(2025, 3), 6), d(2024, 6));
  EXPECT_EQ(last_raise_date(d(2025, 6), 6), d(2025, 6));
  EXPECT_EQ(last_raise_date(d(2025, 12), 12), d(2025, 12));
}

TEST(ApplyAmountChanges, ResetDatesComeFromEveryStandingRaise) {
  using K = AmountChangeKind;
  // With January raises, March and November 2025 both map to January 2025 and must yield one date,
  // and February 2027 maps to January 2027. The one-month change and the cut of 40 per cent add
  // none.
  const std::vector<AmountChange> changes = {
      standing(K::Percent, d(2025, 3), 5.0), standing(K::Percent, d(2025, 11), 2.0),
      standing(K::Percent, d(2027, 2), 1.0), one_month(K::Percent, d(2026, 5), 9.0),
      standing(K::Percent, d(2028, 4), -40.0)};
  // The month asked for lies before all the changes, yet their reset dates are returned: a coming
  // raise has to cancel the estimate in the months leading up to it.
  const ChangeOutcome with_rate = apply_amount_changes(changes, d(2024, 1), 0.03, 1);
  EXPECT_EQ(with_rate.reset_dates, (std::vector<Date>{d(2025, 1), d(2027, 1)}));
  // Without a yearly rate there are no estimated raises to cancel.
  EXPECT_TRUE(apply_amount_changes(changes, d(2024, 1), std::nullopt, 1).reset_dates.empty());
}

// A standing cut (a percentage below 0) is no raise: the months before it
// keep their estimated raises and it applies to its month's amount, raise
// included. A raise given as a percentage (0 included: a freeze) still
// replaces the estimated raise of its raise year, already before it starts.
TEST(IncomeAmounts, ACutKeepsTheRaisesBeforeIt) {
  using K = AmountChangeKind;
  // The amount is a plain double here because no row ends the stream; a missing result would still
  // fail the comparison.
  struct Case {
    const char* name;
    int raise_month;
    std::vector<AmountChange> changes;
    Date month;
    double amount;
    std::vector<ExplainStep> steps;
    std::int32_t raises;
  };
  const std::vector<AmountChange> cut_april = {standing(K::Percent, d(2027, 4), -40.0)};
  const std::vector<AmountChange> raise_april = {standing(K::Percent, d(2027, 4), 5.0)};
  const std::vector<AmountChange> cut_january = {standing(K::Percent, d(2027, 1), -10.0)};
  // With July raises, a change in March 2027 belongs to the raise year that began in July 2026. A
  // percentage of 0 or more would cancel that July's raise; the cut leaves it in place.
  const std::vector<AmountChange> cut_march_raise_july = {standing(K::Percent, d(2027, 3), -20.0)};
  const std::vector<AmountChange> set_then_cut = {standing(K::Set, d(2026, 6), 1000.0),
                                                  standing(K::Percent, d(2027, 4), -40.0)};
  // The stream starts at 1900 in May 2026. The April cut gives 1900 * 0.60 * 1.03 = 1174.20, and
  // by January 2028 1900 * 0.60 * 1.03^2 = 1209.43. On the stream's own amount the raises form one
  // step after the percent steps. On a set amount they are recorded where they fall, so the raise
  // comes before the cut: 1000 * 1.03 = 1030, then 1030 * 0.60 = 618.
  const Case cases[] = {
      {"cut after the raise month: January to March keep the raise",
       1,
       cut_april,
       d(2027, 3),
       1957,
       {own(), raises_step(1, 1, 0.03)},
       1},
      {"cut after the raise month: its month",
       1,
       cut_april,
       d(2027, 4),
       1174.2,
       {own(), percent_step(d(2027, 4), -40.0), raises_step(1, 1, 0.03)},
       1},
      {"cut after the raise month: the next raise",
       1,
       cut_april,
       d(2028, 1),
       1209.43,
       {own(), percent_step(d(2027, 4), -40.0), raises_step(2, 1, 0.03)},
       2},
      {"raise after the raise month replaces January's raise", 1, raise_april, d(2027, 3), 1900, {own()}, 0},
      {"raise after the raise month: its month",
       1,
       raise_april,
       d(2027, 4),
       1995,
       {own(), percent_step(d(2027, 4), 5.0)},
       0},
      {"a freeze replaces January's raise", 1, {standing(K::Percent, d(2027, 4), 0.0)}, d(2027, 3), 1900, {own()}, 0},
      {"cut in the raise month: the month before", 1, cut_january, d(2026, 12), 1900, {own()}, 0},
      {"cut in the raise month: on the raised amount",
       1,
       cut_january,
       d(2027, 1),
       1761.3,
       {own(), percent_step(d(2027, 1), -10.0), raises_step(1, 1, 0.03)},
       1},
      {"cut before the raise month: last July's raise stays",
       7,
       cut_march_raise_july,
       d(2027, 2),
       1957,
       {own(), raises_step(1, 7, 0.03)},
       1},
      {"cut before the raise month: its month",
       7,
       cut_march_raise_july,
       d(2027, 3),
       1565.6,
       {own(), percent_step(d(2027, 3), -20.0), raises_step(1, 7, 0.03)},
       1},
      {"cut before the raise month: the next raise",
       7,
       cut_march_raise_july,
       d(2027, 7),
       1612.57,
       {own(), percent_step(d(2027, 3), -20.0), raises_step(2, 7, 0.03)},
       2},
      {"cut of a set amount: the months before keep the raise",
       1,
       set_then_cut,
       d(2027, 3),
       1030,
       {set_step(d(2026, 6), 1000.0), raises_step(1, 1, 0.03)},
       1},
      {"cut of a set amount: on the raised amount",
       1,
       set_then_cut,
       d(2027, 4),
       618,
       {set_step(d(2026, 6), 1000.0), raises_step(1, 1, 0.03), percent_step(d(2027, 4), -40.0)},
       1},
  };
  for (const Case& c : cases) {
    IncomeStream s;
    s.id = 4;
    s.amount = 1900;
    s.frequency = "monthly";
    // Starting in May puts the first January raise in 2027 but the first July raise in 2026, only
    // two months on.
    s.start_month = d(2026, 5);
    s.escalation_rate = 0.03;
    s.raise_month = c.raise_month;
    const AmountChanges changes = {{s.id, c.changes}};
    const AmountResult r = income_amount_for_month(s, c.month, changes);
    EXPECT_EQ(r.amount, c.amount) << c.name;
    EXPECT_EQ(r.steps, c.steps) << c.name;
    EXPECT_EQ(r.raises, c.raises) << c.name;
    // The variant without steps must agree with the explained amount in each row.
    EXPECT_EQ(income_payment_amount(s, c.month, changes), c.amount) << c.name;
  }
}

// One stream is changed step by step, so each check depends on the frequency and amount set before
// it.
TEST(IncomeAmounts, PaymentAndMonthTotal) {
  IncomeStream s;
  s.id = 3;
  s.amount = 500;
  s.frequency = "weekly";
  s.start_month = d(2024, 3);
  EXPECT_EQ(income_payment_amount(s, d(2024, 3), {}), 500.0);
  EXPECT_EQ(income_month_total(s, d(2024, 3), {}), 2500.0);  // five Fridays
  // April 2024 has four Fridays, so 4 * 500.
  EXPECT_EQ(income_month_total(s, d(2024, 4), {}), 2000.0);

  s.frequency = "twice_a_month";
  // The half cent shows where rounding happens: the total is rounded after doubling, giving
  // 2000.01. Rounding the payment to cents first would lead to 2000.00 or 2000.02.
  s.amount = 1000.005;
  EXPECT_EQ(income_month_total(s, d(2024, 4), {}), round2(1000.005 * 2));
  s.frequency = "monthly";
  // With one payment a month, the untouched amount comes back as entered, half cent included.
  EXPECT_EQ(income_month_total(s, d(2024, 4), {}), 1000.005);

  const AmountChanges changes = {{s.id, {standing(AmountChangeKind::Ends, d(2024, 5))}}};
  // An ended stream has no payment and no total, rather than 0, from the very month of the change.
  EXPECT_EQ(income_payment_amount(s, d(2024, 5), changes), std::nullopt);
  EXPECT_EQ(income_month_total(s, d(2024, 5), changes), std::nullopt);
  const AmountResult ended = income_amount_for_month(s, d(2024, 5), changes);
  EXPECT_EQ(ended.origin, AmountOrigin::None);

  // Asked for a month after the set, to show that it stays in force. The stream has no yearly
  // rate, so 900 is not raised.
  const AmountChanges set = {{s.id, {standing(AmountChangeKind::Set, d(2024, 5), 900.0)}}};
  const AmountResult explicit_amount = income_amount_for_month(s, d(2024, 6), set);
  EXPECT_EQ(explicit_amount.amount, 900.0);
  EXPECT_EQ(explicit_amount.origin, AmountOrigin::Set);
}

// The raise month is a calendar month, not an anniversary of the start: a stream begun in January
// is raised after six months. June 2024 is still 2000, July 2024 gives 2000 * 1.05 = 2100 and July
// 2025 gives 2000 * 1.05^2 = 2205.
TEST(IncomeAmounts, RaisesFollowTheStreamsRaiseMonth) {
  IncomeStream s;
  s.id = 1;
  s.amount = 2000;
  s.frequency = "monthly";
  s.start_month = d(2024, 1);
  s.escalation_rate = 0.05;
  s.raise_month = 7;
  EXPECT_EQ(income_amount_for_month(s, d(2024, 6), {}).amount, 2000.0);
  const AmountResult july = income_amount_for_month(s, d(2024, 7), {});
  EXPECT_EQ(july.amount, 2100.0);
  EXPECT_EQ(july.raises, 1);
  EXPECT_EQ(july.steps, (std::vector<ExplainStep>{own(), raises_step(1, 7, 0.05)}));
  EXPECT_EQ(income_amount_for_month(s, d(2025, 7), {}).amount, 2205.0);
}

}  // namespace
}  // namespace engine
