#include "db-writer/writers/accounts/accounts.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <utility>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/accounts/card_payment_bill.h"
#include "db-writer/writers/accounts/cards.h"
#include "db-writer/writers/bills.h"
#include "engine/this_month.h"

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
// A credit line's payment types; none (NULL) is a line the user pays through
// bills of their own.
constexpr std::array<std::string_view, 2> kLinePaymentTypes = {"fixed", "interest_only"};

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

// Refuses a value outside `list` as "{field} must be one of [...]". A value
// the account already has (`stored`) may be sent back: an older file may hold
// one the list no longer names.
template <std::size_t N>
db::WriteResult<void> check_choice(std::string_view field, const std::array<std::string_view, N>& list,
                                   const std::optional<std::string>& sent,
                                   const std::optional<std::string>& stored = std::nullopt) {
  if (!sent || one_of(list, *sent) || sent == stored) return {};
  return std::unexpected(db::WriteError::invalid(fmt::format("{} must be one of {}", field, quoted_list(list)),
                                                 {"choice", std::string(field)}));
}

// The value a Clearable field stores: none when it is absent or cleared.
template <typename T>
std::optional<T> given(const db::Clearable<T>& field) {
  return field.value_or(std::nullopt);
}

// A Clearable field as the two parameters of an update: whether it is sent
// (cleared included), and the value to store.
template <typename T>
std::pair<sqlite::Value, sqlite::Value> clearable_params(const db::Clearable<T>& field, sqlite::Value value) {
  return {std::int64_t{field.has_value() ? 1 : 0}, std::move(value)};
}

// The stored fields an update is checked against, read inside its
// transaction; any failure is "not found".
db::WriteResult<nlohmann::json> stored_account(sqlite::Connection& conn, std::int64_t id) {
  auto row = db::read_first_row(conn,
                                "SELECT type, cc_payment_type, loc_payment_type, cc_fixed_amount FROM accounts WHERE "
                                "id = ?1",
                                {id},
                                {{"type", ColumnRead::Text},
                                 {"cc_payment_type", ColumnRead::OptionalText},
                                 {"loc_payment_type", ColumnRead::OptionalText},
                                 {"cc_fixed_amount", ColumnRead::OptionalNumber}});
  if (!row || !*row) return std::unexpected(db::not_found(db::RowKind::Account, id));
  return std::move(**row);
}

std::optional<std::string> optional_text(const nlohmann::json& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

// A fixed amount is the payment of a card or credit line paid a fixed
// amount only; every other payment the card or line works out from its
// balance, so an amount sent for it would be stored and never paid. Refused
// in the words the bill's own amount is refused in. The amount the account
// already keeps may be sent back.
db::WriteResult<void> check_fixed_amount_paid(std::string_view type, const std::optional<std::string>& cc_payment_type,
                                              const std::optional<std::string>& loc_payment_type,
                                              std::optional<double> sent, std::optional<double> stored) {
  if (!sent || sent == stored) return {};
  engine::Account account;
  account.type = std::string(type);
  account.cc_payment_type = cc_payment_type;
  account.loc_payment_type = loc_payment_type;
  if (!engine::card_payment_type(account)) return {};
  return std::unexpected(db::WriteError::invalid(std::string(bills::worked_out_text(type))));
}

// Whether an account of `type` with these payment types pays a fixed amount.
bool pays_fixed(std::string_view type, const std::optional<std::string>& cc_payment_type,
                const std::optional<std::string>& loc_payment_type) {
  return (type == "credit_card" && cc_payment_type == "fixed") ||
         (type == "line_of_credit" && loc_payment_type == "fixed");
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

// The money fields, the rate and the card's days both account writes store.
// A card's payments go one way only, from the paying account to the card,
// and a credit limit below 0 would be no limit at all.
db::WriteResult<void> check_account_values(const AccountFields& f) {
  if (auto ok =
          db::check_amount_not_negative({given(f.cc_monthly_payment), given(f.cc_fixed_amount), given(f.credit_limit)});
      !ok) {
    return ok;
  }
  if (auto ok = db::check_amount_size(
          {f.current_balance, given(f.credit_limit), given(f.cc_monthly_payment), given(f.cc_fixed_amount)});
      !ok) {
    return ok;
  }
  if (auto ok = db::check_yearly_rate("interest_rate", given(f.interest_rate)); !ok) return ok;
  return check_card_days(given(f.cc_closing_day), given(f.cc_payment_day));
}

// The card's and credit line's own fields, refused on an account of a type
// that does not use them: stored there they would show on the account and
// be carried into a payment nobody makes, or come to life should the
// account's rules ever read them. A field sent empty (null), or at the
// value every account rests at (a payment type of "full", autopay off), is
// no value.
db::WriteResult<void> check_fields_fit_type(std::string_view type, const AccountFields& f) {
  enum Users { Cards, Lines, CardsAndLines };
  struct Field {
    std::string_view key;
    Users users;
    bool sent;
  };
  const Field fields[] = {
      {"cc_monthly_payment", Cards, given(f.cc_monthly_payment).has_value()},
      {"cc_closing_day", Cards, given(f.cc_closing_day).has_value()},
      {"cc_payment_day", Cards, given(f.cc_payment_day).has_value()},
      {"cc_is_autopay", Cards, f.cc_is_autopay.value_or(0) != 0},
      {"cc_payment_type", Cards, f.cc_payment_type.value_or("full") != "full"},
      {"cc_payment_account_id", CardsAndLines, given(f.cc_payment_account_id).has_value()},
      {"cc_fixed_amount", CardsAndLines, given(f.cc_fixed_amount).has_value()},
      {"loc_payment_type", Lines, given(f.loc_payment_type).has_value()},
  };
  const bool card = type == "credit_card";
  const bool line = type == "line_of_credit";
  for (const auto& field : fields) {
    const bool fits = field.users == Cards ? card : field.users == Lines ? line : card || line;
    if (fits || !field.sent) continue;
    const std::string_view whom = field.users == Cards   ? "credit cards"
                                  : field.users == Lines ? "credit lines"
                                                         : "credit cards and credit lines";
    const std::string these = card ? "credit cards" : line ? "credit lines" : fmt::format("{} accounts", type);
    return std::unexpected(
        db::WriteError::invalid(fmt::format("{} applies only to {}, not to {}", field.key, whom, these)));
  }
  return {};
}

}  // namespace

db::WriteResult<nlohmann::json> get_account(sqlite::Connection& conn, std::int64_t account_id) {
  return db::read_record_by_id(conn, "accounts", account_id, kRecordColumns, db::RowKind::Account);
}

db::WriteResult<void> check_card_balance(std::string_view account_type, double balance) {
  if (account_type == "credit_card" && balance < 0) {
    return std::unexpected(
        db::WriteError::invalid("Merivane can't show a credit on a card yet. Please enter 0.",
                                {"card_credit", "current_balance", "account", {{"balance", balance}}}));
  }
  return {};
}

db::WriteResult<void> check_card_days(std::optional<std::int64_t> closing_day,
                                      std::optional<std::int64_t> payment_day) {
  const std::pair<std::string_view, std::optional<std::int64_t>> days[] = {{"cc_closing_day", closing_day},
                                                                           {"cc_payment_day", payment_day}};
  for (const auto& [name, day] : days) {
    if (day && (*day < 1 || *day > 31)) {
      return std::unexpected(db::WriteError::invalid(fmt::format("{} must be 1-31, got {}", name, *day),
                                                     {"day_of_month", std::string(name), "", {{"got", *day}}}));
    }
  }
  return {};
}

namespace {

// The fields with the interest rate read as every writer reads one (a
// percentage from 1 up), before any check or write sees it.
AccountFields with_rate_read(const AccountFields& sent) {
  AccountFields f = sent;
  f.interest_rate = db::interest_rate_fraction(sent.interest_rate);
  return f;
}

}  // namespace

db::WriteResult<nlohmann::json> create_account(sqlite::Connection& conn, const AccountFields& sent,
                                               engine::Date today) {
  const AccountFields f = with_rate_read(sent);
  const std::string type = f.type.value_or("checking");
  const std::string payment_type = f.cc_payment_type.value_or("full");
  const double balance = f.current_balance.value_or(0.0);
  if (auto ok = check_choice("type", kAccountTypes, type); !ok) return std::unexpected(ok.error());
  if (auto ok = check_choice("cc_payment_type", kCardPaymentTypes, payment_type); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = check_choice("loc_payment_type", kLinePaymentTypes, given(f.loc_payment_type)); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = check_card_balance(type, balance); !ok) return std::unexpected(ok.error());
  if (auto ok = check_account_values(f); !ok) return std::unexpected(ok.error());
  if (auto ok = check_fields_fit_type(type, f); !ok) return std::unexpected(ok.error());
  if (auto ok = check_fixed_amount_paid(type, payment_type, given(f.loc_payment_type), given(f.cc_fixed_amount),
                                        std::nullopt);
      !ok) {
    return std::unexpected(ok.error());
  }
  if (pays_fixed(type, payment_type, given(f.loc_payment_type))) {
    if (auto ok = db::check_fixed_payment("cc_fixed_amount", given(f.cc_fixed_amount), std::nullopt); !ok) {
      return std::unexpected(ok.error());
    }
  }
  // A card made closed would still get a live payment bill, paying out of
  // the other account into one the forecast leaves out.
  if (f.is_active && *f.is_active == 0) {
    return std::unexpected(db::WriteError::invalid("a new account starts open; close it once it is made"));
  }
  const std::optional<double> rate = given(f.interest_rate);

  return db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    const auto paying = given(f.cc_payment_account_id);
    if (auto open = db::check_accounts_open(conn, {paying}); !open) return std::unexpected(open.error());
    if (auto pays = db::check_pays_bills(conn, db::kCardPayerWho, paying); !pays) return std::unexpected(pays.error());
    auto inserted = conn.execute(
        "INSERT INTO accounts (name, type, current_balance, credit_limit, is_active, sort_order, notes, "
        "interest_rate, cc_monthly_payment, cc_closing_day, cc_payment_day, cc_payment_account_id, cc_is_autopay, "
        "cc_payment_type, cc_fixed_amount, loc_payment_type) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)",
        {f.name.value_or(std::string()), type, balance, sqlite::optional_float(given(f.credit_limit)),
         f.is_active.value_or(1), f.sort_order.value_or(0), sqlite::optional_text(given(f.notes)),
         sqlite::optional_float(rate), sqlite::optional_float(given(f.cc_monthly_payment)),
         sqlite::optional_int(given(f.cc_closing_day)), sqlite::optional_int(given(f.cc_payment_day)),
         sqlite::optional_int(paying), f.cc_is_autopay.value_or(0), payment_type,
         sqlite::optional_float(given(f.cc_fixed_amount)), sqlite::optional_text(given(f.loc_payment_type))});
    if (!inserted) return std::unexpected(db::WriteError::sqlite(inserted.error()));
    const std::int64_t id = conn.last_insert_rowid();
    if (auto r = db::follow_account_fields(conn, id, false, today); !r) return std::unexpected(r.error());
    return get_account(conn, id);
  });
}

db::WriteResult<nlohmann::json> update_account(sqlite::Connection& conn, std::int64_t id, const AccountFields& sent,
                                               engine::Date today) {
  const AccountFields f = with_rate_read(sent);
  return db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    // First, so that what a change is checked against is what the account
    // pays; a missing account is "not found" here.
    auto was_paid_by_bill = db::settle_payment_fields(conn, id);
    if (!was_paid_by_bill) return std::unexpected(was_paid_by_bill.error());
    auto stored = stored_account(conn, id);
    if (!stored) return std::unexpected(stored.error());
    const std::string stored_type = (*stored)["type"].get<std::string>();
    if (f.type && *f.type != stored_type) {
      return std::unexpected(db::WriteError::invalid(
          fmt::format(
              "an account's type can't be changed after it's created ({} \u2192 {}); create a new account instead",
              stored_type, *f.type),
          {"type_fixed", "type", "account"}));
    }
    if (f.current_balance) {
      if (auto ok = check_card_balance(stored_type, *f.current_balance); !ok) return std::unexpected(ok.error());
    }
    const auto stored_line_type = optional_text((*stored)["loc_payment_type"]);
    if (auto ok = check_choice("cc_payment_type", kCardPaymentTypes, f.cc_payment_type); !ok) {
      return std::unexpected(ok.error());
    }
    if (auto ok = check_choice("loc_payment_type", kLinePaymentTypes, given(f.loc_payment_type), stored_line_type);
        !ok) {
      return std::unexpected(ok.error());
    }
    if (auto ok = check_account_values(f); !ok) return std::unexpected(ok.error());
    if (auto ok = check_fields_fit_type(stored_type, f); !ok) return std::unexpected(ok.error());
    const auto stored_fixed = (*stored)["cc_fixed_amount"].is_number()
                                  ? std::optional<double>((*stored)["cc_fixed_amount"].get<double>())
                                  : std::nullopt;
    if (auto ok = check_fixed_amount_paid(
            stored_type, f.cc_payment_type ? f.cc_payment_type : optional_text((*stored)["cc_payment_type"]),
            f.loc_payment_type ? given(f.loc_payment_type) : stored_line_type, given(f.cc_fixed_amount), stored_fixed);
        !ok) {
      return std::unexpected(ok.error());
    }
    // A change of how a card or credit line is paid is the payment mode's
    // one routine (`cards::follow_mode_change`), run once the fields are
    // stored; a fixed payment needs an amount above 0 whenever the edit
    // changes the mode or the amount.
    const auto stored_card_type = optional_text((*stored)["cc_payment_type"]);
    const auto new_card_type = f.cc_payment_type ? f.cc_payment_type : stored_card_type;
    const auto new_line_type = f.loc_payment_type ? given(f.loc_payment_type) : stored_line_type;
    const bool mode_changed = (stored_type == "credit_card" && new_card_type != stored_card_type) ||
                              (stored_type == "line_of_credit" && new_line_type != stored_line_type);
    // A closed card's or line's mode is the one it was closed with, at this
    // door as at `cc_set_mode`: its payment bill is switched off and out of
    // the forecast, so a new mode would plan nothing.
    if (mode_changed) {
      if (auto open = db::check_accounts_open(conn, {id}); !open) return std::unexpected(open.error());
    }
    if (pays_fixed(stored_type, new_card_type, new_line_type) && (mode_changed || f.cc_fixed_amount)) {
      // A cleared amount leaves the stored one behind.
      if (auto ok = db::check_fixed_payment("cc_fixed_amount", given(f.cc_fixed_amount),
                                            f.cc_fixed_amount ? std::nullopt : stored_fixed);
          !ok) {
        return std::unexpected(ok.error());
      }
    }
    if (auto ok = check_open_flag_kept(conn, id, f.is_active); !ok) return std::unexpected(ok.error());
    const auto paying = given(f.cc_payment_account_id);
    // Its payment bill would pay the account from itself.
    if (paying == id) {
      return std::unexpected(
          db::WriteError::invalid(fmt::format("{} and the account that pays it must be two different accounts.",
                                              stored_type == "line_of_credit" ? "A credit line" : "A card")));
    }
    if (auto open = db::check_accounts_open(conn, {paying}); !open) return std::unexpected(open.error());
    if (auto pays = db::check_pays_bills(conn, db::kCardPayerWho, paying); !pays) return std::unexpected(pays.error());

    auto fields_before = db::payment_fields(conn, id);
    if (!fields_before) return std::unexpected(fields_before.error());
    const auto [limit_sent, limit] = clearable_params(f.credit_limit, sqlite::optional_float(given(f.credit_limit)));
    const auto [rate_sent, rate] = clearable_params(f.interest_rate, sqlite::optional_float(given(f.interest_rate)));
    const auto [notes_sent, notes] = clearable_params(f.notes, sqlite::optional_text(given(f.notes)));
    const auto [closing_sent, closing] =
        clearable_params(f.cc_closing_day, sqlite::optional_int(given(f.cc_closing_day)));
    const auto [due_sent, due] = clearable_params(f.cc_payment_day, sqlite::optional_int(given(f.cc_payment_day)));
    const auto [paying_sent, paying_id] = clearable_params(f.cc_payment_account_id, sqlite::optional_int(paying));
    const auto [monthly_sent, monthly] =
        clearable_params(f.cc_monthly_payment, sqlite::optional_float(given(f.cc_monthly_payment)));
    const auto [fixed_sent, fixed] =
        clearable_params(f.cc_fixed_amount, sqlite::optional_float(given(f.cc_fixed_amount)));
    const auto [line_sent, line_type] =
        clearable_params(f.loc_payment_type, sqlite::optional_text(given(f.loc_payment_type)));
    auto updated = conn.execute(
        "UPDATE accounts SET name = COALESCE(?1, name), type = COALESCE(?2, type), current_balance = COALESCE(?3, "
        "current_balance), credit_limit = CASE WHEN ?19 THEN ?4 ELSE credit_limit END, interest_rate = CASE WHEN ?20 "
        "THEN ?5 ELSE interest_rate END, cc_monthly_payment = CASE WHEN ?25 THEN ?6 ELSE cc_monthly_payment END, "
        "is_active = "
        "COALESCE(?7, is_active), sort_order = COALESCE(?8, sort_order), notes = CASE WHEN ?21 THEN ?9 ELSE notes "
        "END, cc_closing_day = CASE WHEN ?22 THEN ?10 ELSE cc_closing_day END, cc_payment_day = CASE WHEN ?23 THEN "
        "?11 ELSE cc_payment_day END, cc_payment_account_id = CASE WHEN ?18 THEN ?12 ELSE cc_payment_account_id END, "
        "cc_is_autopay = COALESCE(?13, cc_is_autopay), cc_payment_type = COALESCE(?14, cc_payment_type), "
        "cc_fixed_amount = CASE WHEN ?26 THEN ?15 ELSE cc_fixed_amount END, loc_payment_type = CASE WHEN ?24 THEN ?16 "
        "ELSE "
        "loc_payment_type END WHERE id = ?17",
        {sqlite::optional_text(f.name),
         sqlite::optional_text(f.type),
         sqlite::optional_float(f.current_balance),
         limit,
         rate,
         monthly,
         sqlite::optional_int(f.is_active),
         sqlite::optional_int(f.sort_order),
         notes,
         closing,
         due,
         paying_id,
         sqlite::optional_int(f.cc_is_autopay),
         sqlite::optional_text(f.cc_payment_type),
         fixed,
         line_type,
         id,
         paying_sent,
         limit_sent,
         rate_sent,
         notes_sent,
         closing_sent,
         due_sent,
         line_sent,
         monthly_sent,
         fixed_sent});
    if (!updated) return std::unexpected(db::WriteError::sqlite(updated.error()));
    if (mode_changed) {
      if (auto r = cards::follow_mode_change(conn, id, cards::ModeDoor::AccountEdit, false, today); !r) {
        return std::unexpected(r.error());
      }
      return get_account(conn, id);
    }
    auto fields_after = db::payment_fields(conn, id);
    if (!fields_after) return std::unexpected(fields_after.error());
    if (*fields_after != *fields_before) {
      if (auto r = db::follow_account_fields(conn, id, *was_paid_by_bill, today); !r) {
        return std::unexpected(r.error());
      }
    }
    return get_account(conn, id);
  });
}

db::WriteResult<nlohmann::json> update_balance(sqlite::Connection& conn, std::int64_t id, const BalanceInput& input,
                                               engine::Date today) {
  const double balance =
      input.posted_balance ? *input.posted_balance + input.pending_amount.value_or(0.0) : *input.current_balance;
  const std::string recorded_on = engine::date_text(today);
  auto written = db::in_transaction(conn, [&]() -> db::WriteResult<void> {
    auto stored = stored_account(conn, id);
    if (!stored) return std::unexpected(stored.error());
    // A closed account is out of the projection: a balance typed for it would
    // be logged and shown nowhere.
    if (auto open = db::check_accounts_open(conn, {id}); !open) return open;
    if (auto ok = check_card_balance((*stored)["type"].get<std::string>(), balance); !ok) return ok;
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
