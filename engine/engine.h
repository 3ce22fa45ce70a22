// The projection engine's public face: the plan records, months and dates,
// schedules and amounts, transfers, the month-by-month projection and the
// this-month view. Pure computation: no SQL, no JSON, no clock; "today" and
// the current month come in as arguments.
#pragma once

#include "engine/amounts.h"
#include "engine/dates.h"
#include "engine/flat_map.h"
#include "engine/months.h"
#include "engine/payoff_order.h"
#include "engine/plan.h"
#include "engine/projection.h"
#include "engine/schedule.h"
#include "engine/this_month.h"
#include "engine/transfers.h"
