// The payoff strategy commands: preview a plan (written and measured inside a
// transaction that is rolled back), apply it (committed, with the choice
// stored), clear it, and read the stored choice back.
#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/args.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "app/startup/db_steps.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using Work = WorkAnswer;

// The body's `attack_order`. A repeated id is refused, never dropped with
// success: counted twice, its minimum would be paid twice and the attack
// target would fall short by it, and which place the user meant is not the
// reader's to guess. An empty order names no card to attack and is refused
// like a missing one, before anything is written.
std::expected<std::vector<std::int64_t>, CommandError> read_attack_order_input(BodyReader& in) {
  const nlohmann::json* it = in.list("attack_order");
  if (it == nullptr) return std::unexpected(in.missing("attack_order"));
  std::vector<std::int64_t> ids;
  std::set<std::int64_t> seen;
  for (const auto& item : *it) {
    auto id = json_int64(item);
    if (!id) {
      return std::unexpected(
          CommandError("attack_order must be integers", db::RefusalFields{"not_whole_number", "attack_order"}));
    }
    if (!seen.insert(*id).second) {
      return std::unexpected(CommandError(fmt::format("attack_order names card {} twice", *id),
                                          db::RefusalFields{"named_twice", "attack_order", "account", {{"id", *id}}}));
    }
    ids.push_back(*id);
  }
  if (ids.empty()) return std::unexpected(required_refusal("attack_order"));
  return ids;
}

Work strategy_preview(sqlite::Connection& conn, engine::Date today, const nlohmann::json& body) {
  BodyReader in(body);
  auto ids = read_attack_order_input(in);
  if (!ids) return std::unexpected(ids.error());
  const auto budget = in.number("monthly_budget");
  if (in.finish()) return std::unexpected(*in.refusal());
  auto answer = strategy::preview_plan(conn, *ids, budget, today);
  if (!answer) return writer_failure("strategy_preview", answer.error());
  return std::move(*answer);
}

Work strategy_apply(sqlite::Connection& conn, engine::Date today, const nlohmann::json& body) {
  BodyReader in(body);
  auto ids = read_attack_order_input(in);
  if (!ids) return std::unexpected(ids.error());
  const auto budget = in.number("monthly_budget");
  const bool confirmed = in.yes_no("confirm_replace_schedule").value_or(false);
  if (in.finish()) return std::unexpected(*in.refusal());
  auto answer = strategy::apply_plan(conn, *ids, budget, confirmed, today);
  if (!answer) return writer_failure("strategy_apply", answer.error());
  return std::move(*answer);
}

}  // namespace

CommandRows strategy_commands() {
  constexpr auto kWrite = Access::Write;
  return {
      command<strategy_preview>("strategy_preview", Access::Preview, arg::body),
      command<strategy_apply>("strategy_apply", kWrite, arg::body),
      command<strategy::strategy_clear>("strategy_clear", kWrite),
      command<strategy::stored_plan>("get_strategy_config", Access::Read),
      command<strategy::strategy_cards>("strategy_cards", Access::Read, arg::optional_amount("monthly_budget")),
  };
}

}  // namespace app
