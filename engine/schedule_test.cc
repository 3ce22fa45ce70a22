/*
 * Checks the schedule functions against tables of dates worked out by hand and against each other.
 * Expected values are built as whole Occurrences records and compared with the defaulted equality,
 * so kind, dates and times must all match. A second group ties the published frequency lists to
 * the parser, and another runs the listing and the counting paths side by side over the same
 * months, which is what catches a change made to only one of them.
 */
#include "engine/schedule.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <vector>

namespace engine {
namespace {

Date d(int y, unsigned m, unsigned day) { return make_date(y, m, day); }

// The dates must be given in ascending order, because the comparison goes element by element.
Occurrences dates(std::vector<Date> ds) {
  Occurrences o;
  o.kind = Occurrences::Kind::Dates;
  o.dates = std::move(ds);
  return o;
}

// `times` stays 0 except for Kind::Times; equality compares it for the other kinds too.
Occurrences kind(Occurrences::Kind k, int times = 0) {
  Occurrences o;
  o.kind = k;
  o.times = times;
  return o;
}

TEST(OccurrencesInMonth, FollowsEachFrequency) {
  using K = Occurrences::Kind;
  // `month` may be any day of the month: the case with 17 April 2024 expects the whole of April,
  // from the 5th on.
  struct Case {
    const char* frequency;
    std::optional<Date> anchor;
    Date start;
    Date month;
    Occurrences expected;
  };
  const Case cases[] = {
      // Dated schedules: from the anchor, or the first Friday on or after the start.
      {"weekly", std::nullopt, d(2024, 3, 1), d(2024, 3, 1),
       dates({d(2024, 3, 1), d(2024, 3, 8), d(2024, 3, 15), d(2024, 3, 22), d(2024, 3, 29)})},
      {"weekly", std::nullopt, d(2024, 3, 1), d(2024, 4, 17),
       dates({d(2024, 4, 5), d(2024, 4, 12), d(2024, 4, 19), d(2024, 4, 26)})},
      {"every_2_weeks", d(2024, 1, 5), d(2024, 1, 1), d(2024, 2, 1), dates({d(2024, 2, 2), d(2024, 2, 16)})},
      {"every_2_weeks", d(2024, 1, 5), d(2024, 1, 1), d(2024, 3, 1),
       dates({d(2024, 3, 1), d(2024, 3, 15), d(2024, 3, 29)})},
      {"every_2_weeks", d(2024, 12, 27), d(2024, 12, 1), d(2025, 1, 1), dates({d(2025, 1, 10), d(2025, 1, 24)})},
      {"weekly", d(2024, 5, 20), d(2024, 1, 1), d(2024, 4, 1), kind(K::None)},
      {"weekly", d(2024, 5, 20), d(2024, 1, 1), d(2024, 5, 1), dates({d(2024, 5, 20), d(2024, 5, 27)})},
      // 2024-06-01 is a Saturday: the fallback anchor is 7 June.
      {"every_2_weeks", std::nullopt, d(2024, 6, 1), d(2024, 6, 1), dates({d(2024, 6, 7), d(2024, 6, 21)})},
      // The start month does not bar earlier months of a dated schedule.
      {"weekly", d(2024, 5, 3), d(2024, 5, 1), d(2024, 7, 1),
       dates({d(2024, 7, 5), d(2024, 7, 12), d(2024, 7, 19), d(2024, 7, 26)})},
      // Counted schedules, from the start month on.
      {"quarterly", std::nullopt, d(2024, 2, 1), d(2024, 5, 1), kind(K::Once)},
      {"quarterly", std::nullopt, d(2024, 2, 1), d(2024, 8, 1), kind(K::Once)},
      {"quarterly", std::nullopt, d(2024, 2, 1), d(2024, 11, 1), kind(K::Once)},
      {"quarterly", std::nullopt, d(2024, 2, 1), d(2025, 2, 1), kind(K::Once)},
      {"quarterly", std::nullopt, d(2024, 2, 1), d(2024, 3, 1), kind(K::None)},
      {"quarterly", std::nullopt, d(2024, 2, 1), d(2024, 1, 1), kind(K::None)},
      {"annual", std::nullopt, d(2023, 7, 1), d(2024, 7, 1), kind(K::Once)},
      {"annual", std::nullopt, d(2023, 7, 1), d(2024, 6, 1), kind(K::None)},
      {"semiannual", std::nullopt, d(2024, 1, 1), d(2024, 7, 1), kind(K::Once)},
      {"semiannual", std::nullopt, d(2024, 1, 1), d(2024, 4, 1), kind(K::None)},
      {"every_2_months", std::nullopt, d(2024, 1, 1), d(2024, 3, 1), kind(K::Once)},
      {"every_2_months", std::nullopt, d(2024, 1, 1), d(2024, 2, 1), kind(K::None)},
      {"monthly", std::nullopt, d(2024, 1, 1), d(2030, 9, 1), kind(K::Once)},
      {"monthly", std::nullopt, d(2024, 1, 1), d(2023, 12, 1), kind(K::None)},
      // Unknown texts, including near misses, behave as monthly.
      {"biweekly", std::nullopt, d(2024, 1, 1), d(2024, 2, 1), kind(K::Once)},
      {"Weekly", std::nullopt, d(2024, 1, 1), d(2024, 2, 1), kind(K::Once)},
      {"when_planned", std::nullopt, d(2024, 1, 1), d(2024, 1, 1), kind(K::None)},
      {"twice_a_month", std::nullopt, d(2024, 1, 1), d(2024, 1, 1), kind(K::Times, 2)},
      {"twice_a_month", std::nullopt, d(2024, 6, 1), d(2024, 1, 1), kind(K::Times, 2)},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the message
    // names the row.
    EXPECT_EQ(occurrences_in_month(c.frequency, c.anchor, c.start, c.month), c.expected)
        << c.frequency << " start " << date_text(c.start) << " in " << date_text(c.month);
  }
}

TEST(OccurrencesInMonth, CountsPayments) {
  EXPECT_EQ(kind(Occurrences::Kind::None).count(), 0);
  EXPECT_EQ(kind(Occurrences::Kind::Once).count(), 1);
  EXPECT_EQ(kind(Occurrences::Kind::Times, 2).count(), 2);
  EXPECT_EQ(dates({d(2024, 3, 1), d(2024, 3, 15), d(2024, 3, 29)}).count(), 3);
}

// The lists the writers, the schema and the loader take are the engine's: a
// name added to a list must be a schedule the engine runs, and no text
// outside them is read as one.
TEST(Frequencies, TheListsNameExactlyTheSchedulesTheEngineRuns) {
  // A set, because the two lists share names: the bill names all appear among the income names
  // too.
  std::set<Frequency> named;
  for (auto list :
       {std::span<const std::string_view>(kBillFrequencies), std::span<const std::string_view>(kIncomeFrequencies)}) {
    for (auto name : list) {
      auto f = parse_frequency(name);
      // ASSERT ends the test here, since reading *f from an empty optional on the next line would
      // be undefined.
      ASSERT_TRUE(f) << name;
      named.insert(*f);
    }
  }
  // Nine is the number of Frequency enumerators, so each one is reachable from some listed name. A
  // new enumerator needs a name in a list and a new number here.
  EXPECT_EQ(named.size(), 9u);
  // Matching is exact: a capital, a trailing space or a synonym must not parse.
  for (const char* text : {"", "Monthly", "monthly ", "biweekly", "bimonthly", "fortnightly", "once"}) {
    EXPECT_FALSE(parse_frequency(text)) << text;
  }
}

TEST(OccurrenceCount, AgreesWithTheListedOccurrences) {
  // "other" is no known frequency; both paths must read it as monthly.
  const char* frequencies[] = {"weekly",    "every_2_weeks", "twice_a_month", "when_planned",   "monthly",
                               "quarterly", "semiannual",    "annual",        "every_2_months", "other"};
  // No anchor, one before the start month and one months after it. The last gives the dated
  // schedules a run of months without payments.
  const std::optional<Date> anchors[] = {std::nullopt, d(2024, 1, 31), d(2024, 7, 4)};
  for (const char* f : frequencies) {
    for (const auto& pay_anchor : anchors) {
      const Date start = d(2024, 2, 1);
      // occurrence_count takes a ready anchor, while occurrences_in_month works out its own from
      // pay_anchor, so the same rule has to be applied here.
      const Date anchor = schedule_anchor(pay_anchor, start);
      for (int i = 0; i < 30; ++i) {
        // Runs from November 2023 (i = 0) to April 2026 (i = 29: 39 / 12 = 3 years on, 39 % 12 + 1
        // = 4). The first three months lie before the start, which exercises the negative month
        // difference.
        const Date month = make_date(2023 + (i + 10) / 12, static_cast<unsigned>((i + 10) % 12 + 1), 1);
        EXPECT_EQ(occurrence_count(frequency_of(f), anchor, start, month),
                  occurrences_in_month(f, pay_anchor, start, month).count())
            << f << " in " << date_text(month);
      }
    }
  }
}

TEST(FirstFriday, IsTheDayItselfOrTheNextFriday) {
  EXPECT_EQ(first_friday_on_or_after(d(2024, 3, 1)), d(2024, 3, 1));   // Friday
  EXPECT_EQ(first_friday_on_or_after(d(2024, 3, 2)), d(2024, 3, 8));   // Saturday
  EXPECT_EQ(first_friday_on_or_after(d(2024, 2, 29)), d(2024, 3, 1));  // Thursday, across a leap day
  // The search may cross a year end: 28 December 2024 is a Saturday, so six days are added.
  EXPECT_EQ(first_friday_on_or_after(d(2024, 12, 28)), d(2025, 1, 3));
}

TEST(PaysInMonth, IsFalseOnlyWithoutAnOccurrence) {
  IncomeStream s;
  s.frequency = "annual";
  s.start_month = d(2024, 7, 1);
  // July 2025 is 12 months after the start, a whole period; August is 13.
  EXPECT_TRUE(pays_in_month(s, d(2025, 7, 1)));
  EXPECT_FALSE(pays_in_month(s, d(2025, 8, 1)));
  s.frequency = "weekly";
  // The anchor decides alone here: the start month is still July 2024, yet May pays and April,
  // before the anchor, does not.
  s.pay_anchor_date = d(2024, 5, 20);
  EXPECT_FALSE(pays_in_month(s, d(2024, 4, 1)));
  EXPECT_TRUE(pays_in_month(s, d(2024, 5, 1)));
}

}  // namespace
}  // namespace engine
