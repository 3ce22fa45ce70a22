#include "db-writer/writers/accounts/cards.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/accounts/accounts.h"
#include "db-writer/writers/accounts/card_payment_bill.h"
#include "db-writer/writers/accounts/strategy.h"
#include "db-writer/writers/bill_schedule.h"

namespace cards {
namespace {

using db::WriteError;
using db::WriteResult;

WriteError sql_error(const sqlite::Error& e) { return WriteError::sqlite(e); }

// Closes a window at `month`. The window's amounts are one-month changes, so
// a standing amount of the user's or the payoff plan's carries on past it
// untouched and nothing is written. Only a standing "set" a statement wrote
// (older files hold such) would carry the statement amount on: it is ended
// there by restoring the standing amount in force without it, the bill's own
// amount or a set amount; a month holding a standing change of the user's or
// the payoff plan's own has that change in force, so it is never overwritten.
// Answers the entry written, if any.
WriteResult<std::optional<nlohmann::json>> end_window_at(sqlite::Connection& conn, std::int64_t bill,
                                                         const std::string& month) {
  auto standing = db::standing_bill_change(conn, bill, month);
  if (!standing) return std::unexpected(standing.error());
  if (!*standing || (*standing)->is_resume || (*standing)->source != "statement") {
    return std::optional<nlohmann::json>{};
  }
  auto before = db::standing_bill_change(conn, bill, month, db::ChangeSource::Statement);
  if (!before) return std::unexpected(before.error());
  const std::optional<double> restored = *before && !(*before)->is_resume ? (*before)->value : std::nullopt;
  if (auto r = db::upsert_bill_change(conn, bill, db::ChangeSource::Statement, month, restored, std::nullopt, false);
      !r) {
    return std::unexpected(r.error());
  }
  nlohmann::json entry = {{"month", month}, {"amount", restored ? nlohmann::json(*restored) : nlohmann::json(nullptr)}};
  return std::optional<nlohmann::json>{std::move(entry)};
}

// The account's columns `columns` names; a missing account is "account {}
// not found".
WriteResult<nlohmann::json> account_fields(sqlite::Connection& conn, std::int64_t id, std::string_view sql,
                                           std::initializer_list<loader::RowColumn> columns) {
  auto row = db::read_first_row(conn, sql, {id}, columns);
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(db::not_found(db::RowKind::Account, id));
  return std::move(**row);
}

// Refuses any account but a credit card paid "full".
WriteResult<void> check_pays_in_full(sqlite::Connection& conn, std::int64_t id) {
  using loader::ColumnRead;
  auto account = account_fields(conn, id, "SELECT type, cc_payment_type FROM accounts WHERE id = ?1",
                                {{"type", ColumnRead::Text}, {"cc_payment_type", ColumnRead::OptionalText}});
  if (!account) return std::unexpected(account.error());
  if ((*account)["type"] != "credit_card" || (*account)["cc_payment_type"] != "full") {
    return std::unexpected(WriteError::invalid("statement settlement applies only to pay-in-full credit cards",
                                               {"not_paid_in_full", "", "account"}));
  }
  return {};
}

nlohmann::json finite_or_null(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

bool mode_allowed(std::string_view type, std::string_view mode) {
  if (type == "credit_card") return mode == "minimum" || mode == "fixed" || mode == "full";
  return mode == "fixed" || mode == "interest_only";
}

// "fixed_amount" checked against the amount the account keeps.
WriteResult<void> check_fixed_amount(sqlite::Connection& conn, std::int64_t id, std::optional<double> sent) {
  auto stored = account_fields(conn, id, "SELECT cc_fixed_amount FROM accounts WHERE id = ?1",
                               {{"cc_fixed_amount", loader::ColumnRead::OptionalNumber}});
  if (!stored) return std::unexpected(stored.error());
  const auto& kept = (*stored)["cc_fixed_amount"];
  return db::check_fixed_payment("fixed_amount", sent,
                                 kept.is_number() ? std::optional<double>(kept.get<double>()) : std::nullopt);
}

}  // namespace

WriteResult<PaymentBillSetup> set_up_autopay_bill(sqlite::Connection& conn, std::int64_t id, engine::Date today) {
  return db::in_transaction(conn, [&]() -> WriteResult<PaymentBillSetup> {
    using loader::ColumnRead;
    auto account = account_fields(conn, id, "SELECT type, cc_is_autopay FROM accounts WHERE id = ?1",
                                  {{"type", ColumnRead::Text}, {"cc_is_autopay", ColumnRead::Int}});
    if (!account) return std::unexpected(account.error());
    if ((*account)["type"] != "credit_card")
      return std::unexpected(WriteError::invalid("Account is not a credit card", {"not_a_card", "", "account"}));
    if ((*account)["cc_is_autopay"] == 0) {
      return std::unexpected(WriteError::invalid("autopay is not on for this card", {"autopay_off", "", "account"}));
    }
    auto payer = db::card_paying_account(conn, id);
    if (!payer) return std::unexpected(payer.error());
    if (!*payer) {
      return std::unexpected(WriteError::invalid("choose the account that pays this card first",
                                                 {"no_payer", "cc_payment_account_id", "account"}));
    }
    // The bill moves money from the paying account to the card: both ends
    // must be open.
    if (auto open = db::check_accounts_open(conn, {id, *payer}); !open) {
      return std::unexpected(open.error());
    }
    return db::setup_card_payment_bill(conn, id, today);
  });
}

WriteResult<bool> toggle_bill_lock(sqlite::Connection& conn, std::int64_t bill_id) {
  return db::in_transaction(conn, [&]() -> WriteResult<bool> {
    if (auto live = db::check_item_in_plan(conn, db::RowKind::Bill, bill_id, std::nullopt); !live) {
      return std::unexpected(live.error());
    }
    auto stored = conn.query_int("SELECT is_locked FROM bills WHERE id = ?1", {bill_id});
    if (!stored) return std::unexpected(sql_error(stored.error()));
    const std::int64_t next = *stored == 0 ? 1 : 0;
    if (auto r = conn.execute("UPDATE bills SET is_locked = ?1 WHERE id = ?2", {next, bill_id}); !r) {
      return std::unexpected(sql_error(r.error()));
    }
    return next == 1;
  });
}

WriteResult<nlohmann::json> set_statement_window(sqlite::Connection& conn, std::int64_t id,
                                                 const StatementWindow& window, engine::Date today) {
  for (const auto& amount : {window.m1_amount, window.m2_amount}) {
    if (amount && 0 > *amount) {
      return std::unexpected(WriteError::invalid("statement amounts cannot be negative", {"negative", "statement"}));
    }
  }
  if (auto ok = db::check_amount_size({window.m1_amount, window.m2_amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = check_pays_in_full(conn, id); !ok) return std::unexpected(ok.error());
  // A closed card is out of the projection: a statement amount would be
  // answered as planned and never paid.
  if (auto open = db::check_accounts_open(conn, {id}); !open) return std::unexpected(open.error());
  auto found = db::find_card_payment_bill(conn, id);
  if (!found) return std::unexpected(found.error());
  if (!*found) {
    return std::unexpected(WriteError::invalid(fmt::format("account {} has no payment bill", id),
                                               {"no_payment_bill", "", "account", {{"id", id}}}));
  }
  const std::int64_t bill = **found;

  const bool paid = window.paid_this_month;
  const std::string m0 = db::current_month_text(today);
  const std::string next = db::next_month_text(m0);
  const std::string after = db::next_month_text(next);
  struct Month {
    const std::string& month;
    std::optional<double> amount;
  };
  const Month months[] = {{m0, paid ? std::nullopt : window.m1_amount}, {next, window.m2_amount}};
  const bool any = months[0].amount || months[1].amount;
  const std::string& end = months[1].amount ? after : next;

  nlohmann::json entries = nlohmann::json::array();
  auto written = db::in_transaction(conn, [&]() -> WriteResult<void> {
    // The end an earlier window wrote goes with it: left behind, it would
    // change the user's own standing payment for good once the window is
    // cleared. The window's end is written anew below when this one needs it.
    if (auto r = conn.execute(
            "DELETE FROM amount_changes WHERE item_type = 'bill' AND item_id = ?1 AND effective_month >= ?2 AND "
            "sandbox_session_id IS NULL AND one_month = 0 AND kind IN ('set', 'resume') AND source = ?3",
            {bill, m0, std::string(db::change_source_text(db::ChangeSource::Statement))});
        !r) {
      return std::unexpected(sql_error(r.error()));
    }
    for (const auto& m : months) {
      if (auto r = db::delete_bill_one_month_change(conn, bill, m.month); !r) return r;
      if (m.amount) {
        if (auto r =
                db::upsert_bill_change(conn, bill, db::ChangeSource::Statement, m.month, *m.amount, std::nullopt, true);
            !r) {
          return r;
        }
        entries.push_back({{"month", m.month}, {"amount", *m.amount}});
        continue;
      }
      auto here = db::has_standing_bill_change(conn, bill, m.month);
      if (!here) return std::unexpected(here.error());
      if (!*here) continue;
      auto ended = end_window_at(conn, bill, m.month);
      if (!ended) return std::unexpected(ended.error());
      if (*ended) entries.push_back(std::move(**ended));
    }
    if (any) {
      auto ended = end_window_at(conn, bill, end);
      if (!ended) return std::unexpected(ended.error());
      if (*ended) entries.push_back(std::move(**ended));
    }
    if (paid) {
      return db::from_sqlite(conn.execute(
          "INSERT OR IGNORE INTO event_completions (event_type, event_id, month) VALUES ('bill', ?1, ?2)", {bill, m0}));
    }
    return db::from_sqlite(conn.execute(
        "DELETE FROM event_completions WHERE event_type = 'bill' AND event_id = ?1 AND month = ?2 AND occurrence = 0",
        {bill, m0}));
  });
  if (!written) return std::unexpected(written.error());
  return nlohmann::json{{"account_id", id}, {"bill_id", bill}, {"completed", paid}, {"entries", std::move(entries)}};
}

WriteResult<nlohmann::json> get_statement_window(sqlite::Connection& conn, std::int64_t id, engine::Date today) {
  if (auto named = db::check_references(conn, db::RowKind::Account, {id}); !named)
    return std::unexpected(named.error());
  auto found = db::find_card_payment_bill(conn, id);
  if (!found) return std::unexpected(found.error());
  if (!*found) {
    return nlohmann::json{
        {"bill_id", nullptr}, {"m1_amount", nullptr}, {"m2_amount", nullptr}, {"paid_this_month", false}};
  }
  const std::int64_t bill = **found;
  const std::string m0 = db::current_month_text(today);
  const std::string m1 = db::next_month_text(m0);
  auto paid = conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM event_completions WHERE event_type = 'bill' AND event_id = ?1 AND month = ?2 AND "
      "occurrence = 0)",
      {bill, m0});
  if (!paid) return std::unexpected(sql_error(paid.error()));
  auto first = db::statement_amount(conn, bill, m0);
  if (!first) return std::unexpected(first.error());
  auto second = db::statement_amount(conn, bill, m1);
  if (!second) return std::unexpected(second.error());
  return nlohmann::json{{"bill_id", bill},
                        {"m1_amount", finite_or_null(*first)},
                        {"m2_amount", finite_or_null(*second)},
                        {"paid_this_month", *paid != 0}};
}

WriteResult<void> follow_mode_change(sqlite::Connection& conn, std::int64_t id, ModeDoor door, bool confirmed,
                                     engine::Date today) {
  auto bill = db::find_card_payment_bill(conn, id);
  if (!bill) return std::unexpected(bill.error());
  if (*bill) {
    const std::string m0 = db::current_month_text(today);
    // Every scheduled change the reset below deletes counts: "percent" and
    // "ends" changes too, not only set amounts. A "resume" only restores
    // the usual amount, so losing one changes nothing the user planned.
    auto n = db::query_count(conn,
                             "SELECT COUNT(*) FROM amount_changes WHERE item_type = 'bill' AND item_id = ?1 AND "
                             "effective_month >= ?2 AND sandbox_session_id IS NULL AND kind <> 'resume'",
                             {**bill, m0});
    if (!n) return std::unexpected(n.error());
    if (*n >= 1 && !confirmed) {
      if (door == ModeDoor::AccountEdit) {
        return std::unexpected(WriteError::invalid(
            fmt::format("{} scheduled payment change(s) would be removed by this mode switch; change the payment mode "
                        "on its own (cc_set_mode), which asks before removing them",
                        *n),
            {"mode_switch_removes", "cc_payment_type", "bill_schedule", {{"count", *n}}}));
      }
      return std::unexpected(WriteError::confirm_required(
          fmt::format("confirm_required: {} scheduled payment change(s) will be removed by this mode switch", *n),
          {"replaces_schedule", "mode", "bill_schedule", {{"count", *n}}}));
    }
    if (auto r = db::reset_bill_changes_from(conn, **bill, m0); !r) return r;
  }
  if (auto r = strategy::drop_plan_paying(conn, id, today); !r) return r;
  return db::switch_payment_bill_to_fields(conn, id, today);
}

WriteResult<nlohmann::json> set_payment_mode(sqlite::Connection& conn, std::int64_t id, const PaymentMode& request,
                                             engine::Date today) {
  const std::string& mode = request.mode;
  // An amount is checked by the rule of every payment amount whatever the
  // mode, and is taken only by the mode that pays it: sent with another, it
  // would be answered with success and dropped.
  if (request.fixed_amount) {
    if (auto ok = db::check_amount_not_negative({request.fixed_amount}); !ok) return std::unexpected(ok.error());
    if (auto ok = db::check_amount_size({request.fixed_amount}); !ok) return std::unexpected(ok.error());
    if (mode != "fixed") {
      return std::unexpected(WriteError::invalid(
          fmt::format("fixed_amount is taken only with mode 'fixed'; mode '{}' pays no set amount", mode)));
    }
  }
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    auto type = db::account_type(conn, id);
    if (!type) {
      if (type.error().message == sqlite::no_rows_error().message) {
        return std::unexpected(db::not_found(db::RowKind::Account, id));
      }
      return std::unexpected(type.error());
    }
    // A closed account is out of the projection and its payment bill is
    // switched off: a new mode would switch nothing on and plan nothing.
    if (auto open = db::check_accounts_open(conn, {id}); !open) return std::unexpected(open.error());
    if (*type != "credit_card" && *type != "line_of_credit") {
      return std::unexpected(
          WriteError::invalid(fmt::format("account {} is not a revolving account (type: {})", id, *type),
                              {"not_revolving", "", "account", {{"id", id}}}));
    }
    if (!mode_allowed(*type, mode)) {
      return std::unexpected(WriteError::invalid(fmt::format("mode '{}' is not valid for a {}", mode, *type)));
    }
    auto was_paid_by_bill = db::settle_payment_fields(conn, id);
    if (!was_paid_by_bill) return std::unexpected(was_paid_by_bill.error());
    if (mode == "fixed") {
      if (auto ok = check_fixed_amount(conn, id, request.fixed_amount); !ok) return std::unexpected(ok.error());
    }
    const char* set_mode = *type == "credit_card" ? "UPDATE accounts SET cc_payment_type = ?1 WHERE id = ?2"
                                                  : "UPDATE accounts SET loc_payment_type = ?1 WHERE id = ?2";
    if (auto r = conn.execute(set_mode, {mode, id}); !r) return std::unexpected(sql_error(r.error()));
    if (mode == "fixed" && request.fixed_amount) {
      if (auto r = conn.execute("UPDATE accounts SET cc_fixed_amount = ?1 WHERE id = ?2", {*request.fixed_amount, id});
          !r) {
        return std::unexpected(sql_error(r.error()));
      }
    }
    if (auto r = follow_mode_change(conn, id, ModeDoor::ModeCommand, request.confirm_wipe_schedule, today); !r) {
      return std::unexpected(r.error());
    }
    return accounts::get_account(conn, id);
  });
}

}  // namespace cards
