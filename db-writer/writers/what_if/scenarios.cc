/*
 * Checks and writes scenario and scenario-switch rows, and keeps a change of baseline from leaving
 * the plan without one. Labels and months are checked before a transaction opens. Inside it a
 * write checks the rows it names, runs its SQL and, unless it deletes, reads the record back on
 * the same connection, so the answer shows the row as stored. The first failure ends the work and
 * is returned to the caller. The baseline flag is the state these operations share: create and
 * update clear it everywhere before setting it, and delete refuses a scenario that holds it.
 */
#include "db-writer/writers/what_if/scenarios.h"

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"

namespace scenarios {
namespace {

using db::RowKind;
using db::WriteError;
using db::WriteResult;
using loader::ColumnRead;
using nlohmann::json;

// Clears the baseline flag of every scenario (the update trigger stamps each
// row's updated_at too), so that at most the scenario written next holds it.
WriteResult<void> clear_baseline_flags(sqlite::Connection& conn) {
  // There is no WHERE, so the row about to be written loses its flag too. Alone this leaves the
  // plan with no baseline, so callers run it in the same transaction as the write that sets the
  // flag again.
  return db::from_sqlite(conn.execute("UPDATE scenarios SET is_baseline = 0"));
}

// A what-if session's streams are the session's own additions and pay under
// every scenario; their scenario column only records the baseline of the day
// they were made. The column's foreign key would delete them together with
// that scenario, so before it goes they move to the scenario the plan starts
// in (or, in a plan with none flagged, to the lowest-id one left).
WriteResult<void> keep_session_streams(sqlite::Connection& conn, std::int64_t id) {
  // Live streams have a null session and are not counted here; they are meant to go with the
  // scenario.
  auto held = db::from_sqlite(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM income_streams WHERE scenario_id = ?1 AND sandbox_session_id IS NOT NULL)", {id}));
  if (!held) return std::unexpected(held.error());
  // With nothing to move, the check for another scenario below does not apply.
  if (*held == 0) return {};
  auto other = db::from_sqlite(conn.query_int("SELECT EXISTS(SELECT 1 FROM scenarios WHERE id <> ?1)", {id}));
  if (!other) return std::unexpected(other.error());
  // With no other scenario the subquery of the UPDATE below would find no row and give null, so
  // the delete is refused with a readable message first.
  if (*other == 0) {
    return std::unexpected(
        WriteError::invalid("Cannot delete the only scenario while what-if sessions hold income streams."));
  }
  // "is_baseline = 0" is 0 for a flagged row and 1 for an unflagged one, so flagged rows sort
  // first and the id breaks ties. With scenario 2 unflagged and 5 flagged the streams move to 5;
  // with neither flagged they move to 2. The scenario being deleted is excluded from the choice.
  return db::from_sqlite(
      conn.execute("UPDATE income_streams SET scenario_id = (SELECT id FROM scenarios WHERE id <> ?1 "
                   "ORDER BY is_baseline = 0, id LIMIT 1) WHERE scenario_id = ?1 AND sandbox_session_id IS NOT NULL",
                   {id}));
}

}  // namespace

WriteResult<json> get_scenario(sqlite::Connection& conn, std::int64_t id) {
  return db::read_record_by_id(conn, "scenarios", id,
                               {{"id", ColumnRead::Int},
                                {"name", ColumnRead::Text},
                                {"description", ColumnRead::OptionalText},
                                {"is_baseline", ColumnRead::Int},
                                {"created_at", ColumnRead::Text},
                                {"updated_at", ColumnRead::Text}},
                               RowKind::Scenario);
}

WriteResult<json> create_scenario(sqlite::Connection& conn, const NewScenario& in) {
  if (auto ok = db::check_label(in.name, "name"); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> WriteResult<json> {
    // Any non-zero value counts as the baseline here, so 2 clears the other flags just as 1 does
    // and is then stored as 2.
    if (in.is_baseline != 0) {
      if (auto cleared = clear_baseline_flags(conn); !cleared) return std::unexpected(cleared.error());
    }
    if (auto ins = db::from_sqlite(conn.execute("INSERT INTO scenarios (name, description, is_baseline) "
                                                "VALUES (?1, ?2, ?3)",
                                                {in.name, sqlite::optional_text(in.description), in.is_baseline}));
        !ins) {
      return std::unexpected(ins.error());
    }
    // The row id is read straight after the INSERT, because a further insert on this connection
    // would replace it.
    return get_scenario(conn, conn.last_insert_rowid());
  });
}

WriteResult<json> update_scenario(sqlite::Connection& conn, std::int64_t id, const ScenarioUpdate& in) {
  if (auto ok = db::check_label(in.name, "name"); !ok) return std::unexpected(ok.error());
  return db::in_transaction(conn, [&]() -> WriteResult<json> {
    // An UPDATE that matches no row still succeeds in SQLite, so a missing id has to be caught
    // here. It also has to come before the flags are cleared: otherwise an unknown id sent with
    // is_baseline 1 would strip the baseline and set no other.
    if (auto found = db::check_exists(conn, "SELECT id FROM scenarios WHERE id = ?1", RowKind::Scenario, id); !found) {
      return std::unexpected(found.error());
    }
    // Every projection starts in the baseline, so the plan keeps one: the
    // baseline changes only by making another scenario the baseline.
    if (in.is_baseline == 0) {
      // The baseline is the lowest-id scenario whose flag is not 0.
      auto is_baseline = db::from_sqlite(
          conn.query_int("SELECT EXISTS(SELECT 1 FROM scenarios WHERE id = ?1 AND is_baseline <> 0 AND NOT EXISTS "
                         "(SELECT 1 FROM scenarios WHERE is_baseline <> 0 AND id < ?1))",
                         {id}));
      if (!is_baseline) return std::unexpected(is_baseline.error());
      // Writing 0 to any other scenario goes through, even to one that also carries a flag. With 1
      // and 3 both flagged, 3 may be set to 0 but 1 is refused, since 1 is the baseline in effect.
      if (*is_baseline != 0) return std::unexpected(WriteError::invalid("the baseline scenario stays the baseline"));
    }
    // An absent flag does not compare equal to 1, so an update of the name or description alone
    // leaves the flags as they are.
    if (in.is_baseline == 1) {
      if (auto cleared = clear_baseline_flags(conn); !cleared) return std::unexpected(cleared.error());
    }
    // COALESCE suits the name and the flag, where null can only mean "not given". The description
    // may also be cleared to null, so ?5 says whether it was sent, and ?2 is then written even
    // when it is null.
    if (auto up = db::from_sqlite(
            conn.execute("UPDATE scenarios SET name = COALESCE(?1, name), "
                         "description = CASE WHEN ?5 THEN ?2 ELSE description END, "
                         "is_baseline = COALESCE(?3, is_baseline) WHERE id = ?4",
                         {sqlite::optional_text(in.name), sqlite::optional_text(db::given(in.description)),
                          sqlite::optional_int(in.is_baseline), id, db::sent(in.description)}));
        !up) {
      return std::unexpected(up.error());
    }
    return get_scenario(conn, id);
  });
}

WriteResult<json> get_scenario_switch(sqlite::Connection& conn, std::int64_t id) {
  return db::read_record_by_id(conn, "scenario_switches", id,
                               {{"id", ColumnRead::Int},
                                {"from_scenario_id", ColumnRead::OptionalInt},
                                {"to_scenario_id", ColumnRead::Int},
                                {"switch_month", ColumnRead::Text},
                                {"sandbox_session_id", ColumnRead::OptionalInt},
                                {"notes", ColumnRead::OptionalText},
                                {"created_at", ColumnRead::Text}},
                               RowKind::ScenarioSwitch);
}

namespace {

// The scenarios a switch moves between and the what-if session it belongs to.
WriteResult<void> check_switch_references(sqlite::Connection& conn, std::optional<std::int64_t> from,
                                          std::optional<std::int64_t> to, std::optional<std::int64_t> session) {
  // The scenarios are checked before the session, so when both are wrong the scenario error is the
  // one answered.
  if (auto found = db::check_references(conn, RowKind::Scenario, {from, to}); !found) return found;
  return db::check_references(conn, RowKind::SandboxSession, {session});
}

}  // namespace

WriteResult<json> create_scenario_switch(sqlite::Connection& conn, const NewScenarioSwitch& in) {
  // The parsed month is what gets stored, not the request text, and a bad month fails before any
  // transaction starts.
  auto month = db::parse_month(in.switch_month, "switch_month");
  if (!month) return std::unexpected(month.error());
  return db::in_transaction(conn, [&]() -> WriteResult<json> {
    if (auto found = check_switch_references(conn, in.from_scenario_id, in.to_scenario_id, in.sandbox_session_id);
        !found) {
      return std::unexpected(found.error());
    }
    if (auto ins = db::from_sqlite(conn.execute(
            "INSERT INTO scenario_switches (from_scenario_id, to_scenario_id, switch_month, sandbox_session_id, notes) "
            "VALUES (?1, ?2, ?3, ?4, ?5)",
            {sqlite::optional_int(in.from_scenario_id), in.to_scenario_id, *month,
             sqlite::optional_int(in.sandbox_session_id), sqlite::optional_text(in.notes)}));
        !ins) {
      return std::unexpected(ins.error());
    }
    return get_scenario_switch(conn, conn.last_insert_rowid());
  });
}

WriteResult<json> update_scenario_switch(sqlite::Connection& conn, std::int64_t id, const ScenarioSwitchUpdate& in) {
  std::optional<std::string> month;
  // An absent month stays empty and is bound as null, which the COALESCE below turns into the
  // stored value.
  if (in.switch_month) {
    auto parsed = db::parse_month(*in.switch_month, "switch_month");
    if (!parsed) return std::unexpected(parsed.error());
    month = std::move(*parsed);
  }
  return db::in_transaction(conn, [&]() -> WriteResult<json> {
    if (auto found =
            db::check_exists(conn, "SELECT id FROM scenario_switches WHERE id = ?1", RowKind::ScenarioSwitch, id);
        !found) {
      return std::unexpected(found.error());
    }
    // The session is passed as empty because an update does not change it.
    if (auto found = check_switch_references(conn, db::given(in.from_scenario_id), in.to_scenario_id, std::nullopt);
        !found) {
      return std::unexpected(found.error());
    }
    // from_scenario_id and notes can be set to null, so ?6 and ?7 carry whether each was sent. The
    // target scenario and the month cannot be cleared and use COALESCE, where null means keep.
    if (auto up = db::from_sqlite(conn.execute(
            "UPDATE scenario_switches SET from_scenario_id = CASE WHEN ?6 THEN ?1 ELSE from_scenario_id END, "
            "to_scenario_id = COALESCE(?2, to_scenario_id), switch_month = COALESCE(?3, switch_month), "
            "notes = CASE WHEN ?7 THEN ?4 ELSE notes END WHERE id = ?5",
            {sqlite::optional_int(db::given(in.from_scenario_id)), sqlite::optional_int(in.to_scenario_id),
             sqlite::optional_text(month), sqlite::optional_text(db::given(in.notes)), id,
             db::sent(in.from_scenario_id), db::sent(in.notes)}));
        !up) {
      return std::unexpected(up.error());
    }
    return get_scenario_switch(conn, id);
  });
}

WriteResult<void> delete_scenario(sqlite::Connection& conn, std::int64_t id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    // The plan loader takes any non-zero flag as the baseline, so every such
    // scenario is protected, not only the one holding exactly 1.
    auto flag = conn.query_int("SELECT is_baseline FROM scenarios WHERE id = ?1", {id});
    // A failed read is answered in the same way as an id that names no row.
    if (!flag) return std::unexpected(db::not_found(RowKind::Scenario, id));
    if (*flag != 0) {
      return std::unexpected(
          WriteError::invalid("Cannot delete the baseline scenario. Set another as baseline first."));
    }
    // This must run before the DELETE: the cascade on scenario_id would otherwise take the
    // sessions' streams along with the live ones.
    if (auto kept = keep_session_streams(conn, id); !kept) return kept;
    return db::from_sqlite(conn.execute("DELETE FROM scenarios WHERE id = ?1", {id}));
  });
}

WriteResult<void> delete_scenario_switch(sqlite::Connection& conn, std::int64_t id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    // A DELETE that matches no row is no error in SQLite, so without this check an unknown id
    // would be reported as deleted.
    if (auto found =
            db::check_exists(conn, "SELECT id FROM scenario_switches WHERE id = ?1", RowKind::ScenarioSwitch, id);
        !found) {
      return found;
    }
    return db::from_sqlite(conn.execute("DELETE FROM scenario_switches WHERE id = ?1", {id}));
  });
}

}  // namespace scenarios
