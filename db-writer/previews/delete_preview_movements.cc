// The parts of the delete preview that only look at plans and projections
// held in memory: the money movements of a month, their lookup by key, and
// the recurrence of the changed items.
#include <algorithm>
#include <iterator>

#include "db-writer/previews/delete_preview.h"

namespace delete_preview {
namespace {

// An account reference counts only when it holds a value other than 0.
std::optional<engine::Id> present(std::optional<engine::Id> id) {
  if (id && *id != 0) return id;
  return std::nullopt;
}

std::optional<engine::Id> or_default(std::optional<engine::Id> id, std::optional<engine::Id> fallback) {
  if (auto p = present(id)) return p;
  return fallback;
}

// Sorts by id; of several entries with one id the first stays, as a scan of
// the plan from the start would find it.
template <typename V>
void sort_keeping_first(std::vector<std::pair<engine::Id, V>>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto last =
      std::unique(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first == b.first; });
  entries.erase(last, entries.end());
}

template <typename V>
const V* find_id(const std::vector<std::pair<engine::Id, V>>& entries, engine::Id id) {
  auto it =
      std::lower_bound(entries.begin(), entries.end(), id, [](const auto& e, engine::Id k) { return e.first < k; });
  return (it != entries.end() && it->first == id) ? &it->second : nullptr;
}

template <typename V>
const V* find_id_from(const std::vector<std::pair<engine::Id, V>>& entries, std::size_t& at, engine::Id id) {
  if (at > entries.size() || (at > 0 && entries[at - 1].first >= id)) {
    at = static_cast<std::size_t>(
        std::lower_bound(entries.begin(), entries.end(), id, [](const auto& e, engine::Id k) { return e.first < k; }) -
        entries.begin());
  }
  // Every entry before `at` is below id.
  while (at < entries.size() && entries[at].first < id) ++at;
  return (at < entries.size() && entries[at].first == id) ? &entries[at].second : nullptr;
}

// The place of a kind word in the byte order of the five words, or -1 for
// any other text.
int kind_rank(std::string_view kind) {
  // The five words differ in length, so one comparison settles it.
  switch (kind.size()) {
    case kBill.size(): return kind == kBill ? 0 : -1;
    case kIncome.size(): return kind == kIncome ? 1 : -1;
    case kOneTimeExpense.size(): return kind == kOneTimeExpense ? 2 : -1;
    case kOneTimeIncome.size(): return kind == kOneTimeIncome ? 3 : -1;
    case kTransfer.size(): return kind == kTransfer ? 4 : -1;
    default: return -1;
  }
}

}  // namespace

PlanAccounts::PlanAccounts(const engine::Plan& plan)
    : default_account_(present(engine::resolve_default_account(plan))) {
  for (const auto& bill : plan.bills) {
    bills_.emplace_back(bill.id,
                        Ends{or_default(bill.pay_from_account_id, default_account_), present(bill.pay_to_account_id)});
  }
  for (const auto& stream : plan.income_streams) {
    streams_.emplace_back(stream.id, or_default(stream.deposit_account_id, default_account_));
  }
  for (const auto& transfer : plan.transfers) {
    transfers_.emplace_back(transfer.id, Ends{present(transfer.from_account_id), present(transfer.to_account_id)});
  }
  sort_keeping_first(bills_);
  sort_keeping_first(streams_);
  sort_keeping_first(transfers_);
}

std::pair<std::optional<engine::Id>, std::optional<engine::Id>> PlanAccounts::bill(engine::Id id) const {
  if (const auto* found = find_id(bills_, id)) return *found;
  return {default_account_, std::nullopt};
}

std::optional<engine::Id> PlanAccounts::stream_deposit(engine::Id id) const {
  if (const auto* found = find_id(streams_, id)) return *found;
  return default_account_;
}

std::pair<std::optional<engine::Id>, std::optional<engine::Id>> PlanAccounts::bill_from(std::size_t& at,
                                                                                        engine::Id id) const {
  if (const auto* found = find_id_from(bills_, at, id)) return *found;
  return {default_account_, std::nullopt};
}

std::optional<engine::Id> PlanAccounts::stream_deposit_from(std::size_t& at, engine::Id id) const {
  if (const auto* found = find_id_from(streams_, at, id)) return *found;
  return default_account_;
}

std::pair<std::optional<engine::Id>, std::optional<engine::Id>> PlanAccounts::transfer(engine::Id id) const {
  if (const auto* found = find_id(transfers_, id)) return *found;
  return {};
}

namespace {

// The ids of either list whose answers differ between the two plans, asked
// through `answer(plan, id)`.
template <typename V, typename Answer>
std::vector<engine::Id> differing_ids(const std::vector<std::pair<engine::Id, V>>& a,
                                      const std::vector<std::pair<engine::Id, V>>& b, const Answer& answer) {
  std::vector<engine::Id> ids;
  ids.reserve(a.size() + b.size());
  for (const auto& entry : a) ids.push_back(entry.first);
  for (const auto& entry : b) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::erase_if(ids, [&](engine::Id id) { return answer(true, id) == answer(false, id); });
  return ids;
}

}  // namespace

std::optional<PlanAccounts::Differences> PlanAccounts::differences(const PlanAccounts& other) const {
  if (default_account_ != other.default_account_) return std::nullopt;
  auto pick = [&](bool mine) -> const PlanAccounts& { return mine ? *this : other; };
  Differences out;
  out.bills = differing_ids(bills_, other.bills_, [&](bool mine, engine::Id id) { return pick(mine).bill(id); });
  out.streams =
      differing_ids(streams_, other.streams_, [&](bool mine, engine::Id id) { return pick(mine).stream_deposit(id); });
  out.transfers =
      differing_ids(transfers_, other.transfers_, [&](bool mine, engine::Id id) { return pick(mine).transfer(id); });
  return out;
}

std::vector<Movement> month_movements(const engine::ProjectionMonth& month, const engine::Plan& plan) {
  return month_movements(month, PlanAccounts(plan));
}

std::vector<Movement> month_movements(const engine::ProjectionMonth& month, const PlanAccounts& accounts) {
  std::vector<Movement> out;
  month_movements(month, accounts, out);
  return out;
}

namespace {

// Each movement is written field by field where it stays: built whole and
// copied in, a movement went through the stack in pieces of other sizes than
// it was read in, and every one of them waited on that.
void add_movement(std::vector<Movement>& out, std::string_view kind, engine::Id id, std::optional<engine::Id> from,
                  std::optional<engine::Id> to, double amount) {
  Movement& m = out.emplace_back();
  m.kind = kind;
  m.item_id = id;
  m.from_account = from;
  m.to_account = to;
  m.amount = amount;
}

void add_other_movements(const engine::ProjectionMonth& month, const PlanAccounts& accounts,
                         std::vector<Movement>& out) {
  for (const auto& item : month.one_time_income) {
    add_movement(out, kOneTimeIncome, item.id, std::nullopt, or_default(item.account_id, accounts.default_account()),
                 item.amount);
  }
  for (const auto& item : month.one_time_expenses) {
    add_movement(out, kOneTimeExpense, item.id, or_default(item.account_id, accounts.default_account()), std::nullopt,
                 item.amount);
  }
  // A transfer that moved nothing (paused, done, nothing to spare) is no
  // movement of money.
  for (const auto& result : month.transfers) {
    if (!(result.moved > 0)) continue;
    const auto [from, to] = accounts.transfer(result.id);
    add_movement(out, kTransfer, result.id, from, to, result.moved);
  }
}

}  // namespace

void month_movements(const engine::ProjectionMonth& month, const PlanAccounts& accounts, std::vector<Movement>& out) {
  out.clear();
  out.reserve(month.bills_applied.size() + month.income_applied.size() + month.one_time_income.size() +
              month.one_time_expenses.size() + month.transfers.size());
  // Both maps list their ids in ascending order.
  std::size_t bill_at = 0;
  for (const auto& [id, amount] : month.bills_applied) {
    const auto [from, to] = accounts.bill_from(bill_at, id);
    add_movement(out, kBill, id, from, to, amount);
  }
  std::size_t stream_at = 0;
  for (const auto& [id, amount] : month.income_applied) {
    add_movement(out, kIncome, id, std::nullopt, accounts.stream_deposit_from(stream_at, id), amount);
  }
  add_other_movements(month, accounts, out);
}

void other_movements(const engine::ProjectionMonth& month, const PlanAccounts& accounts, std::vector<Movement>& out) {
  out.clear();
  out.reserve(month.one_time_income.size() + month.one_time_expenses.size() + month.transfers.size());
  add_other_movements(month, accounts, out);
}

std::optional<Movement> find_movement(const std::vector<Movement>& list, std::string_view kind, engine::Id id) {
  for (const auto& m : list) {
    if (m.kind == kind && m.item_id == id) return m;
  }
  return std::nullopt;
}

bool key_less(std::string_view kind_a, engine::Id id_a, std::string_view kind_b, engine::Id id_b) {
  // Most keys compared share their kind word, often the very same one.
  const bool same_kind = (kind_a.data() == kind_b.data() && kind_a.size() == kind_b.size()) || kind_a == kind_b;
  if (same_kind) return id_a < id_b;
  // string_view compares as unsigned bytes, a prefix first.
  return kind_a < kind_b;
}

std::vector<const Movement*> first_of_each_key(const std::vector<Movement>& list) {
  KeyIndex index;
  return index.index(list);
}

const std::vector<const Movement*>& KeyIndex::index(const std::vector<Movement>& list) {
  // The five kind words sort as their ranks do, so keys compare as integers;
  // the list position breaks ties, which keeps the first entry of each key.
  keys_.clear();
  keys_.reserve(list.size());
  bool all_known = true;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int rank = kind_rank(list[i].kind);
    all_known = all_known && rank >= 0;
    keys_.push_back({rank, list[i].item_id, i});
  }
  order_.clear();
  order_.reserve(list.size());
  if (all_known) {
    const auto less = [](const Key& a, const Key& b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      if (a.id != b.id) return a.id < b.id;
      return a.pos < b.pos;
    };
    // No two keys are equal (positions differ), so any way of sorting gives
    // the one order. A month lists its bills and income already in key
    // order: only the rest is sorted, then merged with them.
    const auto tail = std::is_sorted_until(keys_.begin(), keys_.end(), less);
    if (tail != keys_.end()) {
      std::sort(tail, keys_.end(), less);
      if (less(*tail, *(tail - 1))) {
        merged_.clear();
        merged_.reserve(keys_.size());
        std::merge(keys_.begin(), tail, tail, keys_.end(), std::back_inserter(merged_), less);
        keys_.swap(merged_);
      }
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (i > 0 && keys_[i].rank == keys_[i - 1].rank && keys_[i].id == keys_[i - 1].id) continue;
      order_.push_back(&list[keys_[i].pos]);
    }
    return order_;
  }
  for (const auto& m : list) order_.push_back(&m);
  std::stable_sort(order_.begin(), order_.end(), [](const Movement* a, const Movement* b) {
    return key_less(a->kind, a->item_id, b->kind, b->item_id);
  });
  auto last = std::unique(order_.begin(), order_.end(), [](const Movement* a, const Movement* b) {
    return a->kind == b->kind && a->item_id == b->item_id;
  });
  order_.erase(last, order_.end());
  return order_;
}

std::int64_t months_between(engine::Date a, engine::Date b) {
  auto index = [](engine::Date d) {
    return static_cast<std::int64_t>(static_cast<int>(d.year())) * 12 +
           static_cast<std::int64_t>(static_cast<unsigned>(d.month()));
  };
  return index(b) - index(a);
}

nlohmann::json finish_item_groups(std::vector<ItemGroup> groups, engine::Date horizon_end) {
  nlohmann::json out = nlohmann::json::array();
  for (auto& group : groups) {
    const bool regular = group.cadence.has_value() && !group.irregular;
    const std::int64_t step = regular ? *group.cadence : 1;
    group.item["every_months"] = regular ? nlohmann::json(*group.cadence) : nlohmann::json(nullptr);
    group.item["open_ended"] = months_between(group.last_month, horizon_end) < step;
    out.push_back(std::move(group.item));
  }
  return out;
}

}  // namespace delete_preview
