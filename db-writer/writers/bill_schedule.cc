/*
 * Writes a bill's dated amount changes and the usual monthly amounts of seasonal bills. A change
 * is either standing, in force from its month until the next standing change, or for one month
 * alone; a standing "resume" carries no amount and ends the one before it. The entry points for
 * users check month and amount, then do their reads and writes in one transaction and mostly
 * answer with the row read back. The helpers in namespace db and set_usual_amount_row open no
 * transaction, so a caller that combines them with other writes has to hold one.
 */
#include "db-writer/writers/bill_schedule.h"

#include <fmt/format.h>

#include <cmath>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/bills.h"

namespace db {

// These words are stored in the source column and compared there by SQL, as in
// standing_bill_change and in the update below, so changing one would cut off the rows already
// stored under it.
std::string_view change_source_text(ChangeSource source) {
  switch (source) {
    case ChangeSource::User: return "user";
    case ChangeSource::Prune: return "prune";
    case ChangeSource::Statement: return "statement";
    case ChangeSource::System: return "system";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "user";
}

// Without an amount the row becomes a "resume" with a null value. The conflict key includes
// one_month, so a standing and a one-month change can share a month, while a second write of the
// same sort replaces the first: its kind, value, label and source change, its id stays. The WHERE
// after the key has to agree with the table's partial unique index, or SQLite rejects the
// statement; it also keeps rows of a sandbox session from being overwritten.
WriteResult<void> upsert_bill_change(sqlite::Connection& conn, std::int64_t bill_id, ChangeSource source,
                                     std::string_view month, std::optional<double> amount,
                                     const std::optional<std::string>& label, bool one_month) {
  return from_sqlite(conn.execute(
      "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, label, source, one_month) "
      "VALUES ('bill', ?1, ?2, ?3, ?4, ?5, ?6, ?7) "
      "ON CONFLICT(item_type, item_id, effective_month, one_month) WHERE sandbox_session_id IS NULL "
      "DO UPDATE SET kind = excluded.kind, value = excluded.value, label = excluded.label, source = excluded.source",
      {bill_id, std::string(month), std::string(amount ? "set" : "resume"), sqlite::optional_float(amount),
       sqlite::optional_text(label), std::string(change_source_text(source)), std::int64_t{one_month ? 1 : 0}}));
}

// Finds the latest live standing change dated in or before the month. With a "set" of 80 in
// January and a "resume" in March, February answers 80 and April answers the "resume". So a result
// that is present does not yet mean an amount is in force: callers must look at is_resume too.
// Empty means no such change exists. Giving leaving_out passes over the rows of that source, which
// shows what would stand without them.
WriteResult<std::optional<StandingChange>> standing_bill_change(sqlite::Connection& conn, std::int64_t bill_id,
                                                                std::string_view month,
                                                                std::optional<ChangeSource> leaving_out) {
  auto stmt = from_sqlite(
      conn.prepare("SELECT kind = 'resume', source, value FROM amount_changes WHERE item_type = 'bill' AND "
                   "item_id = ?1 AND effective_month <= ?2 AND sandbox_session_id IS NULL AND one_month = 0 AND "
                   "kind IN ('set', 'resume') AND (?3 IS NULL OR source <> ?3) ORDER BY effective_month DESC "
                   "LIMIT 1"));
  if (!stmt) return std::unexpected(stmt.error());
  // Bound as null when nothing is left out, which switches the source condition off in the query.
  const std::optional<std::string> left_out =
      leaving_out ? std::optional<std::string>(change_source_text(*leaving_out)) : std::nullopt;
  if (auto b = from_sqlite(stmt->bind_all({bill_id, std::string(month), sqlite::optional_text(left_out)})); !b) {
    return std::unexpected(b.error());
  }
  auto has_row = from_sqlite(stmt->step());
  if (!has_row) return std::unexpected(has_row.error());
  if (!*has_row) return std::optional<StandingChange>{};
  auto is_resume = from_sqlite(stmt->get_int(0));
  if (!is_resume) return std::unexpected(is_resume.error());
  auto source = from_sqlite(stmt->get_text(1));
  if (!source) return std::unexpected(source.error());
  // The value starts empty and is read for a "set" only, so a "resume" never hands an amount to
  // the caller.
  StandingChange out{std::nullopt, std::move(*source), *is_resume != 0};
  if (!out.is_resume) {
    auto value = from_sqlite(stmt->get_optional_float(2));
    if (!value) return std::unexpected(value.error());
    out.value = *value;
  }
  return std::optional<StandingChange>{std::move(out)};
}

// Deleting nothing is no error here, so callers need not know whether the month had such a change.
// A standing change in the same month stays.
WriteResult<void> delete_bill_one_month_change(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month) {
  return from_sqlite(
      conn.execute("DELETE FROM amount_changes WHERE item_type = 'bill' AND item_id = ?1 AND effective_month = ?2 "
                   "AND sandbox_session_id IS NULL AND one_month = 1",
                   {bill_id, std::string(month)}));
}

}  // namespace db

namespace bill_schedule {
namespace {

using db::WriteError;
using db::WriteResult;

WriteResult<void> check_bill(sqlite::Connection& conn, std::int64_t bill_id) {
  return db::check_references(conn, db::RowKind::Bill, {bill_id});
}

// The write shared by the one-month and the standing change: the bill's
// existence, the upsert, and the entry read back by the row's id.
WriteResult<nlohmann::json> write_user_change(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month,
                                              std::optional<double> amount, const std::optional<std::string>& label,
                                              bool one_month, engine::Date today) {
  // Everything that can be judged without the database is checked first, so bad input opens no
  // transaction. From here on the normalised month is used, because the lookups compare months as
  // text.
  auto normalised = db::parse_month(month, "effective_month");
  if (!normalised) return std::unexpected(normalised.error());
  if (auto ok = db::check_month_not_past(*normalised, today); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_not_negative({amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({amount}); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (auto ok = check_bill(conn, bill_id); !ok) return std::unexpected(ok.error());
    if (auto w = db::upsert_bill_change(conn, bill_id, db::ChangeSource::User, *normalised, amount, label, one_month);
        !w) {
      return std::unexpected(w.error());
    }
    // The row is looked up by its key because the upsert may have updated an existing row, in
    // which case SQLite's last inserted row id would not point to it.
    auto id = find_bill_change(conn, bill_id, *normalised, one_month);
    if (!id) return std::unexpected(id.error());
    return get_bill_schedule_entry(conn, *id);
  });
}

// Month of the year from the two month digits of a "YYYY-MM-01" text: an
// optional sign and digits, nothing else.
std::optional<std::int64_t> month_digits(std::string_view month) {
  // The digits sit at positions 5 and 6, so seven characters must be there before they are cut
  // out: "2027-03-01" gives "03", read as 3. The cut then holds two characters, which makes the
  // look at s[0] valid.
  if (month.size() < 7) return std::nullopt;
  std::string_view s = month.substr(5, 2);
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return std::nullopt;
  std::int64_t n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    n = n * 10 + (s[i] - '0');
  }
  return negative ? -n : n;
}

}  // namespace

// Searches by the same key the upsert conflicts on, so the row found is the one just written, and
// the one_month flag decides between two changes sharing a month.
WriteResult<std::int64_t> find_bill_change(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month,
                                           bool one_month) {
  return db::from_sqlite(
      conn.query_int("SELECT id FROM amount_changes WHERE item_type = 'bill' AND item_id = ?1 AND effective_month = ?2 "
                     "AND sandbox_session_id IS NULL AND one_month = ?3",
                     {bill_id, std::string(month), std::int64_t{one_month ? 1 : 0}}));
}

// The selected columns and the names below pair up by position, so both lists must change
// together. A "resume" is answered with a null amount whatever its value column holds. Rows of a
// sandbox session can be read here too, as the id alone chooses the row.
WriteResult<nlohmann::json> get_bill_schedule_entry(sqlite::Connection& conn, std::int64_t entry_id) {
  using loader::ColumnRead;
  return db::read_typed_record(
      conn,
      "SELECT id, item_id, effective_month, CASE WHEN kind = 'resume' THEN NULL ELSE value END, label, created_at, "
      "one_month FROM amount_changes WHERE id = ?1 AND item_type = 'bill'",
      entry_id,
      {{"id", ColumnRead::Int},
       {"bill_id", ColumnRead::Int},
       {"effective_month", ColumnRead::Text},
       {"amount", ColumnRead::OptionalNumber},
       {"label", ColumnRead::OptionalText},
       {"created_at", ColumnRead::Text},
       {"one_month", ColumnRead::Flag}},
      db::RowKind::BillScheduleEntry);
}

// The amount is required, so this path cannot write a "resume". Any standing change stays in place
// and the months around this one keep their amounts.
WriteResult<nlohmann::json> set_month_override(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month,
                                               double amount, const std::optional<std::string>& label,
                                               engine::Date today) {
  return write_user_change(conn, bill_id, month, amount, label, true, today);
}

// Writes a standing change, in force until the bill's next one; leaving the amount out writes a
// "resume" from that month.
WriteResult<nlohmann::json> create_bill_schedule(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month,
                                                 std::optional<double> amount, const std::optional<std::string>& label,
                                                 engine::Date today) {
  // A "resume" carries no label: it only ends the amount before it.
  return write_user_change(conn, bill_id, month, amount, amount ? label : std::nullopt, false, today);
}

namespace {

// An entry moved to another month must not land on a month where its bill
// already has an entry of its kind (one-month or standing, live or of the
// same what-if session): "Rent already has a change in March 2027".
WriteResult<void> check_month_free(sqlite::Connection& conn, std::int64_t entry_id, const std::string& month) {
  // The outer SELECT gives one row in any case, with null when the month is free. IS rather than =
  // compares the sessions, since two live rows both hold null there and = would never match them.
  // Leaving out the entry's own id lets it be saved again in the month it already has.
  auto label = db::from_sqlite(conn.query_optional_text(
      "SELECT (SELECT b.label FROM amount_changes a JOIN amount_changes o ON o.item_type = a.item_type AND "
      "o.item_id = a.item_id AND o.one_month = a.one_month AND o.sandbox_session_id IS a.sandbox_session_id AND "
      "o.id <> a.id AND o.effective_month = ?2 JOIN bills b ON b.id = a.item_id WHERE a.id = ?1 LIMIT 1)",
      {entry_id, month}));
  if (!label) return std::unexpected(label.error());
  if (!*label) return {};
  return std::unexpected(
      WriteError::invalid(fmt::format("{} already has a change in {}", **label, db::month_label(month))));
}

}  // namespace

// Fields not sent keep what is stored. Sending an amount turns a "resume" into a "set" and makes
// the change the user's own; moving or relabelling alone keeps the source, so a "prune" row edited
// that way still counts as the payoff plan's. An amount left out means unchanged, so a "set"
// cannot be turned into a "resume" here.
WriteResult<nlohmann::json> update_bill_schedule(sqlite::Connection& conn, std::int64_t entry_id,
                                                 std::optional<double> amount, const db::Clearable<std::string>& label,
                                                 const std::optional<std::string>& effective_month,
                                                 engine::Date today) {
  std::optional<std::string> month;
  if (effective_month) {
    auto parsed = db::parse_month(*effective_month, "effective_month");
    if (!parsed) return std::unexpected(parsed.error());
    month = std::move(*parsed);
  }
  if (auto ok = db::check_amount_not_negative({amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({amount}); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    // An UPDATE that matches no row succeeds in SQL, so an unknown id has to be caught before it.
    if (auto ok = db::check_exists(conn, "SELECT id FROM amount_changes WHERE id = ?1 AND item_type = 'bill'",
                                   db::RowKind::BillScheduleEntry, entry_id);
        !ok) {
      return std::unexpected(ok.error());
    }
    if (month) {
      // An entry moved to another month goes to a month a new one could
      // take; one kept in its own month, past or not, keeps it.
      auto stored = db::from_sqlite(
          conn.query_optional_text("SELECT effective_month FROM amount_changes WHERE id = ?1", {entry_id}));
      if (!stored) return std::unexpected(stored.error());
      if (stored->value_or("") != *month) {
        if (auto ok = db::check_month_not_past(*month, today); !ok) return std::unexpected(ok.error());
      }
      if (auto free = check_month_free(conn, entry_id, *month); !free) return std::unexpected(free.error());
    }
    // The label needs two parameters: ?5 says whether one was sent, ?2 is its new text or null.
    // Testing ?2 alone could not tell clearing the label from leaving it as it is.
    if (auto w = db::from_sqlite(
            conn.execute("UPDATE amount_changes SET value = COALESCE(?1, value), "
                         "kind = CASE WHEN ?1 IS NOT NULL THEN 'set' ELSE kind END, "
                         "source = CASE WHEN ?1 IS NOT NULL THEN 'user' ELSE source END, "
                         "label = CASE WHEN ?5 THEN ?2 ELSE label END, effective_month = COALESCE(?3, effective_month) "
                         "WHERE id = ?4 AND item_type = 'bill' AND (?1 IS NULL OR kind IN ('set', 'resume'))",
                         {sqlite::optional_float(amount), sqlite::optional_text(db::given(label)),
                          sqlite::optional_text(month), entry_id, db::sent(label)}));
        !w) {
      return std::unexpected(w.error());
    }
    return get_bill_schedule_entry(conn, entry_id);
  });
}

// Usual amounts are kept by month number without a year: 90 for "2027-03-01" is stored for month 3
// and so stands for March of any year. The bill's one-month change dated exactly 2027-03-01 is
// then deleted, while one for March 2028 stays. These are two writes, so the caller must hold a
// transaction, and the month must come normalised because the deletion matches its text.
WriteResult<void> set_usual_amount_row(sqlite::Connection& conn, std::int64_t bill_id, std::string_view month,
                                       double amount) {
  auto seasonal = conn.query_int("SELECT is_seasonal FROM bills WHERE id = ?1", {bill_id});
  if (!seasonal) return std::unexpected(db::not_found(db::RowKind::Bill, bill_id));
  if (*seasonal == 0) return std::unexpected(WriteError::invalid("only a seasonal bill has a usual amount per month"));
  if (auto own = bills::check_bill_amount_is_own(conn, bill_id); !own) return own;
  auto month_number = month_digits(month);
  if (!month_number) return std::unexpected(WriteError::invalid(fmt::format("bad effective_month: {}", month)));
  // set_bill_usual_amount checks just the month and relies on these two checks for the amount.
  if (auto ok = db::check_amount_not_negative({amount}); !ok) return ok;
  if (auto ok = db::check_amount_size({amount}); !ok) return ok;
  if (auto w = db::from_sqlite(conn.execute("INSERT INTO monthly_overrides (bill_id, month_number, amount) "
                                            "VALUES (?1,?2,?3) "
                                            "ON CONFLICT(bill_id, month_number) DO UPDATE SET amount=excluded.amount",
                                            {bill_id, *month_number, amount}));
      !w) {
    return w;
  }
  return db::delete_bill_one_month_change(conn, bill_id, month);
}

// The month must not be past even though the amount is stored without its year, because the year
// still picks the one-month change to delete. The answer is built from the input, not read back.
WriteResult<nlohmann::json> set_bill_usual_amount(sqlite::Connection& conn, std::int64_t bill_id,
                                                  std::string_view month, double amount, engine::Date today) {
  auto normalised = db::parse_month(month, "effective_month");
  if (!normalised) return std::unexpected(normalised.error());
  if (auto ok = db::check_month_not_past(*normalised, today); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> WriteResult<nlohmann::json> {
    if (auto w = set_usual_amount_row(conn, bill_id, *normalised, amount); !w) return std::unexpected(w.error());
    nlohmann::json out = nlohmann::json::object();
    out["bill_id"] = bill_id;
    out["month"] = *normalised;
    // JSON has no form for infinity or NaN, so such a value would be answered as null.
    out["amount"] = std::isfinite(amount) ? nlohmann::json(amount) : nlohmann::json(nullptr);
    return out;
  });
}

// Also removes a "resume" left with nothing to end. With a "set" of 80 in March and a "resume" in
// June, deleting March deletes June too. If a "set" of 50 from January is still standing, June
// stays, as it now ends the 50; without it the 50 would run on past June.
WriteResult<void> delete_bill_schedule(sqlite::Connection& conn, std::int64_t entry_id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    struct Deleted {
      std::int64_t bill_id;
      std::string month;
      bool is_resume;
      bool is_sandbox;
      bool one_month;
    };
    // Filled before the delete, because the bill, month and kind are needed afterwards and the row
    // is gone by then. The code after the delete reads it without a check, so it relies on an
    // unknown id having returned an error there.
    std::optional<Deleted> deleted;
    {
      auto stmt = db::from_sqlite(
          conn.prepare("SELECT item_id, effective_month, kind = 'resume', sandbox_session_id, one_month "
                       "FROM amount_changes WHERE id = ?1 AND item_type = 'bill'"));
      if (!stmt) return std::unexpected(stmt.error());
      if (auto b = db::from_sqlite(stmt->bind_all({entry_id})); !b) return b;
      auto has_row = db::from_sqlite(stmt->step());
      if (!has_row) return std::unexpected(has_row.error());
      if (*has_row) {
        auto bill_id = db::from_sqlite(stmt->get_int(0));
        if (!bill_id) return std::unexpected(bill_id.error());
        auto month = db::from_sqlite(stmt->get_text(1));
        if (!month) return std::unexpected(month.error());
        auto is_resume = db::from_sqlite(stmt->get_int(2));
        if (!is_resume) return std::unexpected(is_resume.error());
        auto sandbox = db::from_sqlite(stmt->get_optional_int(3));
        if (!sandbox) return std::unexpected(sandbox.error());
        auto one_month = db::from_sqlite(stmt->get_int(4));
        if (!one_month) return std::unexpected(one_month.error());
        deleted = Deleted{*bill_id, std::move(*month), *is_resume != 0, sandbox->has_value(), *one_month != 0};
      }
    }
    if (auto d = db::delete_named_row(conn, "DELETE FROM amount_changes WHERE id = ?1 AND item_type = 'bill'",
                                      {entry_id}, db::RowKind::BillScheduleEntry, entry_id);
        !d) {
      return d;
    }
    // No live "resume" depends on these: a one-month change ends by itself, a sandbox row is
    // outside the live changes, and a "resume" sets no amount that would need ending.
    if (deleted->one_month || deleted->is_sandbox || deleted->is_resume) return {};

    // Only the nearest later standing change matters, as any further one follows on from that and
    // not from the deleted amount.
    auto next = db::from_sqlite(conn.prepare(
        "SELECT id, kind = 'resume' FROM amount_changes WHERE item_type = 'bill' AND item_id = ?1 AND "
        "effective_month > ?2 AND sandbox_session_id IS NULL AND one_month = 0 AND kind IN ('set', 'resume') "
        "ORDER BY effective_month ASC LIMIT 1"));
    if (!next) return std::unexpected(next.error());
    if (auto b = db::from_sqlite(next->bind_all({deleted->bill_id, deleted->month})); !b) return b;
    auto has_next = db::from_sqlite(next->step());
    if (!has_next) return std::unexpected(has_next.error());
    if (!*has_next) return {};
    auto next_id = db::from_sqlite(next->get_int(0));
    if (!next_id) return std::unexpected(next_id.error());
    auto next_is_resume = db::from_sqlite(next->get_int(1));
    if (!next_is_resume) return std::unexpected(next_is_resume.error());
    // A "set" starts an amount of its own and keeps its meaning without the deleted one.
    if (*next_is_resume == 0) return {};

    // The "resume" ended the deleted amount; it stays only while an earlier
    // standing "set" is still there for it to end.
    auto standing = db::standing_bill_change(conn, deleted->bill_id, deleted->month);
    if (!standing) return std::unexpected(standing.error());
    if (*standing && !(*standing)->is_resume) return {};
    return db::from_sqlite(conn.execute("DELETE FROM amount_changes WHERE id = ?1", {*next_id}));
  });
}

}  // namespace bill_schedule
