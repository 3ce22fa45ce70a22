/*
 * Ranks transfers, decides whether one is live in a month, finds the amount or floor in force and
 * works out what a capped transfer may still move. The functions keep no state between calls and
 * leave their arguments unchanged. The sorted lists hold pointers into the caller's vector, so
 * that vector must outlive them and must not reallocate while they are in use. Settings take two
 * steps, sorting the changes of one kind and then replaying them, so a caller asking about many
 * months can sort once.
 */
#include "engine/transfers.h"

#include <algorithm>

namespace engine {

namespace {

// The one-time flag is tested first, so a transfer with both flags set ranks as one-time.
int rank(const Transfer& t) {
  if (t.is_once) return 0;
  return t.is_above ? 2 : 1;
}

}  // namespace

std::string_view transfer_reason_text(TransferReason reason) {
  switch (reason) {
    case TransferReason::Full: return "full";
    case TransferReason::Short: return "short";
    case TransferReason::Nothing: return "nothing";
    case TransferReason::Paused: return "paused";
    case TransferReason::OwedLess: return "owed_less";
    case TransferReason::Completed: return "completed";
    case TransferReason::Done: return "done";
  }
  return "full";
}

bool transfer_order(const Transfer& a, const Transfer& b) {
  const int ra = rank(a);
  const int rb = rank(b);
  if (ra != rb) return ra < rb;
  if (a.in_sandbox != b.in_sandbox) return !a.in_sandbox;
  return a.id < b.id;
}

std::vector<const Transfer*> sorted_transfers(const std::vector<Transfer>& transfers) {
  std::vector<const Transfer*> out;
  out.reserve(transfers.size());
  for (const Transfer& t : transfers) out.push_back(&t);
  std::stable_sort(out.begin(), out.end(), [](const Transfer* a, const Transfer* b) { return transfer_order(*a, *b); });
  return out;
}

std::vector<const TransferChange*> sorted_changes_of_kind(const std::vector<TransferChange>& changes,
                                                          TransferChangeKind kind) {
  std::vector<const TransferChange*> out;
  for (const TransferChange& c : changes) {
    if (c.kind == kind) out.push_back(&c);
  }
  std::stable_sort(out.begin(), out.end(), [](const TransferChange* a, const TransferChange* b) {
    if (a->effective_month != b->effective_month) return a->effective_month < b->effective_month;
    if (a->in_sandbox != b->in_sandbox) return !a->in_sandbox;
    return a->id < b->id;
  });
  return out;
}

bool transfer_live_in_month(const Transfer& transfer, Date month) {
  if (month < transfer.start_month) return false;
  if (transfer.is_once) {
    if (month > transfer.start_month) return false;
  } else if (transfer.end_month && month > *transfer.end_month) {
    return false;
  }
  // One qualifying end is enough, so the changes need not be sorted here.
  for (const TransferChange& c : transfer.changes) {
    if (c.kind == TransferChangeKind::Ends && !c.one_month && c.effective_month <= month) return false;
  }
  return true;
}

std::optional<double> setting_from_sorted(const std::vector<const TransferChange*>& sorted, Date month,
                                          std::optional<double> default_value) {
  std::optional<double> value = default_value;
  // The last match wins, so the sort order settles ties: in the same month the sandbox's value
  // comes after the live one and replaces it.
  for (const TransferChange* c : sorted) {
    if (!c->one_month && c->effective_month <= month) value = c->value;
  }
  // Needs its own pass after the standing changes, so that a one-month value wins whatever the
  // ids. With 200 standing from January and 50 for March alone, March gives 50 and April 200
  // again.
  for (const TransferChange* c : sorted) {
    if (c->one_month && c->effective_month == month) value = c->value;
  }
  return value;
}

std::optional<double> transfer_setting_for_month(const std::vector<TransferChange>& changes, TransferChangeKind kind,
                                                 Date month, std::optional<double> default_value) {
  return setting_from_sorted(sorted_changes_of_kind(changes, kind), month, default_value);
}

std::optional<std::pair<Id, double>> transfer_still_owed(const Transfer& transfer,
                                                         const std::map<Id, double>& transfer_completed_sums) {
  if (!transfer.stop_after_total) return std::nullopt;
  double sum = 0.0;
  if (auto it = transfer_completed_sums.find(transfer.id); it != transfer_completed_sums.end()) sum = it->second;
  // A cap of 1000 with 400 moved before and 700 recorded gives 0 rather than -100.
  return std::pair<Id, double>{transfer.id,
                               round2(std::max(0.0, *transfer.stop_after_total - (transfer.moved_before + sum)))};
}

bool is_debt_account(const std::map<Id, Account>& accounts, Id account_id) {
  auto it = accounts.find(account_id);
  if (it == accounts.end()) return false;
  return is_debt_type(it->second.type);
}

}  // namespace engine
