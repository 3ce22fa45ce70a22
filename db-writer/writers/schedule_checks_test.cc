/*
 * Pins down the accepted values and the exact refusal texts of the schedule checks. Most tests
 * call a check directly and need no database, often looping over a table of inputs and expected
 * results. The last one runs on the writer fixture, because it has to see which rows a delete
 * leaves behind. Changing the wording of a refusal therefore means changing the expected text here
 * too.
 */
#include "db-writer/writers/schedule_checks.h"

#include <gtest/gtest.h>

#include "db-writer/writers/writer_fixture.h"

namespace db {
namespace {

using Anchor = std::optional<std::string>;

TEST(CheckFrequency, AnswersTheAnchorToStoreOrTheRefusal) {
  // Written out by hand, not built from the engine's list, so a frequency added, removed or
  // reordered there fails this test.
  const std::string bill_list =
      R"(frequency must be one of ["every_2_weeks", "monthly", "every_2_months", "quarterly", "semiannual", "annual"])";
  // The error text decides how a row is judged: empty means the call must succeed and answer the
  // stored anchor, otherwise it must fail with that message and stored is ignored.
  struct Case {
    std::string_view frequency;
    Anchor anchor;
    Anchor stored;      // when accepted
    std::string error;  // when refused
  };
  const Case cases[] = {
      {"monthly", "2026-01-09", std::nullopt, ""},  // an anchor is dropped off anchored frequencies
      {"annual", std::nullopt, std::nullopt, ""},
      {"every_2_weeks", " 2026-01-09\t", "2026-01-09", ""},
      {"every_2_weeks", std::nullopt, {}, std::string(kMissingPayday)},
      // Blanks are no day, and a day is read as every day is.
      {"every_2_weeks", "   ", {}, "pay_anchor_date must be a date (YYYY-MM-DD)"},
      {"every_2_weeks", " 2026-02-30 ", {}, "pay_anchor_date must be a date (YYYY-MM-DD)"},
      {"every_2_weeks", "2026-01-09x", {}, "pay_anchor_date must be a date (YYYY-MM-DD)"},
      {"every_2_weeks", "2026-1-9", "2026-01-09", ""},
      {"monthly", "soon", {}, "pay_anchor_date must be a date (YYYY-MM-DD)"},
      {"weekly", "2026-01-09", {}, bill_list},  // an income frequency, not a bill one
      {"Monthly", std::nullopt, {}, bill_list},
      {" monthly", std::nullopt, {}, bill_list},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.frequency) + " / " + c.anchor.value_or("<none>"));
    auto r = check_frequency(engine::kBillFrequencies, c.frequency, c.anchor);
    if (c.error.empty()) {
      // ASSERT leaves the whole test at the first failure, so *r is not read from a refusal, and
      // the remaining rows do not run.
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(*r, c.stored);
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().is_invalid());
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

TEST(CheckFrequency, IncomeListTakesWeeklyWithAnAnchor) {
  auto r = check_frequency(engine::kIncomeFrequencies, "weekly", "2026-03-06");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Anchor("2026-03-06"));
  auto bad = check_frequency(engine::kIncomeFrequencies, "fortnightly", std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            R"(frequency must be one of ["weekly", "every_2_weeks", "twice_a_month", "monthly", "every_2_months", )"
            R"("quarterly", "semiannual", "annual", "when_planned"])");
}

// Tests both edges of the range and their outside neighbours: 1 and 12 pass, 0 and 13 fail. An
// absent month passes as well.
TEST(CheckRaiseMonth, OnlyGivenValuesOutsideTheYearFail) {
  EXPECT_TRUE(check_raise_month(std::nullopt));
  EXPECT_TRUE(check_raise_month(1));
  EXPECT_TRUE(check_raise_month(12));
  for (std::int64_t bad : {std::int64_t{0}, std::int64_t{13}, std::int64_t{-1}}) {
    auto r = check_raise_month(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, fmt::format("raise_month must be 1-12, got {}", bad));
  }
}

TEST(StartMonthNumber, ReadsTheMonthBytesOrFallsBackToOne) {
  // The reader looks only at bytes 6 and 7 and does not judge the month, so "00" gives 0 and "-4"
  // gives -4. "2026-1" is one byte too short and falls back to 1. The two bytes of the accented
  // letter fill both places, and the second is no digit, so that text gives 1 too.
  const std::pair<std::string_view, std::int64_t> cases[] = {
      {"2026-03-01", 3},  {"2026-12-01", 12},      {"2026-00-01", 0}, {"2026-+5-01", 5},
      {"2026--4-01", -4}, {"2026-1", 1},           {"", 1},           {"2026-x3-01", 1},
      {"2026-3x-01", 1},  {"2026-\xC3\xA9-01", 1},
  };
  for (auto [text, want] : cases) EXPECT_EQ(start_month_number(text), want) << text;
}

TEST(ParseOptionalMonth, AbsentStaysAbsentAndErrorsPassThrough) {
  EXPECT_EQ(parse_optional_month(std::nullopt, "end_month").value(), std::nullopt);
  EXPECT_EQ(parse_optional_month("2026-07", "end_month").value(), Anchor("2026-07-01"));
  auto bad = parse_optional_month("July", "end_month");
  ASSERT_FALSE(bad);
  // The field name passed in shows up in the message, and text() puts the kind of error before it.
  EXPECT_EQ(bad.error().text(), "invalid: bad end_month: July");
}

TEST(CheckMonthOrder, AnEndBeforeTheStartMonthIsRefused) {
  struct Case {
    std::string_view start;
    std::optional<std::string> end;
    bool ok;
  };
  // The start "2026-06-15" with the end "2026-06-01" would be refused if whole texts were
  // compared. The January start with a December end of the year before would pass if the year were
  // left out.
  const Case cases[] = {
      {"2026-06-01", std::nullopt, true},  {"2026-06-01", "2026-06-01", true},  // one month
      {"2026-06-01", "2026-07-01", true},  {"2026-06-15", "2026-06-01", true},  // the day is no part of the month
      {"2026-06-01", "2026-05-01", false}, {"2026-06-01", "2025-12-01", false}, {"2026-01-01", "2025-12-01", false},
  };
  for (const auto& c : cases) {
    auto r = check_month_order(c.start, c.end);
    EXPECT_EQ(r.has_value(), c.ok) << c.start << " " << c.end.value_or("none");
    if (!r) {
      EXPECT_EQ(r.error().text(), "invalid: end_month must not be before start_month");
    }
  }
}

using ClearOccurrenceCompletions = testing::WriterTest;

// The expected rows hold only while the fixture's today_ falls in June 2026: May must count as
// past and June as current.
TEST_F(ClearOccurrenceCompletions, KeepsWholeMonthMarksPastMonthsAndOtherItems) {
  // Each row that survives misses the delete by one condition: an earlier month, occurrence 0,
  // another item id or another event type. The two that go are bill 7's occurrence 2 in June and
  // occurrence 5 in September.
  exec(R"sql(
    INSERT INTO event_completions (event_type, event_id, month, occurrence) VALUES
      ('bill', 7, '2026-05-01', 1), ('bill', 7, '2026-06-01', 0), ('bill', 7, '2026-06-01', 2),
      ('bill', 7, '2026-09-01', 5), ('bill', 8, '2026-06-01', 1), ('income', 7, '2026-06-01', 1);
  )sql");
  ASSERT_TRUE(clear_occurrence_completions(conn_, "bill", 7, today_));
  EXPECT_EQ(rows("SELECT event_type, event_id, month, occurrence FROM event_completions ORDER BY id"),
            (std::vector<std::string>{"bill|7|2026-05-01|1", "bill|7|2026-06-01|0", "bill|8|2026-06-01|1",
                                      "income|7|2026-06-01|1"}));
}

}  // namespace
}  // namespace db
