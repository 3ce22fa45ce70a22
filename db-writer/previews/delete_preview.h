// What a deletion would take out of the forecast: the deletion runs on a
// private in-memory copy of the plan file, the plan the item is in (the live
// plan, or a what-if item's session) and the copy are projected from this
// month to December forty years on, and the answer lists the payments that
// change, the first balances that move, the first asset account newly pushed
// below zero and the net worth at the end. The live file is only read.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "db-writer/write_error.h"
#include "engine/engine.h"
#include "sqlite/sqlite.h"

namespace delete_preview {

// The deletion to preview. Which ids a kind uses: `id` for every kind but
// "seasonal_amount" and "prune_plan" (for "spending" the entry's id),
// `bill_id` for "spending" and "seasonal_amount", `month_number` for
// "seasonal_amount".
struct DeleteTarget {
  enum class Kind {
    ScheduleEntry,
    Bill,
    Spending,
    SeasonalAmount,
    IncomeStream,
    IncomeChange,
    Account,
    OneTimeIncome,
    OneTimeExpense,
    Transfer,
    Scenario,
    ScenarioSwitch,
    PrunePlan,
  };
  Kind kind = Kind::Bill;
  std::int64_t id = 0;
  std::int64_t bill_id = 0;
  std::int64_t month_number = 0;
};

// The plan the target is in, the one its deletion moves: a what-if item's
// session (a change's own session, else its bill's or stream's), none for
// the live plan, for a kind outside any session, and for an item that is not
// there (its delete answers the refusal).
db::WriteResult<std::optional<std::int64_t>> plan_of_target(sqlite::Connection& conn, const DeleteTarget& target);

// The real delete of the target, in its own transaction on `conn`, with the
// delete's own errors, on the day `today` (a payoff plan goes from its month
// on). A what-if bill or stream is deleted through its session
// (`sandboxes::delete_sandbox_bill`, `delete_sandbox_stream`).
db::WriteResult<void> run_delete(sqlite::Connection& conn, const DeleteTarget& target, engine::Date today);

// The preview's answer (keys "change_count", "changes",
// "first_balance_change", "items", "net_worth_at_end", "new_shortfall"), from
// `start` (the first day of the current month) to 1 December forty years
// on. `conn` is the command's connection to the live file; it is only read.
// A failed load is Invalid "projection load: {}", a failed copy Sqlite, a
// refused delete its own error.
db::WriteResult<nlohmann::json> preview_delete(sqlite::Connection& conn, const DeleteTarget& target,
                                               engine::Date start);

// ---- The movements of one projected month ----

// The kind words; they reach the answer as "item_type". The walk orders keys
// by these bytes: bill < income < one_time_expense < one_time_income <
// transfer.
inline constexpr std::string_view kBill = "bill";
inline constexpr std::string_view kIncome = "income";
inline constexpr std::string_view kOneTimeIncome = "one_time_income";
inline constexpr std::string_view kOneTimeExpense = "one_time_expense";
inline constexpr std::string_view kTransfer = "transfer";

// One money movement of one month. An account of 0 is never held: it counts
// as absent.
struct Movement {
  std::string_view kind;  // one of the kind words above
  engine::Id item_id = 0;
  std::optional<engine::Id> from_account;
  std::optional<engine::Id> to_account;
  double amount = 0.0;

  bool operator==(const Movement&) const = default;
};

// Where each item of a plan takes its money from and to, looked up once per
// plan rather than once per month.
class PlanAccounts {
 public:
  explicit PlanAccounts(const engine::Plan& plan);

  std::optional<engine::Id> default_account() const { return default_account_; }
  // A bill's (from, to); a bill the plan does not hold pays from the default
  // account.
  std::pair<std::optional<engine::Id>, std::optional<engine::Id>> bill(engine::Id id) const;
  std::optional<engine::Id> stream_deposit(engine::Id id) const;
  // A transfer's (from, to); both absent when the plan does not hold it.
  std::pair<std::optional<engine::Id>, std::optional<engine::Id>> transfer(engine::Id id) const;

  // The same answers as `bill` and `stream_deposit` for ids asked in
  // ascending order, as a month lists its bills and streams: each search goes
  // on from `at`, where the one before ended (0 before the first), so one
  // month's lookups walk the entries once. An id asked out of order is
  // searched for afresh.
  std::pair<std::optional<engine::Id>, std::optional<engine::Id>> bill_from(std::size_t& at, engine::Id id) const;
  std::optional<engine::Id> stream_deposit_from(std::size_t& at, engine::Id id) const;

  // The ids whose bill, stream or transfer accounts this plan and `other`
  // give differently, each list ascending. With different default accounts
  // an id neither plan holds differs too, so there is no such list.
  struct Differences {
    std::vector<engine::Id> bills;
    std::vector<engine::Id> streams;
    std::vector<engine::Id> transfers;
  };
  std::optional<Differences> differences(const PlanAccounts& other) const;

 private:
  using Ends = std::pair<std::optional<engine::Id>, std::optional<engine::Id>>;
  // Sorted by id, the first entry of each id kept: the months ask for ids
  // in ascending order, so a binary search stays within a few cache lines.
  std::optional<engine::Id> default_account_;
  std::vector<std::pair<engine::Id, Ends>> bills_;
  std::vector<std::pair<engine::Id, std::optional<engine::Id>>> streams_;
  std::vector<std::pair<engine::Id, Ends>> transfers_;
};

// The month's movements, in order: bills and income by ascending id, then
// one-time income, one-time expenses and the transfers that moved more than
// 0, each in the month's order.
std::vector<Movement> month_movements(const engine::ProjectionMonth& month, const engine::Plan& plan);
std::vector<Movement> month_movements(const engine::ProjectionMonth& month, const PlanAccounts& accounts);
// The same into `out`, whose contents are replaced and whose room is kept:
// a walk over many months reuses one list.
void month_movements(const engine::ProjectionMonth& month, const PlanAccounts& accounts, std::vector<Movement>& out);
// The movements after the bills and income (one-time income, one-time
// expenses, transfers), as month_movements lists them, into `out` the same
// way.
void other_movements(const engine::ProjectionMonth& month, const PlanAccounts& accounts, std::vector<Movement>& out);

// The first movement of `list` with exactly that kind and id.
std::optional<Movement> find_movement(const std::vector<Movement>& list, std::string_view kind, engine::Id id);

// The first movement of every key of `list`, in key order (kind bytes, then
// id): what `find_movement` gives for each key, found in one sort instead of
// one scan per key.
std::vector<const Movement*> first_of_each_key(const std::vector<Movement>& list);

// The same, with the room it works in kept from one list to the next.
class KeyIndex {
 public:
  // first_of_each_key(list); valid until the next call.
  const std::vector<const Movement*>& index(const std::vector<Movement>& list);

 private:
  struct Key {
    int rank;
    engine::Id id;
    std::size_t pos;
  };
  std::vector<Key> keys_;
  std::vector<Key> merged_;
  std::vector<const Movement*> order_;
};

// Key order of the walk.
bool key_less(std::string_view kind_a, engine::Id id_a, std::string_view kind_b, engine::Id id_b);

// ---- Item groups ----

// One changed item of the preview while the months are walked.
struct ItemGroup {
  nlohmann::json item;  // the item's answer object so far
  std::string_view kind;
  engine::Id item_id = 0;
  std::optional<std::int64_t> cadence;  // months between the last two changed months
  bool irregular = false;               // two successive gaps differed
  engine::Date last_month{};
};

// Months from a to b by calendar month: (year * 12 + month) of b minus that
// of a.
std::int64_t months_between(engine::Date a, engine::Date b);

// The groups' objects in the same order, each with "every_months" (the
// cadence, or null when there is none or it was irregular) and "open_ended"
// (the group's last month is closer to `horizon_end` than one step).
nlohmann::json finish_item_groups(std::vector<ItemGroup> groups, engine::Date horizon_end);

}  // namespace delete_preview
