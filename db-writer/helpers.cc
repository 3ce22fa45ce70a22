/*
 * Checks and normalises what a command sends (months, days, rates, amounts, labels, ids) and wraps
 * the SQLite steps that the writers run. A check answers an empty success or the WriteError that
 * refuses the value, and most take optionals and pass over an absent one, so an update can hand in
 * just the fields it has. The checks that need the database read through the caller's connection
 * and open no transaction themselves, so they hold for a write only when both run between the same
 * begin_tx and commit_tx. SQLite errors are converted to WriteError on the way out, except in the
 * few helpers that answer a plain sqlite::Result.
 */
#include "db-writer/helpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "db-writer/write_frame.h"
#include "engine/plan.h"

namespace db {
namespace {

// Unicode White_Space in UTF-8, longest encodings first within each lead byte.
constexpr std::string_view kWhiteSpace[] = {
    " ",
    "\t",
    "\n",
    "\v",
    "\f",
    "\r",
    "\xC2\x85",
    "\xC2\xA0",
    "\xE1\x9A\x80",
    "\xE2\x80\x80",
    "\xE2\x80\x81",
    "\xE2\x80\x82",
    "\xE2\x80\x83",
    "\xE2\x80\x84",
    "\xE2\x80\x85",
    "\xE2\x80\x86",
    "\xE2\x80\x87",
    "\xE2\x80\x88",
    "\xE2\x80\x89",
    "\xE2\x80\x8A",
    "\xE2\x80\xA8",
    "\xE2\x80\xA9",
    "\xE2\x80\xAF",
    "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

}  // namespace

// Compares bytes, not decoded characters. Each multi-byte entry includes its lead byte, so a match
// at the end cannot cut the tail off a different character in valid UTF-8. The answer is a view
// into the caller's buffer and must not outlive it.
std::string_view trim_white_space(std::string_view s) {
  bool changed = true;
  while (changed && !s.empty()) {
    changed = false;
    // Each pass strips one white-space character and starts the list again; the loop ends when a
    // whole pass matches nothing, so mixed runs such as a tab followed by a no-break space go too.
    for (auto ws : kWhiteSpace) {
      if (s.starts_with(ws)) {
        s.remove_prefix(ws.size());
        changed = true;
        break;
      }
    }
  }
  // The loop above usually ends with the flag false, so without setting it again the end would not
  // be trimmed.
  changed = true;
  while (changed && !s.empty()) {
    changed = false;
    for (auto ws : kWhiteSpace) {
      if (s.ends_with(ws)) {
        s.remove_suffix(ws.size());
        changed = true;
        break;
      }
    }
  }
  return s;
}

namespace {

// Empty text is not a number. Callers rely on this test before they compute c - '0' or call stoi.
bool all_ascii_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// An optional sign (only "+" when `allow_minus` is false) followed by digits
// only; nothing else is a number.
std::optional<int> small_number(std::string_view s, bool allow_minus) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || (allow_minus && s.front() == '-'))) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A lone sign leaves an empty text and is refused here. The limit of four digits keeps the value
  // within 9999, so the sum below cannot overflow.
  if (!all_ascii_digits(s) || s.size() > 4) return std::nullopt;
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return negative ? -v : v;
}

}  // namespace

WriteResult<std::string> parse_month(std::string_view text, std::string_view field) {
  auto bad = [&] {
    return std::unexpected(WriteError::invalid(fmt::format("bad {}: {}", field, text),
                                               {"bad_month", std::string(field), "", {{"text", text}}}));
  };
  // "YYYY-MM", or "YYYY-MM-01" as every answer gives a month back; a text
  // with room around it or another day is refused rather than guessed at.
  if (text.size() != 7 && !(text.size() == 10 && text.substr(7) == "-01")) return bad();
  // The length is already known to be 7 or 10, so these cuts and text[4] stay inside the text.
  const std::string_view year = text.substr(0, 4);
  const std::string_view month = text.substr(5, 2);
  if (text[4] != '-' || !all_ascii_digits(year) || !all_ascii_digits(month)) return bad();
  // A stored month out of range would break every projection of the plan,
  // so the digits and the month number are checked here, at the door.
  const int m = (month[0] - '0') * 10 + (month[1] - '0');
  if (m < 1 || m > 12) return bad();
  // stoi cannot throw here: the year is exactly four ASCII digits by now.
  const int y = std::stoi(std::string(year));
  if (y < engine::kFirstPlanYear || y > engine::kLastPlanYear) {
    return std::unexpected(WriteError::invalid(
        fmt::format("bad {}: {} ({})", field, text, engine::kPlanYearsText),
        {"month_out_of_years",
         std::string(field),
         "",
         {{"text", text}, {"first_year", engine::kFirstPlanYear}, {"last_year", engine::kLastPlanYear}}}));
  }
  // The digits are copied as text, which keeps their leading zeros: "2027-01" and "2027-01-01"
  // both give "2027-01-01".
  return fmt::format("{}-{}-01", year, month);
}

// The stored text is written anew from the parsed date, so differently spelled days end up in one
// form. The refusal carries the text as sent, before trimming.
WriteResult<std::string> parse_day(std::string_view text, std::string_view field) {
  auto date = engine::parse_date(trim_white_space(text));
  if (!date || !engine::in_plan_years(*date)) {
    return std::unexpected(WriteError::invalid(fmt::format("{} must be a date (YYYY-MM-DD)", field),
                                               {"not_a_day", std::string(field), "", {{"text", text}}}));
  }
  return engine::date_text(*date);
}

// Zero passes. The refusal names the field "amount" whichever entry of the list was negative.
WriteResult<void> check_amount_not_negative(std::initializer_list<std::optional<double>> amounts) {
  for (const auto& amount : amounts) {
    if (amount && *amount < 0) {
      return std::unexpected(WriteError::invalid("amount must be non-negative", {"negative", "amount"}));
    }
  }
  return {};
}

namespace {

// Tables of the kinds check_references can look up. Any other kind gives an empty name, which
// would leave its FROM clause without a table, so a new kind needs a case here first.
std::string_view referenced_table(RowKind kind) {
  switch (kind) {
    case RowKind::Account: return "accounts";
    case RowKind::Bill: return "bills";
    case RowKind::IncomeStream: return "income_streams";
    case RowKind::Scenario: return "scenarios";
    case RowKind::SandboxSession: return "sandbox_sessions";
    case RowKind::Transfer: return "transfers";
    default: return {};
  }
}

}  // namespace

// The ids are tried in the order given and the first one without a row is the one named. The table
// name is formatted into the SQL because SQLite cannot bind one; the id itself is bound.
WriteResult<void> check_references(sqlite::Connection& conn, RowKind kind,
                                   std::initializer_list<std::optional<std::int64_t>> ids) {
  const std::string sql = fmt::format("SELECT EXISTS(SELECT 1 FROM {} WHERE id = ?1)", referenced_table(kind));
  for (const auto& id : ids) {
    if (!id) continue;
    auto found = query_count(conn, sql, {*id});
    if (!found) return std::unexpected(found.error());
    if (*found == 0) return std::unexpected(not_found(kind, *id));
  }
  return {};
}

namespace {

// Tables whose rows carry sandbox_session_id, as plan_of_item needs. This differs from
// referenced_table: one-time items are here, while accounts, scenarios and sessions are not.
std::string_view item_table(RowKind kind) {
  switch (kind) {
    case RowKind::Bill: return "bills";
    case RowKind::IncomeStream: return "income_streams";
    case RowKind::OneTimeIncome: return "one_time_income";
    case RowKind::OneTimeExpenses: return "one_time_expenses";
    case RowKind::Transfer: return "transfers";
    default: return {};
  }
}

// "what-if "{label}"", or "the live plan" for none.
WriteResult<std::string> plan_words(sqlite::Connection& conn, std::optional<std::int64_t> plan) {
  if (!plan) return std::string("the live plan");
  auto label = conn.query_optional_text("SELECT label FROM sandbox_sessions WHERE id = ?1", {*plan});
  if (!label) {
    // A session id without a row still gets words, by its number, so the refusal being built is
    // not replaced by a lookup error. A row whose label is NULL takes the other way out and reads
    // as an empty label.
    if (label.error().message == sqlite::no_rows_error().message) return fmt::format("what-if {}", *plan);
    return std::unexpected(WriteError::sqlite(label.error()));
  }
  return fmt::format("what-if \"{}\"", label->value_or(""));
}

}  // namespace

// Two kinds of "nothing" are kept apart: an item without a row is a not-found error, while a row
// whose sandbox_session_id is NULL is a success holding nullopt, meaning the live plan.
WriteResult<std::optional<std::int64_t>> plan_of_item(sqlite::Connection& conn, RowKind kind, std::int64_t id) {
  auto st = conn.prepare(fmt::format("SELECT sandbox_session_id FROM {} WHERE id = ?1", item_table(kind)));
  if (!st) return std::unexpected(WriteError::sqlite(st.error()));
  if (auto b = st->bind_all({id}); !b) return std::unexpected(WriteError::sqlite(b.error()));
  auto row = st->step();
  if (!row) return std::unexpected(WriteError::sqlite(row.error()));
  if (!*row) return std::unexpected(not_found(kind, id));
  return from_sqlite(st->get_optional_int(0));
}

// Here an absent plan is not skipped: it asks for the live plan. A bill 4 stored in the session
// "Try a move" and asked for with no plan is refused with: bill 4 is in what-if "Try a move", not
// in the live plan.
WriteResult<void> check_item_in_plan(sqlite::Connection& conn, RowKind kind, std::int64_t id,
                                     std::optional<std::int64_t> plan) {
  // A session that is not there is named first: an item cannot be in it.
  if (auto found = check_references(conn, RowKind::SandboxSession, {plan}); !found) return found;
  auto in = plan_of_item(conn, kind, id);
  if (!in) return std::unexpected(in.error());
  // Comparing the optionals covers both cases: two empty ones are equal (live plan), and an empty
  // one differs from every session id.
  if (*in == plan) return {};
  auto where = plan_words(conn, *in);
  if (!where) return std::unexpected(where.error());
  auto asked = plan_words(conn, plan);
  if (!asked) return std::unexpected(asked.error());
  auto session = [](std::optional<std::int64_t> p) { return p ? nlohmann::json(*p) : nlohmann::json(nullptr); };
  return std::unexpected(
      WriteError::invalid(fmt::format("{} {} is in {}, not in {}", row_kind_text(kind), id, *where, *asked),
                          {"not_in_plan",
                           "",
                           std::string(row_kind_text(kind)),
                           {{"id", id}, {"in_sandbox", session(*in)}, {"asked_sandbox", session(plan)}}}));
}

// Existence is checked for the whole list before any account is tested for being closed. With a
// closed account 5 followed by a missing 99, the answer is that 99 was not found.
WriteResult<void> check_accounts_open(sqlite::Connection& conn,
                                      std::initializer_list<std::optional<std::int64_t>> account_ids) {
  if (auto found = check_references(conn, RowKind::Account, account_ids); !found) return found;
  for (const auto& id : account_ids) {
    if (!id) continue;
    auto closed = query_count(conn, "SELECT EXISTS(SELECT 1 FROM accounts WHERE id = ?1 AND is_active = 0)", {*id});
    if (!closed) return std::unexpected(closed.error());
    if (*closed != 0) {
      return std::unexpected(
          WriteError::invalid(fmt::format("account {} is closed", *id), {"closed", "", "account", {{"id", *id}}}));
    }
  }
  return {};
}

// Judges only the account's type. An account without a row, or with a NULL type, passes, so a
// caller that needs it to exist must also run check_references or check_accounts_open.
WriteResult<void> check_pays_bills(sqlite::Connection& conn, const BillPayer& payer,
                                   std::optional<std::int64_t> account_id) {
  if (!account_id) return {};
  auto type = conn.query_optional_text("SELECT type FROM accounts WHERE id = ?1", {*account_id});
  if (!type) {
    if (type.error().message == sqlite::no_rows_error().message) return {};
    return std::unexpected(WriteError::sqlite(type.error()));
  }
  if (!*type) return {};
  // A credit card is refused for every payer; other debt types are refused only while line_may_pay
  // is false.
  if (**type == "credit_card" || (!payer.line_may_pay && engine::is_debt_type(**type))) {
    return std::unexpected(
        WriteError::invalid(fmt::format("{} must be an account bills are paid from, not a credit card{}.", payer.who,
                                        payer.line_may_pay ? "" : " or a credit line"),
                            {"not_a_payer", "", "account", {{"id", *account_id}}}));
  }
  return {};
}

// An absent label passes, but one made only of white space is refused. The trimmed text is used
// for the test alone and is not handed back.
WriteResult<void> check_label(std::optional<std::string_view> text, std::string_view field) {
  if (text && trim_white_space(*text).empty()) {
    return std::unexpected(WriteError::required(field));
  }
  return {};
}

// Both limits are allowed values. NaN fails the comparisons and so does not fit.
bool rate_fits(double rate) { return rate >= kLowestYearlyRate && rate <= kHighestYearlyRate; }

WriteResult<void> check_yearly_rate(std::string_view field, std::optional<double> rate) {
  if (rate && !rate_fits(*rate)) {
    return std::unexpected(WriteError::invalid(
        fmt::format("{} must be between -100% and 1000% a year", field),
        {"rate_range", std::string(field), "", {{"lowest", kLowestYearlyRate}, {"highest", kHighestYearlyRate}}}));
  }
  return {};
}

// The error data carries the current month as the earliest one still accepted, so the caller can
// offer it.
WriteError month_past_refusal(std::string_view month, engine::Date today, std::string_view field) {
  return WriteError::invalid(
      "past months can't be changed",
      {"month_past", std::string(field), "", {{"month", std::string(month)}, {"earliest", current_month_text(today)}}});
}

// With today at 2026-06-15, "2026-05-01" is refused and "2026-06-01" passes. The month must
// already be in parse_month's form: a bare "2026-06" sorts before "2026-06-01" and would be
// refused.
WriteResult<void> check_month_not_past(std::string_view month, engine::Date today) {
  // Both are "YYYY-MM-01": their text order is the months' order.
  if (month < current_month_text(today)) return std::unexpected(month_past_refusal(month, today));
  return {};
}

// A value of 1 or more is read as a percentage, anything below as a fraction already: 25 becomes
// 0.25, 1 becomes 0.01, and 0.25 stays. Convert a rate once only, since 250 becomes 2.5 and a
// second pass would make that 0.025. The negated comparison lets NaN through unchanged.
double interest_rate_fraction(double sent) {
  if (!(sent >= 1.0)) return sent;
  // Rounding the quotient to eight decimal places removes the small binary remainders the division
  // can leave.
  constexpr double kPlaces = 1e8;
  // nearbyint rounds to the nearest, ties to even, in the default mode.
  return std::nearbyint(sent / 100.0 * kPlaces) / kPlaces;
}

std::optional<double> interest_rate_fraction(std::optional<double> sent) {
  if (!sent) return std::nullopt;
  return interest_rate_fraction(*sent);
}

Clearable<double> interest_rate_fraction(const Clearable<double>& sent) {
  if (!sent) return std::nullopt;
  return Clearable<double>{std::in_place, interest_rate_fraction(*sent)};
}

// The limit applies to the size whatever the sign, and NaN does not fit.
bool amount_fits(double amount) { return std::fabs(amount) <= kLargestAmount; }

WriteResult<void> check_amount_size(std::initializer_list<std::optional<double>> amounts) {
  for (const auto& amount : amounts) {
    if (amount && !amount_fits(*amount)) {
      return std::unexpected(
          WriteError::invalid("amount is too large", {"too_large", "amount", "", {{"largest", kLargestAmount}}}));
    }
  }
  return {};
}

// The zero padding matters: check_month_not_past compares these texts as text, and without it
// October would sort before June.
std::string current_month_text(engine::Date today) {
  return fmt::format("{:04}-{:02}-01", static_cast<int>(today.year()), static_cast<unsigned>(today.month()));
}

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                          "May",       "June",     "July",     "August",
                                                          "September", "October",  "November", "December"};

}  // namespace

// Turns a stored type into words for a sentence: "credit_card" becomes "credit card". Only
// "line_of_credit" needs its own case, as replacing the underscores would give "line of credit".
std::string account_type_words(std::string_view type) {
  if (type == "line_of_credit") return "credit line";
  std::string out(type);
  std::ranges::replace(out, '_', ' ');
  return out;
}

// "2026-06-01" becomes "June 2026". A text that is not a date is returned as it came.
std::string month_label(std::string_view month) {
  auto date = engine::parse_date(month);
  if (!date) return std::string(month);
  return fmt::format("{} {}", kMonthNames[static_cast<unsigned>(date->month()) - 1], static_cast<int>(date->year()));
}

// Reads by position and never refuses: an unreadable year counts as 0 and an unreadable month as
// 1, so an empty text gives "0000-02-01". "2026-12-01" rolls over to "2027-01-01", as does any
// month number above 12.
std::string next_month_text(std::string_view month) {
  const int year = month.size() >= 4 ? small_number(month.substr(0, 4), true).value_or(0) : 0;
  const int m = month.size() >= 7 ? small_number(month.substr(5, 2), false).value_or(1) : 1;
  if (m >= 12) return fmt::format("{:04}-{:02}-01", year + 1, 1);
  return fmt::format("{:04}-{:02}-01", year, m + 1);
}

engine::Date writer_month_start(engine::Date d) { return engine::Date{d.year(), d.month(), std::chrono::day{1}}; }

// Runs a prepared statement that takes two texts and reads its first column as a flag. A result
// without rows is an error, not false.
sqlite::Result<bool> query_bool(sqlite::Statement& stmt, std::string_view a, std::string_view b) {
  // Every way out passes through here, so the statement is reset and can be run again by the
  // caller even after an error.
  auto finish = [&](sqlite::Result<bool> r) {
    (void)stmt.reset();
    return r;
  };
  if (auto bound = stmt.bind_all({std::string(a), std::string(b)}); !bound) {
    return finish(std::unexpected(bound.error()));
  }
  auto more = stmt.step();
  if (!more) return finish(std::unexpected(more.error()));
  if (!*more) return finish(std::unexpected(sqlite::no_rows_error()));
  auto v = stmt.get_int(0);
  if (!v) return finish(std::unexpected(v.error()));
  return finish(*v != 0);
}

sqlite::Result<sqlite::Statement> prepare_statement(sqlite::Connection& conn, std::string_view sql) {
  return conn.prepare(sql);
}

// The query must select the id as its first column.
sqlite::Result<std::int64_t> row_id(const sqlite::Statement& row) { return row.get_int(0); }

// IMMEDIATE takes SQLite's write lock at once, so a competing writer shows up here and not halfway
// through, and what the checks read cannot be changed by another connection before the write.
// SQLite refuses a BEGIN inside an open transaction.
WriteResult<void> begin_tx(sqlite::Connection& conn) { return from_sqlite(conn.exec("BEGIN IMMEDIATE")); }
WriteResult<std::int64_t> execute_no_params(sqlite::Connection& conn, std::string_view sql) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  // SQLite would run unbound parameters as NULL, so a statement that has any is refused before it
  // can change a row.
  if (stmt->parameter_count() != 0) {
    return std::unexpected(WriteError::sqlite(sqlite::parameter_count_error(0, stmt->parameter_count())));
  }
  // One step carries an INSERT, UPDATE or DELETE to its end; rows of a query would not be read.
  if (auto stepped = stmt->step(); !stepped) return std::unexpected(WriteError::sqlite(stepped.error()));
  return static_cast<std::int64_t>(conn.changes());
}

WriteResult<std::string> query_text_value(sqlite::Statement& stmt) {
  auto finish = [&](WriteResult<std::string> r) {
    (void)stmt.reset();
    return r;
  };
  if (stmt.parameter_count() != 0) {
    return finish(std::unexpected(WriteError::sqlite(sqlite::parameter_count_error(0, stmt.parameter_count()))));
  }
  auto more = stmt.step();
  if (!more) return finish(std::unexpected(WriteError::sqlite(more.error())));
  if (!*more) return finish(std::unexpected(WriteError::sqlite(sqlite::no_rows_error())));
  auto text = stmt.get_text(0);
  if (!text) return finish(std::unexpected(WriteError::sqlite(text.error())));
  // The text is moved into the result before finish resets the statement, since SQLite's column
  // text does not outlast a reset.
  return finish(std::move(*text));
}

WriteResult<std::int64_t> query_count(sqlite::Connection& conn, std::string_view sql,
                                      const std::vector<sqlite::Value>& params) {
  return from_sqlite(conn.query_int(sql, params));
}

// COMMIT can fail, for example on a busy database, and leave the transaction open. Rolling back
// then frees the connection for the next write; after a successful commit it does nothing. The
// caller gets the result of COMMIT itself.
WriteResult<void> commit_tx(sqlite::Connection& conn) {
  auto r = conn.exec("COMMIT");
  rollback_if_open(conn);
  return from_sqlite(std::move(r));
}

// SQLite ends a transaction by itself after some errors, and a ROLLBACK would then fail, so
// autocommit is asked first. The outcome of the rollback is dropped, which leaves the earlier
// error as the one reported.
void rollback_if_open(sqlite::Connection& conn) {
  if (!conn.autocommit()) (void)conn.exec("ROLLBACK");
}

}  // namespace db
