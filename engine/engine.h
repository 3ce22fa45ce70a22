// The projection engine's public face: the plan records, months and dates,
// and (as they are built) the projection and the this-month view.
// Pure computation: no SQL, no JSON, no clock; "today" comes in as an argument.
#pragma once

#include "engine/dates.h"
#include "engine/plan.h"
