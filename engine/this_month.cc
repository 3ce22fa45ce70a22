/*
 * Builds the view of one month: rows for bills, income, one-time items and transfers, then the
 * money each row moves, a summary per account and the totals still open. build_this_month runs
 * these steps in that order, since the account summary of a month without projection reads the
 * rows' moves, and the pending totals read the finished rows. When a projected month applies, it
 * supplies the transfers and the moves and governs most bill amounts; otherwise these are worked
 * out from the inputs. Ticks are found by type, item, month and occurrence: 0 for an item settled
 * once, 1 to n for payments settled one by one.
 */
#include "engine/this_month.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/amounts.h"
#include "engine/month_steps.h"
#include "engine/schedule.h"
#include "engine/transfers.h"

namespace engine {

namespace {

// `completed` is what tells a ticked row from an open one; callers copy both fields and do not
// infer the tick from the id.
struct Completion {
  bool completed = false;
  std::optional<Id> id;
};

// All four parts of the key must match: a tick stored under occurrence 1 is not found under 0, so
// callers must pass the occurrence the schedule kind calls for. No match gives an open row without
// an id.
Completion lookup(const ThisMonthInputs& in, EventType type, Id id, Date month, std::uint8_t occurrence) {
  auto it = in.completion_ids.find(CompletionKey{type, id, month, occurrence});
  if (it == in.completion_ids.end()) return {};
  return {true, it->second};
}

// Copies what is the same for each row of the bill. The caller still has to set the tick, the
// occurrence, the date and the amount shown.
BillRow bill_row(const ThisMonthInputs& in, const Bill& bill) {
  BillRow row;
  row.id = bill.id;
  row.label = bill.label;
  row.category = bill.category;
  row.default_amount = bill.default_amount;
  row.frequency = bill.frequency;
  row.start_month = bill.start_month;
  row.end_month = bill.end_month;
  row.pay_from_account_id = bill.pay_from_account_id;
  row.pay_to_account_id = bill.pay_to_account_id;
  row.is_seasonal = bill.is_seasonal;
  row.is_envelope = bill.is_envelope;
  row.is_auto_generated = bill.is_auto_generated;
  // A bill without an entry keeps the row's default.
  if (auto lock = in.bill_locks.find(bill.id); lock != in.bill_locks.end()) row.is_locked = lock->second;
  row.escalation_rate = bill.escalation_rate;
  return row;
}

// `total` over `n` rows in whole cents, the last row taking the cents the
// others leave, so that the rows add up to the total.
std::vector<double> split_in_cents(double total, std::size_t n) {
  // One row takes the total as it stands, unrounded; no rows give an empty list, which the
  // callers' loops simply skip.
  if (n <= 1) return std::vector<double>(n, total);
  // 100.00 over 3 rows: 10000 / 3 = 3333 cents, so 33.33, 33.33 and 33.34 for the last. The cast
  // of n keeps the division signed; with an unsigned divisor a negative total, such as money
  // leaving an account, would turn into a huge number.
  const double each = static_cast<double>(std::llround(total * 100.0) / static_cast<long long>(n)) / 100.0;
  std::vector<double> out(n, each);
  out.back() = round2(total - each * static_cast<double>(n - 1));
  return out;
}

// The amount a payment that follows its card's or credit line's balance
// shows. The balance of a month outside the projection is not known, and the
// bill's own amount is never what such a payment charges: only an amount the
// plan sets for the month, or the amount recorded with the tick, is shown.
// A ticked payment is no longer charged by the projection either.
std::optional<double> balance_following_display(const ThisMonthInputs& in, const Bill& bill, Date month, bool completed,
                                                const ProjectionMonth* pm, const AmountResult& result, double charged) {
  // The tick is tested first, because a ticked payment is missing from the projection's charges
  // and would otherwise show 0.
  if (completed) {
    auto it = in.bill_completions_by_month.find({bill.id, month});
    if (it == in.bill_completions_by_month.end()) return std::nullopt;
    return it->second;
  }
  if (pm != nullptr) return charged;
  if (result.origin == AmountOrigin::Set) return result.amount;
  return std::nullopt;
}

// After the current month, a payment into a debt the forecast has paid off by
// the month's end has nothing left to pay: no row, unless the forecast still
// charges it (the month the debt is cleared carries its last payment) or a tick
// holds one of its payments. A card paid in full each month is no debt to pay
// off: its payment stays.
bool paid_off_in_month(const ThisMonthInputs& in, const Bill& bill, const Account* target, const Occurrences& occ,
                       Date month, Date current_month, const ProjectionMonth* pm) {
  // Without a projected month there is no closing balance to judge by, so the row stays.
  if (month <= current_month || pm == nullptr || target == nullptr || !is_debt_type(target->type)) return false;
  if (target->type == "credit_card" && target->cc_payment_type == "full") return false;
  auto balance = pm->account_balances.find(target->id);
  // Projected balances hold a debt as a negative number, so one that is not below zero means
  // nothing is owed. An account missing from the projection keeps its row.
  if (balance == pm->account_balances.end() || below_zero(balance->second)) return false;
  // Compared in whole cents, so a leftover fraction such as 0.001 does not count as a charge.
  if (auto charged = pm->bills_applied.find(bill.id);
      charged != pm->bills_applied.end() && std::llround(charged->second * 100.0) != 0) {
    return false;
  }
  const std::size_t rows = occ.kind == Occurrences::Kind::Dates ? occ.dates.size() : 0;
  // Starts at 0 and runs through n: a tick stored for the whole month keeps the rows just as a
  // tick on one date does.
  for (std::size_t k = 0; k <= rows; ++k) {
    if (lookup(in, EventType::Bill, bill.id, month, static_cast<std::uint8_t>(k)).completed) return false;
  }
  return true;
}

void add_bills(const ThisMonthInputs& in, Date month, Date current_month, const ProjectionMonth* pm,
               ThisMonthView& view) {
  for (const Bill& bill : in.bills) {
    if (bill.start_month > month || (bill.end_month && *bill.end_month < month)) continue;
    const Occurrences occ = occurrences_in_month(bill.frequency, bill.pay_anchor_date, bill.start_month, month);
    if (occ.count() == 0) continue;
    const AmountResult result = bill_amount_for_month(bill, month, in.monthly_overrides, in.bill_changes);
    // No amount for the month means no row at all, which differs from an amount of 0.
    if (!result.amount) continue;
    const double a = *result.amount;

    // Stays null both when the bill pays into no account and when the account is not among the
    // inputs; the code below treats the two alike.
    const Account* target = nullptr;
    if (bill.pay_to_account_id) {
      if (auto it = in.accounts.find(*bill.pay_to_account_id); it != in.accounts.end()) target = &it->second;
    }
    const bool debt_target = target != nullptr && is_debt_type(target->type);
    if (paid_off_in_month(in, bill, target, occ, month, current_month, pm)) continue;

    if (occ.kind == Occurrences::Kind::Dates) {
      std::vector<BillRow> rows;
      rows.reserve(occ.dates.size());
      for (std::size_t k = 0; k < occ.dates.size(); ++k) {
        BillRow row = bill_row(in, bill);
        // Occurrences count from 1, in date order. Weekly is the densest dated schedule, at most
        // five dates a month, so the value fits the narrow type.
        const auto occurrence = static_cast<std::uint8_t>(k + 1);
        const Completion c = lookup(in, EventType::Bill, bill.id, month, occurrence);
        row.completed = c.completed;
        row.completion_id = c.id;
        row.occurrence = occurrence;
        row.date = occ.dates[k];
        // Each date starts with the bill's full amount; a ticked row keeps it, and only open rows
        // may have it replaced below.
        row.display_amount = a;
        // Rows of a dated schedule carry no spending record, so they are not presented as
        // envelopes.
        row.is_envelope = false;
        rows.push_back(std::move(row));
      }
      // The projection pays a card or credit line once for the month's open
      // payments (worked out from the balance, capped at what is owed), not
      // the bill's amount on each date: the open rows share that charge.
      if (debt_target && pm != nullptr) {
        // Points into `rows`, which must not grow or be moved from until the shares are written.
        std::vector<BillRow*> open;
        for (BillRow& row : rows) {
          if (!row.completed) open.push_back(&row);
        }
        auto it = pm->bills_applied.find(bill.id);
        const double charged = it == pm->bills_applied.end() ? 0.0 : it->second;
        // A bill the projection did not charge gives 0 on each open row. A charge of 50.01 over
        // two open rows gives 25.00 and 25.01.
        const std::vector<double> shares = split_in_cents(charged, open.size());
        for (std::size_t k = 0; k < open.size(); ++k) open[k]->display_amount = shares[k];
      }
      for (BillRow& row : rows) view.bills.push_back(std::move(row));
      continue;
    }

    // True for the payment bill of a card paid at the minimum or in full, or of an interest-only
    // credit line. The amount of such a payment comes from the balance, so the caps against the
    // bill's amount below leave it alone.
    const bool follows_balance = bill.is_payment_bill && target != nullptr && card_payment_type(*target).has_value();
    // One month's interest on top of the balance, with the rate taken as a yearly fraction: 0.24
    // gives 1.02. No rate or no target gives 1.0.
    const double f = target != nullptr && target->interest_rate ? 1.0 + *target->interest_rate / 12.0 : 1.0;
    const Completion c = lookup(in, EventType::Bill, bill.id, month, 0);

    std::optional<double> projected_target_balance;
    if (pm != nullptr && target != nullptr) {
      if (auto it = pm->account_balances.find(target->id); it != pm->account_balances.end()) {
        projected_target_balance = it->second;
      }
    }

    double b = a;
    if (c.completed) {
      if (debt_target && !follows_balance) {
        std::optional<double> owed;
        if (pm != nullptr) {
          // The sign is turned because the projection holds debts as negative; an account in
          // credit gives 0, which leaves the bill's amount uncapped below.
          if (projected_target_balance) owed = std::max(-*projected_target_balance, 0.0);
        } else {
          // Here the balance comes from the account itself, which holds a debt as a positive
          // number. A balance of 100.00 at a rate of 0.24 gives 102.00, so a bill of 150.00 shows
          // 102.00.
          owed = round2(std::max(target->current_balance, 0.0) * f);
        }
        if (owed && *owed > 0 && a > *owed) b = round2(*owed);
      }
    } else if (pm != nullptr) {
      auto it = pm->bills_applied.find(bill.id);
      // An open bill missing from the projection's charges was charged nothing, so it shows 0 and
      // not the bill's own amount.
      b = it == pm->bills_applied.end() ? 0.0 : it->second;
    } else if (target != nullptr && !follows_balance && target->current_balance > 0) {
      const double cap = round2(target->current_balance * f);
      if (cap > 0 && cap < a) b = cap;
    }

    // Nothing owed on the debt at the end of the projected month: no payment.
    if (debt_target && !follows_balance && b == 0.0 && projected_target_balance && *projected_target_balance >= 0) {
      continue;
    }

    BillRow row = bill_row(in, bill);
    row.completed = c.completed;
    row.completion_id = c.id;
    if (bill.is_envelope) {
      BillSpending spending;
      // Negative zero is the neutral start of a floating-point sum: adding it leaves any value
      // unchanged, even the sign of a zero.
      double s = -0.0;
      if (auto it = in.spending_entries.find({bill.id, month}); it != in.spending_entries.end()) {
        spending.spending_entries = it->second;
        for (const SpendingEntry& e : it->second) s += e.amount;
      }
      // The projection takes recorded spending off an envelope only in its
      // first month, which is the current month; later months were charged
      // in full, so only the first month's charge needs the spending back.
      if (pm != nullptr && !c.completed && month == current_month) b = round2(b + s);
      spending.spent_amount = round2(s);
      // An envelope of 200.00 with 50.00 spent in the current month was projected at 150.00;
      // adding the spending back gives 200.00, and taking it off here leaves 150.00 rather than
      // 100.00. Overspending shows 0, not a negative rest.
      spending.remaining_amount = round2(std::max(b - spending.spent_amount, 0.0));
      row.display_amount = spending.remaining_amount;
      row.spending = std::move(spending);
    } else {
      row.display_amount = b;
      // May clear the amount altogether: the row then stays, but with no figure, and counts as 0
      // in the pending totals.
      if (follows_balance) row.display_amount = balance_following_display(in, bill, month, c.completed, pm, result, b);
    }
    view.bills.push_back(std::move(row));
  }
}

void add_income(const ThisMonthInputs& in, Date month, ThisMonthView& view) {
  // One scenario holds for the whole month, so it is looked up once, ahead of the streams.
  const Id scenario = active_scenario(in.baseline_scenario_id, in.scenario_switches, month);
  for (const IncomeStream& s : in.income_streams) {
    if (!counts_in_scenario(s, scenario) || s.start_month > month || (s.end_month && *s.end_month < month)) continue;
    const std::optional<double> payment = income_payment_amount(s, month, in.income_changes);
    if (!payment) continue;
    const Occurrences occ = occurrences_in_month(s.frequency, s.pay_anchor_date, s.start_month, month);
    if (occ.kind == Occurrences::Kind::None) continue;

    IncomeRow base;
    base.id = s.id;
    base.label = s.label.value_or("");
    base.amount = *payment;
    base.frequency = s.frequency;
    base.start_month = s.start_month;
    base.deposit_account_id = s.deposit_account_id;

    // A stream paid once has a single row under occurrence 0, without the occurrence, date or
    // monthly total that the split rows below carry.
    if (occ.kind == Occurrences::Kind::Once) {
      const Completion c = lookup(in, EventType::Income, s.id, month, 0);
      base.completed = c.completed;
      base.completion_id = c.id;
      view.income.push_back(std::move(base));
      continue;
    }
    const int n = occ.count();
    if (n == 0) continue;
    // The month's total is repeated on each row: 1000.00 paid weekly in a month with five dates
    // puts 5000.00 on all five rows, so these must not be added up.
    const double monthly = round2(*payment * n);
    for (int k = 1; k <= n; ++k) {
      IncomeRow row = base;
      const auto occurrence = static_cast<std::uint8_t>(k);
      const Completion c = lookup(in, EventType::Income, s.id, month, occurrence);
      row.completed = c.completed;
      row.completion_id = c.id;
      row.original_stream_id = s.id;
      row.monthly_amount = monthly;
      row.occurrence = occurrence;
      // Dates are indexed from 0 while occurrences start at 1. A stream paid a number of times on
      // no particular days leaves the date unset.
      if (occ.kind == Occurrences::Kind::Dates) row.date = occ.dates[static_cast<std::size_t>(k - 1)];
      view.income.push_back(std::move(row));
    }
  }
}

void add_one_time(const ThisMonthInputs& in, const std::vector<OneTimeItem>& items, EventType type, Date month,
                  std::vector<OneTimeRow>& rows) {
  for (const OneTimeItem& item : items) {
    // Compared for equality, so both sides have to use the same day of the month.
    if (item.planned_month != month) continue;
    const Completion c = lookup(in, type, item.id, month, 0);
    rows.push_back(OneTimeRow{item.id, item.label, item.amount, item.account_id, c.completed, c.id, {}});
  }
}

// Fills what a projected and an unprojected month share. The caller sets the amount, the plan and
// the floor, which come from different sources in the two cases.
TransferRow transfer_row(const ThisMonthInputs& in, const Transfer& t, Date month) {
  TransferRow row;
  row.id = t.id;
  row.label = t.label;
  row.from_account_id = t.from_account_id;
  row.to_account_id = t.to_account_id;
  row.is_once = t.is_once;
  row.amount_mode = t.is_above ? "above" : "fixed";
  row.stop_after_total = t.stop_after_total;
  const Completion c = lookup(in, EventType::Transfer, t.id, month, 0);
  row.completed = c.completed;
  row.completion_id = c.id;
  return row;
}

void add_transfers(const ThisMonthInputs& in, Date month, const ProjectionMonth* pm, ThisMonthView& view) {
  // The amount recorded with a transfer's tick in this month, or none when no record exists.
  auto recorded = [&](Id id) -> std::optional<double> {
    auto it = in.transfer_completions_by_month.find({id, month});
    if (it == in.transfer_completions_by_month.end()) return std::nullopt;
    return it->second;
  };

  if (pm != nullptr) {
    std::unordered_map<Id, const Transfer*> by_id;
    for (const Transfer& t : in.transfers) by_id.emplace(t.id, &t);
    // The projection's results decide which transfers get a row and in what order; a result whose
    // transfer is no longer among the inputs is dropped.
    for (const TransferResult& res : pm->transfers) {
      auto it = by_id.find(res.id);
      if (it == by_id.end()) continue;
      TransferRow row = transfer_row(in, *it->second, month);
      row.planned = res.planned;
      row.remaining = res.remaining;
      row.keep = res.keep;
      row.moved = res.moved;
      row.from_before = res.from_before;
      row.reason = std::string(transfer_reason_text(res.reason));
      // A ticked row shows what was recorded, then the planned amount, then 0. An open one shows
      // what the projection really moved, which may be less than planned.
      if (row.completed) {
        row.amount = recorded(res.id).value_or(res.planned.value_or(0.0));
      } else {
        row.amount = res.moved;
      }
      view.transfers.push_back(std::move(row));
    }
    return;
  }

  // Without a projection nothing has filtered the transfers yet, so those not live in this month
  // have to be skipped here.
  for (const Transfer* t : sorted_transfers(in.transfers)) {
    if (!transfer_live_in_month(*t, month)) continue;
    TransferRow row = transfer_row(in, *t, month);
    if (t->is_once) {
      row.planned = t->amount;
    } else if (!t->is_above) {
      // A transfer of everything above a floor gets no planned amount, since that depends on a
      // balance not known here; it shows 0 unless an amount was recorded.
      row.planned = transfer_setting_for_month(t->changes, TransferChangeKind::Amount, month, t->amount);
    }
    // A one-off transfer has no floor; a repeating one reads the month's setting, with 0 when none
    // is set.
    row.keep =
        t->is_once
            ? 0.0
            : transfer_setting_for_month(t->changes, TransferChangeKind::Keep, month, t->keep_at_least).value_or(0.0);
    row.amount = recorded(t->id).value_or(row.planned.value_or(0.0));
    view.transfers.push_back(std::move(row));
  }
}

using ItemKey = std::pair<EventType, Id>;
using ItemMoves = std::map<ItemKey, std::map<Id, double>>;

// Gives each open row of an item its share of what the forecast moved for
// it, in cents, so that the rows of an item paid on several dates add up to
// its moves. A ticked row moves nothing: the forecast leaves it out.
template <typename Row>
void share_moves(std::vector<Row>& rows, EventType kind, const ItemMoves& moved) {
  // Holds pointers into `rows`, so rows must not be added or removed while the shares are given
  // out.
  std::map<Id, std::vector<Row*>> open;
  for (Row& r : rows) {
    if (!r.completed) open[r.id].push_back(&r);
  }
  for (auto& [id, list] : open) {
    auto it = moved.find({kind, id});
    if (it == moved.end()) continue;
    for (const auto& [account, amount] : it->second) {
      // Split per account, so each account's moves add up exactly. Two open rows and -100.01 on
      // the payer give -50.00 and -50.01.
      const std::vector<double> shares = split_in_cents(amount, list.size());
      for (std::size_t k = 0; k < list.size(); ++k) {
        // Shares of zero are left out, so a row lists only accounts it really touches.
        if (shares[k] != 0.0) list[k]->moves.emplace_back(account, shares[k]);
      }
    }
  }
}

// A month before the forecast: each row moves what it recorded, booked as
// the forecast books such a row (the same payer and account it would pay
// into, a bill between two own accounts moving nothing); an account no
// longer active moves nothing.
void book_recorded_rows(const Plan& plan, Date month, ThisMonthView& view) {
  // Built over this single month only to borrow the forecast's own links: the payer of each bill,
  // the default account and which accounts are active.
  const RunState state(plan, month, month);
  // RunState keeps its bills in the order of the plan's, so a row's id has to be turned into that
  // position first.
  std::map<Id, std::size_t> bill_at;
  for (std::size_t i = 0; i < plan.bills.size(); ++i) bill_at.emplace(plan.bills[i].id, i);
  auto add = [&state](RowMoves& moves, std::optional<Id> account, double amount) {
    // A negative position marks an account the run does not hold.
    if (!account || amount == 0.0 || state.balances.position(*account) < 0) return;
    moves.emplace_back(*account, amount);
  };
  auto in_order = [](RowMoves& moves) { std::sort(moves.begin(), moves.end()); };
  for (BillRow& r : view.bills) {
    auto at = bill_at.find(r.id);
    // A row showing no amount, such as a ticked card payment without a recorded one, moves
    // nothing.
    if (!r.display_amount || at == bill_at.end()) continue;
    const RunState::BillLinks& links = state.bills[at->second];
    if (links.own_move) continue;
    add(r.moves, links.payer, -*r.display_amount);
    add(r.moves, links.pay_to, *r.display_amount);
    // Ordered by account, the same order share_moves gets from its map, so a row's moves read
    // alike whichever path filled them.
    in_order(r.moves);
  }
  for (IncomeRow& r : view.income)
    add(r.moves, account_or_default(r.deposit_account_id, state.default_account), r.amount);
  for (OneTimeRow& r : view.one_time_income)
    add(r.moves, account_or_default(r.account_id, state.default_account), r.amount);
  for (OneTimeRow& r : view.one_time_expenses) {
    add(r.moves, account_or_default(r.account_id, state.default_account), -r.amount);
  }
  for (TransferRow& r : view.transfers) {
    // Both moves would fall on one account and cancel out.
    if (r.from_account_id == r.to_account_id) continue;
    add(r.moves, r.from_account_id, -r.amount);
    add(r.moves, r.to_account_id, r.amount);
    in_order(r.moves);
  }
}

// The bills paying into a debt account, each with the type of that account.
using DebtPayments = std::map<Id, std::string>;

// Adds one move to its account's month under its kind.
void count_move(std::map<Id, AccountMonth>& accounts, const DebtPayments& debt_payments, std::optional<EventType> kind,
                Id item, Id account, double amount) {
  // Uses find, so a move on an account outside the summary is dropped instead of adding an entry
  // for it.
  auto it = accounts.find(account);
  if (it == accounts.end()) return;
  AccountMonth& a = it->second;
  // A move without a kind belongs to no item: it is interest, kept with its sign.
  if (!kind) {
    a.interest += amount;
    return;
  }
  switch (*kind) {
    case EventType::Income: a.regular_income += amount; break;
    case EventType::OneTimeIncome: a.one_time_income += amount; break;
    case EventType::Bill: {
      auto debt = debt_payments.find(item);
      // The bill decides the total, so both sides of a payment land under the same heading. The
      // sign is turned below: a card payment of 200.00 moves -200.00 on the payer and shows there
      // as 200.00 paid, while on the card it shows as -200.00.
      double& kind_of_bill = debt == debt_payments.end()     ? a.regular_bills
                             : debt->second == "credit_card" ? a.card_payments
                                                             : a.line_payments;
      kind_of_bill -= amount;
      break;
    }
    case EventType::OneTimeExpense: a.one_time_expenses -= amount; break;
    case EventType::Transfer: a.transfers += amount; break;
  }
}

void round_month(AccountMonth& a) {
  // Rounded once at the end, so cents are not lost move by move. Adding 0.0 turns a negative zero
  // into a plain one.
  for (double* v : {&a.regular_income, &a.one_time_income, &a.regular_bills, &a.card_payments, &a.line_payments,
                    &a.one_time_expenses, &a.transfers, &a.interest}) {
    *v = round2(*v) + 0.0;
  }
}

void add_account_months(const ThisMonthInputs& in, const ProjectionMonth* pm, ThisMonthView& view) {
  DebtPayments debt_payments;
  for (const Bill& b : in.bills) {
    if (!b.pay_to_account_id) continue;
    auto to = in.accounts.find(*b.pay_to_account_id);
    if (to != in.accounts.end() && is_debt_type(to->second.type)) debt_payments[b.id] = to->second.type;
  }
  if (pm != nullptr) {
    // The projection's balances decide which accounts are listed; each entry gets its closing
    // here, which the loop below reads without checking.
    for (const auto& [id, closing] : pm->account_balances) view.accounts[id].closing = closing;
    std::map<Id, double> moved;
    for (const AccountMove& m : pm->moves) {
      count_move(view.accounts, debt_payments, m.kind, m.item, m.account, m.amount);
      moved[m.account] += m.amount;
    }
    for (auto& [id, a] : view.accounts) {
      // Worked back from the end: a closing of 1200.00 after moves of +3000.00 and -2500.00 gives
      // a start of 700.00. Interest moves are part of the sum, and an account without moves starts
      // where it closes.
      a.starting = round2(*a.closing - moved[id]) + 0.0;
      round_month(a);
    }
    return;
  }
  // Indexing creates an empty entry, so accounts without any move are listed too. Starting and
  // closing are not filled in on this path.
  for (const auto& [id, account] : in.accounts) view.accounts[id];
  // Reads the moves already written on the rows, so it gives zeros unless they were booked
  // beforehand.
  auto count_rows = [&](const auto& rows, EventType kind) {
    for (const auto& r : rows) {
      for (const auto& [account, amount] : r.moves)
        count_move(view.accounts, debt_payments, kind, r.id, account, amount);
    }
  };
  count_rows(view.bills, EventType::Bill);
  count_rows(view.income, EventType::Income);
  count_rows(view.one_time_income, EventType::OneTimeIncome);
  count_rows(view.one_time_expenses, EventType::OneTimeExpense);
  count_rows(view.transfers, EventType::Transfer);
  for (auto& [id, a] : view.accounts) round_month(a);
}

}  // namespace

// The views returned point at string literals, so they outlive the account. Comparing an unset
// payment type with a text is false, so such an account gives none.
std::optional<std::string_view> card_payment_type(const Account& account) {
  if (account.type == "line_of_credit" && account.loc_payment_type == "interest_only") return "interest_only";
  if (account.type == "credit_card") {
    if (account.cc_payment_type == "minimum") return "minimum";
    if (account.cc_payment_type == "full") return "full";
  }
  return std::nullopt;
}

namespace {

// The rows of each section of the month still to settle (MonthPending).
std::map<std::string, int> pending_by_section(const ThisMonthInputs& inputs, const ThisMonthView& view) {
  // The sections are entered with 0 up front, so that one without open rows is still reported.
  std::map<std::string, int> sections{{"bills", 0},           {"cards", 0},    {"income", 0}, {"one_time_expenses", 0},
                                      {"one_time_income", 0}, {"transfers", 0}};
  for (const BillRow& r : view.bills) {
    // "cards" takes the open payments into any debt account, not only into credit cards.
    const bool pays_debt = r.pay_to_account_id && is_debt_account(inputs.accounts, *r.pay_to_account_id);
    if (!r.completed) ++sections[pays_debt ? "cards" : "bills"];
  }
  auto open = [](const auto& rows) {
    return static_cast<int>(std::ranges::count_if(rows, [](const auto& r) { return !r.completed; }));
  };
  sections["income"] = open(view.income);
  sections["one_time_income"] = open(view.one_time_income);
  sections["one_time_expenses"] = open(view.one_time_expenses);
  // A transfer that moved nothing and carries a reason for it leaves nothing to settle, so it is
  // not counted as open.
  sections["transfers"] = static_cast<int>(std::ranges::count_if(view.transfers, [](const TransferRow& t) {
    return !t.completed && !(t.reason && !t.reason->empty() && round2(t.amount) == 0.0);
  }));
  return sections;
}

MonthPending pending_of(const ThisMonthInputs& inputs, const ThisMonthView& view) {
  MonthPending p;
  p.sections = pending_by_section(inputs, view);
  // Counts each row but adds the amount of open ones only, so the totals are what is still to come
  // in or go out. `rows` also includes transfers that the sections leave out, so open rows may
  // exceed the sum of the sections.
  auto count = [&](const auto& rows, auto amount, double& total) {
    for (const auto& r : rows) {
      ++p.rows;
      if (r.completed) {
        ++p.settled;
      } else {
        total += amount(r);
      }
    }
  };
  double transfers = 0.0;  // a transfer moves money between own accounts only
  count(
      view.income, [](const IncomeRow& r) { return r.amount; }, p.income);
  count(
      view.one_time_income, [](const OneTimeRow& r) { return r.amount; }, p.income);
  count(
      view.bills, [](const BillRow& r) { return r.display_amount.value_or(0.0); }, p.outgo);
  count(
      view.one_time_expenses, [](const OneTimeRow& r) { return r.amount; }, p.outgo);
  // Transfers count as rows and as settled, but their amounts are given as 0 to keep them out of
  // income and outgo.
  count(
      view.transfers, [](const TransferRow&) { return 0.0; }, transfers);
  p.income = round2(p.income) + 0.0;
  p.outgo = round2(p.outgo) + 0.0;
  return p;
}

}  // namespace

ThisMonthView build_this_month(const ThisMonthInputs& inputs, Date month, Date current_month,
                               const ProjectionMonth* projected, const Plan* plan) {
  // Months before the current one are not projected: their figures come from
  // the plan alone even when a projected month is passed.
  const ProjectionMonth* pm = month >= current_month ? projected : nullptr;
  ThisMonthView view;
  view.month = month;
  // The four row steps come first; sharing moves, the account summary and the pending totals all
  // read the rows they add.
  add_bills(inputs, month, current_month, pm, view);
  add_income(inputs, month, view);
  add_one_time(inputs, inputs.one_time_income, EventType::OneTimeIncome, month, view.one_time_income);
  add_one_time(inputs, inputs.one_time_expenses, EventType::OneTimeExpense, month, view.one_time_expenses);
  add_transfers(inputs, month, pm, view);
  if (pm != nullptr) {
    ItemMoves moved;
    for (const AccountMove& m : pm->moves) {
      // Adds up the moves of one item on one account before they are split, so the cents are
      // divided once. Interest has no kind and belongs to no row.
      if (m.kind) moved[{*m.kind, m.item}][m.account] += m.amount;
    }
    share_moves(view.bills, EventType::Bill, moved);
    share_moves(view.income, EventType::Income, moved);
    share_moves(view.one_time_income, EventType::OneTimeIncome, moved);
    share_moves(view.one_time_expenses, EventType::OneTimeExpense, moved);
    share_moves(view.transfers, EventType::Transfer, moved);
  } else if (plan != nullptr) {
    // Taken whenever no projected month applies and a plan was passed. Without a plan the rows
    // keep no moves, and the account totals stay at zero.
    book_recorded_rows(*plan, month, view);
  }
  // Has to follow both ways of filling the moves, since without a projection it adds up what the
  // rows carry.
  add_account_months(inputs, pm, view);
  view.pending = pending_of(inputs, view);
  return view;
}

}  // namespace engine
