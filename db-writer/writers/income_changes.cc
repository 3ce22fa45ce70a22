// Amount changes of income streams: rows of `amount_changes` with item_type
// 'income'. At most one "set" or "percent" change sits at one stream, month,
// one-month flag and sandbox; the refusal names the one already there.
#include <fmt/format.h>

#include <array>
#include <cmath>

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/income.h"
#include "engine/engine.h"

namespace income {
namespace {

std::string_view kind_text(ChangeKind kind) { return kind == ChangeKind::Set ? "set" : "percent"; }

// Answers the stored word for the kind, so a caller checks the value and translates the kind in
// one call. A set amount of 0 passes. A percentage is turned into a fraction before the size
// check: 2.5 reaches `db::rate_fits` as 0.025.
db::WriteResult<std::string_view> check_change_value(ChangeKind kind, double value) {
  if (kind == ChangeKind::Set) {
    if (value < 0) return std::unexpected(db::WriteError::invalid("amount must be non-negative"));
    if (auto ok = db::check_amount_size({value}); !ok) return std::unexpected(ok.error());
  } else if (value <= -100) {
    return std::unexpected(db::WriteError::invalid("a change can't take more than 100% away"));
  } else if (!db::rate_fits(value / 100)) {
    return std::unexpected(db::WriteError::invalid("a change can't add more than 1000%"));
  }
  return kind_text(kind);
}

sqlite::Value sandbox_value(const std::optional<std::int64_t>& sandbox) { return sqlite::optional_int(sandbox); }

// The newest set-or-percent change at exactly that place.
db::WriteResult<std::optional<std::int64_t>> find_income_change(sqlite::Connection& conn, std::int64_t stream_id,
                                                                std::string_view month,
                                                                const std::optional<std::int64_t>& sandbox,
                                                                bool one_month) {
  // The sandbox is compared with `IS` because in SQL `NULL = NULL` is not true: with `=`, a
  // live-plan change, whose sandbox is null, would never be found. An "ends" row at the same place
  // is left out by the kind filter and does not count as taken.
  auto stmt =
      db::from_sqlite(conn.prepare("SELECT id FROM amount_changes WHERE item_type = 'income' AND item_id = ?1 "
                                   "AND effective_month = ?2 AND sandbox_session_id IS ?3 AND one_month = ?4 "
                                   "AND kind IN ('set', 'percent') ORDER BY id DESC LIMIT 1"));
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = db::from_sqlite(
          stmt->bind_all({stream_id, std::string(month), sandbox_value(sandbox), std::int64_t{one_month ? 1 : 0}}));
      !b) {
    return std::unexpected(b.error());
  }
  auto row = db::from_sqlite(stmt->step());
  if (!row) return std::unexpected(row.error());
  // No row is an answer, not a failure: the empty inner optional means the place is free. Callers
  // therefore test twice, first the result for an error, then the optional for an id.
  if (!*row) return std::optional<std::int64_t>{};
  auto id = db::from_sqlite(stmt->get_int(0));
  if (!id) return std::unexpected(id.error());
  return std::optional<std::int64_t>{*id};
}

// Every path returns an error, the refusal itself or a failed read, and `upsert_income_change`
// relies on that by taking `.error()` without a test. A successful return added here would break
// that caller.
db::WriteResult<void> refuse_taken_place(sqlite::Connection& conn, std::int64_t found, std::string_view month,
                                         bool one_month) {
  auto stmt = db::from_sqlite(conn.prepare("SELECT kind, value FROM amount_changes WHERE id = ?1"));
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = db::from_sqlite(stmt->bind_all({found})); !b) return std::unexpected(b.error());
  auto row = db::from_sqlite(stmt->step());
  if (!row) return std::unexpected(row.error());
  // The id comes from a lookup made just before, so a row that is gone now is reported as a
  // database error and not as a missing change.
  if (!*row) return std::unexpected(db::WriteError::sqlite(sqlite::no_rows_error()));
  auto kind = db::from_sqlite(stmt->get_text(0));
  if (!kind) return std::unexpected(kind.error());
  auto value = db::from_sqlite(stmt->get_optional_float(1));
  if (!value) return std::unexpected(value.error());
  // A null stored value is worded as 0. For a stored rise of 2.5 percent the bracket holds
  // "+2.5%".
  return std::unexpected(db::WriteError::invalid(fmt::format("{} already has a change ({}). Edit that one instead.",
                                                             db::month_label(month),
                                                             describe_change(*kind, value->value_or(0), one_month))));
}

}  // namespace

db::WriteResult<std::optional<ChangeAmount>> read_change_amount(const nlohmann::json& body) {
  if (!body.is_object()) return std::optional<ChangeAmount>{};
  // A missing key, a null and a string such as "80" all count as not given, so a body with a null
  // percent and a new_amount of 80 reads as Set 80. Whole numbers are accepted and converted to
  // double.
  auto number = [&](const char* key) -> std::optional<double> {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  auto percent = number("percent");
  auto new_amount = number("new_amount");
  // This tests whether a number was given, not whether it is non-zero: 0 for both keys is still
  // refused as both. The range of the number is not looked at here; `check_change_value` does that
  // when a change is written.
  if (percent) {
    if (new_amount) {
      return std::unexpected(
          db::WriteError::invalid("give new_amount or percent, not both", {"amount_and_percent", "new_amount"}));
    }
    return std::optional<ChangeAmount>{ChangeAmount{ChangeKind::Percent, *percent}};
  }
  if (new_amount) return std::optional<ChangeAmount>{ChangeAmount{ChangeKind::Set, *new_amount}};
  return std::optional<ChangeAmount>{};
}

// Only "percent" is written as a percentage; any other kind is worded as a set amount. The plus
// sign is added by hand because formatting writes only the minus: 2.5 gives "+2.5%", -3 gives
// "-3%" and 0 gives "+0%".
std::string describe_change(std::string_view kind, double value, bool one_month) {
  // "{}" writes a double in its shortest exact form (2, 2.5, -3); "{:.2f}"
  // always two decimals.
  std::string text =
      kind == "percent" ? fmt::format("{}{}%", value >= 0 ? "+" : "", value) : fmt::format("set to ${:.2f}", value);
  if (one_month) return fmt::format("this month only: {}", text);
  return text;
}

// Runs its checks first and then writes one row, either over the change already at that place or
// as a new one. Lookup and write are separate statements, so the caller's transaction is what
// keeps another connection from taking the place in between.
db::WriteResult<std::int64_t> upsert_income_change(sqlite::Connection& conn, const IncomeChange& change,
                                                   std::string_view month, bool replace) {
  auto kind = check_change_value(change.kind, change.value);
  if (!kind) return std::unexpected(kind.error());
  if (auto ok = db::check_exists(conn, "SELECT id FROM income_streams WHERE id = ?1", db::RowKind::IncomeStream,
                                 change.income_stream_id);
      !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = db::check_references(conn, db::RowKind::SandboxSession, {change.sandbox_session_id}); !ok) {
    return std::unexpected(ok.error());
  }

  // A sandbox that ends the stream at that month leaves nothing to change.
  auto ends = db::from_sqlite(
      conn.query_int("SELECT EXISTS (SELECT 1 FROM amount_changes WHERE item_type = 'income' AND item_id = ?1 "
                     "AND effective_month = ?2 AND sandbox_session_id IS ?3 AND kind = 'ends')",
                     {change.income_stream_id, std::string(month), sandbox_value(change.sandbox_session_id)}));
  if (!ends) return std::unexpected(ends.error());
  // The one-month flag is not part of this lookup, so an end blocks a one-month change and a
  // lasting one alike. Only an end at exactly this month and in the same sandbox counts.
  if (*ends != 0) {
    return std::unexpected(db::WriteError::invalid("this scenario ends the income that month; remove the end first"));
  }

  // The flag belongs to the place: a one-month change and a lasting one can both sit at the same
  // month of a stream.
  auto found = find_income_change(conn, change.income_stream_id, month, change.sandbox_session_id, change.one_month);
  if (!found) return std::unexpected(found.error());
  if (*found) {
    if (!replace) {
      auto refused = refuse_taken_place(conn, **found, month, change.one_month);
      return std::unexpected(refused.error());
    }
    // The row keeps its id, and a change without a label keeps the stored one. A set of 5000
    // labelled "Raise", replaced by a percentage of 2.5 with no label, becomes 2.5 percent still
    // labelled "Raise".
    auto updated = db::from_sqlite(
        conn.execute("UPDATE amount_changes SET kind = ?1, value = ?2, label = COALESCE(?3, label) WHERE id = ?4",
                     {std::string(*kind), change.value, sqlite::optional_text(change.label), **found}));
    if (!updated) return std::unexpected(updated.error());
    // The overwritten row's own id is returned, since an UPDATE does not move the connection's
    // last insert id.
    return **found;
  }

  auto inserted = db::from_sqlite(conn.execute(
      "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, label, sandbox_session_id, "
      "one_month) VALUES ('income', ?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      {change.income_stream_id, std::string(month), std::string(*kind), change.value,
       sqlite::optional_text(change.label), sandbox_value(change.sandbox_session_id),
       std::int64_t{change.one_month ? 1 : 0}}));
  if (!inserted) return std::unexpected(inserted.error());
  // Read directly after the insert, before another insert on this connection can replace it.
  return conn.last_insert_rowid();
}

db::WriteResult<nlohmann::json> get_income_adjustment(sqlite::Connection& conn, std::int64_t id) {
  using loader::ColumnRead;
  // The names pair with the selected columns by position, which is how `item_id` answers as
  // `income_stream_id`. A column added to or moved in the SELECT needs the same change in this
  // list.
  auto record = db::read_typed_record(conn,
                                      "SELECT id, item_id, effective_month, value, label, sandbox_session_id, "
                                      "created_at, kind, one_month FROM amount_changes WHERE id = ?1 AND item_type = "
                                      "'income'",
                                      id,
                                      {{"id", ColumnRead::Int},
                                       {"income_stream_id", ColumnRead::Int},
                                       {"effective_month", ColumnRead::Text},
                                       {"value", ColumnRead::OptionalNumber},
                                       {"label", ColumnRead::OptionalText},
                                       {"sandbox_session_id", ColumnRead::OptionalInt},
                                       {"created_at", ColumnRead::Text},
                                       {"kind", ColumnRead::Text},
                                       {"one_month", ColumnRead::Flag}},
                                      db::RowKind::IncomeAdjustment);
  if (!record) return record;
  // The stored value answers under the key of its kind; an "ends" row has
  // neither.
  nlohmann::json value = std::move((*record)["value"]);
  // Moving the value out leaves its key behind holding null, so the key is erased to keep it out
  // of the answer.
  record->erase("value");
  // This reference stays valid while the two keys are added, because `nlohmann::json` keeps an
  // object in a `std::map`. Both keys are present in every answer: a set of 5000 gives
  // `new_amount` 5000 and `percent` null.
  const auto& kind = (*record)["kind"];
  (*record)["new_amount"] = kind == "set" ? value : nlohmann::json(nullptr);
  (*record)["percent"] = kind == "percent" ? value : nlohmann::json(nullptr);
  return record;
}

// The month is parsed and compared with today before a transaction is opened. From there on the
// parsed month is used, not the text in `change`.
db::WriteResult<nlohmann::json> create_income_adjustment(sqlite::Connection& conn, const IncomeChange& change,
                                                         engine::Date today) {
  auto month = db::parse_month(change.effective_month, "effective_month");
  if (!month) return std::unexpected(month.error());
  if (auto ok = db::check_month_not_past(*month, today); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    // With `false` a taken place is refused and not overwritten. The record is then read back in
    // the same transaction, which also picks up `created_at`, a column the insert leaves to the
    // schema.
    auto id = upsert_income_change(conn, change, *month, false);
    if (!id) return std::unexpected(id.error());
    return get_income_adjustment(conn, *id);
  });
}

db::WriteResult<nlohmann::json> update_income_adjustment(sqlite::Connection& conn, std::int64_t id,
                                                         const IncomeChangePatch& patch, engine::Date today) {
  // Stays empty when the patch has no month; it then reaches the UPDATE as null, where COALESCE
  // keeps the stored month. `kind` below works the same way.
  std::optional<std::string> month;
  if (patch.effective_month) {
    auto parsed = db::parse_month(*patch.effective_month, "effective_month");
    if (!parsed) return std::unexpected(parsed.error());
    month = std::move(*parsed);
  }
  std::optional<std::string> kind;
  // Kind and value arrive as one pair, so switching a set of 5000 to a percentage cannot leave
  // 5000 behind as the percentage.
  if (patch.amount) {
    auto checked = check_change_value(patch.amount->kind, patch.amount->value);
    if (!checked) return std::unexpected(checked.error());
    kind = std::string(*checked);
  }

  return db::in_transaction(conn, [&]() -> db::WriteResult<nlohmann::json> {
    // Also the answer when preparing, binding, stepping or reading a column of this row fails.
    auto not_found = [&] { return std::unexpected(db::not_found(db::RowKind::IncomeAdjustment, id)); };
    // Only a set or percent change is the user's to edit; an "ends" row
    // belongs to its sandbox's cut-off.
    auto stmt = conn.prepare(
        "SELECT item_id, sandbox_session_id, one_month, effective_month FROM amount_changes "
        "WHERE id = ?1 AND item_type = 'income' AND kind IN ('set', 'percent')");
    if (!stmt || !stmt->bind_all({id})) return not_found();
    auto row = stmt->step();
    if (!row || !*row) return not_found();
    auto stream_id = stmt->get_int(0);
    auto sandbox = stmt->get_optional_int(1);
    auto one_month = stmt->get_int(2);
    auto stored_month = stmt->get_text(3);
    // `!sandbox` asks whether the column could be read, not whether it holds an id: a live-plan
    // change has null there and passes.
    if (!stream_id || !sandbox || !one_month || !stored_month) return not_found();

    // A change moved to another month goes to a month a new one could take;
    // one kept in its own month, past or not, keeps it.
    if (month && *month != *stored_month) {
      if (auto ok = db::check_month_not_past(*month, today); !ok) return std::unexpected(ok.error());
    }
    // Without a new month the place stays the same, as the kind is not part of it, so no lookup is
    // needed. Stream, sandbox and flag come from the stored row because a patch cannot change
    // them.
    if (month) {
      auto found = find_income_change(conn, *stream_id, *month, *sandbox, *one_month != 0);
      if (!found) return std::unexpected(found.error());
      // The lookup can find the very row being edited, when its stored month is sent again;
      // comparing ids lets that through.
      if (*found && **found != id) {
        return std::unexpected(db::WriteError::invalid("that month already has a change; edit that one instead"));
      }
    }

    // The label needs CASE where the others use COALESCE, because null is a value it may be given.
    // A cleared label sends ?6 true and ?4 null and stores null; an absent one sends ?6 false and
    // leaves the column alone. Parameters bind by number, so `id` is ?5 although it appears last
    // in the SQL.
    auto updated = db::from_sqlite(conn.execute(
        "UPDATE amount_changes SET effective_month = COALESCE(?1, effective_month), kind = COALESCE(?2, kind), "
        "value = COALESCE(?3, value), label = CASE WHEN ?6 THEN ?4 ELSE label END WHERE id = ?5",
        {sqlite::optional_text(month), sqlite::optional_text(kind),
         patch.amount ? sqlite::Value(patch.amount->value) : sqlite::null_value(),
         sqlite::optional_text(db::given(patch.label)), id, db::sent(patch.label)}));
    if (!updated) return std::unexpected(updated.error());
    return get_income_adjustment(conn, id);
  });
}

db::WriteResult<void> delete_income_adjustment(sqlite::Connection& conn, std::int64_t id) {
  return db::in_transaction(conn, [&]() -> db::WriteResult<void> {
    // The DELETE below goes by id alone and would succeed on no rows, so this check is what keeps
    // a bill's change from being removed and turns an unknown id into an error.
    if (auto ok = db::check_exists(conn, "SELECT id FROM amount_changes WHERE id = ?1 AND item_type = 'income'",
                                   db::RowKind::IncomeAdjustment, id);
        !ok) {
      return ok;
    }
    return db::from_sqlite(conn.execute("DELETE FROM amount_changes WHERE id = ?1", {id}));
  });
}

}  // namespace income
