/*
 * Drives the session commands against a plan with live rows and sessions that own rows of many
 * kinds. Helpers build that plan, fill a session, and dump or count the rows inside and outside
 * it. The delete and copy tests compare these dumps before and after a command, so damage to
 * another session or to live rows shows up. A copy is also judged by its projection, after its ids
 * are renamed to match those of the source.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "app/commands/sandbox_test_support.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::SandboxCommandTest;

// `live_plan` has to run before `full_session`, whose rows name account 1 and 2, stream 1, bill 1,
// transfer 1 and scenario 2.
class SandboxCommands : public SandboxCommandTest {
 protected:
  // A checking account, live pay and rent, a live transfer to savings, and a
  // scenario without income that a session may switch to.
  void live_plan() {
    // The ids are fixed because later bodies and SQL refer to them by number. Scenario 1 is not
    // inserted here, though the pay belongs to it, so the plan file must already hold it.
    exec(R"(
      INSERT INTO scenarios (id, name, is_baseline) VALUES (2, 'Sabbatical', 0);
      INSERT INTO accounts (id, name, type, current_balance) VALUES (1, 'Checking', 'checking', 1000),
                                                                   (2, 'Savings', 'savings', 0);
      INSERT INTO income_streams (id, scenario_id, label, amount, start_month, deposit_account_id)
        VALUES (1, 1, 'Pay', 2000, '2026-01-01', 1);
      INSERT INTO bills (id, label, default_amount, start_month, pay_from_account_id)
        VALUES (1, 'Rent', 800, '2026-01-01', 1);
      INSERT INTO transfers (id, label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month)
        VALUES (1, 'Save', 1, 2, 'monthly', 'fixed', 100, '2026-01-01');
    )");
  }

  // Every row that does not belong to session `id`, as text.
  std::string rows_outside(std::int64_t id) {
    auto conn = sqlite::Connection::open(path_, sqlite::OpenMode::ReadOnly);
    EXPECT_TRUE(conn);
    // Takes the table names from the schema, so a table added later is compared without a change
    // here. SQLite's own tables are left out.
    auto tables = loader::query_rows_json(
        *conn, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name", {});
    std::string out;
    for (const auto& t : *tables) {
      const std::string name = t["name"].get<std::string>();
      std::string where;
      // Three cases: the session table is filtered by its own id, a table with a
      // `sandbox_session_id` column by that column, and a table with neither is dumped whole. `IS
      // NOT` is needed because live rows hold null there: `<> 1` would be null for them and drop
      // them from the dump.
      if (name == "sandbox_sessions") {
        where = " WHERE id IS NOT ?1";
      } else if (conn->query_int("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = 'sandbox_session_id'", {name})
                     .value_or(0) > 0) {
        where = " WHERE sandbox_session_id IS NOT ?1";
      }
      std::vector<sqlite::Value> params;
      // The id is bound only when the statement has a `?1` to receive it.
      if (!where.empty()) params.push_back(id);
      // The fixed row order makes two dumps of the same rows equal as text.
      auto rows = loader::query_rows_json(*conn, "SELECT * FROM \"" + name + "\"" + where + " ORDER BY rowid", params);
      EXPECT_TRUE(rows) << name;
      out += name + ": " + rows->dump() + "\n";
    }
    return out;
  }

  // Rows still naming session `id`, over every table that can.
  std::int64_t rows_of(std::int64_t id) {
    auto conn = sqlite::Connection::open(path_, sqlite::OpenMode::ReadOnly);
    // Joins each table with its column list to find those that can name a session, so the count
    // also covers tables added later.
    auto tables = loader::query_rows_json(*conn,
                                          "SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) c "
                                          "WHERE m.type = 'table' AND c.name = 'sandbox_session_id'",
                                          {});
    EXPECT_TRUE(tables);
    // The session's own row is counted apart, since it is known by `id` and not by
    // `sandbox_session_id`.
    std::int64_t n = count("SELECT COUNT(*) FROM sandbox_sessions WHERE id = " + std::to_string(id));
    for (const auto& t : *tables) {
      n += count("SELECT COUNT(*) FROM \"" + t["name"].get<std::string>() +
                 "\" WHERE sandbox_session_id = " + std::to_string(id));
    }
    return n;
  }

  // A session holding one row of every kind a session can own: its own
  // stream with an income change, its own bill, a cut-off of live pay, a
  // stop of live rent, a transfer with a change of its own, a change of the
  // live transfer, one-time income (one of them linked to its own stream), a
  // one-time expense, a switch to the scenario without income, a milestone.
  std::int64_t full_session(const std::string& label) {
    // The session, its stream, bill, cut-off and stop come from commands; the rest is inserted
    // directly, using the ids those commands returned.
    const std::int64_t s = answer("create_sandbox", {{"body", {{"label", label}}}})["id"];
    const std::int64_t stream = answer(
        "create_sandbox_stream",
        {{"sandboxId", s},
         {"body",
          {{"label", "Side"}, {"amount", 300}, {"start_month", "2026-07-01"}, {"deposit_account_id", 1}}}})["id"];
    answer("create_sandbox_bill",
           {{"sandboxId", s}, {"body", {{"label", "Gym"}, {"amount", 50}, {"start_month", "2026-06-01"}}}});
    answer("create_sandbox_cutoff",
           {{"sandboxId", s}, {"body", {{"income_stream_id", 1}, {"cutoff_month", "2026-09"}}}});
    answer("create_sandbox_bill_stop", {{"sandboxId", s}, {"body", {{"bill_id", 1}, {"stop_month", "2026-08"}}}});
    const std::string id = std::to_string(s);
    // `last_insert_rowid()` stands for the 'Extra' transfer, so its change must follow that insert
    // directly; a statement put between them that inserts a row would tie the change to the wrong
    // id. The second change names transfer 1, the live one, and so belongs to the session while
    // altering a transfer outside it.
    exec(
        "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, sandbox_session_id) VALUES "
        "('income', " +
        std::to_string(stream) + ", '2026-08-01', 'set', 450, " + id + ");" +
        "INSERT INTO transfers (label, from_account_id, to_account_id, frequency, amount_mode, amount, start_month, "
        "sandbox_session_id) VALUES ('Extra', 1, 2, 'monthly', 'fixed', 40, '2026-06-01', " +
        id + ");" +
        "INSERT INTO transfer_changes (transfer_id, effective_month, kind, value, sandbox_session_id) VALUES "
        "(last_insert_rowid(), '2026-08-01', 'amount', 60, " +
        id + ");" +
        "INSERT INTO transfer_changes (transfer_id, effective_month, kind, value, sandbox_session_id) VALUES "
        "(1, '2026-07-01', 'amount', 25, " +
        id + ");");
    // `{0}` is the session and `{1}` its own stream. Only 'Side bonus' names a stream, which gives
    // the copy test exactly one link to follow.
    exec(fmt::format(
        "INSERT INTO one_time_income (label, amount, planned_month, deposit_account_id, sandbox_session_id) "
        "VALUES ('Gift', 70, '2026-07-01', 1, {0});"
        "INSERT INTO one_time_income (label, amount, planned_month, deposit_account_id, income_stream_id, "
        "sandbox_session_id) VALUES ('Side bonus', 35, '2026-11-01', 2, {1}, {0});"
        "INSERT INTO one_time_expenses (label, amount, planned_month, pay_from_account_id, sandbox_session_id) "
        "VALUES ('Trip', 90, '2026-08-01', 1, {0});"
        "INSERT INTO scenario_switches (from_scenario_id, to_scenario_id, switch_month, sandbox_session_id) "
        "VALUES (1, 2, '2026-12-01', {0});"
        "INSERT INTO milestones (label, planned_month, sandbox_session_id) VALUES ('Goal', '2027-01-01', {0});",
        id, stream));
    return s;
  }

  // The months of a session's projection with the session's own ids (its
  // streams, bills, transfers and one-time items, in id order) renamed 1, 2,
  // 3..., so that a copy can be compared with its source.
  json session_months(std::int64_t s) {
    // Keys join table and id, as in "bills7", because the same number can occur in several tables.
    // Numbering restarts for each table, so the first own bill and the first own transfer both
    // become "own1". Two sessions match only if the copy's rows got their ids in the same order as
    // the source's.
    std::map<std::string, std::string> rename;
    auto conn = sqlite::Connection::open(path_, sqlite::OpenMode::ReadOnly);
    for (std::string table : {"income_streams", "bills", "transfers", "one_time_income", "one_time_expenses"}) {
      auto rows =
          loader::query_rows_json(*conn, "SELECT id FROM " + table + " WHERE sandbox_session_id = ?1 ORDER BY id", {s});
      int n = 0;
      for (const auto& r : *rows)
        rename[table + std::to_string(r["id"].get<std::int64_t>())] = "own" + std::to_string(++n);
    }
    // An id not found in the map belongs to a live row and stays as it is, so a copy that pointed
    // at a different live row would still show a difference.
    auto name = [&](const std::string& table, const std::string& id) {
      auto it = rename.find(table + id);
      return it == rename.end() ? id : it->second;
    };
    // The range runs past the last month set in `full_session`, 2027-01, so the December switch
    // and its effect on the following months are compared as well.
    json months = answer("project", {{"req", {{"end_month", "2027-02"}, {"sandbox_id", s}}}})["months"];
    for (auto& [key, m] : months.items()) {
      // Here the ids are the keys of an object, which cannot be renamed in place, so both objects
      // are built anew. In the lists further down the id is a value and is simply overwritten, as
      // text for live rows too.
      json income = json::object(), bills = json::object();
      for (auto& [id, v] : m["income_applied"].items()) income[name("income_streams", id)] = v;
      for (auto& [id, v] : m["bills_applied"].items()) bills[name("bills", id)] = v;
      m["income_applied"] = income;
      m["bills_applied"] = bills;
      for (std::string table : {"transfers", "one_time_income", "one_time_expenses"}) {
        for (auto& t : m[table]) t["id"] = name(table, std::to_string(t["id"].get<std::int64_t>()));
      }
    }
    return months;
  }
};

// The plan and a full session are in place first, so there are rows a refused command could have
// damaged. A body that is an array has no label to read and gets the same answer as an empty one.
// The text "1" is refused as an id although session 1 exists.
TEST_F(SandboxCommands, RefusalsAreExactAndWriteNothing) {
  live_plan();
  full_session("Keep");
  expect_refused({
      {"create_sandbox", json::object(),
       "invalid args `body` for command `create_sandbox`: command create_sandbox missing required key body"},
      {"create_sandbox", {{"body", json::object()}}, "label required"},
      {"create_sandbox", {{"body", {{"label", 5}, {"notes", "n"}}}}, "label required"},
      {"create_sandbox", {{"body", json::array({"label"})}}, "label required"},
      {"update_sandbox",
       {{"sandboxId", 99}, {"body", {{"label", "x"}}}},
       "update_sandbox: invalid: sandbox_session 99 not found"},
      {"update_sandbox",
       {{"sandboxId", "1"}, {"body", json::object()}},
       "invalid args `sandboxId` for command `update_sandbox`: expected a 64-bit signed integer, found string \"1\""},
      {"delete_sandbox", {{"sandboxId", 99}}, "delete_sandbox: invalid: sandbox_session 99 not found"},
      {"duplicate_sandbox",
       {{"sandboxId", 99}, {"body", {{"label", "x"}}}},
       "duplicate_sandbox: invalid: sandbox_session 99 not found"},
      {"duplicate_sandbox", {{"sandboxId", 1}, {"body", {{"notes", "x"}}}}, "label required"},
  });
}

TEST_F(SandboxCommands, CreateReadsTheBodyFieldByField) {
  struct Case {
    json body;
    json label, notes, color, is_archived;
  };
  // Each case gives the body, then the label, notes, color and archive flag expected in the
  // answer. A label of "" is stored as it is, and a color of 3 comes back as null instead of being
  // refused.
  const Case cases[] = {
      {{{"label", "Plan"}}, "Plan", nullptr, nullptr, 0},
      {{{"label", ""}, {"color", "#aabbcc"}}, "", nullptr, "#aabbcc", 0},
      {{{"label", "A"}, {"notes", "n"}, {"is_archived", 1}}, "A", "n", nullptr, 1},
      // An integer is a JSON integer only.
      {{{"label", "B"}, {"is_archived", true}}, "B", nullptr, nullptr, 0},
      {{{"label", "C"}, {"is_archived", "1"}}, "C", nullptr, nullptr, 0},
      {{{"label", "D"}, {"is_archived", 1.5}}, "D", nullptr, nullptr, 0},
      {{{"label", "E"}, {"notes", nullptr}, {"color", 3}}, "E", nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto rec = answer("create_sandbox", {{"body", c.body}});
    EXPECT_EQ(rec["label"], c.label);
    EXPECT_EQ(rec["notes"], c.notes);
    EXPECT_EQ(rec["color"], c.color);
    EXPECT_EQ(rec["is_archived"], c.is_archived);
    EXPECT_TRUE(rec["created_at"].is_string());
    EXPECT_EQ(rec.size(), 7u);
  }
}

TEST_F(SandboxCommands, UpdateKeepsWhatTheBodyLeavesOutAndStampsTheDay) {
  const std::int64_t s =
      answer("create_sandbox", {{"body", {{"label", "Plan"}, {"notes", "old"}, {"color", "red"}}}})["id"];
  // Sets the stamp to a day long past, so the empty update that follows must visibly replace it.
  // The new value is only compared with the old one, which keeps the test independent of the day
  // it runs.
  exec("UPDATE sandbox_sessions SET updated_at = '2001-01-01'");
  auto today = answer("update_sandbox", {{"sandboxId", s}, {"body", json::object()}});
  EXPECT_EQ(today["label"], "Plan");
  EXPECT_EQ(today["notes"], "old");
  EXPECT_EQ(today["color"], "red");
  EXPECT_NE(today["updated_at"], "2001-01-01");

  // Null is taken as not given, so the notes stay "old".
  auto r = answer("update_sandbox", {{"sandboxId", s}, {"body", {{"notes", nullptr}, {"is_archived", 1}}}});
  EXPECT_EQ(r["notes"], "old");
  EXPECT_EQ(r["is_archived"], 1);
  // An empty text does replace the notes. The 0.0 is not a JSON integer and is ignored, so the
  // session stays archived.
  r = answer("update_sandbox", {{"sandboxId", s}, {"body", {{"notes", ""}, {"label", "New"}, {"is_archived", 0.0}}}});
  EXPECT_EQ(r["notes"], "");
  EXPECT_EQ(r["label"], "New");
  EXPECT_EQ(r["is_archived"], 1);
}

TEST_F(SandboxCommands, ListShowsSessionsNotArchivedNewestFirst) {
  for (std::string label : {"old", "new", "archived"}) answer("create_sandbox", {{"body", {{"label", label}}}});
  // Sessions made in one run could share a creation time, which would leave their order open.
  // Adding the id to the date gives the 1st, 2nd and 3rd of January; this works only for ids below
  // 10. The archived session is the newest, so it would lead the list if it were not filtered out.
  exec(
      "UPDATE sandbox_sessions SET created_at = '2026-01-0' || id; UPDATE sandbox_sessions SET is_archived = 1 "
      "WHERE label = 'archived'");
  auto list = answer("list_sandboxes", json::object());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["label"], "new");
  EXPECT_EQ(list[1]["label"], "old");
  EXPECT_EQ(list[0].size(), 7u);
}

// Two equally full sessions are needed: a delete that emptied whole tables would also clear the
// one to keep.
TEST_F(SandboxCommands, DeleteLeavesNoRowOfTheSessionAndEveryOtherRow) {
  live_plan();
  const std::int64_t keep = full_session("Keep");
  const std::int64_t gone = full_session("Gone");
  // Guards against an empty check. Without the cut-off and the stop, a full session already has
  // twelve rows: itself, a stream, a bill, an amount change, a transfer, two transfer changes, two
  // incomes, an expense, a switch and a milestone.
  ASSERT_GT(rows_of(gone), 10);
  const std::string others = rows_outside(gone);

  EXPECT_EQ(answer("delete_sandbox", {{"sandboxId", gone}}), nullptr);
  EXPECT_EQ(rows_of(gone), 0);
  EXPECT_EQ(rows_outside(gone), others);
  EXPECT_GT(rows_of(keep), 10);
}

TEST_F(SandboxCommands, DuplicateProjectsLikeItsSourceAlsoOnceTheSourceIsGone) {
  live_plan();
  const std::int64_t source = full_session("Source");
  // Both records are taken before the copy is made, so a change the copying makes to its source
  // cannot slip into the expected values.
  const json source_months = session_months(source);
  const std::string source_rows = snapshot();

  // The body asks for an archived copy, and the answer must still show 0. The notes are left out
  // and come back null.
  auto copy = answer("duplicate_sandbox",
                     {{"sandboxId", source}, {"body", {{"label", "Copy"}, {"color", "blue"}, {"is_archived", 1}}}});
  EXPECT_EQ(copy["label"], "Copy");
  EXPECT_EQ(copy["color"], "blue");
  EXPECT_EQ(copy["notes"], nullptr);
  EXPECT_EQ(copy["is_archived"], 0);
  const std::int64_t c = copy["id"];

  // With the copy's own rows filtered out, the file must read as it did before. This needs
  // `snapshot` to write rows in the same form as `rows_outside`.
  EXPECT_EQ(rows_outside(c), source_rows) << "the copy changed rows outside itself";
  EXPECT_EQ(session_months(c), source_months);
  // The copy's transfer has its own change, tagged with the copy.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_changes x JOIN transfers t ON t.id = x.transfer_id "
                  "WHERE t.sandbox_session_id = " +
                  std::to_string(c) + " AND x.sandbox_session_id = " + std::to_string(c)),
            1);

  // Every row of the source has its twin in the copy; the linked one-time
  // income names the copy's stream, not the source's.
  const std::string copy_id = std::to_string(c);
  for (std::string table : {"income_streams", "bills", "amount_changes", "transfers", "transfer_changes",
                            "one_time_income", "one_time_expenses", "scenario_switches", "milestones"}) {
    // Comparing with the source's count, not a fixed number, keeps this valid when `full_session`
    // gains rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + table + " WHERE sandbox_session_id = " + copy_id),
              count("SELECT COUNT(*) FROM " + table + " WHERE sandbox_session_id = " + std::to_string(source)))
        << table;
  }
  // 'Gift' has no stream and falls out of the join, so only 'Side bonus' counts. Had its link been
  // copied unchanged, it would name the source's stream and the result would be 0.
  EXPECT_EQ(count("SELECT COUNT(*) FROM one_time_income o JOIN income_streams s ON s.id = o.income_stream_id "
                  "WHERE o.sandbox_session_id = " +
                  copy_id + " AND s.sandbox_session_id = " + copy_id),
            1);

  // A copy that still leaned on a row of its source would lose it here, and its projection would
  // change.
  answer("delete_sandbox", {{"sandboxId", source}});
  EXPECT_EQ(session_months(c), source_months);
  EXPECT_EQ(count("SELECT COUNT(*) FROM milestones WHERE sandbox_session_id = " + copy_id), 1);
}

}  // namespace
}  // namespace app
