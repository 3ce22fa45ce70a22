/*
 * Works out how many payments a schedule makes in one month and, for weekly and two-weekly
 * schedules, on which dates. A frequency text becomes a Frequency, an anchor is chosen, and a
 * switch then sends dated schedules to day arithmetic and month-counted ones to a remainder test
 * on the months since the start. The count-only path repeats that switch and arithmetic without
 * building a list, so the two must change together. Nothing is stored between calls.
 */
#include "engine/schedule.h"

#include "engine/months.h"

namespace engine {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

Occurrences none() { return Occurrences{}; }

Occurrences once() {
  Occurrences o;
  o.kind = Occurrences::Kind::Once;
  return o;
}

}  // namespace

int Occurrences::count() const {
  switch (kind) {
    case Kind::None: return 0;
    case Kind::Once: return 1;
    case Kind::Dates: return static_cast<int>(dates.size());
    case Kind::Times: return times;
  }
  return 0;
}

Date first_friday_on_or_after(Date d) {
  sys_days s{d};
  // Weekday subtraction wraps modulo 7: from Saturday 2 March 2024 it gives 6, so the result is 8
  // March.
  days ahead = std::chrono::Friday - std::chrono::weekday{s};  // always 0 to 6 days
  return Date{s + ahead};
}

namespace {

// The first date of the anchor's series on or after the month's first day
// (the anchor itself when it lies later).
sys_days first_pay_date(Date anchor, int step_days, sys_days m) {
  const sys_days a{anchor};
  if (a >= m) return a;
  const long long gap = (m - a).count();
  // Rounds up to whole steps, so the result is never before m. Anchor 5 January 2024, step 14, m 1
  // February: gap 27, (27 + 13) / 14 = 2 steps, giving 2 February. The early return above keeps
  // the gap positive.
  const long long steps = (gap + step_days - 1) / step_days;
  return a + days{steps * step_days};
}

int pay_date_count(Date anchor, int step_days, Date first_day) {
  const sys_days m{first_day};
  // e is the exclusive end; it is the next month's first day only because the callers pass a first
  // of the month.
  const sys_days e{add_months(first_day, 1)};
  const sys_days first = first_pay_date(anchor, step_days, m);
  if (first >= e) return 0;
  // Counts `first` and each further step before e. From 1 March 2024 in steps of 14 with e on 1
  // April: (31 + 13) / 14 = 3, for 1, 15 and 29 March.
  return static_cast<int>(((e - first).count() + step_days - 1) / step_days);
}

}  // namespace

Occurrences pay_dates_in_month(Date anchor, int step_days, Date first_day) {
  const sys_days m{first_day};
  const sys_days e{add_months(first_day, 1)};
  sys_days candidate = first_pay_date(anchor, step_days, m);
  Occurrences o;
  for (; candidate < e; candidate += days{step_days}) o.dates.push_back(Date{candidate});
  // A month without dates stays Kind::None and so compares equal to none().
  if (!o.dates.empty()) o.kind = Occurrences::Kind::Dates;
  return o;
}

std::optional<Frequency> parse_frequency(std::string_view text) {
  if (text == "weekly") return Frequency::Weekly;
  if (text == "every_2_weeks") return Frequency::Every2Weeks;
  if (text == "twice_a_month") return Frequency::TwiceAMonth;
  if (text == "when_planned") return Frequency::WhenPlanned;
  if (text == "monthly") return Frequency::Monthly;
  if (text == "every_2_months") return Frequency::Every2Months;
  if (text == "quarterly") return Frequency::Quarterly;
  if (text == "semiannual") return Frequency::Semiannual;
  if (text == "annual") return Frequency::Annual;
  return std::nullopt;
}

Frequency frequency_of(std::string_view text) { return parse_frequency(text).value_or(Frequency::Monthly); }

Date schedule_anchor(std::optional<Date> pay_anchor, Date start_month) {
  return pay_anchor ? *pay_anchor : first_friday_on_or_after(start_month);
}

Occurrences occurrences_for(Frequency frequency, Date anchor, Date start_month, Date month) {
  const Date m = month_start(month);
  int period = 1;
  switch (frequency) {
    case Frequency::Every2Weeks: return pay_dates_in_month(anchor, 14, m);
    case Frequency::Weekly: return pay_dates_in_month(anchor, 7, m);
    case Frequency::TwiceAMonth: {
      Occurrences o;
      o.kind = Occurrences::Kind::Times;
      // No anchor or start month is consulted, so months before the start give 2 as well.
      o.times = 2;
      return o;
    }
    case Frequency::WhenPlanned: return none();
    case Frequency::Monthly: period = 1; break;
    case Frequency::Every2Months: period = 2; break;
    case Frequency::Quarterly: period = 3; break;
    case Frequency::Semiannual: period = 6; break;
    case Frequency::Annual: period = 12; break;
  }
  const int k = month_index(m) - month_index(start_month);
  // Must come before the remainder test: in C++ -3 % 3 is 0, so a quarterly item would otherwise
  // be paid three months before it starts.
  if (k < 0) return none();
  return k % period == 0 ? once() : none();
}

int occurrence_count(Frequency frequency, Date anchor, Date start_month, Date month) {
  int period = 1;
  switch (frequency) {
    case Frequency::Every2Weeks: return pay_date_count(anchor, 14, month_start(month));
    case Frequency::Weekly: return pay_date_count(anchor, 7, month_start(month));
    case Frequency::TwiceAMonth: return 2;
    case Frequency::WhenPlanned: return 0;
    case Frequency::Monthly: period = 1; break;
    case Frequency::Every2Months: period = 2; break;
    case Frequency::Quarterly: period = 3; break;
    case Frequency::Semiannual: period = 6; break;
    case Frequency::Annual: period = 12; break;
  }
  // As occurrences_for, without building the record.
  const int k = month_index(month) - month_index(start_month);
  return k >= 0 && k % period == 0 ? 1 : 0;
}

bool paid_per_payment(Frequency f) {
  // These are the frequencies for which occurrences_for gives Dates or Times; the two must stay in
  // step, or ticks would use the wrong occurrence keys.
  return f == Frequency::Weekly || f == Frequency::Every2Weeks || f == Frequency::TwiceAMonth;
}

Occurrences occurrences_in_month(std::string_view frequency, std::optional<Date> pay_anchor, Date start_month,
                                 Date month) {
  const Frequency f = frequency_of(frequency);
  // The fallback anchor is worked out only for the dated schedules.
  const Date anchor =
      (f == Frequency::Weekly || f == Frequency::Every2Weeks) ? schedule_anchor(pay_anchor, start_month) : start_month;
  return occurrences_for(f, anchor, start_month, month);
}

bool tick_names_payment(std::string_view frequency, std::optional<Date> pay_anchor, Date start_month,
                        std::optional<Date> end_month, Date month, std::int64_t occurrence) {
  // Both ends of the window are inclusive, and a day other than the first of the month is refused.
  if (month != month_start(month) || month < start_month || (end_month && *end_month < month)) return false;
  const Occurrences occ = occurrences_in_month(frequency, pay_anchor, start_month, month);
  const int n = occ.count();
  if (n == 0) return false;
  if (!paid_per_payment(frequency_of(frequency))) return occurrence == 0;
  // Compared in 64 bits without narrowing, so a huge occurrence cannot wrap into the range. With
  // five weekly dates, 1 to 5 are accepted and 0 is not.
  return occurrence >= 1 && occurrence <= n;
}

bool pays_in_month(const IncomeStream& stream, Date month) {
  return occurrences_in_month(stream.frequency, stream.pay_anchor_date, stream.start_month, month).count() > 0;
}

}  // namespace engine
