// Steps 5 to 7: one table of amount changes for income and bills, the
// one-month changes hidden in legacy pairs, and the new frequency names with
// completions per payment. They run inside the migrator's transaction with
// foreign keys off, and any error rolls the whole upgrade back.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db-writer/helpers.h"
#include "db-writer/migration/migrate.h"
#include "db-writer/migration/upgrade_sql.h"
#include "db-writer/migration/upgrade_steps.h"
#include "db-writer/migration/version_texts.h"

namespace migrate {

using upgrade_sql::first_int;
using upgrade_sql::run;
using upgrade_sql::run_script;

namespace {

template <typename T>
db::WriteResult<void> fail(const db::WriteResult<T>& r) {
  return std::unexpected(r.error());
}

// Where a copied change takes its creation time: the legacy row's own when
// its table has one.
db::WriteResult<std::string> created_at_expression(sqlite::Connection& conn, std::string_view table,
                                                   std::string_view alias) {
  auto has = column_exists(conn, table, "created_at");
  if (!has) return std::unexpected(has.error());
  return *has ? fmt::format("{}.created_at", alias) : std::string("date('now')");
}

// Legacy rows of a sandbox that was deleted have no plan to belong to.
std::string live_or_existing_sandbox(std::string_view alias) {
  return fmt::format(
      "({}.sandbox_session_id IS NULL OR EXISTS (SELECT 1 FROM sandbox_sessions x WHERE x.id = "
      "{}.sandbox_session_id))",
      alias, alias);
}

db::WriteResult<bool> both_tables_exist(sqlite::Connection& conn, std::string_view a, std::string_view b) {
  auto has_a = table_exists(conn, a);
  if (!has_a) return std::unexpected(has_a.error());
  auto has_b = table_exists(conn, b);
  if (!has_b) return std::unexpected(has_b.error());
  return *has_a && *has_b;
}

}  // namespace

// Copies both legacy change tables into amount_changes. Rows meeting the same
// key are applied in id order, so the user's last word wins; the legacy
// tables stay as they were.
db::WriteResult<void> step_5(sqlite::Connection& conn) {
  if (auto r = run_script(conn, version_sql::v5_amount_changes); !r) return r;

  auto with_triggers = both_tables_exist(conn, "bills", "income_streams");
  if (!with_triggers) return fail(with_triggers);
  if (*with_triggers) {
    if (auto r = run_script(conn, version_sql::v5_amount_changes_triggers); !r) return r;
  }

  auto income = both_tables_exist(conn, "income_adjustments", "income_streams");
  if (!income) return fail(income);
  if (*income) {
    auto created = created_at_expression(conn, "income_adjustments", "a");
    if (!created) return fail(created);
    const std::string sql = fmt::format(
        "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, source, label, "
        "sandbox_session_id, created_at) SELECT 'income', a.income_stream_id, a.effective_month, 'set', "
        "a.new_amount, 'user', a.label, a.sandbox_session_id, {} FROM income_adjustments a WHERE EXISTS (SELECT 1 "
        "FROM income_streams s WHERE s.id = a.income_stream_id) AND {} ORDER BY a.id ON CONFLICT DO UPDATE SET "
        "value = excluded.value, label = COALESCE(excluded.label, amount_changes.label)",
        *created, live_or_existing_sandbox("a"));
    if (auto r = run(conn, sql); !r) return r;
  }

  auto bills = both_tables_exist(conn, "bill_amount_schedule", "bills");
  if (!bills) return fail(bills);
  if (*bills) {
    auto created = created_at_expression(conn, "bill_amount_schedule", "b");
    if (!created) return fail(created);
    const std::string sql = fmt::format(
        "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, source, label, "
        "sandbox_session_id, created_at) SELECT 'bill', b.bill_id, b.effective_month, CASE WHEN b.is_terminator = 1 "
        "THEN 'resume' ELSE 'set' END, CASE WHEN b.is_terminator = 1 THEN NULL ELSE b.amount END, b.source, "
        "b.label, b.sandbox_session_id, {} FROM bill_amount_schedule b WHERE EXISTS (SELECT 1 FROM bills x WHERE "
        "x.id = b.bill_id) AND {} ORDER BY b.id ON CONFLICT DO UPDATE SET kind = excluded.kind, value = "
        "excluded.value, source = excluded.source, label = excluded.label",
        *created, live_or_existing_sandbox("b"));
    if (auto r = run(conn, sql); !r) return r;
  }
  return {};
}

namespace {

// One live standing 'set' or 'resume' change of a bill, as step 6 reads it.
struct StandingChange {
  std::int64_t id = 0;
  std::int64_t bill_id = 0;
  std::string month;
  bool is_resume = false;
  std::optional<double> value;
  std::optional<std::string> source;
};

db::WriteResult<std::vector<StandingChange>> standing_bill_changes(sqlite::Connection& conn) {
  auto stmt = conn.prepare(
      "SELECT id, item_id, effective_month, kind = 'resume', value, source FROM amount_changes WHERE item_type = "
      "'bill' AND sandbox_session_id IS NULL AND one_month = 0 AND kind IN ('set', 'resume') ORDER BY item_id, "
      "effective_month");
  if (!stmt) return std::unexpected(db::WriteError::sqlite(stmt.error()));
  std::vector<StandingChange> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(db::WriteError::sqlite(row.error()));
    if (!*row) break;
    auto id = stmt->get_int(0);
    if (!id) return std::unexpected(db::WriteError::sqlite(id.error()));
    auto bill = stmt->get_int(1);
    if (!bill) return std::unexpected(db::WriteError::sqlite(bill.error()));
    auto month = stmt->get_text(2);
    if (!month) return std::unexpected(db::WriteError::sqlite(month.error()));
    auto resume = stmt->get_int(3);
    if (!resume) return std::unexpected(db::WriteError::sqlite(resume.error()));
    auto value = stmt->get_optional_float(4);
    if (!value) return std::unexpected(db::WriteError::sqlite(value.error()));
    auto source = stmt->get_optional_text(5);
    if (!source) return std::unexpected(db::WriteError::sqlite(source.error()));
    out.push_back({*id, *bill, std::move(*month), *resume != 0, *value, std::move(*source)});
  }
  return out;
}

db::WriteResult<bool> bill_escalates(sqlite::Connection& conn, bool has_escalation_column, std::int64_t bill_id) {
  if (!has_escalation_column) return false;
  auto escalates = first_int(conn, "SELECT COALESCE(escalation_rate, 0) != 0 FROM bills WHERE id = ?1", {bill_id});
  if (!escalates) return std::unexpected(escalates.error());
  return escalates->value_or(0) != 0;
}

bool same_value(const std::optional<double>& a, const std::optional<double>& b) {
  return a && b && *a == *b;  // NaN equals nothing
}

bool is_statement(const std::optional<std::string>& source) {
  return source == std::optional<std::string>("statement");
}

// The walk over one bill's standing changes, `first` to `last` exclusive.
db::WriteResult<void> settle_bill_changes(sqlite::Connection& conn, const std::vector<StandingChange>& changes,
                                          std::size_t first, std::size_t last, bool escalates) {
  bool standing = false;
  std::optional<double> standing_value;
  auto remove = [&](std::int64_t id) { return run(conn, "DELETE FROM amount_changes WHERE id = ?1", {id}); };

  for (std::size_t i = first; i < last; ++i) {
    const StandingChange& c = changes[i];
    const StandingChange* f = nullptr;
    if (i + 1 < last && c.month.size() >= 7 && changes[i + 1].month == db::next_month_text(c.month)) {
      f = &changes[i + 1];
    }

    if (c.is_resume) {
      if (standing) {
        standing = false;
      } else if (auto r = remove(c.id); !r) {
        return r;  // nothing was in force to end
      }
      continue;
    }

    if (f && (f->is_resume || (standing && same_value(f->value, standing_value)) ||
              (is_statement(c.source) && is_statement(f->source)))) {
      if (auto r = run(conn, "UPDATE amount_changes SET one_month = 1 WHERE id = ?1", {c.id}); !r) return r;
      continue;
    }

    if (escalates || !standing || !c.value) {
      standing = c.value.has_value();
      standing_value = c.value;
    } else if (same_value(c.value, standing_value)) {
      if (auto r = remove(c.id); !r) return r;  // repeats the amount in force
    } else {
      standing_value = c.value;
    }
  }
  return {};
}

}  // namespace

// Raise months, unique keys that tell one-month changes apart, and the
// legacy "amount in month m, back in m + 1" pairs turned into one-month
// changes of m.
db::WriteResult<void> step_6(sqlite::Connection& conn) {
  for (std::string_view table : {"income_streams", "bills"}) {
    auto exists = table_exists(conn, table);
    if (!exists) return fail(exists);
    if (!*exists) continue;
    auto has = column_exists(conn, table, "raise_month");
    if (!has) return fail(has);
    if (*has) continue;
    if (auto r = run_script(conn, fmt::format("ALTER TABLE {} ADD COLUMN raise_month INTEGER NULL;", table)); !r) {
      return r;
    }
  }

  auto changes_exist = table_exists(conn, "amount_changes");
  if (!changes_exist) return fail(changes_exist);
  if (!*changes_exist) return {};
  if (auto r = run_script(conn, R"sql(
DROP INDEX IF EXISTS idx_ac_live;
DROP INDEX IF EXISTS idx_ac_sandbox;
CREATE UNIQUE INDEX idx_ac_live ON amount_changes (item_type, item_id, effective_month, one_month)
    WHERE sandbox_session_id IS NULL;
CREATE UNIQUE INDEX idx_ac_sandbox ON amount_changes (item_type, item_id, effective_month, one_month, sandbox_session_id)
    WHERE sandbox_session_id IS NOT NULL;
UPDATE amount_changes SET kind = 'ends', value = NULL
    WHERE sandbox_session_id IS NOT NULL AND kind = 'set' AND value = 0;
)sql");
      !r)
    return r;

  auto changes = standing_bill_changes(conn);
  if (!changes) return fail(changes);
  auto escalation_column = column_exists(conn, "bills", "escalation_rate");
  if (!escalation_column) return fail(escalation_column);

  for (std::size_t first = 0; first < changes->size();) {
    std::size_t last = first;
    while (last < changes->size() && (*changes)[last].bill_id == (*changes)[first].bill_id) ++last;
    auto escalates = bill_escalates(conn, *escalation_column, (*changes)[first].bill_id);
    if (!escalates) return fail(escalates);
    if (auto r = settle_bill_changes(conn, *changes, first, last, *escalates); !r) return r;
    first = last;
  }
  return {};
}

namespace {

// A payment of a weekly or twice-a-month stream used to be completed under
// the id stream * 10 + n (n = 1..5). Such an id is read that way only when
// that stream had started by the completion's month and no stream of
// another schedule owns the whole id.
constexpr std::string_view kPerPaymentIncomeCompletion =
    "(event_type = 'income' AND event_id % 10 BETWEEN 1 AND 5 AND event_id / 10 IN (SELECT id FROM income_streams "
    "WHERE frequency IN ('weekly', 'twice_a_month') AND start_month <= event_completions.month) AND event_id NOT IN "
    "(SELECT id FROM income_streams WHERE frequency NOT IN ('weekly', 'twice_a_month')))";

}  // namespace

// The new frequency names ('biweekly' income was paid twice a month,
// 'bimonthly' bills every two months), pay anchors for weekly income, and
// completions per payment.
db::WriteResult<void> step_7(sqlite::Connection& conn) {
  auto income_sql = upgrade_sql::table_sql(conn, "income_streams");
  if (!income_sql) return fail(income_sql);
  if (!*income_sql || (*income_sql)->find("every_2_weeks") != std::string::npos) return {};

  auto before = foreign_key_violations(conn);
  if (!before) return fail(before);

  // A weekly stream's anchor that the user already set fixes every pay date
  // and is kept (its date part); only a stream without a usable one gets the
  // first Friday of its start month. Usable means text that starts with a
  // real calendar day: the '+0 days' modifier rolls "2025-02-30" over into
  // March and turns text that is no date into NULL, so neither compares
  // equal. The loader refuses an anchor that is no real day, so keeping one
  // would leave a plan that cannot load.
  auto has_anchor = column_exists(conn, "income_streams", "pay_anchor_date");
  if (!has_anchor) return fail(has_anchor);
  const std::string anchor =
      *has_anchor ? "CASE frequency WHEN 'weekly' THEN CASE WHEN date(pay_anchor_date, '+0 days') = "
                    "substr(pay_anchor_date, 1, 10) THEN date(pay_anchor_date, '+0 days') ELSE date(start_month, "
                    "'weekday 5') END END"
                  : "CASE frequency WHEN 'weekly' THEN date(start_month, 'weekday 5') END";
  if (auto r = rebuild_table(conn, "income_streams", "_v7",
                             versions::named(version_sql::v7_income_streams_table, "income_streams_v7"),
                             {{"frequency", "CASE frequency WHEN 'biweekly' THEN 'twice_a_month' ELSE frequency END"},
                              {"pay_anchor_date", anchor},
                              {"schedule_checked", "CASE frequency WHEN 'biweekly' THEN 0 ELSE 1 END"}},
                             version_sql::v7_income_streams_index);
      !r)
    return r;

  if (auto r =
          rebuild_table(conn, "bills", "_v7", versions::named(version_sql::v7_bills_table, "bills_v7"),
                        {{"frequency", "CASE frequency WHEN 'bimonthly' THEN 'every_2_months' ELSE frequency END"}},
                        version_sql::v7_bills_indexes);
      !r)
    return r;

  if (auto r = rebuild_table(
          conn, "event_completions", "_v7", versions::named(version_sql::v7_completions_table, "event_completions_v7"),
          {{"event_id", fmt::format("CASE WHEN {} THEN event_id / 10 ELSE event_id END", kPerPaymentIncomeCompletion)},
           {"occurrence", fmt::format("CASE WHEN {} THEN event_id % 10 ELSE 0 END", kPerPaymentIncomeCompletion)}},
          version_sql::v7_completions_indexes);
      !r)
    return r;

  // The rebuilds dropped the delete triggers along with the old tables;
  // version 7 keeps those of version 5.
  if (auto r =
          run_script(conn, "DROP TRIGGER IF EXISTS trg_ac_bill_deleted; DROP TRIGGER IF EXISTS trg_ac_income_deleted;");
      !r)
    return r;
  if (auto r = run_script(conn, version_sql::v5_amount_changes_triggers); !r) return r;

  auto income_columns = table_columns(conn, "one_time_income");
  if (!income_columns) return fail(income_columns);
  if (std::find(income_columns->begin(), income_columns->end(), "income_stream_id") == income_columns->end()) {
    if (auto r = run_script(conn,
                            "ALTER TABLE one_time_income ADD COLUMN income_stream_id INTEGER NULL REFERENCES "
                            "income_streams (id) ON DELETE CASCADE;");
        !r)
      return r;
  }

  auto after = foreign_key_violations(conn);
  if (!after) return fail(after);
  return check_no_new_violations(*before, *after, "v7");
}

}  // namespace migrate
