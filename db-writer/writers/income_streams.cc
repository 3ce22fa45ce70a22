// Income streams of the live plan: one recurring income with its pay
// schedule, amount, months, deposit account and yearly raise.
#include <fmt/format.h>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/income.h"
#include "db-writer/writers/schedule_checks.h"

namespace income {
namespace {

// Read back after both create and update, so this is the record callers see. The sandbox session
// is not among the columns, so the record does not tell a live stream from a session's own.
constexpr std::string_view kStreamColumns =
    "SELECT id, scenario_id, label, amount, frequency, start_month, end_month, deposit_account_id, notes, "
    "created_at, escalation_rate, raise_month, pay_anchor_date, schedule_checked FROM income_streams WHERE id = ?1";

// Two absent values are equal, while an absent one differs from an empty text, so gaining or
// losing a pay date counts as a change.
bool same_optional_text(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

// A clearable field as the UPDATE takes it: whether to write, and what.
template <typename T>
std::pair<sqlite::Value, sqlite::Value> clearable_params(const db::Clearable<T>& field) {
  // The flag is what separates "not sent" from "clear": both carry a null value, and COALESCE
  // alone would keep the old column for either. A raise month of 4 becomes {1, 4}, a cleared one
  // {1, null}, an absent one {0, null}.
  if (!field) return {std::int64_t{0}, sqlite::null_value()};
  if (!*field) return {std::int64_t{1}, sqlite::null_value()};
  return {std::int64_t{1}, sqlite::Value(**field)};
}

// The columns an update falls back on when the patch leaves them out, and compares with to see
// whether paydays move.
struct StoredSchedule {
  std::string frequency;
  std::optional<std::string> anchor;
  std::string start_month;
  std::optional<std::string> end_month;
};

// Every failure here, a statement that does not prepare included, is answered as a missing stream.
// Call it before the UPDATE runs, since the caller needs the old values.
db::WriteResult<StoredSchedule> read_schedule(sqlite::Connection& conn, std::int64_t id) {
  auto not_found = [&] { return std::unexpected(db::not_found(db::RowKind::IncomeStream, id)); };
  auto stmt =
      conn.prepare("SELECT frequency, pay_anchor_date, start_month, end_month FROM income_streams WHERE id = ?1");
  if (!stmt || !stmt->bind_all({id})) return not_found();
  auto row = stmt->step();
  if (!row || !*row) return not_found();
  auto frequency = stmt->get_text(0);
  auto anchor = stmt->get_optional_text(1);
  auto start = stmt->get_text(2);
  auto end = stmt->get_optional_text(3);
  // These test whether the reads worked, not whether the columns hold something: a null pay date
  // or end month is a good read of an empty optional and passes.
  if (!frequency || !anchor || !start || !end) return not_found();
  return StoredSchedule{std::move(*frequency), std::move(*anchor), std::move(*start), std::move(*end)};
}

}  // namespace

db::WriteResult<nlohmann::json> get_income_stream(sqlite::Connection& conn, std::int64_t id) {
  return db::read_row_record(conn, kStreamColumns, {id}, db::RowKind::IncomeStream, id);
}

// Checks that need only the request run first, and those that need the database run inside the
// transaction. The first failure is the one reported.
db::WriteResult<nlohmann::json> create_income_stream(sqlite::Connection& conn, const NewIncomeStream& stream) {
  if (auto ok = db::check_label(stream.label); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_not_negative({stream.amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({stream.amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_yearly_rate("escalation_rate", stream.escalation_rate); !ok) {
    return std::unexpected(ok.error());
  }
  // The check hands back the pay date to store, and that result, not the request's own text, goes
  // into the row.
  auto anchor = db::check_frequency(engine::kIncomeFrequencies, stream.frequency, stream.pay_anchor_date);
  if (!anchor) return std::unexpected(anchor.error());
  if (auto ok = db::check_raise_month(stream.raise_month); !ok) return std::unexpected(ok.error());
  auto start = db::parse_month(stream.start_month, "start_month");
  if (!start) return std::unexpected(start.error());
  auto end = db::parse_optional_month(stream.end_month, "end_month");
  if (!end) return std::unexpected(end.error());
  if (auto ok = db::check_month_order(*start, *end); !ok) return std::unexpected(ok.error());
  // Without a raise month the start's month of the year is used: a start of "2031-07-01" stores 7.
  const std::int64_t raise_month = db::raise_month_or_start(stream.raise_month, *start);

  // An error returned from this lambda, even from the final read-back, undoes the insert.
  return db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    if (auto ok = db::check_references(conn, db::RowKind::SandboxSession, {stream.sandbox_session_id}); !ok) {
      return std::unexpected(ok.error());
    }
    if (auto ok = db::check_references(conn, db::RowKind::Scenario, {stream.scenario_id}); !ok) {
      return std::unexpected(ok.error());
    }
    if (auto open = db::check_accounts_open(conn, {stream.deposit_account_id}); !open) {
      return std::unexpected(open.error());
    }
    // The columns not named here, such as schedule_checked and created_at, are left to the table's
    // defaults.
    auto inserted = db::from_sqlite(
        conn.execute("INSERT INTO income_streams (scenario_id, label, amount, frequency, start_month, end_month, "
                     "deposit_account_id, notes, escalation_rate, raise_month, pay_anchor_date, sandbox_session_id) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                     {stream.scenario_id, stream.label, stream.amount, stream.frequency, *start,
                      sqlite::optional_text(*end), sqlite::optional_int(stream.deposit_account_id),
                      sqlite::optional_text(stream.notes), sqlite::optional_float(stream.escalation_rate), raise_month,
                      sqlite::optional_text(*anchor), sqlite::optional_int(stream.sandbox_session_id)}));
    if (!inserted) return std::unexpected(inserted.error());
    // The rowid is that of the connection's latest insert, so no other insert may come between the
    // two calls.
    return get_income_stream(conn, conn.last_insert_rowid());
  });
}

// Merges a patch into the stored row. Fields left out keep their column, but frequency and pay
// date are always checked and written as a merged pair. `today` serves only to choose which
// payment ticks are forgotten.
db::WriteResult<nlohmann::json> update_income_stream(sqlite::Connection& conn, std::int64_t id,
                                                     const IncomeStreamPatch& patch, engine::Date today,
                                                     std::optional<std::int64_t> sandbox_session_id) {
  if (auto ok = db::check_label(patch.label); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_not_negative({patch.amount}); !ok) return std::unexpected(ok.error());
  if (auto ok = db::check_amount_size({patch.amount}); !ok) return std::unexpected(ok.error());
  // An absent rate and a cleared one both reach the check as an empty optional.
  if (auto ok = db::check_yearly_rate("escalation_rate", patch.escalation_rate.value_or(std::nullopt)); !ok) {
    return std::unexpected(ok.error());
  }
  // A cleared raise month has no number to check; it is replaced by the start's month further
  // down.
  if (patch.raise_month && *patch.raise_month) {
    if (auto ok = db::check_raise_month(*patch.raise_month); !ok) return std::unexpected(ok.error());
  }
  std::optional<std::string> start;
  if (patch.start_month) {
    auto parsed = db::parse_month(*patch.start_month, "start_month");
    if (!parsed) return std::unexpected(parsed.error());
    start = std::move(*parsed);
  }
  // Three states: unset keeps the column, set but empty clears it, set with a month replaces it.
  // Assigning an empty parse result below still sets the outer optional, so a clear is not lost.
  db::Clearable<std::string> end;
  if (patch.end_month) {
    auto parsed = db::parse_optional_month(*patch.end_month, "end_month");
    if (!parsed) return std::unexpected(parsed.error());
    end = std::move(*parsed);
  }

  return db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    // The stream is looked up before its schedule is checked, so a bad
    // frequency on a missing id reads as not found.
    if (auto own = db::check_item_in_plan(conn, db::RowKind::IncomeStream, id, sandbox_session_id); !own) {
      return std::unexpected(own.error());
    }
    auto stored = read_schedule(conn, id);
    if (!stored) return std::unexpected(stored.error());
    // Only an account named in the patch is checked. The stored one is not looked at, so a label
    // change does not depend on its state.
    if (auto open = db::check_accounts_open(conn, {patch.deposit_account_id.value_or(std::nullopt)}); !open) {
      return std::unexpected(open.error());
    }
    // A change of either month is checked against the other as it will be
    // stored; a change of neither leaves an older file's months alone.
    if (start || end) {
      // With a stored run of 2030-01-01 to 2030-12-01, a patch of the start to 2031-03 is compared
      // with the stored December. A cleared end is passed on as empty, not replaced by the stored
      // month.
      if (auto ok = db::check_month_order(start.value_or(stored->start_month), end ? *end : stored->end_month); !ok) {
        return std::unexpected(ok.error());
      }
    }
    // A new frequency is checked against the stored pay date when none is sent, and the reverse. A
    // cleared pay date stays empty here and does not fall back on the stored one.
    const std::string frequency = patch.frequency.value_or(stored->frequency);
    const std::optional<std::string> candidate = patch.pay_anchor_date ? *patch.pay_anchor_date : stored->anchor;
    auto anchor = db::check_frequency(engine::kIncomeFrequencies, frequency, candidate);
    if (!anchor) return std::unexpected(anchor.error());

    // The n-th payday of a month may fall on another date now, so the
    // per-payment ticks from this month on no longer mean what they said.
    if (frequency != stored->frequency || !same_optional_text(*anchor, stored->anchor)) {
      if (auto cleared = db::clear_occurrence_completions(conn, "income", id, today); !cleared) {
        return std::unexpected(cleared.error());
      }
    }
    // Sending either field counts, even with an unchanged value. The UPDATE sets the column to 1
    // or leaves it, and never puts it back to 0.
    const bool schedule_checked = patch.frequency || patch.pay_anchor_date || patch.schedule_checked;

    auto [end_given, end_value] = clearable_params(end);
    auto [rate_given, rate_value] = clearable_params(patch.escalation_rate);
    // A cleared raise month is the start month's, as on a create.
    db::Clearable<std::int64_t> raise = patch.raise_month;
    // After this a sent raise month always holds a number, so the UPDATE cannot null the column.
    // Moving the start alone leaves the stored raise month as it is.
    if (raise)
      raise = std::optional<std::int64_t>(db::raise_month_or_start(*raise, start.value_or(stored->start_month)));
    auto [raise_given, raise_value] = clearable_params(raise);
    auto [deposit_given, deposit_value] = clearable_params(patch.deposit_account_id);
    auto [notes_given, notes_value] = clearable_params(patch.notes);
    // Values are listed by parameter number, not by their place in the text: the deposit account
    // is ?6 but its flag is ?16, and notes pair ?7 with ?17. Frequency and pay date need no flag
    // because they were merged above.
    auto updated = db::from_sqlite(conn.execute(
        "UPDATE income_streams SET label = COALESCE(?1, label), amount = COALESCE(?2, amount), "
        "start_month = COALESCE(?3, start_month), end_month = CASE WHEN ?4 THEN ?5 ELSE end_month END, "
        "deposit_account_id = CASE WHEN ?16 THEN ?6 ELSE deposit_account_id END, notes = CASE WHEN ?17 THEN ?7 ELSE "
        "notes END, "
        "escalation_rate = CASE WHEN ?8 THEN ?9 ELSE escalation_rate END, "
        "raise_month = CASE WHEN ?10 THEN ?11 ELSE raise_month END, frequency = ?12, pay_anchor_date = ?13, "
        "schedule_checked = CASE WHEN ?14 THEN 1 ELSE schedule_checked END WHERE id = ?15",
        {sqlite::optional_text(patch.label), sqlite::optional_float(patch.amount), sqlite::optional_text(start),
         end_given, end_value, deposit_value, notes_value, rate_given, rate_value, raise_given, raise_value, frequency,
         sqlite::optional_text(*anchor), std::int64_t{schedule_checked ? 1 : 0}, id, deposit_given, notes_given}));
    if (!updated) return std::unexpected(updated.error());
    return get_income_stream(conn, id);
  });
}

db::WriteResult<void> delete_income_stream(sqlite::Connection& conn, std::int64_t id) {
  return db::in_transaction(conn, [&]() -> db::WriteResult<void> {
    // A what-if stream goes with `delete_sandbox_stream`, through its session.
    if (auto ok = db::check_item_in_plan(conn, db::RowKind::IncomeStream, id, std::nullopt); !ok) return ok;
    return db::from_sqlite(conn.execute("DELETE FROM income_streams WHERE id = ?1", {id}));
  });
}

}  // namespace income
