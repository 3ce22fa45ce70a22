#include "db-writer/previews/delete_preview.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "db-writer/previews/preview_frame.h"
#include "db-writer/writers/accounts/close_account.h"
#include "db-writer/writers/accounts/strategy.h"
#include "db-writer/writers/bill_schedule.h"
#include "db-writer/writers/bills.h"
#include "db-writer/writers/income.h"
#include "db-writer/writers/one_time.h"
#include "db-writer/writers/transfers.h"
#include "db-writer/writers/what_if/sandboxes.h"
#include "db-writer/writers/what_if/scenarios.h"

namespace delete_preview {
namespace {

using nlohmann::json;

json amount_or_null(double x) { return std::isfinite(x) ? json(x) : json(nullptr); }
json money(double x) { return amount_or_null(engine::round2(x)); }

// What the walk reads from the live file: each item's label and each
// account's type, read once per preview however many months mention them.
class LiveReads {
 public:
  explicit LiveReads(sqlite::Connection& conn) : conn_(conn) {}

  // The label, or null when it is NULL, the row is missing or the read fails.
  json label(std::string_view kind, engine::Id id) {
    auto key = std::make_pair(kind, id);
    if (auto it = labels_.find(key); it != labels_.end()) return it->second;
    json out = nullptr;
    auto text = conn_.query_optional_text(label_sql(kind), {id});
    if (text && *text) out = **text;
    labels_.emplace(key, out);
    return out;
  }

  // Cards and credit lines are debts; so is an account whose type cannot be
  // read, which is therefore never reported as a shortfall.
  bool is_asset_account(engine::Id id) {
    if (auto it = assets_.find(id); it != assets_.end()) return it->second;
    bool asset = false;
    auto type = conn_.query_optional_text("SELECT type FROM accounts WHERE id = ?1", {id});
    if (type && *type) asset = !engine::is_debt_type(**type);
    assets_.emplace(id, asset);
    return asset;
  }

 private:
  static std::string_view label_sql(std::string_view kind) {
    if (kind == kBill) return "SELECT label FROM bills WHERE id = ?1";
    if (kind == kIncome) return "SELECT label FROM income_streams WHERE id = ?1";
    if (kind == kOneTimeIncome) return "SELECT label FROM one_time_income WHERE id = ?1";
    if (kind == kOneTimeExpense) return "SELECT label FROM one_time_expenses WHERE id = ?1";
    return "SELECT label FROM transfers WHERE id = ?1";
  }

  sqlite::Connection& conn_;
  std::map<std::pair<std::string_view, engine::Id>, json> labels_;
  std::map<engine::Id, bool> assets_;
};

// An ItemGroup with the fields of the summary that only the walk keeps.
struct Summary {
  ItemGroup group;
  std::int64_t months = 1;
  std::optional<unsigned> every_year_in;
  bool varies = false;
  std::optional<double> first_before;  // the first change's "before", compared as JSON values
};

class Walk {
 public:
  Walk(LiveReads& live, const engine::Plan& before, const engine::Plan& after)
      : live_(live),
        before_(before),
        before_accounts_(before),
        after_accounts_(after),
        differences_(before_accounts_.differences(after_accounts_)) {}

  void month(const engine::ProjectionMonth& b, const engine::ProjectionMonth& a) {
    const bool want_causes = first_balance_change_.is_null();
    json causes = json::array();
    // Called once per key present on either side, in key order.
    auto visit = [&](const Movement* bm, const Movement* am) {
      // A NaN amount never equals, so such a movement always shows.
      if (bm != nullptr && am != nullptr && bm->amount == am->amount && bm->from_account == am->from_account &&
          bm->to_account == am->to_account) {
        return;
      }
      // Most changes of a long preview only count and extend their item's
      // summary; the answer object is built only where it is shown.
      const Movement& key = bm != nullptr ? *bm : *am;
      const std::optional<double> before_amount =
          (bm != nullptr && std::isfinite(bm->amount)) ? std::optional<double>(bm->amount) : std::nullopt;
      const bool shown = want_causes || changes_.size() < 12 || !summary_index_.contains({key.kind, key.item_id});
      json change = shown ? item_change(bm, am) : json(nullptr);
      add_to_summary(change, key, before_amount, b.month);
      if (changes_.size() < 12) {
        json listed = change;
        listed["month"] = engine::month_text(b.month);
        changes_.push_back(std::move(listed));
      }
      ++change_count_;
      if (want_causes) causes.push_back(std::move(change));
    };

    // Bills, then income: each side's map holds an id once, in ascending
    // order, so the two are merged as they stand, and a movement is made
    // only for an id that differs.
    merge_ids(
        kBill, b.bills_applied, a.bills_applied, differences_ ? &differences_->bills : nullptr,
        [this](std::size_t& at, engine::Id id) { return before_accounts_.bill_from(at, id); },
        [this](std::size_t& at, engine::Id id) { return after_accounts_.bill_from(at, id); }, visit);
    merge_ids(
        kIncome, b.income_applied, a.income_applied, differences_ ? &differences_->streams : nullptr,
        [this](std::size_t& at, engine::Id id) {
          return Ends{std::nullopt, before_accounts_.stream_deposit_from(at, id)};
        },
        [this](std::size_t& at, engine::Id id) {
          return Ends{std::nullopt, after_accounts_.stream_deposit_from(at, id)};
        },
        visit);

    // The rest come in each month's own order: their first of each key, in
    // key order, merged the same way. Their kinds all sort after income.
    // Most months list them alike on both sides, and then none changed.
    if (!same_other_movements(b, a)) other_month(b, a, visit);

    if (first_balance_change_.is_null()) {
      json accounts = changed_account_rows(b, a);
      if (!accounts.empty()) {
        first_balance_change_ = {
            {"month", engine::month_text(b.month)}, {"accounts", std::move(accounts)}, {"causes", std::move(causes)}};
      }
    }
    if (new_shortfall_.is_null()) new_shortfall_ = shortfall(b, a);
  }

  // `last_before` and `last_after` are the last month of each side, null for
  // a side without months.
  json answer(engine::Date end, const engine::ProjectionMonth* last_before, const engine::ProjectionMonth* last_after) {
    std::vector<ItemGroup> groups;
    groups.reserve(summaries_.size());
    for (auto& s : summaries_) {
      s.group.item["last_month"] = engine::month_text(s.group.last_month);
      s.group.item["months"] = s.months;
      s.group.item["every_year_in"] = s.every_year_in ? json(*s.every_year_in) : json(nullptr);
      s.group.item["varies"] = s.varies;
      groups.push_back(std::move(s.group));
    }
    auto last_net_worth = [](const engine::ProjectionMonth* last) {
      return last == nullptr ? json(nullptr) : money(last->net_worth);
    };
    return json{
        {"change_count", change_count_},
        {"changes", std::move(changes_)},
        {"first_balance_change", std::move(first_balance_change_)},
        {"items", finish_item_groups(std::move(groups), end)},
        {"net_worth_at_end",
         {{"month", engine::month_text(end)},
          {"before", last_net_worth(last_before)},
          {"after", last_net_worth(last_after)}}},
        {"new_shortfall", std::move(new_shortfall_)},
    };
  }

 private:
  // Names come from the live plan's accounts, as its projection names them,
  // so an account the delete removed keeps its name.
  json account_name(std::optional<engine::Id> id) const {
    if (!id) return nullptr;
    auto it = before_.accounts.find(*id);
    return it == before_.accounts.end() ? json(nullptr) : json(it->second.name);
  }

  json item_change(const Movement* b, const Movement* a) {
    const Movement& key = b != nullptr ? *b : *a;
    json change = json::object();
    change["item_type"] = key.kind;
    change["id"] = key.item_id;
    change["label"] = live_.label(key.kind, key.item_id);
    change["before"] = b != nullptr ? amount_or_null(b->amount) : json(nullptr);
    change["after"] = a != nullptr ? amount_or_null(a->amount) : json(nullptr);
    change["from"] = account_name(key.from_account);
    change["to"] = account_name(key.to_account);
    if (b != nullptr && a != nullptr && (b->from_account != a->from_account || b->to_account != a->to_account)) {
      change["from_before"] = account_name(b->from_account);
      change["from_after"] = account_name(a->from_account);
      change["to_before"] = account_name(b->to_account);
      change["to_after"] = account_name(a->to_account);
    }
    return change;
  }

  using Ends = std::pair<std::optional<engine::Id>, std::optional<engine::Id>>;

  // The one-time income, one-time expenses and transfers of both months:
  // each side's first movement of each key, merged in key order.
  template <typename Visit>
  void other_month(const engine::ProjectionMonth& b, const engine::ProjectionMonth& a, const Visit& visit) {
    other_movements(b, before_accounts_, before_list_);
    other_movements(a, after_accounts_, after_list_);
    const auto& before_keys = before_index_.index(before_list_);
    const auto& after_keys = after_index_.index(after_list_);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < before_keys.size() || j < after_keys.size()) {
      if (j == after_keys.size() || (i < before_keys.size() && key_less(before_keys[i]->kind, before_keys[i]->item_id,
                                                                        after_keys[j]->kind, after_keys[j]->item_id))) {
        visit(before_keys[i++], nullptr);
      } else if (i == before_keys.size() ||
                 key_less(after_keys[j]->kind, after_keys[j]->item_id, before_keys[i]->kind, before_keys[i]->item_id)) {
        visit(nullptr, after_keys[j++]);
      } else {
        visit(before_keys[i++], after_keys[j++]);
      }
    }
  }

  // True when both months list the same one-time items and transfers, in
  // the same order, with the same amounts and accounts: then every movement
  // after the bills and income is the same on both sides and none is shown.
  // A NaN amount never equals, so such a month is walked movement by
  // movement.
  bool same_other_movements(const engine::ProjectionMonth& b, const engine::ProjectionMonth& a) const {
    if (!differences_) return false;
    auto same_items = [](const std::vector<engine::OneTimeItem>& x, const std::vector<engine::OneTimeItem>& y) {
      return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const auto& p, const auto& q) {
        return p.id == q.id && p.amount == q.amount && p.account_id == q.account_id;
      });
    };
    if (!same_items(b.one_time_income, a.one_time_income) || !same_items(b.one_time_expenses, a.one_time_expenses)) {
      return false;
    }
    const auto& moved_differently = differences_->transfers;
    return std::equal(b.transfers.begin(), b.transfers.end(), a.transfers.begin(), a.transfers.end(),
                      [&](const engine::TransferResult& p, const engine::TransferResult& q) {
                        if (p.id != q.id || !(p.moved == q.moved)) return false;
                        return !(p.moved > 0) ||
                               !std::binary_search(moved_differently.begin(), moved_differently.end(), p.id);
                      });
  }

  // Visits every id of either map once, in ascending order, with the
  // movements of both sides; an id whose amount and accounts are the same on
  // both sides is passed over without one. `differing` lists the ids whose
  // accounts the two plans give differently (null: look every id up), so an
  // id with the same amount on both sides and not in it is passed over
  // without looking up its accounts.
  template <typename BeforeEnds, typename AfterEnds, typename Visit>
  static void merge_ids(std::string_view kind, const engine::FlatMap<engine::Id, double>& before,
                        const engine::FlatMap<engine::Id, double>& after, const std::vector<engine::Id>* differing,
                        const BeforeEnds& before_ends, const AfterEnds& after_ends, const Visit& visit) {
    std::size_t before_at = 0;
    std::size_t after_at = 0;
    Movement bm;
    Movement am;
    auto fill = [kind](Movement& m, engine::Id id, const Ends& ends, double amount) {
      m.kind = kind;
      m.item_id = id;
      m.from_account = ends.first;
      m.to_account = ends.second;
      m.amount = amount;
    };
    auto i = before.begin();
    auto j = after.begin();
    while (i != before.end() || j != after.end()) {
      if (j == after.end() || (i != before.end() && i->first < j->first)) {
        fill(bm, i->first, before_ends(before_at, i->first), i->second);
        visit(&bm, nullptr);
        ++i;
      } else if (i == before.end() || j->first < i->first) {
        fill(am, j->first, after_ends(after_at, j->first), j->second);
        visit(nullptr, &am);
        ++j;
      } else if (differing != nullptr && i->second == j->second &&
                 !std::binary_search(differing->begin(), differing->end(), i->first)) {
        // The same amount through the same accounts: nothing to look up.
        ++i;
        ++j;
      } else {
        const Ends b_ends = before_ends(before_at, i->first);
        const Ends a_ends = after_ends(after_at, j->first);
        // A NaN amount never equals, so such a movement always shows.
        if (!(i->second == j->second && b_ends == a_ends)) {
          fill(bm, i->first, b_ends, i->second);
          fill(am, j->first, a_ends, j->second);
          visit(&bm, &am);
        }
        ++i;
        ++j;
      }
    }
  }

  // `change` is the answer object when the item has no summary yet; later
  // months need only the before amount (null when absent or not finite).
  void add_to_summary(const json& change, const Movement& key, std::optional<double> before_amount, engine::Date m) {
    const unsigned month_of_year = static_cast<unsigned>(m.month());
    auto [it, created] = summary_index_.try_emplace(std::make_pair(key.kind, key.item_id), summaries_.size());
    if (created) {
      Summary s;
      s.group.item = change;
      s.group.item["first_month"] = engine::month_text(m);
      s.group.kind = key.kind;
      s.group.item_id = key.item_id;
      s.group.last_month = m;
      s.every_year_in = month_of_year;
      s.first_before = before_amount;
      summaries_.push_back(std::move(s));
      return;
    }
    Summary& s = summaries_[it->second];
    const std::int64_t gap = months_between(s.group.last_month, m);
    if (s.group.cadence && *s.group.cadence != gap) s.group.irregular = true;
    s.group.cadence = gap;
    s.group.last_month = m;
    ++s.months;
    if (before_amount != s.first_before) s.varies = true;
    if (s.every_year_in && *s.every_year_in != month_of_year) s.every_year_in.reset();
  }

  // The accounts whose rounded balance differs, by ascending id; an account
  // without an after balance (deleted in the copy) always differs.
  json changed_account_rows(const engine::ProjectionMonth& b, const engine::ProjectionMonth& a) {
    json rows = json::array();
    for (const auto& [id, before_balance] : b.account_balances) {
      auto found = a.account_balances.find(id);
      const bool has_after = found != a.account_balances.end();
      if (has_after && engine::round2(before_balance) == engine::round2(found->second)) continue;
      rows.push_back({{"account_id", id},
                      {"name", account_name(id)},
                      {"is_debt", !live_.is_asset_account(id)},
                      {"before", money(before_balance)},
                      {"after", has_after ? money(found->second) : json(nullptr)}});
    }
    return rows;
  }

  // The first asset account the delete pushes below zero, or one that was
  // already below but now lower: an unchanged negative balance is no news.
  json shortfall(const engine::ProjectionMonth& b, const engine::ProjectionMonth& a) {
    for (const auto& [id, after_balance] : a.account_balances) {
      if (!engine::below_zero(after_balance)) continue;
      auto before = b.account_balances.find(id);
      const bool has_before = before != b.account_balances.end();
      if (has_before && !(engine::round2(before->second) > engine::round2(after_balance))) continue;
      if (!live_.is_asset_account(id)) continue;
      return {{"month", engine::month_text(b.month)},
              {"account_id", id},
              {"name", account_name(id)},
              {"balance", money(after_balance)},
              {"before", has_before ? money(before->second) : json(nullptr)}};
    }
    return nullptr;
  }

  LiveReads& live_;
  const engine::Plan& before_;
  PlanAccounts before_accounts_;
  PlanAccounts after_accounts_;
  // The ids whose accounts the two plans give differently; none when their
  // default accounts differ, and then every id is looked up.
  std::optional<PlanAccounts::Differences> differences_;
  // One month's movements and their keys, the room kept from month to month.
  std::vector<Movement> before_list_;
  std::vector<Movement> after_list_;
  KeyIndex before_index_;
  KeyIndex after_index_;
  std::vector<Summary> summaries_;
  std::map<std::pair<std::string_view, engine::Id>, std::size_t> summary_index_;
  json changes_ = json::array();
  std::int64_t change_count_ = 0;
  json first_balance_change_ = nullptr;
  json new_shortfall_ = nullptr;
};

}  // namespace

namespace {

// The plan of an item of that kind and id; the live plan for one that is not
// there, whose delete then answers its own refusal.
db::WriteResult<std::optional<std::int64_t>> plan_or_live(sqlite::Connection& conn, db::RowKind kind, std::int64_t id) {
  auto plan = db::plan_of_item(conn, kind, id);
  if (!plan && plan.error().about.rule == "not_found") return std::optional<std::int64_t>{};
  return plan;
}

// The plan of an amount change: its own session's, else that of the bill or
// stream it changes.
db::WriteResult<std::optional<std::int64_t>> plan_of_change(sqlite::Connection& conn, std::string_view item_type,
                                                            std::int64_t id) {
  auto st = conn.prepare("SELECT item_id, sandbox_session_id FROM amount_changes WHERE id = ?1 AND item_type = ?2");
  if (!st) return std::unexpected(db::WriteError::sqlite(st.error()));
  if (auto b = st->bind_all({id, std::string(item_type)}); !b)
    return std::unexpected(db::WriteError::sqlite(b.error()));
  auto row = st->step();
  if (!row) return std::unexpected(db::WriteError::sqlite(row.error()));
  if (!*row) return std::optional<std::int64_t>{};
  auto item = db::from_sqlite(st->get_int(0));
  if (!item) return std::unexpected(item.error());
  auto session = db::from_sqlite(st->get_optional_int(1));
  if (!session) return std::unexpected(session.error());
  if (*session) return *session;
  return plan_or_live(conn, item_type == "bill" ? db::RowKind::Bill : db::RowKind::IncomeStream, *item);
}

}  // namespace

db::WriteResult<std::optional<std::int64_t>> plan_of_target(sqlite::Connection& conn, const DeleteTarget& target) {
  using Kind = DeleteTarget::Kind;
  switch (target.kind) {
    case Kind::Bill: return plan_or_live(conn, db::RowKind::Bill, target.id);
    case Kind::Spending:
    case Kind::SeasonalAmount: return plan_or_live(conn, db::RowKind::Bill, target.bill_id);
    case Kind::IncomeStream: return plan_or_live(conn, db::RowKind::IncomeStream, target.id);
    case Kind::OneTimeIncome: return plan_or_live(conn, db::RowKind::OneTimeIncome, target.id);
    case Kind::OneTimeExpense: return plan_or_live(conn, db::RowKind::OneTimeExpenses, target.id);
    case Kind::Transfer: return plan_or_live(conn, db::RowKind::Transfer, target.id);
    case Kind::ScheduleEntry: return plan_of_change(conn, "bill", target.id);
    case Kind::IncomeChange: return plan_of_change(conn, "income", target.id);
    case Kind::Account:
    case Kind::Scenario:
    case Kind::ScenarioSwitch:
    case Kind::PrunePlan: break;
  }
  return std::optional<std::int64_t>{};
}

db::WriteResult<void> run_delete(sqlite::Connection& conn, const DeleteTarget& target, engine::Date today) {
  using Kind = DeleteTarget::Kind;
  // A what-if bill or stream is deleted through its session, as the what-if
  // doors delete it; the live doors refuse it.
  if (target.kind == Kind::Bill || target.kind == Kind::IncomeStream) {
    auto plan = plan_of_target(conn, target);
    if (!plan) return std::unexpected(plan.error());
    if (*plan) {
      return target.kind == Kind::Bill ? sandboxes::delete_sandbox_bill(conn, **plan, target.id)
                                       : sandboxes::delete_sandbox_stream(conn, **plan, target.id);
    }
  }
  switch (target.kind) {
    case Kind::ScheduleEntry: return bill_schedule::delete_bill_schedule(conn, target.id);
    case Kind::Bill: return bills::delete_bill(conn, today, target.id);
    case Kind::Spending: return bills::delete_spending(conn, target.bill_id, target.id);
    case Kind::SeasonalAmount: return bills::delete_bill_override(conn, target.bill_id, target.month_number);
    case Kind::IncomeStream: return income::delete_income_stream(conn, target.id);
    case Kind::IncomeChange: return income::delete_income_adjustment(conn, target.id);
    case Kind::Account: return close_account::delete_account(conn, target.id);
    case Kind::OneTimeIncome: return one_time::delete_one_time_income(conn, target.id);
    case Kind::OneTimeExpense: return one_time::delete_one_time_expense(conn, target.id);
    case Kind::Transfer: return transfers::delete_transfer(conn, target.id);
    case Kind::Scenario: return scenarios::delete_scenario(conn, target.id);
    case Kind::ScenarioSwitch: return scenarios::delete_scenario_switch(conn, target.id);
    case Kind::PrunePlan: return strategy::strategy_clear(conn, today);
  }
  return std::unexpected(db::WriteError::failure("unknown deletion"));
}

namespace {

// One side of the preview, loaded and projected on a thread of its own while
// the walk takes its months as they are made. The walk is given a month only
// once the projection has stored it, where it stays until the side frees it.
class Side {
 public:
  Side(engine::Date start, engine::Date end)
      : start_(start),
        end_(end),
        slots_(static_cast<std::size_t>(std::max<std::int64_t>(0, months_between(start, end) + 1))) {}

  // On the side's thread: `step` (the delete, on the copy), the load of the
  // plan, then its projection.
  void run(sqlite::Connection& conn, std::optional<std::int64_t> plan_id,
           const std::function<db::WriteResult<void>()>& step) {
    db::WriteResult<void> result = [&]() -> db::WriteResult<void> {
      if (step) {
        if (auto done = step(); !done) return done;
      }
      auto plan = db::load_plan_of(conn, start_, plan_id);
      if (!plan) return std::unexpected(plan.error());
      plan_ = std::move(*plan);
      set_stage(Stage::Projecting);
      projection_ = engine::run_projection_until(plan_, start_, end_, [this](const engine::ProjectionMonth& m) {
        publish(m);
        return false;
      });
      return {};
    }();
    {
      std::lock_guard lock(mutex_);
      result_ = std::move(result);
      stage_ = Stage::Ended;
    }
    changed_.notify_all();
  }

  // On the side's thread after `run`: waits until the walk is done with the
  // side, then frees the plan and the months on the thread that made them.
  void free_when_released() {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return released_; });
    }
    projection_ = {};
    plan_ = {};
  }

  // The walk is done with the side.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

  // The plan once it is loaded, or null when the side ended without one.
  const engine::Plan* plan() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stage_ != Stage::Loading; });
    return loaded() ? &plan_ : nullptr;
  }

  // The plan if it is loaded by now, without waiting; null otherwise.
  const engine::Plan* plan_if_loaded() {
    std::lock_guard lock(mutex_);
    return loaded() ? &plan_ : nullptr;
  }

  // The side's k-th month, waiting for it; null when the side ended with
  // fewer months.
  const engine::ProjectionMonth* month(std::size_t k) {
    if (k < published_.load(std::memory_order_acquire)) return slots_[k];
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return k < published_.load(std::memory_order_acquire) || stage_ == Stage::Ended; });
    return month_held(k);
  }

  // The same without waiting: false while the side may still make month k.
  bool month_if_settled(std::size_t k, const engine::ProjectionMonth*& out) {
    if (k < published_.load(std::memory_order_acquire)) {
      out = slots_[k];
      return true;
    }
    std::lock_guard lock(mutex_);
    if (k >= published_.load(std::memory_order_acquire) && stage_ != Stage::Ended) return false;
    out = month_held(k);
    return true;
  }

  // The last month, once the side has ended; null when it has none.
  const engine::ProjectionMonth* last_month() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stage_ == Stage::Ended; });
    return projection_.months.empty() ? nullptr : &projection_.months.rbegin()->second;
  }

  // What the side ended with, once it has.
  const db::WriteResult<void>& result() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stage_ == Stage::Ended; });
    return result_;
  }

 private:
  enum class Stage { Loading, Projecting, Ended };

  // The lock held.
  bool loaded() const { return stage_ == Stage::Projecting || (stage_ == Stage::Ended && result_.has_value()); }

  // Month k once it is published or the side has ended (the lock held).
  const engine::ProjectionMonth* month_held(std::size_t k) {
    if (k < published_.load(std::memory_order_acquire)) return slots_[k];
    // Months past the slots (the run never makes more months than it spans)
    // are read from the finished projection.
    if (k < projection_.months.size()) {
      return &std::next(projection_.months.begin(), static_cast<std::ptrdiff_t>(k))->second;
    }
    return nullptr;
  }

  // Months are handed over in batches: the walk wakes once per batch, not
  // once per month.
  static constexpr std::size_t kBatch = 16;

  void set_stage(Stage stage) {
    {
      std::lock_guard lock(mutex_);
      stage_ = stage;
    }
    changed_.notify_all();
  }

  void publish(const engine::ProjectionMonth& m) {
    const std::size_t n = published_.load(std::memory_order_relaxed);
    if (n == slots_.size()) return;
    slots_[n] = &m;
    published_.store(n + 1, std::memory_order_release);
    if ((n + 1) % kBatch == 0) {
      // Taken and let go so that a walk about to wait sees the count first.
      { std::lock_guard lock(mutex_); }
      changed_.notify_all();
    }
  }

  const engine::Date start_;
  const engine::Date end_;
  engine::Plan plan_;
  engine::Projection projection_;
  // The months made so far, in order; set aside for every month of the span
  // before the run, so the walk reads them while the run adds more.
  std::vector<const engine::ProjectionMonth*> slots_;
  std::atomic<std::size_t> published_{0};

  std::mutex mutex_;
  std::condition_variable changed_;
  Stage stage_ = Stage::Loading;
  db::WriteResult<void> result_;
  bool released_ = false;
};

// Starts `work` on a thread of its own, or runs it here when no thread can
// be had.
std::thread start_or_run(const std::function<void()>& work, const std::function<void()>& then) {
  try {
    return std::thread([work, then] {
      work();
      then();
    });
  } catch (const std::system_error&) {
    work();
    return {};
  }
}

}  // namespace

db::WriteResult<nlohmann::json> preview_delete(sqlite::Connection& conn, const DeleteTarget& target,
                                               engine::Date start) {
  const engine::Date end = engine::make_date(static_cast<int>(start.year()) + 40, 12, 1);
  // The copy is taken first; then the two sides run at the same time, each
  // on a connection of its own: another thread deletes on the copy and
  // projects what is left while this one loads and projects the live plan,
  // comparing each of its months with the copy's as soon as both are made.
  // The copy lives only inside this call: every return below closes it.
  // Both sides are the plan the item is in: a what-if item's deletion moves
  // its session's forecast.
  auto plan_id = plan_of_target(conn, target);
  if (!plan_id) return std::unexpected(plan_id.error());
  auto copy = db::copy_in_memory(conn);
  Side after(start, end);
  std::thread after_side;
  if (copy) {
    after_side = start_or_run([&] { after.run(*copy, *plan_id, [&] { return run_delete(*copy, target, start); }); },
                              [&] { after.free_when_released(); });
  }
  // Every way out of this call lets the copy's side go and waits for it.
  struct Finish {
    Side& after;
    std::thread& after_side;
    ~Finish() {
      after.release();
      if (after_side.joinable()) after_side.join();
    }
  } finish{after, after_side};

  // Failures are reported in the order the steps read: the live load, the
  // copy, the delete, the load of the copy.
  auto before_plan = db::load_plan_of(conn, start, *plan_id);
  if (!before_plan) return std::unexpected(before_plan.error());

  LiveReads live(conn);
  std::optional<Walk> walk;
  std::vector<const engine::ProjectionMonth*> before_months;
  std::size_t k = 0;  // the next live month to compare
  std::size_t j = 0;  // the next month of the copy
  // Compares the live months made so far with the copy's month of the same
  // date. With `wait` it waits for the copy's months; without, it stops at
  // the first one not made yet and goes on from there next time.
  auto compare = [&](bool wait) {
    if (!walk) {
      const engine::Plan* after_plan = wait ? after.plan() : after.plan_if_loaded();
      if (after_plan == nullptr) return;
      walk.emplace(live, *before_plan, *after_plan);
    }
    for (; k < before_months.size(); ++k) {
      const engine::ProjectionMonth* b = before_months[k];
      const engine::ProjectionMonth* a = nullptr;
      while (true) {
        if (wait) {
          a = after.month(j);
        } else if (!after.month_if_settled(j, a)) {
          return;
        }
        if (a == nullptr || !(a->month < b->month)) break;
        ++j;
      }
      if (a == nullptr || b->month < a->month) continue;
      walk->month(*b, *a);
      ++j;
    }
  };
  const engine::Projection before =
      engine::run_projection_until(*before_plan, start, end, [&](const engine::ProjectionMonth& m) {
        before_months.push_back(&m);
        if (copy) compare(false);
        return false;
      });
  if (!copy) return std::unexpected(copy.error());
  if (after.plan() == nullptr) return std::unexpected(after.result().error());
  compare(true);
  json out = walk->answer(end, before.months.empty() ? nullptr : &before.months.rbegin()->second, after.last_month());
  // The copy's side frees its months on its own thread while this one frees
  // the live side's.
  after.release();
  return out;
}

}  // namespace delete_preview
