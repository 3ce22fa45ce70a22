/*
 * Reads, creates, updates and deletes rows of the milestones table. Create and update check the
 * request's label and month first, then open a transaction for the lookups and the statement. Both
 * end by reading the row back through get_milestone inside that transaction, so the caller gets
 * what was stored and a failed read undoes the write. The functions share no state but the
 * connection they are given.
 */
#include "db-writer/writers/milestones.h"

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"

namespace milestones {

using db::RowKind;
using db::WriteResult;
using loader::ColumnRead;
using nlohmann::json;

// Each column must hold its listed type. A blob in created_at fails the whole read, and the answer
// is "not found" although the row exists.
WriteResult<json> get_milestone(sqlite::Connection& conn, std::int64_t id) {
  return db::read_record_by_id(conn, "milestones", id,
                               {{"id", ColumnRead::Int},
                                {"label", ColumnRead::Text},
                                {"planned_month", ColumnRead::Text},
                                {"planned_date", ColumnRead::OptionalText},
                                {"sandbox_session_id", ColumnRead::OptionalInt},
                                {"emoji", ColumnRead::OptionalText},
                                {"notes", ColumnRead::OptionalText},
                                {"created_at", ColumnRead::Text}},
                               RowKind::Milestone);
}

// The month is stored as parsed, not as typed. The planned date is neither parsed nor compared
// with the month.
WriteResult<json> create_milestone(sqlite::Connection& conn, const NewMilestone& in) {
  if (auto ok = db::check_label(in.label); !ok) return std::unexpected(ok.error());
  auto month = db::parse_month(in.planned_month, "planned_month");
  if (!month) return std::unexpected(month.error());
  return db::in_transaction(conn, [&]() -> WriteResult<json> {
    if (auto found = db::check_references(conn, RowKind::SandboxSession, {in.sandbox_session_id}); !found) {
      return std::unexpected(found.error());
    }
    if (auto ins = db::from_sqlite(conn.execute(
            "INSERT INTO milestones (label, planned_month, planned_date, sandbox_session_id, emoji, notes)\n"
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            {in.label, *month, sqlite::optional_text(in.planned_date), sqlite::optional_int(in.sandbox_session_id),
             sqlite::optional_text(in.emoji), sqlite::optional_text(in.notes)}));
        !ins) {
      return std::unexpected(ins.error());
    }
    // Must directly follow the insert, as the rowid is that of the connection's latest one.
    return get_milestone(conn, conn.last_insert_rowid());
  });
}

WriteResult<json> update_milestone(sqlite::Connection& conn, std::int64_t id, const MilestoneUpdate& in) {
  if (auto ok = db::check_label(in.label); !ok) return std::unexpected(ok.error());
  // Stays empty when no month is sent, which binds null and lets COALESCE keep the column.
  std::optional<std::string> month;
  if (in.planned_month) {
    auto parsed = db::parse_month(*in.planned_month, "planned_month");
    if (!parsed) return std::unexpected(parsed.error());
    month = std::move(*parsed);
  }
  return db::in_transaction(conn, [&]() -> WriteResult<json> {
    // Comes before the session lookup, so a patch with both a missing milestone and an unknown
    // session reports the milestone.
    if (auto found = db::check_exists(conn, "SELECT id FROM milestones WHERE id = ?1", RowKind::Milestone, id);
        !found) {
      return std::unexpected(found.error());
    }
    if (auto found = db::check_references(conn, RowKind::SandboxSession, {db::given(in.sandbox_session_id)}); !found) {
      return std::unexpected(found.error());
    }
    // Flags ?8 to ?11 belong to values ?3 to ?6 in the same order. Clearing the emoji binds null
    // as ?5 with ?10 true and empties the column; leaving it out makes ?10 false and keeps it.
    // Label and month have no flag, so they cannot be cleared.
    if (auto up = db::from_sqlite(conn.execute(
            "UPDATE milestones SET\n"
            "label = COALESCE(?1, label),\n"
            "planned_month = COALESCE(?2, planned_month),\n"
            "planned_date = CASE WHEN ?8 THEN ?3 ELSE planned_date END,\n"
            "sandbox_session_id = CASE WHEN ?9 THEN ?4 ELSE sandbox_session_id END,\n"
            "emoji = CASE WHEN ?10 THEN ?5 ELSE emoji END,\n"
            "notes = CASE WHEN ?11 THEN ?6 ELSE notes END\n"
            "WHERE id = ?7",
            {sqlite::optional_text(in.label), sqlite::optional_text(month),
             sqlite::optional_text(db::given(in.planned_date)), sqlite::optional_int(db::given(in.sandbox_session_id)),
             sqlite::optional_text(db::given(in.emoji)), sqlite::optional_text(db::given(in.notes)), id,
             db::sent(in.planned_date), db::sent(in.sandbox_session_id), db::sent(in.emoji), db::sent(in.notes)}));
        !up) {
      return std::unexpected(up.error());
    }
    return get_milestone(conn, id);
  });
}

WriteResult<void> delete_milestone(sqlite::Connection& conn, std::int64_t id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    // A DELETE that matches no row succeeds in SQLite, so a missing id has to be caught here. The
    // session is not looked at: a session's milestone is deleted the same way.
    if (auto found = db::check_exists(conn, "SELECT id FROM milestones WHERE id = ?1", RowKind::Milestone, id);
        !found) {
      return found;
    }
    return db::from_sqlite(conn.execute("DELETE FROM milestones WHERE id = ?1", {id}));
  });
}

}  // namespace milestones
