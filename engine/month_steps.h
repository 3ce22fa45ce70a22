// The state of one projection run and the steps of one projected month.
// Each step works on the same state and month record, so a test can set up
// balances and run a single step on a single month.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "engine/amounts.h"
#include "engine/completion_index.h"
#include "engine/flat_map.h"
#include "engine/plan.h"
#include "engine/projection.h"
#include "engine/schedule.h"

namespace engine {

struct RunState {
  // Without an end month the run may be stepped through any later month.
  RunState(const Plan& plan, Date start_month, std::optional<Date> end_month = std::nullopt);

  const Plan& plan;
  Date start_month;
  std::optional<Id> default_account;
  FlatMap<Id, double> balances;   // active accounts only; others never move
  FlatMap<Id, double> remaining;  // capped transfers: what may still move
  CompletionIndex completions;

  // The month loop changes balances and remaining amounts but never which
  // accounts or transfers have one, so the links below hold positions in
  // those maps, found once, instead of looking ids up every month. -1: none.
  double* balance_at(std::ptrdiff_t position) { return balances.value_at(position); }
  std::ptrdiff_t balance_position(std::optional<Id> account) const {
    return account ? balances.position(*account) : -1;
  }

  // What the month loop would otherwise look up item by item every month,
  // worked out once. The vectors run parallel to the plan's lists.
  struct Schedule {
    Frequency frequency = Frequency::Monthly;
    Date anchor{};
  };

  struct BillLinks {
    Schedule schedule;
    std::span<const AmountChange> changes;
    std::vector<Date> resets;
    const std::map<int, double>* overrides = nullptr;
    RaiseFactors factors;
    std::optional<Id> payer;                  // after the default and the card rule
    std::optional<Id> pay_to;                 // present and not 0
    const Account* pay_to_account = nullptr;  // the active account paid into
    bool own_move = false;                    // itself, or between own asset accounts: no bill
    std::ptrdiff_t payer_balance = -1;        // positions in `balances`
    std::ptrdiff_t pay_to_balance = -1;
  };
  std::vector<BillLinks> bills;
  // Items with a yearly raise: the most a month can mark as estimated.
  std::size_t escalating_bills = 0;
  std::size_t escalating_streams = 0;
  struct IncomeLinks {
    Schedule schedule;
    std::span<const AmountChange> changes;
    std::vector<Date> resets;
    RaiseFactors factors;
    std::ptrdiff_t deposit_balance = -1;  // position in `balances`
  };
  std::vector<IncomeLinks> income;

  struct TransferLinks {
    const Transfer* transfer = nullptr;
    std::vector<const TransferChange*> amounts;
    std::vector<const TransferChange*> keeps;
    std::optional<Date> ends_from;   // earliest standing "ends" change
    std::vector<Date> pause_months;  // one-month pauses
    bool to_debt = false;
    std::ptrdiff_t from_balance = -1;  // positions in `balances`
    std::ptrdiff_t to_balance = -1;
    std::ptrdiff_t remaining = -1;  // position in `remaining`
  };
  std::vector<TransferLinks> transfers;  // in transfer_order

  std::map<Date, std::vector<const OneTimeItem*>> one_time_income;
  std::map<Date, std::vector<const OneTimeItem*>> one_time_expenses;

  // Account id -> the bills paying into it, for month-end interest.
  std::map<Id, std::vector<Id>> bills_into;

  // By position in `balances`: the interest this month's payments paid off
  // with a debt they cleared (what they paid above what was owed, the card's
  // cap allowing a month of interest). The debt stops at 0, so the month-end
  // step books this as the account's interest; without it the payer's money
  // would reach the card and show as no move of the card's.
  std::vector<double> interest_paid_off;

  // Whether each month keeps its moves (`ProjectionMonth::moves`).
  bool keep_moves = false;
  // Keeps one move when the run keeps them and it moved anything.
  void note_move(ProjectionMonth& out, std::optional<EventType> kind, Id item, std::optional<Id> account,
                 double amount) const {
    if (keep_moves && account && amount != 0.0) out.moves.push_back(AccountMove{kind, item, *account, amount});
  }
};

// A fresh month record for m with the active scenario filled in.
ProjectionMonth begin_month(RunState& state, Date month);

void apply_income(RunState& state, ProjectionMonth& out);
void apply_one_time_income(RunState& state, ProjectionMonth& out);
void apply_bills(RunState& state, ProjectionMonth& out);
void apply_one_time_expenses(RunState& state, ProjectionMonth& out);
void apply_transfers(RunState& state, ProjectionMonth& out);
void apply_interest(RunState& state, ProjectionMonth& out);
void close_month(RunState& state, ProjectionMonth& out);

}  // namespace engine
