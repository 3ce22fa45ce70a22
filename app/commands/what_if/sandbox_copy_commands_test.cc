// A copy of a what-if session holds what its source holds: every row of every
// table the session owns (a sandbox_session_id) or that hangs off one of its
// items (a reference to one, found from the file's own foreign keys), every
// column as stored, only the id, the session and the references to the
// source's own items told apart; and the two project alike. The tables are
// found from the file, so a table or column added later is held here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/commands/what_if/sandbox_test_support.h"

namespace app {
namespace sandbox_copy_test {

using nlohmann::json;
using testing_support::SandboxCommandTest;

// The tables of a session's items, whose rows others may name.
const std::set<std::string> kItemTables = {"income_streams", "bills", "transfers", "one_time_income",
                                           "one_time_expenses"};

// References that no foreign key declares: the column, the column that says
// which kind of item it names, and that kind's table.
struct KindedReference {
  std::string column;
  std::string kind_column;
  std::map<std::string, std::string> tables;
};
const std::map<std::string, KindedReference> kKindedReferences = {
    {"amount_changes", {"item_id", "item_type", {{"income", "income_streams"}, {"bill", "bills"}}}},
    {"event_completions",
     {"event_id",
      "event_type",
      {{"bill", "bills"},
       {"income", "income_streams"},
       {"transfer", "transfers"},
       {"one_time_income", "one_time_income"},
       {"one_time_expense", "one_time_expenses"}}}},
};

// Tables that name a session or its items without being the session's: a
// chart only shows a session (and lets go of it when it goes), a card's
// statement record is the account's, and the record of a closed account
// lists live bills only.
const std::set<std::string> kNotTheSessions = {"sandbox_sessions", "chart_configurations", "cc_cycle_snapshots",
                                               "closed_account_bills"};

class SandboxCopyCommands : public SandboxCommandTest {
 protected:
  // Beside the live pay (stream 1) and rent (bill 1) from Checking (1): a
  // savings account (2), a Visa owing 3000 (3), a live transfer (39: the
  // transfers of a month run in id order, and a copy's come after it as its
  // source's do), a
  // second scenario; session 1 holds one row of every kind, session 2 a
  // stream of its own that session 1 changes.
  void SetUp() override {
    SandboxCommandTest::SetUp();
    add_live_pay_and_rent();
    add_rows("accounts", json::parse(R"([
      {"id": 2, "name": "Savings", "type": "savings", "current_balance": 500},
      {"id": 3, "name": "Visa", "type": "credit_card", "current_balance": 3000, "credit_limit": 10000,
       "interest_rate": 0.2, "cc_payment_type": "minimum", "cc_payment_account_id": 1}])"));
    add_rows("scenarios", json::parse(R"({"id": 2, "name": "Move"})"));
    add_rows("sandbox_sessions", json::parse(R"([{"id": 1, "label": "Source", "notes": "n", "color": "#123456"},
                                                  {"id": 2, "label": "Third"}])"));
    add_rows("income_streams", json::parse(R"([
      {"id": 10, "scenario_id": 1, "label": "Side", "amount": 500, "start_month": "2026-07-01",
       "deposit_account_id": 1, "notes": "weekends", "escalation_rate": 0.02, "raise_month": 3,
       "sandbox_session_id": 1},
      {"id": 30, "scenario_id": 1, "label": "Theirs", "amount": 100, "start_month": "2026-07-01",
       "deposit_account_id": 1, "sandbox_session_id": 2}])"));
    add_rows("bills", json::parse(R"([
      {"id": 20, "label": "Extra Visa", "category": "Debt", "default_amount": 250, "start_month": "2026-07-01",
       "pay_from_account_id": 1, "pay_to_account_id": 3, "notes": "pay it down", "escalation_rate": 0.03,
       "raise_month": 4, "sort_order": 7, "sandbox_session_id": 1},
      {"id": 21, "label": "Heating", "default_amount": 60, "start_month": "2026-07-01", "is_seasonal": 1,
       "pay_from_account_id": 1, "sandbox_session_id": 1}])"));
    add_rows("transfers", json::parse(R"([
      {"id": 40, "label": "Save", "from_account_id": 1, "to_account_id": 2, "frequency": "monthly",
       "amount_mode": "fixed", "amount": 100, "start_month": "2026-07-01", "notes": "rainy day",
       "sandbox_session_id": 1},
      {"id": 39, "label": "Live save", "from_account_id": 1, "to_account_id": 2, "frequency": "monthly",
       "amount_mode": "fixed", "amount": 50, "start_month": "2026-07-01"}])"));
    add_rows("one_time_income", json::parse(R"({"id": 50, "label": "Bonus", "amount": 900,
      "planned_month": "2026-11-01", "deposit_account_id": 1, "notes": "maybe", "is_milestone": 1,
      "income_stream_id": 10, "sandbox_session_id": 1})"));
    add_rows("one_time_expenses", json::parse(R"({"id": 60, "label": "Trip", "amount": 1200,
      "planned_month": "2027-02-01", "pay_from_account_id": 1, "notes": "Lisbon", "sandbox_session_id": 1})"));
    add_rows("scenario_switches", json::parse(R"({"id": 70, "from_scenario_id": 1, "to_scenario_id": 2,
      "switch_month": "2027-04-01", "notes": "move", "sandbox_session_id": 1})"));
    add_rows("milestones", json::parse(R"({"id": 80, "label": "Debt free", "planned_month": "2027-09-01",
      "planned_date": "2027-09-15", "emoji": "*", "notes": "party", "sandbox_session_id": 1})"));
    add_rows("amount_changes", json::parse(R"([
      {"item_type": "income", "item_id": 10, "effective_month": "2026-09-01", "kind": "set", "value": 600,
       "label": "raise", "sandbox_session_id": 1},
      {"item_type": "income", "item_id": 10, "effective_month": "2027-01-01", "kind": "percent", "value": 10,
       "sandbox_session_id": 1},
      {"item_type": "bill", "item_id": 20, "effective_month": "2026-10-01", "kind": "set", "value": 300,
       "sandbox_session_id": 1},
      {"item_type": "bill", "item_id": 20, "effective_month": "2026-12-01", "kind": "set", "value": 500,
       "one_month": 1, "source": "statement", "sandbox_session_id": 1},
      {"item_type": "income", "item_id": 1, "effective_month": "2027-06-01", "kind": "ends",
       "label": "Zareruz: income ends", "sandbox_session_id": 1},
      {"item_type": "bill", "item_id": 1, "effective_month": "2027-03-01", "kind": "ends",
       "label": "Zareruz: expense ends", "sandbox_session_id": 1},
      {"item_type": "income", "item_id": 30, "effective_month": "2026-08-01", "kind": "set", "value": 700,
       "sandbox_session_id": 1},
      {"item_type": "bill", "item_id": 20, "effective_month": "2027-05-01", "kind": "set", "value": 450,
       "label": "made at the live door"},
      {"item_type": "income", "item_id": 10, "effective_month": "2027-07-01", "kind": "set", "value": 650,
       "label": "made at the live door"}])"));
    add_rows("transfer_changes", json::parse(R"([
      {"transfer_id": 40, "effective_month": "2026-11-01", "kind": "amount", "value": 150, "sandbox_session_id": 1},
      {"transfer_id": 39, "effective_month": "2026-09-01", "kind": "amount", "value": 80, "sandbox_session_id": 1}])"));
    add_rows("bill_amount_schedule", json::parse(R"({"bill_id": 20, "effective_month": "2026-08-01", "amount": 275,
      "label": "old form", "sandbox_session_id": 1})"));
    add_rows("income_adjustments", json::parse(R"({"income_stream_id": 10, "effective_month": "2026-08-01",
      "new_amount": 550, "label": "old form", "sandbox_session_id": 1})"));
    add_rows("monthly_overrides", json::parse(R"([{"bill_id": 21, "month_number": 12, "amount": 140, "notes": "cold"},
                                                   {"bill_id": 21, "month_number": 1, "amount": 150}])"));
    add_rows("spending_entries", json::parse(R"({"bill_id": 21, "month": "2026-06-01", "amount": 20,
      "label": "so far"})"));
    add_rows("event_completions", json::parse(R"({"event_type": "bill", "event_id": 21, "month": "2026-06-01",
      "amount": 60})"));
    add_rows("chart_configurations", json::parse(R"({"label": "Mine", "sandbox_session_id": 1})"));
    add_rows("cc_cycle_snapshots", json::parse(R"({"account_id": 3, "cycle_closing_date": "2026-05-20",
      "sealed_balance": 3000, "bill_id": 20})"));
  }

  // The ids of a session's items, by table, in id order.
  std::map<std::string, std::vector<std::int64_t>> items_of(std::int64_t session) {
    std::map<std::string, std::vector<std::int64_t>> out;
    for (const auto& table : kItemTables) {
      for (const auto& row : stored_rows(table, {"id"}, {{"sandbox_session_id", session}}, {"id"})) {
        out[table].push_back(row["id"]);
      }
    }
    return out;
  }

  // The references of `table` to a session's items: its foreign keys to
  // them, and a kinded reference.
  json references_of(const std::string& table) {
    auto keys = on_file(sqlite::OpenMode::ReadOnly, [&](auto& c) { return db::plan_rows::foreign_keys(c, table); });
    json out = json::array();
    for (const auto& k : keys.value_or(json::array())) {
      if (kItemTables.contains(k["table"].get<std::string>())) out.push_back(k);
    }
    return out;
  }
};

// Maps a copy's ids to its source's: items pair up in id order.
struct IdMaps {
  std::map<std::string, std::map<std::int64_t, std::int64_t>> to_source;  // by table

  json source_id(const std::string& table, const json& id) const {
    if (!id.is_number_integer()) return id;
    auto t = to_source.find(table);
    if (t == to_source.end()) return id;
    auto found = t->second.find(id.get<std::int64_t>());
    return found == t->second.end() ? id : json(found->second);
  }
};

TEST_F(SandboxCopyCommands, ACopyHoldsEveryRowOfEveryKindAndProjectsAsItsSource) {
  const json before =
      answer("project", {{"req", {{"start_month", "2026-06"}, {"end_month", "2028-06"}, {"sandbox_id", 1}}}});
  const json copy = answer("duplicate_sandbox", {{"sandboxId", 1}, {"body", {{"label", "Copy"}}}});
  const std::int64_t c = copy["id"];

  const auto source_items = items_of(1);
  const auto copy_items = items_of(c);
  IdMaps maps;
  for (const auto& table : kItemTables) {
    const auto& from = source_items.count(table) ? source_items.at(table) : std::vector<std::int64_t>{};
    const auto& to = copy_items.count(table) ? copy_items.at(table) : std::vector<std::int64_t>{};
    ASSERT_EQ(from.size(), to.size()) << table;
    for (std::size_t i = 0; i < from.size(); ++i) maps.to_source[table][to[i]] = from[i];
  }

  // Every table the session's rows live in, found from the file.
  auto tables = on_file(sqlite::OpenMode::ReadOnly, [](auto& c) { return db::plan_rows::table_names(c); });
  ASSERT_TRUE(tables);
  std::set<std::string> covered;
  for (const auto& table : *tables) {
    if (table.starts_with("sqlite_") || kNotTheSessions.contains(table)) continue;
    const json refs = references_of(table);
    const auto kinded = kKindedReferences.find(table);
    auto has_column = on_file(sqlite::OpenMode::ReadOnly,
                              [&](auto& conn) { return db::plan_rows::has_column(conn, table, "sandbox_session_id"); });
    if (!has_column.value_or(false) && refs.empty() && kinded == kKindedReferences.end()) continue;
    SCOPED_TRACE(table);
    covered.insert(table);

    // A row belongs to session `s` when it carries the session or names one
    // of the session's items.
    const auto belongs = [&](const json& row, std::int64_t s,
                             const std::map<std::string, std::vector<std::int64_t>>& items) {
      if (row.contains("sandbox_session_id") && row["sandbox_session_id"] == s) return true;
      const auto names = [&](const std::string& item_table, const json& id) {
        auto t = items.find(item_table);
        return t != items.end() && id.is_number_integer() &&
               std::find(t->second.begin(), t->second.end(), id.get<std::int64_t>()) != t->second.end();
      };
      for (const auto& r : refs) {
        if (names(r["table"], row[r["from"].get<std::string>()])) return true;
      }
      if (kinded != kKindedReferences.end()) {
        auto kind = kinded->second.tables.find(row[kinded->second.kind_column].get<std::string>());
        if (kind != kinded->second.tables.end() && names(kind->second, row[kinded->second.column])) return true;
      }
      return false;
    };
    json source_rows = json::array();
    json copy_rows = json::array();
    for (const auto& row : stored_rows(table)) {
      if (belongs(row, 1, source_items)) source_rows.push_back(row);
      if (belongs(row, c, copy_items)) {
        // The copy's row as the source's would read: its own id dropped, its
        // session and references taken back to the source's.
        json back = row;
        if (back.contains("sandbox_session_id") && back["sandbox_session_id"] == c) back["sandbox_session_id"] = 1;
        for (const auto& r : refs) {
          const std::string column = r["from"];
          back[column] = maps.source_id(r["table"], back[column]);
        }
        if (kinded != kKindedReferences.end()) {
          auto kind = kinded->second.tables.find(back[kinded->second.kind_column].get<std::string>());
          if (kind != kinded->second.tables.end()) {
            back[kinded->second.column] = maps.source_id(kind->second, back[kinded->second.column]);
          }
        }
        copy_rows.push_back(back);
      }
    }
    for (auto* rows : {&source_rows, &copy_rows}) {
      for (auto& row : *rows) row.erase("id");
    }
    EXPECT_FALSE(source_rows.empty()) << "the source holds no row here: give it one";
    EXPECT_EQ(copy_rows, source_rows);
  }
  EXPECT_TRUE(covered.contains("amount_changes") && covered.contains("monthly_overrides") &&
              covered.contains("event_completions"));

  // The copy projects as its source; only its items' ids and its own differ.
  json after = answer("project", {{"req", {{"start_month", "2026-06"}, {"end_month", "2028-06"}, {"sandbox_id", c}}}});
  after["sandbox_id"] = 1;
  for (auto& [month, m] : after["months"].items()) {
    for (const auto& [key, table] : {std::pair{"bills_applied", "bills"}, {"income_applied", "income_streams"}}) {
      json keyed = json::object();
      for (const auto& [id, amount] : m[key].items()) {
        keyed[maps.source_id(table, json(std::stoll(id))).dump()] = amount;
      }
      m[key] = keyed;
    }
    if (m.contains("estimated")) {
      for (const auto& [key, table] : {std::pair{"bills", "bills"}, {"income", "income_streams"}}) {
        for (auto& id : m["estimated"][key]) id = maps.source_id(table, id);
      }
    }
    for (const auto& [key, table] : {std::pair{"one_time_income", "one_time_income"},
                                     {"one_time_expenses", "one_time_expenses"},
                                     {"transfers", "transfers"}}) {
      for (auto& entry : m[key]) {
        if (entry.contains("id")) entry["id"] = maps.source_id(table, entry["id"]);
      }
    }
  }
  EXPECT_EQ(after, before);
  // The extra 250 a month into the Visa pays it down in the copy too.
  EXPECT_EQ(after["months"]["2027-01-01"]["account_balances"]["3"],
            before["months"]["2027-01-01"]["account_balances"]["3"]);
}

// The session's lists show every column a row stores.
TEST_F(SandboxCopyCommands, TheSessionListsShowEveryStoredColumn) {
  const json bills = answer("list_sandbox_bills", {{"sandboxId", 1}});
  const json stored = stored_rows("bills", {}, {{"sandbox_session_id", 1}}, {"id"});
  ASSERT_EQ(bills.size(), 2u);
  for (std::size_t i = 0; i < bills.size(); ++i) EXPECT_EQ(bills[i], stored[i]);
  EXPECT_EQ(bills[0]["pay_to_account_id"], 3);
  EXPECT_EQ(bills[0]["notes"], "pay it down");

  const json streams = answer("list_sandbox_streams", {{"sandboxId", 1}});
  const json stored_streams = stored_rows("income_streams", {}, {{"sandbox_session_id", 1}}, {"id"});
  EXPECT_EQ(streams, stored_streams);

  const json cutoffs = answer("list_sandbox_cutoffs", {{"sandboxId", 1}});
  ASSERT_EQ(cutoffs.size(), 1u);
  EXPECT_EQ(cutoffs[0]["income_stream_id"], 1);
  EXPECT_EQ(cutoffs[0]["label"], "Zareruz: income ends");
  const json stops = answer("list_sandbox_bill_stops", {{"sandboxId", 1}});
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0]["bill_id"], 1);
  EXPECT_EQ(stops[0]["label"], "Zareruz: expense ends");
}

}  // namespace sandbox_copy_test
}  // namespace app
