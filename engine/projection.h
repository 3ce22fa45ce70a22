// The month-by-month projection of a plan.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/dates.h"
#include "engine/flat_map.h"
#include "engine/plan.h"
#include "engine/transfers.h"

namespace engine {

// What one item moved into (+) or out of (-) one account in a month, as the
// month's steps booked it. No kind: the month's interest, that of the
// month-end step and, in the month a payment clears a debt, what the payment
// paid above what was owed (the debt received the whole payment).
struct AccountMove {
  std::optional<EventType> kind;
  Id item = 0;
  Id account = 0;
  double amount = 0.0;
};

// One projected month. The id-keyed maps iterate in ascending id.
struct ProjectionMonth {
  Date month{};
  std::optional<Id> active_scenario_id;  // always present in a projection's months
  std::string active_scenario_name;      // empty when the id names no scenario
  FlatMap<Id, double> income_applied;    // stream id -> amount paid this month
  std::vector<OneTimeItem> one_time_income;
  FlatMap<Id, double> bills_applied;  // bill id -> amount charged this month
  std::vector<OneTimeItem> one_time_expenses;
  std::vector<TransferResult> transfers;  // in transfer_order
  FlatMap<Id, double> account_balances;   // end-of-month balance of every active account
  double total_income = 0.0;
  double total_expenses = 0.0;
  double net_worth = 0.0;
  FlatSet<Id> estimated_income;  // streams whose amount includes estimated raises
  FlatSet<Id> estimated_bills;   // bills whose charge includes estimated raises
  // Every account each item moved, in the order the steps booked them: kept
  // only by `run_projection_with_moves`, empty otherwise.
  std::vector<AccountMove> moves;
};

struct Projection {
  std::optional<Id> sandbox_id;
  std::map<Date, ProjectionMonth> months;  // keyed by the first day of each month
  std::map<Id, std::string> account_names;
  std::map<Id, std::string> scenario_names;
  Date start_month{};
  Date end_month{};
};

// The payment a card or credit line asks for of its payment bill when that
// bill follows the balance (a card on "minimum" or "full", a credit line on
// "interest_only"), at `balance` (a debt is negative); none when the
// account's rule is the bill's own amount.
std::optional<double> balance_following_payment(const Account& to, double balance);

// Projects the plan from the month of `start` to the month of `end`, both
// inclusive (no month when end is before start). The sandbox flag and id are
// only recorded: the plan already holds the sandbox's items. Never fails.
Projection run_projection(const Plan& plan, Date start, Date end, bool is_sandbox = false, Id sandbox_id = 0);

// The same run, each month keeping which account every item moved and by
// how much (`ProjectionMonth::moves`).
Projection run_projection_with_moves(const Plan& plan, Date start, Date end);

// The same run, stopped after the first month for which `done` answers true:
// every month it holds is the month the whole run would give (no month looks
// ahead), and `end_month` is still `end`'s month. A caller that only needs
// the months up to some event saves the rest of the horizon. The month `done`
// is given is the one the returned projection holds, at the same address (its
// months are nodes of a map, which a move leaves where they are), and it is
// not changed again.
Projection run_projection_until(const Plan& plan, Date start, Date end,
                                const std::function<bool(const ProjectionMonth&)>& done);

}  // namespace engine
