#include "db-writer/writers/accounts/strategy.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <span>
#include <tuple>

#include "db-loader/db_loader.h"
#include "db-writer/helpers.h"
#include "db-writer/previews/preview_frame.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/accounts/card_payment_bill.h"
#include "db-writer/writers/bill_schedule.h"

namespace strategy {

std::optional<std::vector<std::int64_t>> parse_attack_order(std::string_view text) {
  // The JSON reader takes exactly JSON's white space (blank, tab, line feed,
  // carriage return) around the array and refuses comments and trailing text.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
  std::vector<std::int64_t> ids;
  ids.reserve(parsed.size());
  for (const auto& item : parsed) {
    auto id = attack_order_item(item);
    if (!id) return std::nullopt;
    ids.push_back(*id);
  }
  return ids;
}

std::string attack_order_text(const std::vector<std::int64_t>& ids) { return fmt::format("[{}]", fmt::join(ids, ",")); }

std::optional<std::int64_t> attack_order_item(const nlohmann::json& item) {
  if (item.is_number_integer() && !item.is_number_unsigned()) return item.get<std::int64_t>();
  if (item.is_number_unsigned()) {
    auto v = item.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(v);
    }
  }
  return std::nullopt;
}

double round_cents_even(double amount) {
  if (!std::isfinite(amount)) return amount;
  const double scaled = amount * 100.0;
  double r = std::round(scaled);  // half away from zero
  if (std::fabs(scaled - std::trunc(scaled)) == 0.5) r = 2.0 * std::round(scaled / 2.0);
  return r / 100.0;
}

namespace {

struct CardRow {
  std::string name;
  double balance = 0.0;
  double rate = 0.0;
  std::string payment_type;
};

std::optional<CardRow> read_card_row(sqlite::Connection& conn, std::int64_t id) {
  auto stmt = conn.prepare(
      "SELECT name, COALESCE(current_balance, 0.0), COALESCE(interest_rate, 0.0), COALESCE(cc_payment_type, "
      "'full') FROM accounts WHERE id = ?1 AND type = 'credit_card' AND is_active = 1");
  if (!stmt || !stmt->bind_all({id})) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  auto name = stmt->get_text(0);
  auto balance = stmt->get_float(1);
  auto rate = stmt->get_float(2);
  auto type = stmt->get_text(3);
  if (!name || !balance || !rate || !type) return std::nullopt;
  return CardRow{std::move(*name), *balance, *rate, std::move(*type)};
}

// The minimum the forecast pays a card on "minimum" owing `balance`: the plan
// counts the same cents the forecast pays, so that its attack payment and the
// other cards' minimums add up to the budget.
double minimum_payment(double balance, double rate) {
  engine::Account card;
  card.type = "credit_card";
  card.cc_payment_type = "minimum";
  card.interest_rate = rate;
  return engine::balance_following_payment(card, -balance).value_or(0.0);
}

// The bill the plan steers for a card: its payment bill (the one bill whose
// amount the projection works out for the card) while it is switched on. Any
// other bill into the card pays its own amount beside the plan.
const engine::Bill* steered_bill(const engine::Plan& plan, std::int64_t card) {
  if (auto id = loader::payment_bill_in(plan, card)) {
    for (const engine::Bill& bill : plan.bills) {
      if (bill.id == *id) return &bill;
    }
  }
  return nullptr;
}

// Whether a bill of the plan pays into the account.
bool paid_by_a_bill(const engine::Plan& plan, std::int64_t account) {
  return std::ranges::any_of(plan.bills, [&](const engine::Bill& b) { return b.pay_to_account_id == account; });
}

// The last month a plan runs to, and the forecast of it is measured over.
engine::Date plan_end(engine::Date first) { return engine::make_date(static_cast<int>(first.year()) + 30, 1, 1); }

// The cards' minimums added up in their order: the least a plan of them pays
// each month, and the budget of a plan asked for with none.
double combined_minimums(std::span<const StrategyCard> cards) {
  double minimums = -0.0;
  for (const StrategyCard& card : cards) minimums += card.min_payment;
  return minimums;
}

// Whether a plan's budget pays the cards' combined minimums, a rounding error
// below them taken as paying them.
bool covers_minimums(double budget, double minimums) { return !(minimums > budget + 0.000000001); }

// What the forecast pays each card through the bills the plan does not steer,
// at the most it pays in any one month of the plan's run: a bill that starts
// after this month, ends, or pays only some months (every three months, twice
// in some months) is counted at its most, so the plan's payments and these
// bills never come to more than the budget in a month; the months they pay
// less are the plan's months below the budget. These bills pay their own
// amounts whatever the plan does, so the live forecast of them is theirs.
void add_other_payments(std::vector<StrategyCard>& cards, const engine::Plan& plan, engine::Date first) {
  std::map<engine::Id, std::int64_t> card_of;  // bill -> the card it pays into
  for (const StrategyCard& card : cards) {
    for (const engine::Bill& bill : plan.bills) {
      if (bill.pay_to_account_id == card.account_id && bill.id != card.payment_bill_id)
        card_of[bill.id] = card.account_id;
    }
  }
  std::map<std::int64_t, double> most;
  if (!card_of.empty()) {
    engine::run_projection_until(plan, first, plan_end(first), [&](const engine::ProjectionMonth& pm) {
      std::map<std::int64_t, double> paid;
      for (const auto& [bill, card] : card_of) {
        if (auto it = pm.bills_applied.find(bill); it != pm.bills_applied.end()) paid[card] += it->second;
      }
      for (const auto& [card, amount] : paid) most[card] = std::max(most[card], engine::round2(amount));
      return false;
    });
  }
  for (StrategyCard& card : cards) {
    card.other_payments = most.contains(card.account_id) ? most.at(card.account_id) : 0.0;
    card.min_payment += card.other_payments;
  }
}

// The cards of `ids` a plan can take, in that order, each with its steered
// bill and that bill's minimum, before the other bills into it are counted;
// none for an id that is not one.
std::optional<StrategyCard> plan_card(sqlite::Connection& conn, const engine::Plan& plan, std::int64_t id) {
  auto row = read_card_row(conn, id);
  // A card paid in full each month has no minimum to plan with.
  if (!row || row->payment_type == "full") return std::nullopt;
  const engine::Bill* bill = steered_bill(plan, id);
  if (bill == nullptr) return std::nullopt;
  StrategyCard card;
  card.name = row->name;
  card.account_id = id;
  card.balance = row->balance;
  card.interest_rate = row->rate;
  card.payment_bill_id = bill->id;
  card.follows_balance = row->payment_type == "minimum";
  card.min_payment = card.follows_balance ? minimum_payment(row->balance, row->rate) : bill->default_amount;
  return card;
}

// A card a plan cannot take though bills pay into it (its payment bill was
// deleted or switched off), with none steered and no minimum of its own.
std::optional<StrategyCard> paid_card(sqlite::Connection& conn, const engine::Plan& plan, std::int64_t id) {
  auto row = read_card_row(conn, id);
  if (!row || row->payment_type == "full" || !paid_by_a_bill(plan, id)) return std::nullopt;
  StrategyCard card;
  card.name = row->name;
  card.account_id = id;
  card.balance = row->balance;
  card.interest_rate = row->rate;
  return card;
}

db::WriteError load_error(const loader::LoaderError& e) {
  return db::WriteError::failure(fmt::format("projection load: {}", loader::loader_error_text(e)));
}

}  // namespace

db::WriteResult<std::optional<std::vector<StrategyCard>>> load_card(sqlite::Connection& conn,
                                                                    const std::vector<std::int64_t>& ids,
                                                                    engine::Date today) {
  const engine::Date first = db::writer_month_start(today);
  auto plan = loader::load_plan_inputs(conn, first, std::nullopt);
  if (!plan) return std::unexpected(load_error(plan.error()));
  std::vector<StrategyCard> cards;
  cards.reserve(ids.size());
  for (auto id : ids) {
    auto card = plan_card(conn, *plan, id);
    if (!card) return std::optional<std::vector<StrategyCard>>{};
    cards.push_back(std::move(*card));
  }
  add_other_payments(cards, *plan, first);
  return std::optional{std::move(cards)};
}

std::map<std::int64_t, std::string> payoff_months(const std::vector<std::int64_t>& ids,
                                                  const engine::Projection& projection) {
  std::map<std::int64_t, std::string> out;
  std::set<std::int64_t> pending(ids.begin(), ids.end());
  for (const auto& [month, pm] : projection.months) {
    if (pending.empty()) break;
    for (auto id : ids) {
      if (!pending.contains(id)) continue;
      auto it = pm.account_balances.find(id);
      if (it == pm.account_balances.end() || !(it->second >= 0.0)) continue;
      out[id] = engine::date_text(month);
      pending.erase(id);
    }
  }
  return out;
}

namespace {

nlohmann::json finite_or_null(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

}  // namespace

std::optional<std::string> debt_free_month(const PayoffPlan& plan) {
  std::optional<std::string> latest;
  for (const auto& [id, month] : plan.payoff_months) {
    if (!latest || month > *latest) latest = month;
  }
  return latest;
}

nlohmann::json plan_answer(const std::vector<StrategyCard>& cards, const PayoffPlan& plan, double budget) {
  nlohmann::json order = nlohmann::json::array();
  for (const auto& card : cards) {
    auto month = plan.payoff_months.find(card.account_id);
    order.push_back({{"acct_id", card.account_id},
                     {"name", card.name},
                     {"balance", finite_or_null(card.balance)},
                     {"min_payment", finite_or_null(card.min_payment)},
                     {"apr", finite_or_null(card.interest_rate)},
                     {"payoff_month",
                      month == plan.payoff_months.end() ? nlohmann::json(nullptr) : nlohmann::json(month->second)}});
    auto in_months = plan.payoff_in_months.find(card.account_id);
    order.back()["payoff_in_months"] =
        in_months == plan.payoff_in_months.end() ? nlohmann::json(nullptr) : nlohmann::json(in_months->second);
  }
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& e : plan.schedule_entries) {
    entries.push_back({{"bill_id", e.bill_id},
                       {"effective_month", e.effective_month},
                       {"amount", finite_or_null(e.amount)},
                       {"label", e.label}});
  }
  auto latest = debt_free_month(plan);
  nlohmann::json out = nlohmann::json::object();
  out["attack_order"] = std::move(order);
  out["debt_free_month"] = latest ? nlohmann::json(*latest) : nlohmann::json(nullptr);
  out["monthly_budget"] = finite_or_null(budget);
  nlohmann::json below = nlohmann::json::array();
  for (const auto& m : plan.months_below_budget)
    below.push_back({{"month", m.month}, {"paid", finite_or_null(m.paid)}});
  out["months_below_budget"] = std::move(below);
  out["schedule_entries"] = std::move(entries);
  out["total_interest"] = finite_or_null(plan.total_interest);
  return out;
}

namespace {

// The months from `first` to `month`.
int months_from(engine::Date first, engine::Date month) {
  return (static_cast<int>(month.year()) - static_cast<int>(first.year())) * 12 +
         (static_cast<int>(static_cast<unsigned>(month.month())) -
          static_cast<int>(static_cast<unsigned>(first.month())));
}

// Whether one of the cards is paid off (owes nothing) in the month: the first
// month `payoff_months` would give it.
bool any_paid_off(const std::vector<std::int64_t>& ids, const engine::ProjectionMonth& pm) {
  for (auto id : ids) {
    auto it = pm.account_balances.find(id);
    if (it != pm.account_balances.end() && it->second >= 0.0) return true;
  }
  return false;
}

std::vector<std::int64_t> account_ids(const std::vector<StrategyCard>& cards) {
  std::vector<std::int64_t> ids;
  ids.reserve(cards.size());
  for (const auto& c : cards) ids.push_back(c.account_id);
  return ids;
}

}  // namespace

db::WriteResult<void> remove_strategy_changes(sqlite::Connection& conn, std::string_view month) {
  std::vector<std::int64_t> bills;
  {
    auto stmt = conn.prepare(
        "SELECT DISTINCT item_id FROM amount_changes WHERE item_type = 'bill' AND source = ?1 AND sandbox_session_id "
        "IS NULL");
    if (!stmt) return std::unexpected(db::WriteError::sqlite(stmt.error()));
    if (auto b = stmt->bind_all({std::string("prune")}); !b) return std::unexpected(db::WriteError::sqlite(b.error()));
    while (true) {
      auto more = stmt->step();
      if (!more) return std::unexpected(db::WriteError::sqlite(more.error()));
      if (!*more) break;
      auto id = stmt->get_int(0);
      if (!id) return std::unexpected(db::WriteError::sqlite(id.error()));
      bills.push_back(*id);
    }
  }
  for (auto bill : bills) {
    auto del = conn.execute(
        "DELETE FROM amount_changes WHERE item_type = 'bill' AND item_id = ?1 AND source = ?2 AND effective_month >= "
        "?3 AND sandbox_session_id IS NULL",
        {bill, std::string("prune"), std::string(month)});
    if (!del) return std::unexpected(db::WriteError::sqlite(del.error()));
    auto standing = db::standing_bill_change(conn, bill, month);
    if (!standing) return std::unexpected(standing.error());
    // A plan amount from before the month would carry on without the plan.
    if (*standing && !(*standing)->is_resume && (*standing)->source == "prune") {
      if (auto r =
              db::upsert_bill_change(conn, bill, db::ChangeSource::System, month, std::nullopt, std::nullopt, false);
          !r) {
        return r;
      }
    }
  }
  return {};
}

db::WriteResult<void> drop_plan(sqlite::Connection& conn, engine::Date today) {
  const std::string m0 = engine::date_text(db::writer_month_start(today));
  if (auto r = remove_strategy_changes(conn, m0); !r) return r;
  auto deleted = db::execute_no_params(conn, "DELETE FROM strategy_config");
  if (!deleted) return std::unexpected(deleted.error());
  return {};
}

db::WriteResult<void> drop_plan_paying(sqlite::Connection& conn, std::int64_t account_id, engine::Date today) {
  auto stmt = conn.prepare("SELECT attack_order FROM strategy_config WHERE id = 1");
  if (!stmt) return std::unexpected(db::WriteError::sqlite(stmt.error()));
  auto stored = db::query_text_value(*stmt);
  if (stored) {
    if (db::contains_id(parse_attack_order(*stored), account_id) == true) return drop_plan(conn, today);
  } else if (stored.error().message != sqlite::no_rows_error().message) {
    return std::unexpected(stored.error());
  }
  return {};
}

db::WriteResult<void> strategy_clear(sqlite::Connection& conn, engine::Date today) {
  return db::in_transaction(conn, [&]() -> db::WriteResult<void> { return drop_plan(conn, today); });
}

db::WriteResult<std::int64_t> replaced_schedule_changes(sqlite::Connection& conn,
                                                        const std::vector<StrategyCard>& cards,
                                                        std::string_view month) {
  std::set<std::int64_t> bills;
  for (const auto& card : cards) bills.insert(card.payment_bill_id);
  std::int64_t total = 0;
  for (auto bill : bills) {
    // The same rows as the reset of plan_payoff deletes, less its own.
    auto n = db::query_count(conn,
                             "SELECT COUNT(*) FROM amount_changes WHERE item_type = 'bill' AND item_id = ?1 AND "
                             "effective_month >= ?2 AND sandbox_session_id IS NULL AND source NOT IN (?3, ?4)",
                             {bill, std::string(month), std::string(db::change_source_text(db::ChangeSource::Prune)),
                              std::string(db::change_source_text(db::ChangeSource::System))});
    if (!n) return std::unexpected(n.error());
    total += *n;
  }
  return total;
}

namespace {

// What a payoff plan does to the stored changes before it writes its own, from
// `month` on: the plan machinery's own changes go (a plan amount from before
// the month is ended there), and so does every change of the cards' payment
// bills (an amount set before the month is ended there too).
db::WriteResult<void> reset_for_plan(sqlite::Connection& conn, const std::vector<StrategyCard>& cards,
                                     std::string_view month) {
  if (auto r = remove_strategy_changes(conn, month); !r) return r;
  for (const auto& card : cards) {
    if (auto r = db::reset_bill_changes_from(conn, card.payment_bill_id, month); !r) return r;
  }
  return {};
}

// What writing a standing "set" of `amount` at `month` for the bill does to
// the plan's bill changes, as they would be read back after
// `db::upsert_bill_change`: the live standing change of that month takes the
// amount where there is one, else a new change goes after every change dated
// at or before the month (a new row's id is the largest).
void set_standing_change(engine::Plan& plan, engine::Id bill, engine::Date month, double amount) {
  std::vector<engine::AmountChange>& changes = plan.bill_changes[bill];
  for (engine::AmountChange& c : changes) {
    if (c.effective_month == month && !c.one_month) {
      c.kind = engine::AmountChangeKind::Set;
      c.value = amount;
      return;
    }
  }
  auto at = std::ranges::find_if(changes, [&](const engine::AmountChange& c) { return c.effective_month > month; });
  changes.insert(at, engine::AmountChange{month, engine::AmountChangeKind::Set, amount, false});
}

// The entries of the plan, each applied to `plan` as it is worked out: the
// first half of `work_out_payoff`.
std::vector<StrategyEntry> schedule_payoff(engine::Plan& plan, const std::vector<StrategyCard>& cards, double budget,
                                           engine::Date first) {
  const engine::Date end = plan_end(first);
  const double minimums = combined_minimums(cards);

  std::vector<StrategyEntry> out;
  auto schedule = [&](const StrategyCard& card, engine::Date month, double amount, std::string label) {
    set_standing_change(plan, card.payment_bill_id, month, amount);
    out.push_back(StrategyEntry{engine::date_text(month), std::move(label), card.payment_bill_id, amount});
  };

  // The attack target's steered bill gets what the budget leaves after every
  // other card's minimum and the target's own other bills.
  const double attack =
      round_cents_even(budget - (minimums - cards.front().min_payment) - cards.front().other_payments);
  schedule(cards.front(), first, attack, "Prune: attack payment");

  std::vector<StrategyCard> remaining = cards;
  // What the bills other than their payment bills pay into the cards paid
  // off so far.
  double continuing = -0.0;
  while (remaining.size() > 1) {
    // A pass needs the months only up to the first card paid off: cards paid
    // off in that same month are all in it, and nothing later is looked at.
    const auto ids = account_ids(remaining);
    const auto pass = engine::run_projection_until(
        plan, first, end, [&](const engine::ProjectionMonth& pm) { return any_paid_off(ids, pm); });
    auto months = payoff_months(ids, pass);
    // The card paid off first; cards paid off in the same month keep their
    // attack order (the sort is stable).
    std::vector<const StrategyCard*> paid;
    for (const auto& card : remaining) {
      if (months.contains(card.account_id)) paid.push_back(&card);
    }
    if (paid.empty()) break;
    std::ranges::stable_sort(paid, [&](const StrategyCard* a, const StrategyCard* b) {
      return months.at(a->account_id) < months.at(b->account_id);
    });
    const std::string paid_name = paid.front()->name;
    const std::int64_t paid_id = paid.front()->account_id;
    // Its other bills go on paying into it: the budget pays them still.
    continuing += paid.front()->other_payments;
    const std::string cascade_month = db::next_month_text(months.at(paid_id));
    std::erase_if(remaining, [&](const StrategyCard& c) { return c.account_id == paid_id; });
    // Once every card is paid off (the last ones in one month), no bill is
    // left to pay more: nothing is scheduled after the debt-free month.
    const bool all_paid = std::ranges::all_of(remaining, [&](const StrategyCard& c) {
      return months.contains(c.account_id) && months.at(c.account_id) == months.at(paid_id);
    });
    if (all_paid) break;
    // The freed minimum goes to the first card still owing, the attack
    // target, whichever card was paid off; the other bills into a card paid
    // off go on and are not freed.
    const double others = combined_minimums(std::span(remaining).subspan(1));
    const double amount = round_cents_even(budget - others - remaining.front().other_payments - continuing);
    const auto month = engine::parse_date(cascade_month);
    if (!month) break;  // a month the plan's own dates never give
    schedule(remaining.front(), *month, amount, fmt::format("Cascade: {} paid off", paid_name));
  }
  return out;
}

// The first month each card is paid off in the forecast of `plan`, its
// entries applied, as the whole run has them: the run stops once every card
// is paid off.
std::map<std::int64_t, std::string> payoffs_of(const engine::Plan& plan, const std::vector<StrategyCard>& cards,
                                               engine::Date first) {
  const auto ids = account_ids(cards);
  std::set<std::int64_t> owing(ids.begin(), ids.end());
  const auto run = engine::run_projection_until(plan, first, plan_end(first), [&](const engine::ProjectionMonth& pm) {
    std::erase_if(owing, [&](std::int64_t id) {
      auto it = pm.account_balances.find(id);
      return it != pm.account_balances.end() && it->second >= 0.0;
    });
    return owing.empty();
  });
  return payoff_months(ids, run);
}

}  // namespace

PayoffPlan work_out_payoff(engine::Plan& plan, const std::vector<StrategyCard>& cards, double budget,
                           engine::Date first) {
  const engine::Date end = plan_end(first);
  PayoffPlan out;
  out.schedule_entries = schedule_payoff(plan, cards, budget, first);

  // The moves say what the forecast charged each card as interest.
  const auto projection = engine::run_projection_with_moves(plan, first, end);
  out.payoff_months = payoff_months(account_ids(cards), projection);
  for (const auto& [id, month] : out.payoff_months) {
    for (const auto& [date, pm] : projection.months) {
      if (engine::date_text(date) == month) {
        out.payoff_in_months[id] = months_from(first, date);
        break;
      }
    }
  }

  // The interest is what the forecast charges the cards as interest, month by
  // month (a move of no kind of item), never what was paid less what was
  // owed: a purchase charged to a card adds to what it owes and is no interest.
  std::set<engine::Id> card_ids;
  for (const auto& card : cards) card_ids.insert(card.account_id);
  double total = -0.0;
  for (const auto& [month, pm] : projection.months) {
    for (const engine::AccountMove& move : pm.moves) {
      if (!move.kind && card_ids.contains(move.account)) total -= move.amount;
    }
  }
  out.total_interest = round_cents_even(total);

  // What the forecast pays the cards each month up to the last payoff.
  std::set<engine::Id> into_cards;
  for (const engine::Bill& bill : plan.bills) {
    for (const auto& card : cards) {
      if (bill.pay_to_account_id == card.account_id) into_cards.insert(bill.id);
    }
  }
  const auto latest = debt_free_month(out);
  for (const auto& [month, pm] : projection.months) {
    const std::string text = engine::date_text(month);
    if (!latest || text > *latest) break;
    double paid = -0.0;
    for (const auto& [bill, amount] : pm.bills_applied) {
      if (into_cards.contains(bill)) paid += amount;
    }
    paid = engine::round2(paid);
    if (engine::below_zero(paid - budget)) out.months_below_budget.push_back(MonthPaid{text, paid});
  }
  return out;
}

db::WriteResult<PayoffPlan> plan_payoff(sqlite::Connection& conn, const std::vector<StrategyCard>& cards, double budget,
                                        engine::Date today) {
  // The projections run from the first of this month.
  const engine::Date first = db::writer_month_start(today);
  const std::string m0 = engine::date_text(first);

  if (auto r = reset_for_plan(conn, cards, m0); !r) return std::unexpected(r.error());

  const double minimums = combined_minimums(cards);
  if (!covers_minimums(budget, minimums)) {
    return std::unexpected(db::WriteError::budget_below_minimum(
        fmt::format("monthly budget ${:.2f} is below the cards' combined minimum payments ${:.2f}", budget, minimums),
        {"budget_below_minimum", "monthly_budget", "", {{"budget", budget}, {"minimums", minimums}}}));
  }
  if (auto ok = db::check_amount_size({budget}); !ok) return std::unexpected(ok.error());

  // The plan is worked out on the plan as loaded after the reset, its own
  // amounts applied in memory as it goes, then written as it was worked out.
  auto plan = loader::load_plan_inputs(conn, first, std::nullopt);
  if (!plan) return std::unexpected(load_error(plan.error()));
  PayoffPlan out = work_out_payoff(*plan, cards, budget, first);
  for (const StrategyEntry& e : out.schedule_entries) {
    if (auto r = db::upsert_bill_change(conn, e.bill_id, db::ChangeSource::Prune, e.effective_month, e.amount, e.label,
                                        false);
        !r) {
      return std::unexpected(r.error());
    }
  }
  return out;
}

namespace {

constexpr std::string_view kNotEligible =
    "One or more account IDs are not valid Prune-eligible CCs (active, minimum/fixed mode \u2014 not pay-in-full "
    "\u2014 with a payment bill)";

struct PlanRun {
  std::vector<StrategyCard> cards;
  PayoffPlan plan;
  double budget = 0.0;
  // The user's and statement window's scheduled changes the plan replaced.
  std::int64_t replaced = 0;
};

// Inside the caller's open transaction: the cards, the budget used and the
// plan written into the transaction from the month of `today` on.
db::WriteResult<PlanRun> run_plan(sqlite::Connection& conn, const std::vector<std::int64_t>& ids,
                                  std::optional<double> monthly_budget, engine::Date today) {
  auto loaded = load_card(conn, ids, today);
  if (!loaded) return std::unexpected(loaded.error());
  auto& cards = *loaded;
  if (!cards) {
    return std::unexpected(
        db::WriteError::invalid(std::string(kNotEligible), {"not_eligible", "attack_order", "account"}));
  }
  const double budget = monthly_budget ? *monthly_budget : combined_minimums(*cards);
  // Counted before the plan deletes them.
  auto replaced = replaced_schedule_changes(conn, *cards, engine::date_text(db::writer_month_start(today)));
  if (!replaced) return std::unexpected(replaced.error());
  auto plan = plan_payoff(conn, *cards, budget, today);
  if (!plan) return std::unexpected(plan.error());
  return PlanRun{std::move(*cards), std::move(*plan), budget, *replaced};
}

// The plan's answer with the count the page warns with before an apply.
nlohmann::json run_answer(const PlanRun& run) {
  auto out = plan_answer(run.cards, run.plan, run.budget);
  out["replaces_scheduled_payments"] = run.replaced;
  return out;
}

}  // namespace

db::WriteResult<nlohmann::json> preview_plan(sqlite::Connection& conn, const std::vector<std::int64_t>& attack_order,
                                             std::optional<double> monthly_budget, engine::Date today) {
  // The plan apply_plan writes, in the preview frame: nothing of it is kept.
  return db::in_rolled_back_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    auto run = run_plan(conn, attack_order, monthly_budget, today);
    if (!run) return std::unexpected(run.error());
    return run_answer(*run);
  });
}

db::WriteResult<nlohmann::json> apply_plan(sqlite::Connection& conn, const std::vector<std::int64_t>& attack_order,
                                           std::optional<double> monthly_budget, bool confirm_replace_schedule,
                                           engine::Date today) {
  const std::string applied_on = engine::date_text(today);
  return db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    auto run = run_plan(conn, attack_order, monthly_budget, today);
    if (!run) return std::unexpected(run.error());
    // The plan deletes the cards' scheduled payments from this month on, and
    // clearing it later does not bring back what the user or a statement
    // window had set; the refusal rolls the plan back.
    if (run->replaced >= 1 && !confirm_replace_schedule) {
      return std::unexpected(db::WriteError::confirm_required(
          fmt::format("confirm_required: {} scheduled card payment change(s) will be replaced by this payoff plan",
                      run->replaced),
          {"replaces_schedule", "", "bill_schedule", {{"count", run->replaced}}}));
    }
    auto latest = debt_free_month(run->plan);
    auto stored = conn.execute(
        "INSERT OR REPLACE INTO strategy_config (id, attack_order, monthly_budget, applied_at, debt_free_month) "
        "VALUES (1, ?1, ?2, ?3, ?4)",
        {attack_order_text(attack_order), run->budget, applied_on, sqlite::optional_text(latest)});
    if (!stored) return std::unexpected(db::WriteError::sqlite(stored.error()));
    return run_answer(*run);
  });
}

namespace {

// Why no card can be planned, when none can: the active cards with a payment
// bill are all paid in full each month ("paid_in_full"), all owe nothing
// ("nothing_owed"), or some of each ("paid_in_full_or_nothing_owed"); with no
// such card, "no_payment_bill", and with no active card at all, "no_card".
db::WriteResult<std::string> nothing_to_plan(sqlite::Connection& conn, const engine::Plan& plan) {
  auto st = conn.prepare(
      "SELECT id, COALESCE(cc_payment_type, 'full') FROM accounts WHERE type = 'credit_card' AND is_active = 1 "
      "ORDER BY id");
  if (!st) return std::unexpected(db::WriteError::sqlite(st.error()));
  bool in_full = false;
  bool owing_nothing = false;
  bool any_card = false;
  while (true) {
    auto more = st->step();
    if (!more) return std::unexpected(db::WriteError::sqlite(more.error()));
    if (!*more) break;
    auto id = st->get_int(0);
    auto type = st->get_text(1);
    if (!id) return std::unexpected(db::WriteError::sqlite(id.error()));
    if (!type) return std::unexpected(db::WriteError::sqlite(type.error()));
    any_card = true;
    if (!loader::payment_bill_in(plan, *id)) continue;
    // A card with a payment bill that a plan cannot take is paid in full,
    // or owes nothing to pay down.
    (*type == "full" ? in_full : owing_nothing) = true;
  }
  if (in_full && owing_nothing) return std::string("paid_in_full_or_nothing_owed");
  if (in_full) return std::string("paid_in_full");
  if (owing_nothing) return std::string("nothing_owed");
  return std::string(any_card ? "no_payment_bill" : "no_card");
}

// Makes `plan`, loaded from `conn` in the snapshot it reads, the plan
// `plan_payoff` works a plan of `cards` out on: the real reset
// (`reset_for_plan`) runs on a private in-memory copy of the file taken in
// that snapshot, and the plan's bill changes, all the reset touches, are read
// again from the copy. The file itself is only read.
db::WriteResult<void> reset_as_planned(sqlite::Connection& conn, engine::Plan& plan,
                                       const std::vector<StrategyCard>& cards, engine::Date first) {
  auto copy = db::copy_in_memory(conn);
  if (!copy) return std::unexpected(copy.error());
  if (auto r = reset_for_plan(*copy, cards, engine::date_text(first)); !r) return r;
  if (auto r = loader::reread_bill_changes(*copy, plan, std::nullopt); !r)
    return std::unexpected(load_error(r.error()));
  return {};
}

// Up to this many cards the forecast ranks every order of them (4 cards: 24
// orders); with more it ranks the cascade search's best few and the
// smallest balance first.
constexpr std::size_t kEveryOrderUpTo = 4;
constexpr std::size_t kShortlist = 3;

// How one order's payoff plan comes out in the forecast: whether every card
// is paid off within its run, then the month the last one is, then the
// interest charged, in cents.
struct OrderFigures {
  bool never_debt_free = true;
  std::string debt_free_month;
  std::int64_t interest_cents = 0;
  auto operator<=>(const OrderFigures&) const = default;
};

// The order (positions in `cards`) whose payoff plan the forecast has
// debt-free soonest, then charged the least interest, of the orders ranked;
// of orders alike on both the first in the search's order (each card in turn
// first, in the order of `cards`, and every order of the others after it).
// Each is measured as `strategy_preview` measures it: `plan_payoff`'s plan
// worked out on the plan as its reset leaves it (`reset_as_planned`), at
// `monthly_budget` when it covers the cards' minimums, else at their
// minimums. `model_budget` is the budget the cascade search ranks at.
db::WriteResult<std::vector<std::size_t>> best_order(sqlite::Connection& conn, engine::Plan plan,
                                                     const std::vector<StrategyCard>& cards,
                                                     const std::vector<engine::CascadeCard>& cascade,
                                                     double model_budget, std::optional<double> monthly_budget,
                                                     engine::Date first) {
  std::vector<std::size_t> identity(cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) identity[i] = i;
  // Smallest balance first: the order taken when no other is ranked.
  std::vector<std::size_t> snowball = identity;
  std::ranges::stable_sort(snowball, [&](std::size_t a, std::size_t b) { return cards[a].balance < cards[b].balance; });
  std::vector<std::vector<std::size_t>> orders;
  if (cards.size() <= kEveryOrderUpTo) {
    std::vector<std::size_t> order = identity;
    do {
      orders.push_back(order);
    } while (std::ranges::next_permutation(order).found);
  } else {
    orders = engine::best_cascade_orders(cascade, model_budget, kShortlist);
    orders.push_back(snowball);
    std::ranges::sort(orders);
    const auto [from, to] = std::ranges::unique(orders);
    orders.erase(from, to);
  }
  if (orders.size() == 1) return orders.front();

  if (auto reset = reset_as_planned(conn, plan, cards, first); !reset) return std::unexpected(reset.error());
  const auto changes = plan.bill_changes;
  auto cards_in = [&](const std::vector<std::size_t>& order) {
    std::vector<StrategyCard> in_order;
    in_order.reserve(order.size());
    for (std::size_t i : order) in_order.push_back(cards[i]);
    return in_order;
  };
  // The budget `run_plan` takes for the order, where `plan_payoff` takes it.
  auto budget_of = [&](const std::vector<StrategyCard>& in_order) {
    const double minimums = combined_minimums(in_order);
    return monthly_budget && covers_minimums(*monthly_budget, minimums) ? *monthly_budget : minimums;
  };
  // The debt-free month of every order first, from runs that stop there;
  // the interest, which takes the whole run, only of the orders debt-free
  // soonest. The figures, and so the order chosen, are the whole runs'.
  std::vector<OrderFigures> figures(orders.size());
  for (std::size_t k = 0; k < orders.size(); ++k) {
    const auto in_order = cards_in(orders[k]);
    plan.bill_changes = changes;
    schedule_payoff(plan, in_order, budget_of(in_order), first);
    const auto payoffs = payoffs_of(plan, in_order, first);
    figures[k].never_debt_free = payoffs.size() < in_order.size();
    for (const auto& [id, month] : payoffs) figures[k].debt_free_month = std::max(figures[k].debt_free_month, month);
  }
  const auto month_of = [&](std::size_t k) { return std::tie(figures[k].never_debt_free, figures[k].debt_free_month); };
  std::size_t soonest = 0;
  for (std::size_t k = 1; k < orders.size(); ++k) {
    if (month_of(k) < month_of(soonest)) soonest = k;
  }
  std::optional<std::size_t> best;
  for (std::size_t k = 0; k < orders.size(); ++k) {
    if (month_of(k) != month_of(soonest)) continue;
    const auto in_order = cards_in(orders[k]);
    plan.bill_changes = changes;
    figures[k].interest_cents =
        std::llround(work_out_payoff(plan, in_order, budget_of(in_order), first).total_interest * 100.0);
    if (!best || figures[k] < figures[*best]) best = k;
  }
  return orders[*best];
}

db::WriteResult<nlohmann::json> cards_answer(sqlite::Connection& conn, engine::Date today,
                                             std::optional<double> monthly_budget) {
  auto st = conn.prepare(
      "SELECT id FROM accounts WHERE type = 'credit_card' AND is_active = 1 AND "
      "COALESCE(current_balance, 0.0) > 0 ORDER BY current_balance DESC, id");
  if (!st) return std::unexpected(db::WriteError::sqlite(st.error()));
  std::vector<std::int64_t> ids;
  while (true) {
    auto more = st->step();
    if (!more) return std::unexpected(db::WriteError::sqlite(more.error()));
    if (!*more) break;
    auto id = st->get_int(0);
    if (!id) return std::unexpected(db::WriteError::sqlite(id.error()));
    ids.push_back(*id);
  }
  const engine::Date first = db::writer_month_start(today);
  std::vector<StrategyCard> cards;
  // Cards paid by bills but without a payment bill of their own: listed with
  // what the forecast pays them, but a plan has no bill of theirs to steer.
  std::vector<StrategyCard> unplanned;
  // Every card listed, largest balance first.
  auto listed_cards = [&] {
    std::vector<StrategyCard> all = cards;
    all.insert(all.end(), unplanned.begin(), unplanned.end());
    std::ranges::stable_sort(all, [](const StrategyCard& a, const StrategyCard& b) {
      return a.balance > b.balance || (a.balance == b.balance && a.account_id < b.account_id);
    });
    return all;
  };
  struct Paying {
    std::vector<engine::Id> bills;
    std::optional<engine::Date> month;
    double payment = 0.0;
    // Whether `payment` is set for `month` alone: a bill into the card has a
    // one-month amount there, so the month after pays by the usual rule.
    bool month_only = false;
    std::optional<engine::Date> payoff;
  };
  std::map<std::int64_t, Paying> paying;
  std::optional<engine::Plan> plan;
  if (!ids.empty()) {
    auto loaded = loader::load_plan_inputs(conn, first, std::nullopt);
    if (!loaded) return std::unexpected(load_error(loaded.error()));
    plan = std::move(*loaded);
    for (std::int64_t id : ids) {
      if (auto card = plan_card(conn, *plan, id)) {
        cards.push_back(std::move(*card));
      } else if (auto card = paid_card(conn, *plan, id)) {
        unplanned.push_back(std::move(*card));
      }
    }
    for (const auto& card : listed_cards()) {
      Paying& p = paying[card.account_id];
      for (const engine::Bill& bill : plan->bills) {
        if (bill.pay_to_account_id == card.account_id) p.bills.push_back(bill.id);
      }
    }
    // Each card's minimum counts its other bills as a plan's does.
    add_other_payments(cards, *plan, first);
    add_other_payments(unplanned, *plan, first);
    const engine::Date year_ahead = engine::add_months(first, 11);
    engine::run_projection_until(*plan, first, engine::add_months(first, engine::kMaxCascadeMonths - 1),
                                 [&](const engine::ProjectionMonth& pm) {
                                   bool done = true;
                                   for (auto& [id, p] : paying) {
                                     if (!p.month && pm.month <= year_ahead) {
                                       double paid = -0.0;
                                       for (engine::Id bill : p.bills) {
                                         if (auto it = pm.bills_applied.find(bill); it != pm.bills_applied.end())
                                           paid += it->second;
                                       }
                                       if (engine::round2(paid) > 0.0) {
                                         p.month = pm.month;
                                         p.payment = engine::round2(paid);
                                       }
                                     }
                                     if (!p.payoff) {
                                       auto it = pm.account_balances.find(id);
                                       if (it != pm.account_balances.end() && !engine::below_zero(it->second))
                                         p.payoff = pm.month;
                                     }
                                     done = done && p.payoff && (p.month || pm.month >= year_ahead);
                                   }
                                   return done;
                                 });
    for (auto& [id, p] : paying) {
      if (!p.month) continue;
      for (engine::Id bill : p.bills) {
        auto changes = plan->bill_changes.find(bill);
        if (changes == plan->bill_changes.end()) continue;
        // The last one-month change of the month is the one the month pays.
        const engine::AmountChange* one = nullptr;
        for (const engine::AmountChange& c : changes->second) {
          if (c.one_month && c.effective_month == *p.month) one = &c;
        }
        if (one != nullptr &&
            (one->kind == engine::AmountChangeKind::Set || one->kind == engine::AmountChangeKind::Percent))
          p.month_only = true;
      }
    }
  }

  const double budget = engine::round2(combined_minimums(cards));
  std::vector<engine::CascadeCard> cascade;
  for (const auto& c : cards) {
    cascade.push_back({c.balance, c.interest_rate, c.min_payment, c.follows_balance, c.other_payments});
  }
  std::vector<std::size_t> order;
  if (!cards.empty()) {
    auto best = best_order(conn, *plan, cards, cascade, std::max(budget, monthly_budget.value_or(budget)),
                           monthly_budget, first);
    if (!best) return std::unexpected(best.error());
    order = std::move(*best);
  }
  std::vector<engine::CascadeCard> in_order;
  for (std::size_t i : order) in_order.push_back(cascade[i]);

  auto month_or_null = [](const std::optional<engine::Date>& m) {
    return m ? nlohmann::json(engine::date_text(*m)) : nlohmann::json(nullptr);
  };
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& c : listed_cards()) {
    const Paying& p = paying[c.account_id];
    nlohmann::json in_months = nullptr;
    if (p.payoff) in_months = months_from(first, *p.payoff);
    listed.push_back({{"acct_id", c.account_id},
                      {"apr", finite_or_null(c.interest_rate)},
                      {"balance", finite_or_null(c.balance)},
                      {"in_plan", c.payment_bill_id != 0},
                      {"min_payment", finite_or_null(c.min_payment)},
                      {"name", c.name},
                      {"payment", finite_or_null(p.payment)},
                      {"payment_month", month_or_null(p.month)},
                      {"payment_month_only", p.month_only},
                      {"payoff_in_months", in_months},
                      {"payoff_month", month_or_null(p.payoff)}});
  }
  nlohmann::json recommended = nlohmann::json::array();
  for (std::size_t k = 0; k < order.size(); ++k) {
    // A lone card shown beside cards a plan cannot take is the only one of
    // the plan, not the only card.
    std::string reason = order.size() == 1 && !unplanned.empty()
                             ? "the only card in the plan \u2014 the whole budget pays it down"
                             : engine::attack_reason(in_order, k);
    recommended.push_back({{"acct_id", cards[order[k]].account_id}, {"reason", std::move(reason)}});
  }
  // The forecast is debt-free once every card listed is paid off: the last of
  // their payoff months, none while one is not within reach.
  std::optional<engine::Date> debt_free;
  bool every_card_clear = !paying.empty();
  for (const auto& [id, p] : paying) {
    if (!p.payoff)
      every_card_clear = false;
    else if (!debt_free || *p.payoff > *debt_free)
      debt_free = p.payoff;
  }
  nlohmann::json out = nlohmann::json::object();
  out["budget"] = finite_or_null(budget);
  out["cards"] = std::move(listed);
  out["debt_free_month"] = every_card_clear ? month_or_null(debt_free) : nlohmann::json(nullptr);
  out["nothing_to_plan"] = nullptr;
  if (cards.empty()) {
    auto plan = loader::load_plan_inputs(conn, first, std::nullopt);
    if (!plan) return std::unexpected(load_error(plan.error()));
    auto why = nothing_to_plan(conn, *plan);
    if (!why) return std::unexpected(why.error());
    out["nothing_to_plan"] = std::move(*why);
  }
  out["recommended"] = std::move(recommended);
  out["searched"] = !cards.empty() && cards.size() <= engine::kMaxSearchCards;
  return out;
}

}  // namespace

db::WriteResult<nlohmann::json> strategy_cards(sqlite::Connection& conn, engine::Date today,
                                               std::optional<double> monthly_budget) {
  // One snapshot: the cards are read from the plan and the orders ranked on
  // a copy of the file taken beside it, which another program's save must
  // not come between.
  const bool own_snapshot = conn.autocommit();
  if (own_snapshot) {
    if (auto begun = conn.exec("BEGIN"); !begun) return std::unexpected(db::WriteError::sqlite(begun.error()));
  }
  auto out = cards_answer(conn, today, monthly_budget);
  if (own_snapshot) db::rollback_if_open(conn);
  return out;
}

db::WriteResult<nlohmann::json> stored_plan(sqlite::Connection& conn) {
  auto exists =
      conn.query_int("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'strategy_config')");
  if (!exists) return std::unexpected(db::WriteError::sqlite(exists.error()));
  if (*exists == 0) return nlohmann::json(nullptr);
  using loader::ColumnRead;
  auto row = db::read_first_row(
      conn, "SELECT attack_order, monthly_budget, applied_at, debt_free_month FROM strategy_config WHERE id = 1", {},
      {{"attack_order", ColumnRead::Text},
       {"monthly_budget", ColumnRead::OptionalNumber},
       {"applied_at", ColumnRead::Text},
       {"debt_free_month", ColumnRead::OptionalText}});
  if (!row) return std::unexpected(row.error());
  if (!*row) return nlohmann::json(nullptr);
  nlohmann::json out = std::move(**row);
  // The order is stored as JSON text; text that is not JSON answers null.
  auto parsed = nlohmann::json::parse(out["attack_order"].get_ref<const std::string&>(), nullptr, false);
  out["attack_order"] = parsed.is_discarded() ? nlohmann::json(nullptr) : std::move(parsed);
  return out;
}

}  // namespace strategy
