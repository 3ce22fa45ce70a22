// Month arithmetic: whole calendar months between and after dates.
#pragma once

#include <chrono>

#include "engine/dates.h"

namespace engine {

// Months since year 0, so that differences count calendar months.
inline int month_index(Date d) { return static_cast<int>(d.year()) * 12 + static_cast<int>(unsigned(d.month())) - 1; }

// The first day of the month n months after d's month.
inline Date add_months(Date d, int n) {
  int idx = month_index(d) + n;
  int y = idx / 12;
  int m = idx % 12;
  if (m < 0) {
    m += 12;
    y -= 1;
  }
  return make_date(y, static_cast<unsigned>(m + 1), 1);
}

}  // namespace engine
