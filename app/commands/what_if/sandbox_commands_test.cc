/*
 * Runs the session commands against a plan file and checks both the answers and the rows left
 * behind. Tests that need a plan call live_plan first and then full_session, which fills a session
 * through commands and direct inserts. Two views of the result carry the later tests: the stored
 * rows, split into those of one session and the rest, and the projected months with the session's
 * own ids made neutral. Deletion is judged by the rows, and duplication by both.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "app/commands/what_if/sandbox_test_support.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::SandboxCommandTest;

// live_plan has to run before full_session, whose rows name stream 1, bill 1, transfer 1, account
// 2 and scenario 2 by fixed id.
class SandboxCommands : public SandboxCommandTest {
 protected:
  // A checking account, live pay and rent, a live transfer to savings, and a
  // scenario without income that a session may switch to.
  void live_plan() {
    add_rows("scenarios", json::parse(R"({"id": 2, "name": "Sabbatical", "is_baseline": 0})"));
    add_live_pay_and_rent();
    // The account goes in before the transfer, which names it as its target.
    add_rows("accounts", json::parse(R"({"id": 2, "name": "Savings", "type": "savings", "current_balance": 0})"));
    add_rows("transfers", json::parse(R"(
        {"id": 1, "label": "Save", "from_account_id": 1, "to_account_id": 2, "frequency": "monthly",
         "amount_mode": "fixed", "amount": 100, "start_month": "2026-01-01"}
      )"));
  }

  // Every row that does not belong to session `id`, as text: a row of a
  // table with a session column counts unless it names the session.
  std::string rows_outside(std::int64_t id) {
    auto file = on_file(sqlite::OpenMode::ReadOnly, [](auto& c) { return db::plan_rows::whole_file(c, false); });
    std::string out;
    for (const auto& [name, rows] : file->items()) {
      // SQLite's own tables are left out, since bookkeeping such as sqlite_sequence can change
      // when rows are inserted and would make an untouched plan look changed.
      if (name.starts_with("sqlite_")) continue;
      json kept = json::array();
      for (const auto& r : rows) {
        if (!belongs_to(name, r, id)) kept.push_back(r);
      }
      // The table name leads its rows, so a difference in the text shows where it arose. A table
      // with no rows left still gives a line with [].
      out += name + ": " + kept.dump() + "\n";
    }
    return out;
  }

  // Rows still naming session `id`, over every table that can.
  std::int64_t rows_of(std::int64_t id) {
    auto file = on_file(sqlite::OpenMode::ReadOnly, [](auto& c) { return db::plan_rows::whole_file(c, false); });
    std::int64_t n = 0;
    for (const auto& [name, rows] : file->items()) {
      // The session's own row counts too, so 0 means that the session itself is gone as well as
      // its items.
      for (const auto& r : rows) n += belongs_to(name, r, id) ? 1 : 0;
    }
    return n;
  }

  static bool belongs_to(const std::string& table, const json& row, std::int64_t id) {
    // The session table is matched by its id. Elsewhere the column is looked for first, because
    // reading a missing key of a const json object is undefined. A live row holds null there,
    // which equals no id, so it counts as outside.
    if (table == "sandbox_sessions") return row["id"] == id;
    return row.contains("sandbox_session_id") && row["sandbox_session_id"] == id;
  }

  // The rows of `table` in session `s`.
  json session_rows(const std::string& table, std::int64_t s) {
    // The empty list asks for whole rows. The id order matters to callers: full_session takes the
    // last row, and session_months numbers the items by position.
    return stored_rows(table, {}, {{"sandbox_session_id", s}}, {"id"});
  }

  // A session holding one row of every kind a session can own: its own
  // stream with an income change, its own bill, a cut-off of live pay, a
  // stop of live rent, a transfer with a change of its own, a change of the
  // live transfer, one-time income (one of them linked to its own stream), a
  // one-time expense, a switch to the scenario without income, a milestone.
  std::int64_t full_session(const std::string& label) {
    // The session comes first because its id is the argument or the session column of all that
    // follows.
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
    // Raises the session's own stream from 300 to 450 from August. A copy has to point this change
    // at its own stream.
    add_rows("amount_changes", {{"item_type", "income"},
                                {"item_id", stream},
                                {"effective_month", "2026-08-01"},
                                {"kind", "set"},
                                {"value", 450},
                                {"sandbox_session_id", s}});
    add_rows("transfers", {{"label", "Extra"},
                           {"from_account_id", 1},
                           {"to_account_id", 2},
                           {"frequency", "monthly"},
                           {"amount_mode", "fixed"},
                           {"amount", 40},
                           {"start_month", "2026-06-01"},
                           {"sandbox_session_id", s}});
    // The session holds a single transfer at this point, so the last row is the one just added.
    const json extra = session_rows("transfers", s).back()["id"];
    // The first change belongs to the session's own transfer and must follow it into a copy. The
    // second names live transfer 1, and a copy must go on naming that same row.
    add_rows("transfer_changes", json::array({{{"transfer_id", extra},
                                               {"effective_month", "2026-08-01"},
                                               {"kind", "amount"},
                                               {"value", 60},
                                               {"sandbox_session_id", s}},
                                              {{"transfer_id", 1},
                                               {"effective_month", "2026-07-01"},
                                               {"kind", "amount"},
                                               {"value", 25},
                                               {"sandbox_session_id", s}}}));
    // Gift has no stream, while Side bonus names the session's own. The pair lets a test tell a
    // link carried over to the copy's stream from one left on the source's.
    add_rows("one_time_income", json::array({{{"label", "Gift"},
                                              {"amount", 70},
                                              {"planned_month", "2026-07-01"},
                                              {"deposit_account_id", 1},
                                              {"sandbox_session_id", s}},
                                             {{"label", "Side bonus"},
                                              {"amount", 35},
                                              {"planned_month", "2026-11-01"},
                                              {"deposit_account_id", 2},
                                              {"income_stream_id", stream},
                                              {"sandbox_session_id", s}}}));
    add_rows("one_time_expenses", {{"label", "Trip"},
                                   {"amount", 90},
                                   {"planned_month", "2026-08-01"},
                                   {"pay_from_account_id", 1},
                                   {"sandbox_session_id", s}});
    add_rows(
        "scenario_switches",
        {{"from_scenario_id", 1}, {"to_scenario_id", 2}, {"switch_month", "2026-12-01"}, {"sandbox_session_id", s}});
    add_rows("milestones", {{"label", "Goal"}, {"planned_month", "2027-01-01"}, {"sandbox_session_id", s}});
    return s;
  }

  // The months of a session's projection with the session's own ids (its
  // streams, bills, transfers and one-time items, in id order) renamed 1, 2,
  // 3..., so that a copy can be compared with its source.
  json session_months(std::int64_t s) {
    // Keys join table and id, because ids repeat between tables. If the source's transfer is 2 and
    // the copy's is 3, "transfers2" and "transfers3" each become "own1" in their own run.
    std::map<std::string, std::string> rename;
    for (std::string table : {"income_streams", "bills", "transfers", "one_time_income", "one_time_expenses"}) {
      int n = 0;
      for (const auto& r : session_rows(table, s))
        rename[table + std::to_string(r["id"].get<std::int64_t>())] = "own" + std::to_string(++n);
    }
    auto name = [&](const std::string& table, const std::string& id) {
      auto it = rename.find(table + id);
      // Live items are not in the map and keep their id, so a copy that used another live row
      // would still differ.
      return it == rename.end() ? id : it->second;
    };
    // The range ends after the last date full_session uses, a milestone in January 2027, so the
    // raise, the stops and the scenario switch all fall inside it.
    json months = answer("project", {{"req", {{"end_month", "2027-02"}, {"sandbox_id", s}}}})["months"];
    for (auto& [key, m] : months.items()) {
      // Ids are the keys of these objects and a key can't be changed in place, so each object is
      // rebuilt under the new names.
      json income = json::object(), bills = json::object();
      for (auto& [id, v] : m["income_applied"].items()) income[name("income_streams", id)] = v;
      for (auto& [id, v] : m["bills_applied"].items()) bills[name("bills", id)] = v;
      m["income_applied"] = income;
      m["bills_applied"] = bills;
      for (std::string table : {"transfers", "one_time_income", "one_time_expenses"}) {
        // Ids turn from numbers into text here, live ones included. Both sides of a comparison go
        // through this, so they still match. The entries keep their order, which therefore has to
        // agree too.
        for (auto& t : m[table]) t["id"] = name(table, std::to_string(t["id"].get<std::int64_t>()));
      }
    }
    return months;
  }
};

// Session 1 exists, so cases naming it fail on their arguments, while 99 reaches the writer and is
// not found. Errors from the writer carry the command's name, and those about a single body field
// do not. A flag of 1.5 or 0.0 is refused although 0.0 equals 0 as a number.
TEST_F(SandboxCommands, RefusalsAreExactAndWriteNothing) {
  live_plan();
  full_session("Keep");
  expect_refused({
      {"create_sandbox", json::object(), "create_sandbox: body required"},
      {"create_sandbox", {{"body", json::object()}}, "label required"},
      {"create_sandbox", {{"body", {{"label", 5}, {"notes", "n"}}}}, "label must be text"},
      {"create_sandbox", {{"body", {{"label", "C"}, {"is_archived", "1"}}}}, "is_archived must be true or false"},
      {"create_sandbox", {{"body", {{"label", "D"}, {"is_archived", 1.5}}}}, "is_archived must be true or false"},
      {"create_sandbox", {{"body", {{"label", "E"}, {"notes", nullptr}, {"color", 3}}}}, "color must be text"},
      {"create_sandbox", {{"body", json::array({"label"})}}, "body must be an object"},
      {"update_sandbox",
       {{"sandboxId", 99}, {"body", {{"label", "x"}}}},
       "update_sandbox: invalid: sandbox_session 99 not found"},
      {"update_sandbox",
       {{"sandboxId", 1}, {"body", {{"notes", ""}, {"label", "New"}, {"is_archived", 0.0}}}},
       "is_archived must be true or false"},
      {"update_sandbox",
       {{"sandboxId", "1"}, {"body", json::object()}},
       "update_sandbox: sandboxId must be a whole number"},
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
    // The expected values are json so that a case can ask for null, which is what an absent or
    // null notes or color is stored as.
    json label, notes, color, is_archived;
  };
  const Case cases[] = {
      {{{"label", "Plan"}}, "Plan", nullptr, nullptr, 0},
      {{{"label", "Z"}, {"color", "#aabbcc"}}, "Z", nullptr, "#aabbcc", 0},
      {{{"label", "A"}, {"notes", "n"}, {"is_archived", 1}}, "A", "n", nullptr, 1},
      // The flag is stored as 0 or 1 however it is given.
      {{{"label", "B"}, {"is_archived", true}}, "B", nullptr, nullptr, 1},
      {{{"label", "C"}, {"is_archived", false}}, "C", nullptr, nullptr, 0},
      {{{"label", "E"}, {"notes", nullptr}, {"color", nullptr}}, "E", nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto rec = answer("create_sandbox", {{"body", c.body}});
    EXPECT_EQ(rec["label"], c.label);
    EXPECT_EQ(rec["notes"], c.notes);
    EXPECT_EQ(rec["color"], c.color);
    EXPECT_EQ(rec["is_archived"], c.is_archived);
    EXPECT_TRUE(rec["created_at"].is_string());
    // The seven are id, label, notes, color, is_archived, created_at and updated_at. A column
    // added to the answer or dropped from it fails here.
    EXPECT_EQ(rec.size(), 7u);
  }
}

TEST_F(SandboxCommands, UpdateKeepsWhatTheBodyLeavesOutAndStampsTheDay) {
  const std::int64_t s =
      answer("create_sandbox", {{"body", {{"label", "Plan"}, {"notes", "old"}, {"color", "red"}}}})["id"];
  // Backdates the stamp, since the session was created moments ago and a fresh stamp could not be
  // told from the first one. The empty body below is a valid change and must still renew it.
  set_rows("sandbox_sessions", {{"updated_at", "2001-01-01"}});
  auto today = answer("update_sandbox", {{"sandboxId", s}, {"body", json::object()}});
  EXPECT_EQ(today["label"], "Plan");
  EXPECT_EQ(today["notes"], "old");
  EXPECT_EQ(today["color"], "red");
  EXPECT_NE(today["updated_at"], "2001-01-01");

  auto r = answer("update_sandbox", {{"sandboxId", s}, {"body", {{"notes", nullptr}, {"is_archived", 1}}}});
  EXPECT_EQ(r["notes"], nullptr);
  EXPECT_EQ(r["is_archived"], 1);
  // Empty text is stored as such and is not the same as null. The flag set by the previous update
  // stays 1 because this body does not mention it.
  r = answer("update_sandbox", {{"sandboxId", s}, {"body", {{"notes", ""}, {"label", "New"}}}});
  EXPECT_EQ(r["notes"], "");
  EXPECT_EQ(r["label"], "New");
  EXPECT_EQ(r["is_archived"], 1);
  EXPECT_EQ(answer("update_sandbox", {{"sandboxId", s}, {"body", {{"is_archived", false}}}})["is_archived"], 0);
}

TEST_F(SandboxCommands, ListShowsSessionsNotArchivedNewestFirst) {
  for (std::string label : {"old", "new", "archived"}) answer("create_sandbox", {{"body", {{"label", label}}}});
  // Sessions made in quick succession could share a creation time, so each gets its own day: old
  // the 1st, new the 2nd, archived the 3rd. The archived one is the newest and would head the list
  // if it were not left out.
  for (int id : {1, 2, 3}) set_rows("sandbox_sessions", {{"created_at", fmt::format("2026-01-0{}", id)}}, {{"id", id}});
  set_rows("sandbox_sessions", {{"is_archived", 1}}, {{"label", "archived"}});
  auto list = answer("list_sandboxes", json::object());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["label"], "new");
  EXPECT_EQ(list[1]["label"], "old");
  EXPECT_EQ(list[0].size(), 7u);
}

TEST_F(SandboxCommands, DeleteLeavesNoRowOfTheSessionAndEveryOtherRow) {
  live_plan();
  const std::int64_t keep = full_session("Keep");
  const std::int64_t gone = full_session("Gone");
  // Guards against an empty comparison. The session row, stream, bill, income change, transfer,
  // two transfer changes, two one-time incomes, expense, switch and milestone already make twelve,
  // before the cutoff and the bill stop.
  ASSERT_GT(rows_of(gone), 10);
  // Taken before the delete, and it includes the Keep session, so removing too much shows up as
  // well as removing too little.
  const std::string others = rows_outside(gone);

  EXPECT_EQ(answer("delete_sandbox", {{"sandboxId", gone}}), nullptr);
  EXPECT_EQ(rows_of(gone), 0);
  EXPECT_EQ(rows_outside(gone), others);
  EXPECT_GT(rows_of(keep), 10);
}

TEST_F(SandboxCommands, DuplicateProjectsLikeItsSourceAlsoOnceTheSourceIsGone) {
  live_plan();
  const std::int64_t source = full_session("Source");
  const json source_months = session_months(source);
  // Taken before the copy is made, so the later comparison covers the source's rows along with the
  // live ones.
  const std::string source_rows = snapshot();

  auto copy = answer("duplicate_sandbox",
                     {{"sandboxId", source}, {"body", {{"label", "Copy"}, {"color", "blue"}, {"is_archived", 1}}}});
  EXPECT_EQ(copy["label"], "Copy");
  EXPECT_EQ(copy["color"], "blue");
  EXPECT_EQ(copy["notes"], nullptr);
  // The body asked for 1: a copy starts unarchived whatever the flag says.
  EXPECT_EQ(copy["is_archived"], 0);
  const std::int64_t c = copy["id"];

  EXPECT_EQ(rows_outside(c), source_rows) << "the copy changed rows outside itself";
  EXPECT_EQ(session_months(c), source_months);
  // The copy's transfer has its own change, tagged with the copy.
  json own_transfers = json::array();
  for (const auto& t : session_rows("transfers", c)) own_transfers.push_back(t["id"]);
  int own_changes = 0;
  for (const auto& x : session_rows("transfer_changes", c)) {
    // The copy has two changes, and the one on live transfer 1 is not counted. A change still
    // naming the source's transfer would not be counted either, leaving 0 instead of 1.
    own_changes += std::ranges::count(own_transfers, x["transfer_id"]);
  }
  EXPECT_EQ(own_changes, 1);

  // Every row of the source has its twin in the copy; the linked one-time
  // income names the copy's stream, not the source's.
  for (std::string table : {"income_streams", "bills", "amount_changes", "transfers", "transfer_changes",
                            "one_time_income", "one_time_expenses", "scenario_switches", "milestones"}) {
    // full_session puts a row in each of these tables, so the sizes compared are not both zero for
    // lack of data.
    EXPECT_EQ(session_rows(table, c).size(), session_rows(table, source).size()) << table;
  }
  json own_streams = json::array();
  for (const auto& st : session_rows("income_streams", c)) own_streams.push_back(st["id"]);
  int linked = 0;
  for (const auto& o : session_rows("one_time_income", c))
    linked += std::ranges::count(own_streams, o["income_stream_id"]);
  // Side bonus is the one match. Gift's null stream is not among the copy's streams, and a link
  // left on the source's stream would give 0.
  EXPECT_EQ(linked, 1);

  // With the source gone, a copied row that still leaned on one of its items would lose it and
  // change the months.
  answer("delete_sandbox", {{"sandboxId", source}});
  EXPECT_EQ(session_months(c), source_months);
  EXPECT_EQ(session_rows("milestones", c).size(), 1u);
}

}  // namespace
}  // namespace app
