#include <algorithm>

#include "engine/month_steps.h"
#include "engine/transfers.h"

namespace engine {

namespace {

// transfer_live_in_month over what the run worked out once.
bool live(const RunState::TransferLinks& links, Date m) {
  const Transfer& t = *links.transfer;
  if (m < t.start_month) return false;
  if (t.is_once) {
    if (m > t.start_month) return false;
  } else if (t.end_month && m > *t.end_month) {
    return false;
  }
  return !(links.ends_from && *links.ends_from <= m);
}

// setting_from_sorted, without the call for the many transfers that have no
// change of that kind.
std::optional<double> setting_in(const std::vector<const TransferChange*>& sorted, Date m,
                                 std::optional<double> value) {
  return sorted.empty() ? value : setting_from_sorted(sorted, m, value);
}

bool paused_in(const RunState::TransferLinks& links, Date m) {
  return std::find(links.pause_months.begin(), links.pause_months.end(), m) != links.pause_months.end();
}

}  // namespace

void apply_transfers(RunState& state, ProjectionMonth& out) {
  const Date m = out.month;
  for (const RunState::TransferLinks& links : state.transfers) {
    const Transfer& t = *links.transfer;
    if (!live(links, m)) continue;

    double* const cap_entry = state.remaining.value_at(links.remaining);
    const bool capped = cap_entry != nullptr;
    const double r = capped ? *cap_entry : 0.0;
    const bool completed = state.completions.contains(EventType::Transfer, t.id, 0);
    if (capped && !completed && r <= 0) continue;

    // Filled in place rather than built aside and copied in.
    TransferResult& res = out.transfers.emplace_back();
    res.id = t.id;
    res.keep = t.is_once ? 0.0 : setting_in(links.keeps, m, t.keep_at_least).value_or(0.0);
    double* const from = state.balance_at(links.from_balance);
    double* const to = state.balance_at(links.to_balance);
    res.from_before = from == nullptr ? 0.0 : *from;
    res.from_after = res.from_before;
    std::optional<double> setting;
    if (t.is_once) {
      setting = t.amount;
    } else if (!t.is_above) {
      setting = setting_in(links.amounts, m, t.amount);
    }

    // Marked done: the user moved it by hand, the projection moves nothing.
    if (completed) {
      res.planned = setting;
      res.reason = TransferReason::Completed;
      if (capped) res.remaining = r;
      continue;
    }
    if (from == nullptr || to == nullptr) {
      res.planned = setting;
      res.reason = TransferReason::Nothing;
      continue;
    }
    if (paused_in(links, m)) {
      res.planned = setting;
      res.reason = TransferReason::Paused;
      continue;
    }

    double planned = 0.0;
    double moved = 0.0;
    if (t.is_once) {
      // A one-time move ignores the source's balance and any floor.
      planned = t.amount.value_or(0.0);
      moved = planned;
      res.reason = TransferReason::Full;
    } else {
      // In whole cents, as the balance and the floor are: a difference left by
      // adding and taking amounts is no money to move.
      const double available = round2(std::max(0.0, res.from_before - res.keep));
      planned = t.is_above ? available : setting.value_or(0.0);
      moved = std::min(available, planned);
      res.reason = moved < planned ? TransferReason::Short : TransferReason::Full;
      if (moved <= 0) res.reason = TransferReason::Nothing;
    }
    moved = round2(moved);
    if (capped && r <= moved) {
      moved = r;
      res.reason = TransferReason::Done;
    }
    if (moved > 0 && links.to_debt) {
      const double owed = std::max(0.0, -*to);
      if (owed < moved) {
        moved = owed;
        res.reason = TransferReason::OwedLess;
      }
    }
    moved = round2(moved);
    if (moved > 0) {
      const double to_was = *to;
      *from -= moved;
      *to += moved;
      // A debt is never overpaid into credit.
      if (links.to_debt) *to = std::min(0.0, *to);
      state.note_move(out, EventType::Transfer, t.id, t.from_account_id, -moved);
      state.note_move(out, EventType::Transfer, t.id, t.to_account_id, round2(*to - to_was));
    }
    res.from_after = *from;
    if (capped) {
      res.remaining = round2(std::max(0.0, r - moved));
      *cap_entry = *res.remaining;
    }
    res.planned = planned;
    res.moved = moved;
  }
}

}  // namespace engine
