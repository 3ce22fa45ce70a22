// Transfers between the user's own accounts, as the projection moves them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dates.h"
#include "engine/plan.h"

namespace engine {

// Why a transfer moved what it did. The codes and texts reach the front end
// through the answers; do not renumber or reword.
enum class TransferReason : std::uint8_t {
  Full = 0,       // "full"
  Short = 1,      // "short"
  Nothing = 2,    // "nothing"
  Paused = 3,     // "paused"
  OwedLess = 4,   // "owed_less"
  Completed = 5,  // "completed"
  Done = 6,       // "done"
};

std::string_view transfer_reason_text(TransferReason reason);

// One transfer in one month.
struct TransferResult {
  Id id = 0;
  std::optional<double> planned;
  double moved = 0.0;
  TransferReason reason = TransferReason::Full;
  double keep = 0.0;         // floor kept in the source; 0 for a one-time transfer
  double from_before = 0.0;  // 0 when the source is not in the balances
  double from_after = 0.0;
  std::optional<double> remaining;  // capped transfers: what may still move

  bool operator==(const TransferResult&) const = default;
};

// One-time transfers first, then fixed monthly amounts, then keep-at-least
// sweeps (which take what is left); within a rank the live plan's before a
// what-if session's, then by ascending id.
bool transfer_order(const Transfer& a, const Transfer& b);

// The plan's transfers, stably sorted by transfer_order.
std::vector<const Transfer*> sorted_transfers(const std::vector<Transfer>& transfers);

// The changes of one kind: ascending month, live before sandbox, then id.
std::vector<const TransferChange*> sorted_changes_of_kind(const std::vector<TransferChange>& changes,
                                                          TransferChangeKind kind);

bool transfer_live_in_month(const Transfer& transfer, Date month);

// The amount (or keep floor) in force in the month: the default, replaced by
// every standing change up to the month, then by a one-month change of the
// month. A change without a value gives an absent setting.
std::optional<double> transfer_setting_for_month(const std::vector<TransferChange>& changes, TransferChangeKind kind,
                                                 Date month, std::optional<double> default_value);

// transfer_setting_for_month over a list already taken from
// sorted_changes_of_kind, for callers that ask month after month.
std::optional<double> setting_from_sorted(const std::vector<const TransferChange*>& sorted, Date month,
                                          std::optional<double> default_value);

// For a transfer with a stop_after_total: (id, what may still be moved).
std::optional<std::pair<Id, double>> transfer_still_owed(const Transfer& transfer,
                                                         const std::map<Id, double>& transfer_completed_sums);

// An active "credit_card" or "line_of_credit" account.
bool is_debt_account(const std::map<Id, Account>& accounts, Id account_id);

}  // namespace engine
