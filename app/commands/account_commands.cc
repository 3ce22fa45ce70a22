// The account commands: create, change, re-balance, delete, close, reopen and
// list accounts. A card or credit line brings its payment bill along.
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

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

// The allowed values, in the order the messages list them; the same lists as
// the table's CHECK constraints.
constexpr std::array<std::string_view, 6> kAccountTypes = {"checking",   "savings", "credit_card",
                                                           "investment", "other",   "line_of_credit"};
// The choice also sets the payment bill's amount in create_account: "fixed" takes cc_fixed_amount,
// "minimum" takes cc_monthly_payment and "full" starts at 0.
constexpr std::array<std::string_view, 3> kCardPaymentTypes = {"full", "fixed", "minimum"};

// Compares whole strings with their case, so "Savings" does not match "savings". N is deduced from
// the array, which lets one helper serve lists of different lengths.
template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view v) {
  for (auto item : list) {
    if (item == v) return true;
  }
  return false;
}

// ["a", "b"]: the list as the "must be one of" messages show it.
template <std::size_t N>
std::string quoted_list(const std::array<std::string_view, N>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < N; ++i) {
    // The comma goes before each item but the first, so kCardPaymentTypes reads ["full", "fixed",
    // "minimum"].
    if (i > 0) out += ", ";
    out += fmt::format("\"{}\"", list[i]);
  }
  return out + "]";
}

// A rate of 1 or more was typed as a percentage: 19.99 becomes 0.1999, kept
// to 8 decimals with a tie going to the even last digit.
double normalised_rate(double rate) {
  // Written as a negated test so that NaN, for which >= is false, is returned as it came, like a
  // rate below 1. The limit itself counts as a percentage: 1.0 becomes 0.01.
  if (!(rate >= 1.0)) return rate;
  const double scaled = rate / 100.0 * 100000000.0;
  double r = std::round(scaled);
  // std::round sends a tie away from zero, so an exact half is rounded again through its half: a
  // scaled 1000002.5 gives round(500001.25) = 500001, doubled to 1000002, while 1000003.5 gives
  // 500002, doubled to 1000004.
  if (std::fabs(scaled - std::trunc(scaled)) == 0.5) r = 2.0 * std::round(scaled / 2.0);
  return r / 100000000.0;
}

bool is_revolving(std::string_view type) { return type == "credit_card" || type == "line_of_credit"; }

// "YYYY-MM" and "YYYY-MM-DD" of today by the writers' clock.
std::string month_key() {
  auto d = db::today_source().local_today();
  // Zero padding keeps the width fixed: June 2026 is "2026-06", and keys of this form sort as text
  // in date order.
  return fmt::format("{:04}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()));
}
std::string today_text() { return engine::date_text(db::today_source().local_today()); }

// The std::unexpected converts to Work, so a command can hand back a writer's refusal, joined with
// its own name, in one return.
std::unexpected<std::string> failed(std::string_view command, const db::WriteError& e) {
  return std::unexpected(command_failure(command, e.text()));
}

// The stored type read inside a transaction; any failure is "not found".
db::WriteResult<std::string> stored_type(sqlite::Connection& conn, std::int64_t id) {
  auto type = db::account_type(conn, id);
  if (!type) return std::unexpected(db::not_found(db::RowKind::Account, id));
  return type;
}

// The sixteen body fields both account writes read, in their order.
struct AccountFields {
  std::optional<std::string> name;
  std::optional<std::string> type;
  std::optional<double> current_balance;
  std::optional<double> credit_limit;
  // create_account passes this through normalised_rate, so 19.99 and 0.1999 are stored alike.
  std::optional<double> interest_rate;
  std::optional<double> cc_monthly_payment;
  // Flags are integers, not bool, as they are bound to the SQL as such. When missing on a create,
  // this one becomes 1 and cc_is_autopay becomes 0.
  std::optional<std::int64_t> is_active;
  std::optional<std::int64_t> sort_order;
  std::optional<std::string> notes;
  std::optional<std::int64_t> cc_closing_day;
  std::optional<std::int64_t> cc_payment_day;
  // Three-state so that a change can tell "keep the paying account" from "clear it"; a plain
  // optional would merge the two.
  ThreeState<std::int64_t> cc_payment_account_id;
  std::optional<std::int64_t> cc_is_autopay;
  std::optional<std::string> cc_payment_type;
  std::optional<double> cc_fixed_amount;
  std::optional<std::string> loc_payment_type;
};

// Applies no defaults. A field left empty gets its default or NULL in create_account but keeps the
// stored column in update_account, so a default filled in here would overwrite stored values on a
// change.
AccountFields read_fields(const nlohmann::json& body) {
  AccountFields f;
  f.name = body_text(body, "name");
  f.type = body_text(body, "type");
  f.current_balance = body_number(body, "current_balance");
  f.credit_limit = body_number(body, "credit_limit");
  f.interest_rate = body_number(body, "interest_rate");
  f.cc_monthly_payment = body_number(body, "cc_monthly_payment");
  f.is_active = body_integer(body, "is_active");
  f.sort_order = body_integer(body, "sort_order");
  f.notes = body_text(body, "notes");
  f.cc_closing_day = body_integer(body, "cc_closing_day");
  f.cc_payment_day = body_integer(body, "cc_payment_day");
  f.cc_payment_account_id = body_integer_three_state(body, "cc_payment_account_id");
  f.cc_is_autopay = body_integer(body, "cc_is_autopay");
  f.cc_payment_type = body_text(body, "cc_payment_type");
  f.cc_fixed_amount = body_number(body, "cc_fixed_amount");
  f.loc_payment_type = body_text(body, "loc_payment_type");
  return f;
}

// The money fields and the card's days both account writes store.
db::WriteResult<void> check_account_values(const AccountFields& f) {
  // Amounts are checked before days, and the first refusal is the one returned. The card balance
  // rule is not here because it needs the account's type, which a create takes from the body and a
  // change from the stored row.
  if (auto ok = db::check_amount_size({f.current_balance, f.credit_limit, f.cc_monthly_payment, f.cc_fixed_amount});
      !ok) {
    return ok;
  }
  return accounts::check_card_days(f.cc_closing_day, f.cc_payment_day);
}

// A name of blanks alone would show the account as nothing at all in every
// list and sentence.
bool blank(const std::string& name) { return db::trim_white_space(name).empty(); }

// Gives nothing both for "keep" and for "clear". That suits a new row, where both mean NULL;
// update_account has to carry the difference in pay_from_given.
std::optional<std::int64_t> pay_from(const ThreeState<std::int64_t>& v) {
  if (v.is_set()) return v.value;
  return std::nullopt;
}

// Checks the whole body before the transaction opens, so a refused body reaches no INSERT. It then
// writes the account with its payment bill, if it gets one, and answers with the record read back
// by id.
Work create_account(sqlite::Connection& conn, const nlohmann::json& body) {
  constexpr std::string_view kCmd = "create_account";
  AccountFields f = read_fields(body);
  // A missing name and a blank one get the same answer. The text does not go through failed, since
  // there is no WriteError behind it.
  if (!f.name || blank(*f.name)) return std::unexpected(std::string("name required"));
  // Defaults are settled before the checks, so the checks see the values that will be stored. A
  // body with only a name gives an active checking account with balance 0.
  const std::string type = f.type.value_or("checking");
  const std::string payment_type = f.cc_payment_type.value_or("full");
  const double balance = f.current_balance.value_or(0.0);
  if (!one_of(kAccountTypes, type)) {
    return failed(kCmd, db::WriteError::invalid(fmt::format("type must be one of {}", quoted_list(kAccountTypes))));
  }
  if (!one_of(kCardPaymentTypes, payment_type)) {
    return failed(kCmd, db::WriteError::invalid(
                            fmt::format("cc_payment_type must be one of {}", quoted_list(kCardPaymentTypes))));
  }
  if (auto ok = accounts::check_card_balance(type, balance); !ok) return failed(kCmd, ok.error());
  if (auto ok = check_account_values(f); !ok) return failed(kCmd, ok.error());
  std::optional<double> rate = f.interest_rate;
  if (rate) rate = normalised_rate(*rate);
  const std::optional<std::int64_t> paying = pay_from(f.cc_payment_account_id);

  // The amount of the payment bill, or none when the account gets no bill.
  std::optional<double> bill_amount;
  // A credit card gets a bill whatever its payment type, so a missing amount means 0 and not "no
  // bill". "minimum" with cc_monthly_payment 35 gives 35; "full", or "fixed" without
  // cc_fixed_amount, gives 0.
  if (type == "credit_card") {
    std::optional<double> named;
    if (payment_type == "fixed") named = f.cc_fixed_amount;
    if (payment_type == "minimum") named = f.cc_monthly_payment;
    bill_amount = named.value_or(0.0);
  } else if (type == "line_of_credit" && f.loc_payment_type == "interest_only") {
    // A bill of zero differs from an empty bill_amount, which means no bill: a line of credit with
    // another loc_payment_type, or none, is stored without one.
    bill_amount = 0.0;
  }

  // Both inserts belong to one transaction because the bill points at the new account; either one
  // alone would be half a create.
  auto record = db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    auto inserted = conn.execute(
        "INSERT INTO accounts (name, type, current_balance, credit_limit, is_active, sort_order, notes, "
        "interest_rate, cc_monthly_payment, cc_closing_day, cc_payment_day, cc_payment_account_id, cc_is_autopay, "
        "cc_payment_type, cc_fixed_amount, loc_payment_type) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)",
        {*f.name, type, balance, sqlite::optional_float(f.credit_limit), f.is_active.value_or(1),
         f.sort_order.value_or(0), sqlite::optional_text(f.notes), sqlite::optional_float(rate),
         sqlite::optional_float(f.cc_monthly_payment), sqlite::optional_int(f.cc_closing_day),
         sqlite::optional_int(f.cc_payment_day), sqlite::optional_int(paying), f.cc_is_autopay.value_or(0),
         payment_type, sqlite::optional_float(f.cc_fixed_amount), sqlite::optional_text(f.loc_payment_type)});
    if (!inserted) return std::unexpected(db::WriteError::sqlite(inserted.error()));
    // Read before the bill goes in: after that INSERT, last_insert_rowid would give the bill's id
    // and get_account would look up the wrong row.
    const std::int64_t id = conn.last_insert_rowid();
    if (bill_amount) {
      // ?5 is bound once and used three times, so the new account is the bill's pay-to account,
      // its source and its parent.
      auto bill = conn.execute(
          "INSERT INTO bills (label, default_amount, frequency, start_month, pay_from_account_id, "
          "pay_to_account_id, is_auto_generated, auto_source_account_id, parent_account_id, is_active) "
          "VALUES (?1,?2,'monthly',?3,?4,?5,0,?5,?5,1)",
          {fmt::format("{} payment", *f.name), *bill_amount, db::current_month_text(), sqlite::optional_int(paying),
           id});
      if (!bill) return std::unexpected(db::WriteError::sqlite(bill.error()));
    }
    return accounts::get_account(conn, id);
  });
  if (!record) return failed(kCmd, record.error());
  return std::move(*record);
}

// Works from the stored row inside one transaction: reads the type, checks the body against it,
// updates the account, then carries the change over to the payment bill. The checks stand before
// the first UPDATE, so a refused body reaches no write.
Work update_account(sqlite::Connection& conn, std::int64_t id, const nlohmann::json& body) {
  constexpr std::string_view kCmd = "update_account";
  AccountFields f = read_fields(body);
  // A missing name is fine here and keeps the stored one; only a name that is given and blank is
  // refused.
  if (f.name && blank(*f.name)) return std::unexpected(std::string("name required"));
  const bool pay_from_given = !f.cc_payment_account_id.is_keep();
  auto record = db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    // Comes first so that an unknown id ends as "not found"; the UPDATE below would match no row
    // and report no error.
    auto stored = stored_type(conn, id);
    if (!stored) return std::unexpected(stored.error());
    // Repeating the stored type passes, so a client may send a whole record back. A checking
    // account sent as "savings" is refused.
    if (f.type && *f.type != *stored) {
      return std::unexpected(db::WriteError::invalid(fmt::format(
          "an account's type can't be changed after it's created ({} \u2192 {}); create a new account instead", *stored,
          *f.type)));
    }
    if (f.current_balance) {
      // Judged by the stored type, as the body need not name one.
      if (auto ok = accounts::check_card_balance(*stored, *f.current_balance); !ok) {
        return std::unexpected(ok.error());
      }
    }
    if (auto ok = check_account_values(f); !ok) return std::unexpected(ok.error());
    // A field the body left out is bound as NULL, and COALESCE then keeps the column. The paying
    // account must also be clearable, so it uses CASE on ?18: 1 writes ?12 even when that is NULL,
    // 0 keeps the column. The values are listed in the order of their numbers, not of their places
    // in the SQL, with the id at ?17, so a new column has to keep both in step.
    auto updated = conn.execute(
        "UPDATE accounts SET name = COALESCE(?1, name), type = COALESCE(?2, type), current_balance = COALESCE(?3, "
        "current_balance), credit_limit = COALESCE(?4, credit_limit), interest_rate = COALESCE(?5, interest_rate), "
        "cc_monthly_payment = COALESCE(?6, cc_monthly_payment), is_active = COALESCE(?7, is_active), sort_order = "
        "COALESCE(?8, sort_order), notes = COALESCE(?9, notes), cc_closing_day = COALESCE(?10, cc_closing_day), "
        "cc_payment_day = COALESCE(?11, cc_payment_day), cc_payment_account_id = CASE WHEN ?18 THEN ?12 ELSE "
        "cc_payment_account_id END, cc_is_autopay = COALESCE(?13, cc_is_autopay), cc_payment_type = COALESCE(?14, "
        "cc_payment_type), cc_fixed_amount = COALESCE(?15, cc_fixed_amount), loc_payment_type = COALESCE(?16, "
        "loc_payment_type) WHERE id = ?17",
        {sqlite::optional_text(f.name), sqlite::optional_text(f.type), sqlite::optional_float(f.current_balance),
         sqlite::optional_float(f.credit_limit), sqlite::optional_float(f.interest_rate),
         sqlite::optional_float(f.cc_monthly_payment), sqlite::optional_int(f.is_active),
         sqlite::optional_int(f.sort_order), sqlite::optional_text(f.notes), sqlite::optional_int(f.cc_closing_day),
         sqlite::optional_int(f.cc_payment_day), sqlite::optional_int(pay_from(f.cc_payment_account_id)),
         sqlite::optional_int(f.cc_is_autopay), sqlite::optional_text(f.cc_payment_type),
         sqlite::optional_float(f.cc_fixed_amount), sqlite::optional_text(f.loc_payment_type), id,
         std::int64_t{pay_from_given ? 1 : 0}});
    if (!updated) return std::unexpected(db::WriteError::sqlite(updated.error()));

    // Only these two fields are carried over to the bill, so a change without them skips the
    // lookup.
    if (pay_from_given || f.cc_fixed_amount) {
      auto bill = db::find_card_payment_bill(conn, id);
      // Two levels to tell apart: !bill is a failed lookup, !*bill is a lookup that found no bill,
      // and **bill is the bill's id.
      if (!bill) return std::unexpected(bill.error());
      if (pay_from_given && *bill) {
        auto r = conn.execute("UPDATE bills SET pay_from_account_id = ?1 WHERE id = ?2",
                              {sqlite::optional_int(pay_from(f.cc_payment_account_id)), **bill});
        if (!r) return std::unexpected(db::WriteError::sqlite(r.error()));
      }
      if (f.cc_fixed_amount && *bill) {
        auto r = conn.execute("UPDATE bills SET default_amount = ?1 WHERE id = ?2", {*f.cc_fixed_amount, **bill});
        if (!r) return std::unexpected(db::WriteError::sqlite(r.error()));
      }
      // A fixed amount can call for a bill that does not exist yet: 150 on a credit card without
      // one asks for a bill of 150, while on a savings account it is only stored in the account's
      // column.
      if (f.cc_fixed_amount && !*bill) {
        auto type = db::account_type(conn, id);
        if (!type) return std::unexpected(type.error());
        if (is_revolving(*type)) {
          if (auto made = db::ensure_card_payment_bill(conn, id, *f.cc_fixed_amount); !made) {
            return std::unexpected(made.error());
          }
        }
      }
    }
    return accounts::get_account(conn, id);
  });
  if (!record) return failed(kCmd, record.error());
  return std::move(*record);
}

// Accepts the balance in one of two forms and reduces it to one figure. That figure goes to the
// account and to balance_history in the same transaction, to keep the balance and its history in
// step.
Work update_balance(sqlite::Connection& conn, std::int64_t id, const nlohmann::json& body) {
  constexpr std::string_view kCmd = "update_balance";
  const auto posted = body_number(body, "posted_balance");
  const auto pending = body_number(body, "pending_amount");
  const auto current = body_number(body, "current_balance");
  // A body without a balance says nothing about the account; taking it as 0
  // would wipe the balance and log a 0 the user never typed.
  if (!posted && !current) return std::unexpected(std::string("current_balance required"));
  // The posted form wins when both are sent: posted 100, pending -25 and current 80 store 75.
  // Without a posted balance the pending amount is not added, so current 80 with pending 5 stores
  // 80.
  const double balance = posted ? *posted + pending.value_or(0.0) : *current;
  // Taken once, so balance_updated_at and recorded_on carry the same day even if midnight passes
  // between the two statements.
  const std::string today = today_text();
  auto written = db::in_transaction(conn, [&]() -> db::WriteResult<void> {
    auto stored = stored_type(conn, id);
    if (!stored) return std::unexpected(stored.error());
    if (auto ok = accounts::check_card_balance(*stored, balance); !ok) return ok;
    // The resulting balance is checked beside its parts, since a sum can be too large when posted
    // and pending each fit.
    if (auto ok = db::check_amount_size({posted, pending, current, balance}); !ok) return ok;
    auto set = conn.execute("UPDATE accounts SET current_balance = ?1, balance_updated_at = ?2 WHERE id = ?3",
                            {balance, today, id});
    if (!set) return std::unexpected(db::WriteError::sqlite(set.error()));
    // Nothing above compares the new balance with the stored one, so entering the same figure
    // again is logged too.
    return db::from_sqlite(conn.execute(
        "INSERT INTO balance_history (account_id, balance, recorded_on) VALUES (?1,?2,?3)", {id, balance, today}));
  });
  if (!written) return failed(kCmd, written.error());
  auto record = accounts::get_account(conn, id);
  if (!record) return failed(kCmd, record.error());
  return std::move(*record);
}

// The usage record's name in double quotes, or "This account".
std::string quoted_name(const nlohmann::json& usage) {
  // Indexing a const json object needs the key to exist, so the usage record must carry "name". A
  // null or other non-string value is fine and gives the fallback.
  const auto& name = usage["name"];
  return fmt::format("\"{}\"", name.is_string() ? name.get<std::string>() : std::string("This account"));
}

// The check is given the current month, and its refusal ends the command before the delete is
// called. After a delete there is no record left to show, so the answer is null.
Work delete_account(sqlite::Connection& conn, std::int64_t id) {
  constexpr std::string_view kCmd = "delete_account";
  if (auto ok = close_account::check_can_delete(conn, id, month_key()); !ok) return failed(kCmd, ok.error());
  if (auto gone = close_account::delete_account(conn, id); !gone) return failed(kCmd, gone.error());
  return nlohmann::json(nullptr);
}

// The usage record both decides whether the account may close and serves as the answer, so it
// describes the account as it was before the change.
Work close_account_cmd(sqlite::Connection& conn, std::int64_t id) {
  constexpr std::string_view kCmd = "close_account";
  auto usage = close_account::account_usage(conn, id, month_key());
  if (!usage) return failed(kCmd, usage.error());
  // Compared with true itself: a missing key reads as null, which is not true, so the account
  // stays open.
  if ((*usage)["can_close"] != true) {
    return failed(kCmd, db::WriteError::invalid(quoted_name(*usage) + " can't be closed yet."));
  }
  auto closed = db::in_transaction(conn, [&]() -> db::WriteResult<void> {
    // The bills and the account's flag change in one transaction, because they describe one state;
    // reopen_account reverses both in the same order.
    if (auto r = close_account::switch_off_following_bills(conn, id); !r) return r;
    return db::from_sqlite(conn.execute("UPDATE accounts SET is_active = 0 WHERE id = ?1", {id}));
  });
  if (!closed) return failed(kCmd, closed.error());
  return std::move(*usage);
}

Work reopen_account(sqlite::Connection& conn, std::int64_t id) {
  auto opened = db::in_transaction(conn, [&]() -> db::WriteResult<void> {
    if (auto r = close_account::switch_on_following_bills(conn, id); !r) return r;
    if (auto r = conn.execute("UPDATE accounts SET is_active = 1 WHERE id = ?1", {id}); !r) {
      return std::unexpected(db::WriteError::sqlite(r.error()));
    }
    // SQLite counts the rows matched by the latest UPDATE, so this must follow it directly. An
    // account that is already open still counts as 1 and passes; 0 means no row has this id.
    if (conn.changes() == 0) return std::unexpected(db::not_found(db::RowKind::Account, id));
    return {};
  });
  if (!opened) return failed("reopen_account", opened.error());
  return nlohmann::json(nullptr);
}

// The handler of a command taking `accountId` and `body`.
template <typename Fn>
Handler id_and_body(std::string_view command, Fn fn) {
  // The handler keeps command as a std::string_view, so callers must pass text that outlives it,
  // such as the literals used below. Arguments are decoded before run_writing_command, so a bad
  // one is answered without it, the id ahead of the body.
  return [command, fn](Host& host, const nlohmann::json& args, Responder respond) {
    auto id = decode_id_arg(command, "accountId", args);
    if (!id) return reject_args(respond, id.error());
    auto body = decode_json_arg(command, "body", args);
    if (!body) return reject_args(respond, body.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) { return fn(conn, *id, *body); });
  };
}

template <typename Fn>
Handler id_only(std::string_view command, Fn fn) {
  // The same steps as id_and_body without the body, so fn takes just the connection and the id.
  return [command, fn](Host& host, const nlohmann::json& args, Responder respond) {
    auto id = decode_id_arg(command, "accountId", args);
    if (!id) return reject_args(respond, id.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) { return fn(conn, *id); });
  };
}

}  // namespace

// Fills a table that the caller owns. A name is given to the table and again to the code that
// words its errors, so the two must match for a refusal to name the right command.
void add_account_commands(CommandTable& table) {
  table.emplace("create_account", [](Host& host, const nlohmann::json& args, Responder respond) {
    auto body = decode_json_arg("create_account", "body", args);
    if (!body) return reject_args(respond, body.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) { return create_account(conn, *body); });
  });
  table.emplace("update_account", id_and_body("update_account", update_account));
  table.emplace("update_balance", id_and_body("update_balance", update_balance));
  table.emplace("delete_account", id_only("delete_account", delete_account));
  table.emplace("close_account", id_only("close_account", close_account_cmd));
  table.emplace("reopen_account", id_only("reopen_account", reopen_account));
  table.emplace("close_account_check", id_only("close_account_check", [](sqlite::Connection& conn, std::int64_t id) {
                  auto usage = close_account::account_usage(conn, id, month_key());
                  // Both returns are wrapped in Work because a lambda with no stated return type
                  // must return a single type, and failed gives a std::unexpected where the other
                  // branch gives json.
                  if (!usage) return Work(failed("close_account_check", usage.error()));
                  return Work(std::move(*usage));
                }));
  table.emplace("list_closed_accounts", [](Host& host, const nlohmann::json&, Responder respond) {
    run_writing_command(host, respond, [](sqlite::Connection& conn) -> Work {
      auto rows = close_account::list_closed_accounts(conn);
      if (!rows) return failed("list_closed_accounts", rows.error());
      return std::move(*rows);
    });
  });
  table.emplace("list_accounts", [](Host& host, const nlohmann::json&, Responder respond) {
    run_reading_command(host, respond, [](sqlite::Connection& conn) -> Work {
      auto rows = loader::list_open_accounts(conn);
      // The loader's error is turned into text by loader_error_text, so this builds the refusal
      // itself; failed takes only a db::WriteError.
      if (!rows) return std::unexpected(command_failure("list_accounts", loader::loader_error_text(rows.error())));
      return std::move(*rows);
    });
  });
}

}  // namespace app
