// The parts of the delete preview that only look at plans and projections
// held in memory: the money movements of a month, their lookup by key, and
// the recurrence of the changed items.
#include <algorithm>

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

// The place of a kind word in the byte order of the five words, or -1 for
// any other text.
int kind_rank(std::string_view kind) {
  static constexpr std::string_view kInOrder[] = {kBill, kIncome, kOneTimeExpense, kOneTimeIncome, kTransfer};
  for (int i = 0; i < 5; ++i) {
    if (kind == kInOrder[i]) return i;
  }
  return -1;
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

std::pair<std::optional<engine::Id>, std::optional<engine::Id>> PlanAccounts::transfer(engine::Id id) const {
  if (const auto* found = find_id(transfers_, id)) return *found;
  return {};
}

std::vector<Movement> month_movements(const engine::ProjectionMonth& month, const engine::Plan& plan) {
  return month_movements(month, PlanAccounts(plan));
}

std::vector<Movement> month_movements(const engine::ProjectionMonth& month, const PlanAccounts& accounts) {
  std::vector<Movement> out;
  out.reserve(month.bills_applied.size() + month.income_applied.size() + month.one_time_income.size() +
              month.one_time_expenses.size() + month.transfers.size());
  for (const auto& [id, amount] : month.bills_applied) {
    auto [from, to] = accounts.bill(id);
    out.push_back({kBill, id, from, to, amount});
  }
  for (const auto& [id, amount] : month.income_applied) {
    out.push_back({kIncome, id, std::nullopt, accounts.stream_deposit(id), amount});
  }
  for (const auto& item : month.one_time_income) {
    out.push_back(
        {kOneTimeIncome, item.id, std::nullopt, or_default(item.account_id, accounts.default_account()), item.amount});
  }
  for (const auto& item : month.one_time_expenses) {
    out.push_back(
        {kOneTimeExpense, item.id, or_default(item.account_id, accounts.default_account()), std::nullopt, item.amount});
  }
  // A transfer that moved nothing (paused, done, nothing to spare) is no
  // movement of money.
  for (const auto& result : month.transfers) {
    if (!(result.moved > 0)) continue;
    auto [from, to] = accounts.transfer(result.id);
    out.push_back({kTransfer, result.id, from, to, result.moved});
  }
  return out;
}

std::optional<Movement> find_movement(const std::vector<Movement>& list, std::string_view kind, engine::Id id) {
  for (const auto& m : list) {
    if (m.kind == kind && m.item_id == id) return m;
  }
  return std::nullopt;
}

bool key_less(std::string_view kind_a, engine::Id id_a, std::string_view kind_b, engine::Id id_b) {
  // string_view compares as unsigned bytes, a prefix first.
  if (int c = kind_a.compare(kind_b); c != 0) return c < 0;
  return id_a < id_b;
}

std::vector<const Movement*> first_of_each_key(const std::vector<Movement>& list) {
  // The five kind words sort as their ranks do, so keys compare as integers;
  // the list position breaks ties, which keeps the first entry of each key.
  struct Key {
    int rank;
    engine::Id id;
    std::size_t pos;
  };
  std::vector<Key> keys;
  keys.reserve(list.size());
  bool all_known = true;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int rank = kind_rank(list[i].kind);
    all_known = all_known && rank >= 0;
    keys.push_back({rank, list[i].item_id, i});
  }
  std::vector<const Movement*> order;
  order.reserve(list.size());
  if (all_known) {
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      if (a.id != b.id) return a.id < b.id;
      return a.pos < b.pos;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0 && keys[i].rank == keys[i - 1].rank && keys[i].id == keys[i - 1].id) continue;
      order.push_back(&list[keys[i].pos]);
    }
    return order;
  }
  for (const auto& m : list) order.push_back(&m);
  std::stable_sort(order.begin(), order.end(), [](const Movement* a, const Movement* b) {
    return key_less(a->kind, a->item_id, b->kind, b->item_id);
  });
  auto last = std::unique(order.begin(), order.end(), [](const Movement* a, const Movement* b) {
    return a->kind == b->kind && a->item_id == b->item_id;
  });
  order.erase(last, order.end());
  return order;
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
