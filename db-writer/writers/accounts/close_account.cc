#include "db-writer/writers/accounts/close_account.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "db-writer/helpers.h"
#include "db-writer/open/write_open.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/accounts/card_payment_bill.h"
#include "db-writer/writers/accounts/strategy.h"

namespace close_account {
namespace {

// The pieces the use queries are built from. ?1 is the account id and
// ?2 the month key "YYYY-MM"; months are compared on their first seven
// characters, so "YYYY-MM" and "YYYY-MM-01" texts compare alike.
constexpr std::string_view kSandboxLabel = "(SELECT s.label FROM sandbox_sessions s WHERE s.id = x.sandbox_session_id)";

// The bills that are no use of the account, as they go with it: a card's or
// credit line's own payment bill (the one rule of `loader::payment_bill_of`),
// and the live bills an old release generated from the account, which a
// close switches off and a delete removes. Any other bill naming the account
// is a use, a what-if bill an old release generated for a card included: the
// what-if still pays the card.
constexpr std::string_view kGeneratedBillExclusion =
    "NOT (x.is_auto_generated = 1 AND x.auto_source_account_id IS ?1 AND x.sandbox_session_id IS NULL)";

std::string bill_exclusion(bool revolving) {
  if (!revolving) return std::string(kGeneratedBillExclusion);
  return fmt::format("NOT {} AND {}", loader::is_payment_bill_of("x", "?1"), kGeneratedBillExclusion);
}

std::string not_done_this_month(std::string_view event_type) {
  return fmt::format(
      "NOT EXISTS ( SELECT 1 FROM event_completions c WHERE c.event_type = '{}' AND c.event_id = x.id AND "
      "substr(c.month, 1, 7) = ?2)",
      event_type);
}

std::string still_running(std::string_view event_type) {
  return fmt::format(
      "(x.end_month IS NULL OR substr(x.end_month, 1, 7) > ?2 OR (substr(x.end_month, 1, 7) = ?2 AND x.frequency "
      "IN ('weekly', 'every_2_weeks', 'twice_a_month')) OR (substr(x.end_month, 1, 7) = ?2 AND {}))",
      not_done_this_month(event_type));
}

std::string still_planned(std::string_view event_type) {
  return fmt::format("(substr(x.planned_month, 1, 7) > ?2 OR (substr(x.planned_month, 1, 7) = ?2 AND {}))",
                     not_done_this_month(event_type));
}

std::string transfer_condition() {
  const std::string done = not_done_this_month("transfer");
  return fmt::format(
      "((x.frequency = 'once' AND (substr(x.start_month, 1, 7) > ?2 OR (substr(x.start_month, 1, 7) = ?2 AND {0}))) "
      "OR (x.frequency = 'monthly' AND (x.end_month IS NULL OR substr(x.end_month, 1, 7) > ?2 OR "
      "(substr(x.end_month, 1, 7) = ?2 AND {0}))))",
      done);
}

std::vector<std::string> use_queries(bool revolving) {
  return {
      fmt::format("SELECT x.label, 'bill', CASE WHEN x.pay_from_account_id = ?1 THEN 'paid_from' WHEN "
                  "x.pay_to_account_id = ?1 THEN 'paid_to' ELSE 'spending_on' END, NULL, {} FROM bills x WHERE "
                  "x.is_active = 1 AND (x.pay_from_account_id = ?1 OR x.pay_to_account_id = ?1 OR "
                  "x.parent_account_id = ?1) AND {} AND {}",
                  kSandboxLabel, bill_exclusion(revolving), still_running("bill")),
      fmt::format("SELECT x.label, 'income', 'paid_into', NULL, {} FROM income_streams x WHERE "
                  "x.deposit_account_id = ?1 AND {}",
                  kSandboxLabel, still_running("income")),
      fmt::format("SELECT x.label, 'one_time_income', 'paid_into', x.planned_month, {} FROM one_time_income x "
                  "WHERE x.deposit_account_id = ?1 AND {}",
                  kSandboxLabel, still_planned("one_time_income")),
      fmt::format("SELECT x.label, 'one_time_expense', 'paid_from', x.planned_month, {} FROM one_time_expenses x "
                  "WHERE x.pay_from_account_id = ?1 AND {}",
                  kSandboxLabel, still_planned("one_time_expense")),
      fmt::format("SELECT x.label, 'transfer', CASE WHEN x.from_account_id = ?1 THEN 'out_of' ELSE 'into' END, "
                  "CASE WHEN x.frequency = 'once' THEN x.start_month END, {} FROM transfers x WHERE "
                  "(x.from_account_id = ?1 OR x.to_account_id = ?1) AND {}",
                  kSandboxLabel, transfer_condition()),
      // A card or credit line paid from the account, unless its payment
      // bill is listed above: switched off (as a closed card's is), ended or
      // missing, the bill is no use of its own, yet the card still names the
      // account that pays it, and a closed card reopened pays from it again.
      // The month column is NULL; NULLIF takes the month key every use query
      // is given.
      fmt::format("SELECT a.name, a.type, 'paid_from', NULLIF(?2, ?2), NULL FROM accounts a WHERE "
                  "a.cc_payment_account_id = ?1 AND a.id <> ?1 AND NOT EXISTS (SELECT 1 FROM bills x WHERE "
                  "x.id = {} AND x.is_active = 1 AND x.pay_from_account_id = ?1 AND {})",
                  loader::payment_bill_of("a.id"), still_running("bill")),
  };
}

sqlite::Result<void> append_uses(sqlite::Connection& conn, const std::string& sql, std::int64_t account_id,
                                 std::string_view month_key, nlohmann::json& uses) {
  using loader::ColumnRead;
  constexpr loader::RowColumn kUse[] = {{"label", ColumnRead::Text},
                                        {"kind", ColumnRead::Text},
                                        {"role", ColumnRead::Text},
                                        {"month", ColumnRead::OptionalText},
                                        {"scenario", ColumnRead::OptionalText}};
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all({account_id, std::string(month_key)}); !b) return std::unexpected(b.error());
  while (true) {
    auto more = stmt->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    auto use = loader::read_row(*stmt, kUse);
    if (!use) return std::unexpected(use.error());
    uses.push_back(std::move(*use));
  }
}

// Whole cents, half away from zero; a balance that is not a number is never
// "no money".
bool has_money(double balance) { return !std::isfinite(balance) || std::round(balance * 100.0) != 0.0; }

}  // namespace

db::WriteResult<nlohmann::json> account_usage(sqlite::Connection& conn, std::int64_t account_id,
                                              std::string_view month_key) {
  std::string name;
  std::string type;
  double balance = 0.0;
  {
    auto missing = [&] { return std::unexpected(db::not_found(db::RowKind::Account, account_id)); };
    auto stmt = conn.prepare("SELECT name, type, current_balance FROM accounts WHERE id = ?1");
    if (!stmt || !stmt->bind_all({account_id})) return missing();
    auto row = stmt->step();
    if (!row || !*row) return missing();
    auto n = stmt->get_text(0);
    auto t = stmt->get_text(1);
    auto b = stmt->get_float(2);
    if (!n || !t || !b) return missing();
    name = std::move(*n);
    type = std::move(*t);
    balance = *b;
  }
  // A failing count is taken as "not the default": the use queries below
  // still decide, and a broken settings table must not hide the account.
  const std::int64_t defaults =
      conn.query_int("SELECT COUNT(*) FROM user_settings WHERE default_account_id = ?1", {account_id}).value_or(0);

  const bool revolving = type == "credit_card" || type == "line_of_credit";
  nlohmann::json uses = nlohmann::json::array();
  for (const auto& sql : use_queries(revolving)) {
    if (auto r = append_uses(conn, sql, account_id, month_key, uses); !r) {
      return std::unexpected(db::WriteError::sqlite(r.error()));
    }
  }

  const bool money = has_money(balance);
  const bool free = !money && defaults < 1 && uses.empty();
  nlohmann::json out = nlohmann::json::object();
  out["id"] = account_id;
  out["name"] = name;
  out["type"] = type;
  out["balance"] = std::isfinite(balance) ? nlohmann::json(balance) : nlohmann::json(nullptr);
  out["has_money"] = money;
  out["is_default"] = defaults > 0;
  out["uses"] = std::move(uses);
  out["can_close"] = free;
  out["can_delete"] = free;
  return out;
}

namespace {

db::WriteResult<void> run(sqlite::Connection& conn, std::string_view sql, std::int64_t account_id) {
  return db::from_sqlite(conn.execute(sql, {account_id}));
}

// Drops the account from the stored payoff order. An order that cannot be
// read is left as it is: it names nothing this delete could fix.
db::WriteResult<void> forget_in_attack_order(sqlite::Connection& conn, std::int64_t account_id) {
  auto stored = conn.query_optional_text("SELECT attack_order FROM strategy_config WHERE id = 1");
  if (!stored) {
    if (stored.error().message == sqlite::no_rows_error().message) return {};
    return std::unexpected(db::WriteError::sqlite(stored.error()));
  }
  if (!*stored) return {};
  auto order = strategy::parse_attack_order(**stored);
  if (!order || std::ranges::find(*order, account_id) == order->end()) return {};
  std::erase(*order, account_id);
  if (order->empty()) {
    auto deleted = db::execute_no_params(conn, "DELETE FROM strategy_config");
    if (!deleted) return std::unexpected(deleted.error());
    return {};
  }
  return db::from_sqlite(
      conn.execute("UPDATE strategy_config SET attack_order = ?1 WHERE id = 1", {strategy::attack_order_text(*order)}));
}

// One use of the usage record in the check's own words: "bill \"Rent\"
// (paid from)", with " in what-if \"{label}\"" for a what-if item.
std::string use_words(const nlohmann::json& use) {
  // The stored kinds' words; "one_time_expense" reads "one-time expense"
  // and an account kind reads as every other text names it.
  auto words = [](std::string text) {
    if (text.starts_with("one_time_")) text.replace(0, 9, "one-time ");
    return db::account_type_words(text);
  };
  std::string out = fmt::format("{} \"{}\" ({})", words(use["kind"].get<std::string>()),
                                use["label"].get<std::string>(), words(use["role"].get<std::string>()));
  if (use["scenario"].is_string()) out += fmt::format(" in what-if \"{}\"", use["scenario"].get<std::string>());
  return out;
}

// Invalid "\"{name}\" can't {be closed or deleted} yet: {reasons}.", with
// the usage's name or "This account" and what the usage record says still
// holds the account: its balance, its being the default account, and each
// item that still uses it; about the account (rule `rule`), with those as
// figures.
db::WriteError not_yet(const nlohmann::json& usage, std::string_view what, std::string rule) {
  const auto& name = usage["name"];
  std::vector<std::string> reasons;
  if (usage["has_money"] == true) reasons.emplace_back("its balance is not 0");
  if (usage["is_default"] == true) reasons.emplace_back("it is the default account");
  if (!usage["uses"].empty()) {
    std::vector<std::string> uses;
    for (const auto& use : usage["uses"]) uses.push_back(use_words(use));
    reasons.push_back(fmt::format("still used by {}", fmt::join(uses, ", ")));
  }
  // What holds the account, as figures: the balance when it is not 0, the
  // default flag when it is the default, and each use as the usage lists it.
  nlohmann::json figures = {{"id", usage["id"]}, {"uses", usage["uses"]}};
  if (usage["has_money"] == true) figures["balance"] = usage["balance"];
  if (usage["is_default"] == true) figures["is_default"] = true;
  return db::WriteError::invalid(
      fmt::format("\"{}\" can't {} yet: {}.", name.is_string() ? name.get<std::string>() : std::string("This account"),
                  what, fmt::join(reasons, "; ")),
      {rule, "", "account", std::move(figures)});
}

}  // namespace

db::WriteResult<void> check_can_delete(sqlite::Connection& conn, std::int64_t account_id, std::string_view month_key) {
  auto usage = account_usage(conn, account_id, month_key);
  if (!usage) return std::unexpected(usage.error());
  if ((*usage)["can_delete"] == true) return {};
  return std::unexpected(not_yet(*usage, "be deleted", "cannot_delete"));
}

db::WriteResult<void> delete_account(sqlite::Connection& conn, std::int64_t account_id) {
  return db::in_transaction(conn, [&]() -> db::WriteResult<void> {
    if (auto found = db::check_exists(conn, "SELECT id FROM accounts WHERE id = ?1", db::RowKind::Account, account_id);
        !found) {
      return found;
    }
    for (std::string_view sql : {
             "DELETE FROM bills WHERE is_auto_generated = 1 AND pay_to_account_id = ?1",
             "DELETE FROM bills WHERE is_auto_generated = 1 AND pay_from_account_id = ?1",
             "DELETE FROM amount_changes WHERE item_type = 'bill' AND item_id IN (SELECT id FROM bills WHERE "
             "parent_account_id = ?1)",
             "DELETE FROM bills WHERE parent_account_id = ?1",
             "UPDATE bills SET pay_from_account_id = NULL WHERE pay_from_account_id = ?1",
             "UPDATE bills SET pay_to_account_id = NULL WHERE pay_to_account_id = ?1",
             "UPDATE bills SET auto_source_account_id = NULL WHERE auto_source_account_id = ?1",
             "UPDATE accounts SET cc_payment_account_id = NULL WHERE cc_payment_account_id = ?1",
         }) {
      if (auto r = run(conn, sql, account_id); !r) return r;
    }
    auto has_transfers =
        conn.query_int("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'transfers')");
    if (!has_transfers) return std::unexpected(db::WriteError::sqlite(has_transfers.error()));
    if (*has_transfers != 0) {
      for (std::string_view sql : {
               "DELETE FROM event_completions WHERE event_type = 'transfer' AND event_id IN (SELECT id FROM "
               "transfers WHERE from_account_id = ?1 OR to_account_id = ?1)",
               "DELETE FROM transfers WHERE from_account_id = ?1 OR to_account_id = ?1",
           }) {
        if (auto r = run(conn, sql, account_id); !r) return r;
      }
    }
    if (auto r = run(conn, "DELETE FROM accounts WHERE id = ?1", account_id); !r) return r;
    return forget_in_attack_order(conn, account_id);
  });
}

namespace {

// ?1 is the account id.
constexpr std::string_view kFollowingBills =
    "sandbox_session_id IS NULL AND ( (pay_to_account_id = ?1 AND (SELECT type FROM accounts WHERE id = ?1) IN "
    "('credit_card', 'line_of_credit')) OR (is_auto_generated = 1 AND auto_source_account_id = ?1))";

// Whether the account is open; none when there is no such account.
db::WriteResult<std::optional<bool>> is_open(sqlite::Connection& conn, std::int64_t account_id) {
  auto active = conn.query_int("SELECT is_active FROM accounts WHERE id = ?1", {account_id});
  if (!active) {
    if (active.error().message == sqlite::no_rows_error().message) return std::optional<bool>{};
    return std::unexpected(db::WriteError::sqlite(active.error()));
  }
  return std::optional<bool>{*active != 0};
}

db::WriteResult<void> switch_off_following_bills(sqlite::Connection& conn, std::int64_t account_id) {
  if (auto r = db::ensure_closed_account_bills(conn); !r) return r;
  auto open = is_open(conn, account_id);
  if (!open) return std::unexpected(open.error());
  if (open->value_or(false)) {
    for (std::string_view sql : {
             "DELETE FROM closed_account_bills WHERE account_id = ?1",
             "INSERT INTO closed_account_bills (account_id, bill_id) VALUES (?1, NULL)",
         }) {
      if (auto r = run(conn, sql, account_id); !r) return r;
    }
  }
  // A second close of a closed account adds what was switched on meanwhile;
  // one closed without a record keeps reopening the old way.
  const std::string record = fmt::format(
      "INSERT INTO closed_account_bills (account_id, bill_id) SELECT ?1, id FROM bills WHERE is_active = 1 AND {} AND "
      "EXISTS (SELECT 1 FROM closed_account_bills WHERE account_id = ?1 AND bill_id IS NULL) AND id NOT IN (SELECT "
      "bill_id FROM closed_account_bills WHERE account_id = ?1 AND bill_id IS NOT NULL)",
      kFollowingBills);
  if (auto r = run(conn, record, account_id); !r) return r;
  return run(conn, fmt::format("UPDATE bills SET is_active = 0 WHERE {}", kFollowingBills), account_id);
}

db::WriteResult<void> switch_on_following_bills(sqlite::Connection& conn, std::int64_t account_id) {
  if (auto r = db::ensure_closed_account_bills(conn); !r) return r;
  auto open = is_open(conn, account_id);
  if (!open) return std::unexpected(open.error());
  // A missing account is the caller's to report.
  if (!open->has_value()) return {};
  if (!**open) {
    auto recorded = conn.query_int(
        "SELECT EXISTS(SELECT 1 FROM closed_account_bills WHERE account_id = ?1 AND bill_id IS NULL)", {account_id});
    if (!recorded) return std::unexpected(db::WriteError::sqlite(recorded.error()));
    const std::string sql = *recorded != 0
                                ? std::string(
                                      "UPDATE bills SET is_active = 1 WHERE sandbox_session_id IS NULL AND id IN "
                                      "(SELECT bill_id FROM closed_account_bills WHERE account_id = ?1)")
                                : fmt::format("UPDATE bills SET is_active = 1 WHERE {}", kFollowingBills);
    if (auto r = run(conn, sql, account_id); !r) return r;
  }
  return run(conn, "DELETE FROM closed_account_bills WHERE account_id = ?1", account_id);
}

// A card or credit line reopened pays from its paying account again: one
// that is closed would leave it paid from an account out of the plan. The
// reopen is refused rather than the payer dropped, which keeps what the user
// chose.
db::WriteResult<void> check_payer_open(sqlite::Connection& conn, std::int64_t account_id) {
  auto payer = db::card_paying_account(conn, account_id);
  if (!payer) return std::unexpected(payer.error());
  if (!*payer) return {};
  using loader::ColumnRead;
  auto row =
      db::read_first_row(conn,
                         "SELECT c.name, p.name AS payer FROM accounts c, accounts p WHERE c.id = ?1 AND p.id = ?2 AND "
                         "p.is_active = 0 AND c.type IN ('credit_card', 'line_of_credit')",
                         {account_id, **payer}, {{"name", ColumnRead::Text}, {"payer", ColumnRead::Text}});
  if (!row) return std::unexpected(row.error());
  if (!*row) return {};
  return std::unexpected(db::WriteError::invalid(fmt::format(
      "\"{}\" can't be reopened yet: the account that pays it, \"{}\", is closed. Reopen \"{}\" first.",
      (**row)["name"].get<std::string>(), (**row)["payer"].get<std::string>(), (**row)["payer"].get<std::string>())));
}

}  // namespace

db::WriteResult<nlohmann::json> close(sqlite::Connection& conn, std::int64_t account_id, std::string_view month_key) {
  auto usage = account_usage(conn, account_id, month_key);
  if (!usage) return std::unexpected(usage.error());
  if ((*usage)["can_close"] != true) return std::unexpected(not_yet(*usage, "be closed", "cannot_close"));
  auto closed = db::in_transaction(conn, [&]() -> db::WriteResult<void> {
    if (auto r = switch_off_following_bills(conn, account_id); !r) return r;
    return db::from_sqlite(conn.execute("UPDATE accounts SET is_active = 0 WHERE id = ?1", {account_id}));
  });
  if (!closed) return std::unexpected(closed.error());
  return std::move(*usage);
}

db::WriteResult<void> reopen(sqlite::Connection& conn, std::int64_t account_id, engine::Date today) {
  return db::in_transaction(conn, [&]() -> db::WriteResult<void> {
    auto open = is_open(conn, account_id);
    if (!open) return std::unexpected(open.error());
    if (!open->has_value()) return std::unexpected(db::not_found(db::RowKind::Account, account_id));
    // Reopening an open account succeeds doing nothing: the page may send it
    // from a list drawn before another window reopened it.
    if (**open) return {};
    if (auto r = check_payer_open(conn, account_id); !r) return r;
    if (auto r = switch_on_following_bills(conn, account_id); !r) return r;
    if (auto r = conn.execute("UPDATE accounts SET is_active = 1 WHERE id = ?1", {account_id}); !r) {
      return std::unexpected(db::WriteError::sqlite(r.error()));
    }
    // The payment bill is what the fields call for now: made or switched on
    // when they call for one (they may have changed while the account was
    // closed), switched off when they do not.
    return db::switch_payment_bill_to_fields(conn, account_id, today);
  });
}

db::WriteResult<nlohmann::json> list_closed_accounts(sqlite::Connection& conn) {
  auto stmt = conn.prepare("SELECT id, name, type FROM accounts WHERE is_active = 0 ORDER BY sort_order, name");
  if (!stmt) return std::unexpected(db::WriteError::sqlite(stmt.error()));
  nlohmann::json rows = nlohmann::json::array();
  while (true) {
    auto more = stmt->step();
    if (!more) return std::unexpected(db::WriteError::sqlite(more.error()));
    if (!*more) return rows;
    using loader::ColumnRead;
    auto row =
        loader::read_row(*stmt, {{"id", ColumnRead::Int}, {"name", ColumnRead::Text}, {"type", ColumnRead::Text}});
    if (!row) return std::unexpected(db::WriteError::sqlite(row.error()));
    rows.push_back(std::move(*row));
  }
}

}  // namespace close_account
