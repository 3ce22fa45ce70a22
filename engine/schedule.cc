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
    case Kind::None:
      return 0;
    case Kind::Once:
      return 1;
    case Kind::Dates:
      return static_cast<int>(dates.size());
    case Kind::Times:
      return times;
  }
  return 0;
}

Date first_friday_on_or_after(Date d) {
  sys_days s{d};
  days ahead = std::chrono::Friday - std::chrono::weekday{s};  // always 0 to 6 days
  return Date{s + ahead};
}

Occurrences pay_dates_in_month(Date anchor, int step_days, Date first_day) {
  const sys_days m{first_day};
  const sys_days e{add_months(first_day, 1)};
  const sys_days a{anchor};
  sys_days candidate = a;
  if (a < m) {
    const long long gap = (m - a).count();
    const long long steps = (gap + step_days - 1) / step_days;
    candidate = a + days{steps * step_days};
  }
  Occurrences o;
  for (; candidate < e; candidate += days{step_days}) o.dates.push_back(Date{candidate});
  if (!o.dates.empty()) o.kind = Occurrences::Kind::Dates;
  return o;
}

Occurrences occurrences_in_month(std::string_view frequency, std::optional<Date> pay_anchor, Date start_month,
                                 Date month) {
  const Date m = month_start(month);
  if (frequency == "every_2_weeks") {
    return pay_dates_in_month(pay_anchor ? *pay_anchor : first_friday_on_or_after(start_month), 14, m);
  }
  if (frequency == "twice_a_month") {
    Occurrences o;
    o.kind = Occurrences::Kind::Times;
    o.times = 2;
    return o;
  }
  if (frequency == "when_planned") return none();
  if (frequency == "weekly") {
    return pay_dates_in_month(pay_anchor ? *pay_anchor : first_friday_on_or_after(start_month), 7, m);
  }
  const int k = month_index(m) - month_index(start_month);
  if (k < 0) return none();
  int period = 1;
  if (frequency == "annual") {
    period = 12;
  } else if (frequency == "quarterly") {
    period = 3;
  } else if (frequency == "semiannual") {
    period = 6;
  } else if (frequency == "every_2_months") {
    period = 2;
  }
  return k % period == 0 ? once() : none();
}

bool pays_in_month(const IncomeStream& stream, Date month) {
  return occurrences_in_month(stream.frequency, stream.pay_anchor_date, stream.start_month, month).count() > 0;
}

}  // namespace engine
