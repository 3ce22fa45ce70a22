#include "db-writer/writers/accounts.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/card_payment_bill.h"

namespace accounts {
namespace {

using loader::ColumnRead;

// The account record, one key per column. current_balance is NOT NULL in the
// schema: a NULL there is a bad row.
constexpr loader::RowColumn kRecordColumns[] = {
    {"id", ColumnRead::Int},
    {"name", ColumnRead::Text},
    {"type", ColumnRead::Text},
    {"current_balance", ColumnRead::Number},
    {"credit_limit", ColumnRead::OptionalNumber},
    {"interest_rate", ColumnRead::OptionalNumber},
    {"cc_monthly_payment", ColumnRead::OptionalNumber},
    {"is_active", ColumnRead::Int},
    {"sort_order", ColumnRead::Int},
    {"notes", ColumnRead::OptionalText},
    {"cc_closing_day", ColumnRead::OptionalInt},
    {"cc_payment_day", ColumnRead::OptionalInt},
    {"cc_payment_account_id", ColumnRead::OptionalInt},
    {"cc_is_autopay", ColumnRead::Int},
    {"cc_payment_type", ColumnRead::Text},
    {"cc_fixed_amount", ColumnRead::OptionalNumber},
    {"loc_payment_type", ColumnRead::OptionalText},
    {"balance_updated_at", ColumnRead::Text},
    {"created_at", ColumnRead::Text},
    {"updated_at", ColumnRead::Text},
};

// The allowed values, in the order the messages list them; the same lists as
// the table's CHECK constraints.
constexpr std::array<std::string_view, 6> kAccountTypes = {"checking",   "savings", "credit_card",
                                                           "investment", "other",   "line_of_credit"};
constexpr std::array<std::string_view, 3> kCardPaymentTypes = {"full", "fixed", "minimum"};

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
    if (i > 0) out += ", ";
    out += fmt::format("\"{}\"", list[i]);
  }
  return out + "]";
}

// The yearly rate to store, read the same way by a create and a change: a
// rate of 1 or more was typed as a percentage, so 19.99 becomes 0.1999, kept
// to 8 decimals with a tie going to the even last digit.
std::optional<double> stored_rate(std::optional<double> rate) {
  if (!rate || !(*rate >= 1.0)) return rate;
  const double scaled = *rate / 100.0 * 100000000.0;
  double r = std::round(scaled);
  if (std::fabs(scaled - std::trunc(scaled)) == 0.5) r = 2.0 * std::round(scaled / 2.0);
  return r / 100000000.0;
}

bool is_revolving(std::string_view type) { return type == "credit_card" || type == "line_of_credit"; }

// The stored type read inside a transaction; any failure is "not found".
db::WriteResult<std::string> stored_type(sqlite::Connection& conn, std::int64_t id) {
  auto type = db::account_type(conn, id);
  if (!type) return std::unexpected(db::not_found(db::RowKind::Account, id));
  return type;
}

// Closing and reopening switch the bills that follow the account off and on,
// and closing waits until nothing else uses the account; a bare flag set by
// an update would leave its bills paying from or into a closed account. The
// flag the account already has may be sent back unchanged.
db::WriteResult<void> check_open_flag_kept(sqlite::Connection& conn, std::int64_t id,
                                           const std::optional<std::int64_t>& is_active) {
  if (!is_active) return {};
  auto stored = conn.query_int("SELECT is_active FROM accounts WHERE id = ?1", {id});
  if (!stored) return std::unexpected(db::WriteError::sqlite(stored.error()));
  if ((*stored != 0) == (*is_active != 0)) return {};
  return std::unexpected(db::WriteError::invalid(
      "an update can't close or reopen an account; close or reopen it on its own, which also switches its "
      "bills off and on"));
}

// The paying account to store: the given one, or none when it is absent or
// cleared.
std::optional<std::int64_t> paying_account(const AccountFields& f) {
  return f.cc_payment_account_id.value_or(std::nullopt);
}

// The usual amount of a new account's payment bill, or none when the account
// gets no bill.
std::optional<double> payment_bill_amount(const AccountFields& f, std::string_view type,
                                          std::string_view payment_type) {
  if (type == "credit_card") {
    std::optional<double> named;
    if (payment_type == "fixed") named = f.cc_fixed_amount;
    if (payment_type == "minimum") named = f.cc_monthly_payment;
    return named.value_or(0.0);
  }
  if (type == "line_of_credit" && f.loc_payment_type == "interest_only") return 0.0;
  return std::nullopt;
}

// The money fields, the rate and the card's days both account writes store.
// A card's payments go one way only, from the paying account to the card.
db::WriteResult<void> check_account_values(const AccountFields& f) {
  if (auto ok = db::check_amount_not_negative({f.cc_monthly_payment, f.cc_fixed_amount}); !ok) return ok;
  if (auto ok = db::check_amount_size({f.current_balance, f.credit_limit, f.cc_monthly_payment, f.cc_fixed_amount});
      !ok) {
    return ok;
  }
  if (auto ok = db::check_yearly_rate("interest_rate", stored_rate(f.interest_rate)); !ok) return ok;
  return check_card_days(f.cc_closing_day, f.cc_payment_day);
}

// A new paying account or fixed amount carried over to the payment bill;
// a fixed amount makes the bill of a card or credit line that has none.
db::WriteResult<void> follow_payment_bill(sqlite::Connection& conn, std::int64_t id, const AccountFields& f,
                                          engine::Date today) {
  const bool pay_from_given = f.cc_payment_account_id.has_value();
  if (!pay_from_given && !f.cc_fixed_amount) return {};
  auto bill = db::find_card_payment_bill(conn, id);
  if (!bill) return std::unexpected(bill.error());
  if (pay_from_given && *bill) {
    auto r = conn.execute("UPDATE bills SET pay_from_account_id = ?1 WHERE id = ?2",
                          {sqlite::optional_int(paying_account(f)), **bill});
    if (!r) return std::unexpected(db::WriteError::sqlite(r.error()));
  }
  if (f.cc_fixed_amount && *bill) {
    auto r = conn.execute("UPDATE bills SET default_amount = ?1 WHERE id = ?2", {*f.cc_fixed_amount, **bill});
    if (!r) return std::unexpected(db::WriteError::sqlite(r.error()));
  }
  if (f.cc_fixed_amount && !*bill) {
    auto type = db::account_type(conn, id);
    if (!type) return std::unexpected(type.error());
    if (is_revolving(*type)) {
      if (auto made = db::ensure_card_payment_bill(conn, id, *f.cc_fixed_amount, today); !made) {
        return std::unexpected(made.error());
      }
    }
  }
  return {};
}

}  // namespace

db::WriteResult<nlohmann::json> get_account(sqlite::Connection& conn, std::int64_t account_id) {
  return db::read_record_by_id(conn, "accounts", account_id, kRecordColumns, db::RowKind::Account);
}

db::WriteResult<void> check_card_balance(std::string_view account_type, double balance) {
  if (account_type == "credit_card" && balance < 0) {
    return std::unexpected(db::WriteError::invalid("Merivane can't show a credit on a card yet. Please enter 0."));
  }
  return {};
}

db::WriteResult<void> check_card_days(std::optional<std::int64_t> closing_day,
                                      std::optional<std::int64_t> payment_day) {
  const std::pair<std::string_view, std::optional<std::int64_t>> days[] = {{"cc_closing_day", closing_day},
                                                                           {"cc_payment_day", payment_day}};
  for (const auto& [name, day] : days) {
    if (day && (*day < 1 || *day > 31)) {
      return std::unexpected(db::WriteError::invalid(fmt::format("{} must be 1-31, got {}", name, *day)));
    }
  }
  return {};
}

db::WriteResult<nlohmann::json> create_account(sqlite::Connection& conn, const AccountFields& f, engine::Date today) {
  const std::string type = f.type.value_or("checking");
  const std::string payment_type = f.cc_payment_type.value_or("full");
  const double balance = f.current_balance.value_or(0.0);
  if (!one_of(kAccountTypes, type)) {
    return std::unexpected(db::WriteError::invalid(fmt::format("type must be one of {}", quoted_list(kAccountTypes))));
  }
  if (!one_of(kCardPaymentTypes, payment_type)) {
    return std::unexpected(
        db::WriteError::invalid(fmt::format("cc_payment_type must be one of {}", quoted_list(kCardPaymentTypes))));
  }
  if (auto ok = check_card_balance(type, balance); !ok) return std::unexpected(ok.error());
  if (auto ok = check_account_values(f); !ok) return std::unexpected(ok.error());
  // A card made closed would still get a live payment bill, paying out of
  // the other account into one the forecast leaves out.
  if (f.is_active && *f.is_active == 0) {
    return std::unexpected(db::WriteError::invalid("a new account starts open; close it once it is made"));
  }
  const std::optional<double> rate = stored_rate(f.interest_rate);
  const std::optional<double> bill_amount = payment_bill_amount(f, type, payment_type);

  return db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    if (auto open = db::check_accounts_open(conn, {paying_account(f)}); !open) return std::unexpected(open.error());
    auto inserted = conn.execute(
        "INSERT INTO accounts (name, type, current_balance, credit_limit, is_active, sort_order, notes, "
        "interest_rate, cc_monthly_payment, cc_closing_day, cc_payment_day, cc_payment_account_id, cc_is_autopay, "
        "cc_payment_type, cc_fixed_amount, loc_payment_type) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)",
        {f.name.value_or(std::string()), type, balance, sqlite::optional_float(f.credit_limit), f.is_active.value_or(1),
         f.sort_order.value_or(0), sqlite::optional_text(f.notes), sqlite::optional_float(rate),
         sqlite::optional_float(f.cc_monthly_payment), sqlite::optional_int(f.cc_closing_day),
         sqlite::optional_int(f.cc_payment_day), sqlite::optional_int(paying_account(f)), f.cc_is_autopay.value_or(0),
         payment_type, sqlite::optional_float(f.cc_fixed_amount), sqlite::optional_text(f.loc_payment_type)});
    if (!inserted) return std::unexpected(db::WriteError::sqlite(inserted.error()));
    const std::int64_t id = conn.last_insert_rowid();
    if (bill_amount) {
      if (auto bill = db::ensure_card_payment_bill(conn, id, *bill_amount, today); !bill) {
        return std::unexpected(bill.error());
      }
    }
    return get_account(conn, id);
  });
}

db::WriteResult<nlohmann::json> update_account(sqlite::Connection& conn, std::int64_t id, const AccountFields& f,
                                               engine::Date today) {
  return db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    auto stored = stored_type(conn, id);
    if (!stored) return std::unexpected(stored.error());
    if (f.type && *f.type != *stored) {
      return std::unexpected(db::WriteError::invalid(fmt::format(
          "an account's type can't be changed after it's created ({} \u2192 {}); create a new account instead", *stored,
          *f.type)));
    }
    if (f.current_balance) {
      if (auto ok = check_card_balance(*stored, *f.current_balance); !ok) return std::unexpected(ok.error());
    }
    if (auto ok = check_account_values(f); !ok) return std::unexpected(ok.error());
    if (auto ok = check_open_flag_kept(conn, id, f.is_active); !ok) return std::unexpected(ok.error());
    if (auto open = db::check_accounts_open(conn, {paying_account(f)}); !open) return std::unexpected(open.error());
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
         sqlite::optional_float(f.credit_limit), sqlite::optional_float(stored_rate(f.interest_rate)),
         sqlite::optional_float(f.cc_monthly_payment), sqlite::optional_int(f.is_active),
         sqlite::optional_int(f.sort_order), sqlite::optional_text(f.notes), sqlite::optional_int(f.cc_closing_day),
         sqlite::optional_int(f.cc_payment_day), sqlite::optional_int(paying_account(f)),
         sqlite::optional_int(f.cc_is_autopay), sqlite::optional_text(f.cc_payment_type),
         sqlite::optional_float(f.cc_fixed_amount), sqlite::optional_text(f.loc_payment_type), id,
         std::int64_t{f.cc_payment_account_id ? 1 : 0}});
    if (!updated) return std::unexpected(db::WriteError::sqlite(updated.error()));
    if (auto r = follow_payment_bill(conn, id, f, today); !r) return std::unexpected(r.error());
    return get_account(conn, id);
  });
}

db::WriteResult<nlohmann::json> update_balance(sqlite::Connection& conn, std::int64_t id, const BalanceInput& input,
                                               engine::Date today) {
  const double balance =
      input.posted_balance ? *input.posted_balance + input.pending_amount.value_or(0.0) : *input.current_balance;
  const std::string recorded_on = engine::date_text(today);
  auto written = db::in_transaction(conn, [&]() -> db::WriteResult<void> {
    auto stored = stored_type(conn, id);
    if (!stored) return std::unexpected(stored.error());
    if (auto ok = check_card_balance(*stored, balance); !ok) return ok;
    if (auto ok = db::check_amount_size({input.posted_balance, input.pending_amount, input.current_balance, balance});
        !ok) {
      return ok;
    }
    auto set = conn.execute("UPDATE accounts SET current_balance = ?1, balance_updated_at = ?2 WHERE id = ?3",
                            {balance, recorded_on, id});
    if (!set) return std::unexpected(db::WriteError::sqlite(set.error()));
    return db::from_sqlite(
        conn.execute("INSERT INTO balance_history (account_id, balance, recorded_on) VALUES (?1,?2,?3)",
                     {id, balance, recorded_on}));
  });
  if (!written) return std::unexpected(written.error());
  return get_account(conn, id);
}

}  // namespace accounts
