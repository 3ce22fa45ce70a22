// How an item's pay schedule falls in one month.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/dates.h"
#include "engine/plan.h"

namespace engine {

// One item's schedule in one month: not at all, once on no particular day,
// on a list of pay dates (ascending, inside the month, never empty), or a
// number of times on no particular days ("twice_a_month").
struct Occurrences {
  enum class Kind : std::uint8_t { None, Once, Dates, Times };

  Kind kind = Kind::None;
  std::vector<Date> dates;  // Kind::Dates only
  int times = 0;            // Kind::Times only

  // Number of payments in the month: 0, 1, the number of dates, or times.
  int count() const;

  bool operator==(const Occurrences&) const = default;
};

// Frequency texts are matched exactly. The plan loader refuses a text
// neither list below holds, so a plan never carries one; this function reads
// such a text as "monthly" only for a caller outside the plan.
// The start month is the origin of the counted schedules and the fallback
// anchor of the dated ones (first Friday on or after it); the item's
// start/end window is the caller's to check.
Occurrences occurrences_in_month(std::string_view frequency, std::optional<Date> pay_anchor, Date start_month,
                                 Date month);

// Whether a tick of the month checklist with `occurrence` names a payment the
// item makes in `month` (the first of a month): inside its window from
// `start_month` to `end_month`, occurrence 0 for a schedule paid once in the
// month, 1 to n for the n payments of one paid per payment (these are the
// keys the projection and the checklist look up).
bool tick_names_payment(std::string_view frequency, std::optional<Date> pay_anchor, Date start_month,
                        std::optional<Date> end_month, Date month, std::int64_t occurrence);

// True unless the stream's schedule gives no occurrence in the month.
bool pays_in_month(const IncomeStream& stream, Date month);

Date first_friday_on_or_after(Date d);

// A frequency text read once, for callers that ask month after month.
enum class Frequency : std::uint8_t {
  Weekly,
  Every2Weeks,
  TwiceAMonth,
  WhenPlanned,
  Monthly,  // also every unknown text
  Every2Months,
  Quarterly,
  Semiannual,
  Annual,
};

// The frequency a text names exactly, none for any other text.
std::optional<Frequency> parse_frequency(std::string_view text);

// "monthly" for a text parse_frequency does not know.
Frequency frequency_of(std::string_view text);

// The frequencies a bill and an income stream may have, as stored in
// `bills.frequency` / `income_streams.frequency` and sent by the front end;
// the order is the order a refusal lists them in. The writers check against
// these, the plan file's current tables are built with them and the plan
// loader refuses any other text.
inline constexpr std::array<std::string_view, 6> kBillFrequencies = {"every_2_weeks", "monthly",    "every_2_months",
                                                                     "quarterly",     "semiannual", "annual"};
inline constexpr std::array<std::string_view, 9> kIncomeFrequencies = {"weekly",     "every_2_weeks",  "twice_a_month",
                                                                       "monthly",    "every_2_months", "quarterly",
                                                                       "semiannual", "annual",         "when_planned"};

// The anchor of a dated schedule: the item's pay anchor, or the first Friday
// on or after its start month.
Date schedule_anchor(std::optional<Date> pay_anchor, Date start_month);

// occurrences_in_month with the text and the anchor already worked out.
Occurrences occurrences_for(Frequency frequency, Date anchor, Date start_month, Date month);

// The count() of occurrences_for without listing the dates, for the month
// loop, which needs only how many payments fall in the month.
int occurrence_count(Frequency frequency, Date anchor, Date start_month, Date month);

// Schedules whose payments are marked done one by one (occurrences 1 to n)
// rather than for the whole month (occurrence 0).
bool paid_per_payment(Frequency frequency);

// The dates of the series anchor + k * step_days that fall in the month
// starting at first_day; none before the anchor itself.
Occurrences pay_dates_in_month(Date anchor, int step_days, Date first_day);

}  // namespace engine
