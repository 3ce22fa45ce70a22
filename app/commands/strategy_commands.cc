// The payoff strategy commands: preview a plan (written and measured inside a
// transaction that is rolled back), apply it (committed, with the choice
// stored), clear it, and read the stored choice back.
#include <fmt/format.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/args.h"
#include "app/body_fields.h"
#include "app/command_error.h"
#include "app/db_steps.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using Work = std::expected<nlohmann::json, std::string>;

constexpr std::string_view kNotEligible =
    "One or more account IDs are not valid Prune-eligible CCs (active, minimum/fixed mode \u2014 not pay-in-full "
    "\u2014 with a payment bill)";

// The body's `attack_order`. A repeated id is kept once, at its first place:
// counted twice, its minimum would be paid twice and the attack target would
// fall short by it. An empty order names no card to attack and is refused
// like a missing one, before anything is written.
std::expected<std::vector<std::int64_t>, std::string> read_attack_order_input(const nlohmann::json& body) {
  if (!body.is_object()) return std::unexpected(std::string("attack_order required"));
  auto it = body.find("attack_order");
  if (it == body.end() || !it->is_array()) return std::unexpected(std::string("attack_order required"));
  std::vector<std::int64_t> ids;
  std::set<std::int64_t> seen;
  for (const auto& item : *it) {
    auto id = strategy::attack_order_item(item);
    if (!id) return std::unexpected(std::string("attack_order must be integers"));
    if (seen.insert(*id).second) ids.push_back(*id);
  }
  if (ids.empty()) return std::unexpected(std::string("attack_order required"));
  return ids;
}

struct PlanRun {
  std::vector<strategy::StrategyCard> cards;
  strategy::PayoffPlan plan;
  double budget = 0.0;
  // The user's and statement window's scheduled changes the plan replaced.
  std::int64_t replaced = 0;
};

// Inside the caller's open transaction: the cards, the budget used and the
// plan written into the transaction.
db::WriteResult<PlanRun> run_plan(sqlite::Connection& conn, const std::vector<std::int64_t>& ids,
                                  std::optional<double> monthly_budget) {
  auto cards = strategy::load_card(conn, ids);
  if (!cards) return std::unexpected(db::WriteError::invalid(std::string(kNotEligible)));
  double budget = -0.0;
  if (monthly_budget) {
    budget = *monthly_budget;
  } else {
    for (const auto& c : *cards) budget += c.min_payment;
  }
  // Counted before the plan deletes them.
  auto replaced = strategy::replaced_schedule_changes(conn, *cards, engine::date_text(strategy::current_month_start()));
  if (!replaced) return std::unexpected(replaced.error());
  auto plan = strategy::plan_payoff(conn, *cards, budget);
  if (!plan) return std::unexpected(plan.error());
  return PlanRun{std::move(*cards), std::move(*plan), budget, *replaced};
}

// The plan's answer with the count the page warns with before an apply.
nlohmann::json run_answer(const PlanRun& run) {
  auto out = strategy::plan_answer(run.cards, run.plan, run.budget);
  out["replaces_scheduled_payments"] = run.replaced;
  return out;
}

Work strategy_preview(sqlite::Connection& conn, const nlohmann::json& body) {
  constexpr std::string_view kCmd = "strategy_preview";
  auto ids = read_attack_order_input(body);
  if (!ids) return std::unexpected(ids.error());
  const auto budget = body_number(body, "monthly_budget");
  if (auto begun = db::begin_tx(conn); !begun) return std::unexpected(command_failure(kCmd, begun.error().text()));
  auto run = run_plan(conn, *ids, budget);
  // A preview keeps nothing of what the plan wrote.
  db::rollback_if_open(conn);
  if (!run) return std::unexpected(command_failure(kCmd, run.error().text()));
  return run_answer(*run);
}

Work strategy_apply(sqlite::Connection& conn, const nlohmann::json& body) {
  constexpr std::string_view kCmd = "strategy_apply";
  auto ids = read_attack_order_input(body);
  if (!ids) return std::unexpected(ids.error());
  const auto budget = body_number(body, "monthly_budget");
  const bool confirmed = body_flag(body, "confirm_replace_schedule").value_or(false);
  const std::string today = engine::date_text(db::today_source().local_today());
  auto answer = db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    auto run = run_plan(conn, *ids, budget);
    if (!run) return std::unexpected(run.error());
    // The plan deletes the cards' scheduled payments from this month on, and
    // clearing it later does not bring back what the user or a statement
    // window had set; the refusal rolls the plan back.
    if (run->replaced >= 1 && !confirmed) {
      return std::unexpected(db::WriteError::invalid(
          fmt::format("{}: {} scheduled card payment change(s) will be replaced by this payoff plan",
                      "confirm_required", run->replaced)));
    }
    auto latest = strategy::debt_free_month(run->plan);
    auto stored = conn.execute(
        "INSERT OR REPLACE INTO strategy_config (id, attack_order, monthly_budget, applied_at, debt_free_month) "
        "VALUES (1, ?1, ?2, ?3, ?4)",
        {strategy::attack_order_text(*ids), run->budget, today, sqlite::optional_text(latest)});
    if (!stored) return std::unexpected(db::WriteError::sqlite(stored.error()));
    return run_answer(*run);
  });
  if (!answer) return std::unexpected(command_failure(kCmd, answer.error().text()));
  return std::move(*answer);
}

Work get_strategy_config(sqlite::Connection& conn) {
  constexpr std::string_view kCmd = "get_strategy_config";
  auto fail = [&](const sqlite::Error& e) {
    return std::unexpected(command_failure(kCmd, loader::loader_error_text(loader::LoaderError::sqlite(e))));
  };
  auto exists =
      conn.query_int("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'strategy_config')");
  if (!exists) return fail(exists.error());
  if (*exists == 0) return nlohmann::json(nullptr);
  auto stmt = conn.prepare(
      "SELECT attack_order, monthly_budget, applied_at, debt_free_month FROM strategy_config WHERE id = 1");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return nlohmann::json(nullptr);
  auto order = stmt->get_text(0);
  if (!order) return fail(order.error());
  auto budget = stmt->get_optional_float(1);
  if (!budget) return fail(budget.error());
  auto applied = stmt->get_text(2);
  if (!applied) return fail(applied.error());
  auto debt_free = stmt->get_optional_text(3);
  if (!debt_free) return fail(debt_free.error());
  auto parsed = nlohmann::json::parse(*order, nullptr, false);
  nlohmann::json out = nlohmann::json::object();
  out["applied_at"] = *applied;
  out["attack_order"] = parsed.is_discarded() ? nlohmann::json(nullptr) : std::move(parsed);
  out["debt_free_month"] = *debt_free ? nlohmann::json(**debt_free) : nlohmann::json(nullptr);
  out["monthly_budget"] = (*budget && std::isfinite(**budget)) ? nlohmann::json(**budget) : nlohmann::json(nullptr);
  return out;
}

template <typename Fn>
Handler body_command(std::string_view command, Fn fn) {
  return [command, fn](Host& host, const nlohmann::json& args, Responder respond) {
    auto body = decode_json_arg(command, "body", args);
    if (!body) return reject_args(respond, body.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) { return fn(conn, *body); });
  };
}

}  // namespace

void add_strategy_commands(CommandTable& table) {
  table.emplace("strategy_preview", body_command("strategy_preview", strategy_preview));
  table.emplace("strategy_apply", body_command("strategy_apply", strategy_apply));
  table.emplace("strategy_clear", [](Host& host, const nlohmann::json&, Responder respond) {
    run_writing_command(host, respond, [](sqlite::Connection& conn) -> Work {
      if (auto r = strategy::strategy_clear(conn); !r) {
        return std::unexpected(command_failure("strategy_clear", r.error().text()));
      }
      return nlohmann::json(nullptr);
    });
  });
  table.emplace("get_strategy_config", [](Host& host, const nlohmann::json&, Responder respond) {
    run_reading_command(host, respond, [](sqlite::Connection& conn) { return get_strategy_config(conn); });
  });
}

}  // namespace app
