// Every rejection of the dispatcher and of the projection and completion
// commands, as the page receives it: the reply's JSON text through dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/command_test_fixture.h"
#include "db-loader/db_loader.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

class Rejections : public CommandTest {};

using FileSetup = std::function<sqlite::Result<void>(sqlite::Connection&)>;

TEST_F(Rejections, EveryRejectionTextThroughTheDispatcher) {
  struct Case {
    std::string what;
    std::string name;
    json args;
    FileSetup setup;       // run on the file before the call
    bool blocked = false;  // another copy holds the start-up gate
    // The expected rejection, built once the file is set up.
    std::function<json(const std::string& path)> expected;
  };
  auto plain = [](std::string text) { return [text](const std::string&) { return json(text); }; };
  auto error = [](std::string detail) {
    return [detail](const std::string&) { return json{{"code", "error"}, {"detail", detail}}; };
  };
  // A plan of a newer version is refused with its sentence alone, whichever
  // layer meets it.
  const auto newer_plan = error(db::schema_too_new_text(9, 8));
  // A file from a newer release; event_completions refusing inserts or
  // deletes; the settings table gone; a stored end year.
  const FileSetup newer = [](sqlite::Connection& c) { return db::plan_rows::set_schema_version(c, 9); };
  const FileSetup frozen_insert = [](sqlite::Connection& c) -> sqlite::Result<void> {
    const json bill = {{"id", 1}, {"label", "Rent"}, {"default_amount", 10}, {"start_month", "2026-01-01"}};
    if (auto r = db::plan_rows::insert(c, "bills", bill); !r) return r;
    return db::plan_rows::refuse(c, "event_completions", db::plan_rows::Change::Insert, "frozen");
  };
  const FileSetup frozen_delete = [](sqlite::Connection& c) -> sqlite::Result<void> {
    const json done = {{"event_type", "bill"}, {"event_id", 1}, {"month", "2026-06-01"}};
    if (auto r = db::plan_rows::insert(c, "event_completions", done); !r) return r;
    return db::plan_rows::refuse(c, "event_completions", db::plan_rows::Change::Delete, "frozen");
  };
  const FileSetup no_settings = [](sqlite::Connection& c) { return db::plan_rows::drop_table(c, "user_settings"); };
  auto end_year = [](std::int64_t year) -> FileSetup {
    return [year](sqlite::Connection& c) -> sqlite::Result<void> {
      auto r = db::plan_rows::update(c, "user_settings", {{"projection_end_year", year}});
      if (!r) return std::unexpected(r.error());
      return {};
    };
  };
  const json bill_key = {{"eventType", "bill"}, {"eventId", 1}};

  const std::vector<Case> cases = {
      // Names match exactly.
      {"case differs", "Project", {{"req", json::object()}}, nullptr, false, plain("Command Project not found")},
      {"trailing blank", "mark_complete ", bill_key, nullptr, false, plain("Command mark_complete  not found")},
      // Argument decoding, first failing key in decoding order.
      {"missing key", "project", json::object(), nullptr, false, plain("project: req required")},
      {"first key wins",
       "mark_complete",
       {{"eventType", 5}},
       nullptr,
       false,
       plain("mark_complete: eventType must be text")},
      {"id with a fraction",
       "mark_complete",
       {{"eventType", "bill"}, {"eventId", 7.5}},
       nullptr,
       false,
       plain("mark_complete: eventId must be a whole number")},
      {"id past 64 bits", "mark_incomplete", json::parse(R"({"eventType":"bill","eventId":9223372036854775808})"),
       nullptr, false, plain("mark_incomplete: eventId must be a whole number")},
      {"id past what a double holds", "mark_incomplete",
       json::parse(R"({"eventType":"bill","eventId":9007199254740992})"), nullptr, false,
       plain("mark_incomplete: eventId must be a whole number")},
      {"id as text",
       "mark_complete",
       {{"eventType", "bill"}, {"eventId", "7"}},
       nullptr,
       false,
       plain("mark_complete: eventId must be a whole number")},
      {"optional integer",
       "mark_complete",
       {{"eventType", "bill"}, {"eventId", 1}, {"occurrence", 2.5}},
       nullptr,
       false,
       plain("mark_complete: occurrence must be a whole number")},
      {"optional number",
       "mark_complete",
       {{"eventType", "transfer"}, {"eventId", 1}, {"amount", "250"}},
       nullptr,
       false,
       plain("mark_complete: amount must be a number")},
      {"optional text", "this_month", {{"month", 202503}}, nullptr, false, plain("this_month: month must be text")},
      {"bytes payload", "explain_amount", json::binary({1, 2, 3}), nullptr, false,
       plain("explain_amount: body required")},
      // The path, refused while another copy runs.
      {"blocked project",
       "project",
       {{"req", json::object()}},
       nullptr,
       true,
       error("Merivane is already open in another window. Close it first.")},
      {"blocked mark_complete", "mark_complete", bill_key, nullptr, true,
       error("Merivane is already open in another window. Close it first.")},
      // project
      {"bad start",
       "project",
       {{"req", {{"start_month", "2030-13"}}}},
       nullptr,
       false,
       error("bad start_month: 2030-13")},
      {"start before end",
       "project",
       {{"req", {{"start_month", "x"}, {"end_month", "y"}}}},
       nullptr,
       false,
       error("bad start_month: x")},
      {"bad end", "project", {{"req", {{"end_month", "2030-5"}}}}, nullptr, false, error("bad end_month: 2030-5")},
      {"same month",
       "project",
       {{"req", {{"start_month", "2030-05"}, {"end_month", "2030-05"}}}},
       nullptr,
       false,
       error("end_month must be after start_month")},
      {"end year unreadable",
       "project",
       {{"req", json::object()}},
       no_settings,
       false,
       [](const std::string& path) {
         auto year = loader::read_projection_end_year(path);
         return json{
             {"code", "error"},
             {"detail", "settings: " + (year ? std::string("(read)") : loader::loader_error_text(year.error()))}};
       }},
      {"end year out of range",
       "project",
       {{"req", json::object()}},
       end_year(40000),
       false,
       error("invalid end year: 40000")},
      {"end year past 32 bits",
       "project",
       {{"req", json::object()}},
       end_year(4294969326),
       false,
       error("invalid end year: 4294969326")},
      {"project load", "project", {{"req", {{"end_month", "2030-01"}}}}, newer, false, newer_plan},
      // this_month
      {"six-byte month", "this_month", {{"month", "2025-2"}}, nullptr, false, error("bad month: 2025-2")},
      {"this_month inputs", "this_month", json::object(), newer, false, newer_plan},
      // The checklist inputs never read the settings; the plan load does.
      {"this_month projection load", "this_month", json::object(), no_settings, false,
       [](const std::string& path) {
         auto plan = loader::load_plan(path, engine::make_date(2026, 6, 1), std::nullopt);
         return json{{"code", "error"},
                     {"detail", "load projection for this_month: " +
                                    (plan ? std::string("(loaded)") : loader::loader_error_text(plan.error()))}};
       }},
      // explain_amount
      {"body not an object", "explain_amount", {{"body", nullptr}}, nullptr, false, error("body must be an object")},
      {"item type case",
       "explain_amount",
       {{"body", {{"item_type", "Bill"}}}},
       nullptr,
       false,
       error("item_type must be 'income' or 'bill', got 'Bill'")},
      {"id as float",
       "explain_amount",
       {{"body", {{"item_type", "bill"}, {"id", 3.0}}}},
       nullptr,
       false,
       error("id must be a whole number")},
      {"id as text",
       "explain_amount",
       {{"body", {{"item_type", "bill"}, {"id", "3"}, {"month", "2026-07"}}}},
       nullptr,
       false,
       error("id must be a whole number")},
      {"no id",
       "explain_amount",
       {{"body", {{"item_type", "bill"}, {"month", "2026-07"}}}},
       nullptr,
       false,
       error("id required")},
      {"item type as number",
       "explain_amount",
       {{"body", {{"item_type", 1}, {"id", 3}, {"month", "2026-07"}}}},
       nullptr,
       false,
       error("item_type must be text")},
      {"no month",
       "explain_amount",
       {{"body", {{"item_type", "income"}, {"id", 3}}}},
       nullptr,
       false,
       error("month required")},
      {"bad month",
       "explain_amount",
       {{"body", {{"item_type", "bill"}, {"id", 3}, {"month", "2026-13"}}}},
       nullptr,
       false,
       error("bad month: 2026-13")},
      {"past month",
       "explain_amount",
       {{"body", {{"item_type", "bill"}, {"id", 3}, {"month", "2026-05"}}}},
       nullptr,
       false,
       error("past months are not projected")},
      {"no such bill",
       "explain_amount",
       {{"body", {{"item_type", "bill"}, {"id", 999}, {"month", "2026-06"}}}},
       nullptr,
       false,
       error("bill 999 not found")},
      {"no such stream",
       "explain_amount",
       {{"body", {{"item_type", "income"}, {"id", 998}, {"month", "2026-07"}}}},
       nullptr,
       false,
       error("income stream 998 not found")},
      {"explain load",
       "explain_amount",
       {{"body", {{"item_type", "bill"}, {"id", 1}, {"month", "2026-07"}}}},
       newer,
       false,
       newer_plan},
      // mark_complete
      {"complete bad month",
       "mark_complete",
       {{"eventType", "bill"}, {"eventId", 1}, {"month", "2031-13"}},
       nullptr,
       false,
       error("bad month: 2031-13")},
      {"complete open", "mark_complete", bill_key, newer, false, newer_plan},
      {"complete event type",
       "mark_complete",
       {{"eventType", "one_time_transfer"}, {"eventId", 1}},
       nullptr,
       false,
       error("mark_complete: invalid: Invalid event_type: one_time_transfer")},
      {"complete occurrence",
       "mark_complete",
       {{"eventType", "bill"}, {"eventId", 1}, {"occurrence", 6}},
       nullptr,
       false,
       error("mark_complete: invalid: occurrence must be 0-5, got 6")},
      {"complete negative occurrence",
       "mark_complete",
       {{"eventType", "bill"}, {"eventId", 1}, {"occurrence", -1}},
       nullptr,
       false,
       error("mark_complete: invalid: occurrence must be 0-5, got -1")},
      {"complete database", "mark_complete", bill_key, frozen_insert, false, error("mark_complete: sqlite: frozen")},
      // The code comes from the refusal's kind, never from its text: a typed
      // value that spells a code stays a plain error.
      {"code not read from the text",
       "mark_complete",
       {{"eventType", "confirm_required"}, {"eventId", 1}},
       nullptr,
       false,
       error("mark_complete: invalid: Invalid event_type: confirm_required")},
      // mark_incomplete
      {"incomplete bad month",
       "mark_incomplete",
       {{"eventType", "bill"}, {"eventId", 1}, {"month", "2031-00"}},
       nullptr,
       false,
       error("bad month: 2031-00")},
      // The path is resolved before the month, and the month before the open.
      {"incomplete blocked before bad month",
       "mark_incomplete",
       {{"eventType", "bill"}, {"eventId", 1}, {"month", "2031-00"}},
       nullptr,
       true,
       error("Merivane is already open in another window. Close it first.")},
      {"incomplete bad month before open",
       "mark_incomplete",
       {{"eventType", "bill"}, {"eventId", 1}, {"month", "2031-00"}},
       newer,
       false,
       error("bad month: 2031-00")},
      {"incomplete event type",
       "mark_incomplete",
       {{"eventType", "Bill"}, {"eventId", 1}},
       nullptr,
       false,
       error("mark_incomplete: invalid: Invalid event_type: Bill")},
      {"incomplete occurrence",
       "mark_incomplete",
       {{"eventType", "income"}, {"eventId", 1}, {"occurrence", 9}},
       nullptr,
       false,
       error("mark_incomplete: invalid: occurrence must be 0-5, got 9")},
      {"incomplete database", "mark_incomplete", bill_key, frozen_delete, false,
       error("mark_incomplete: sqlite: frozen")},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.setup) on_file(sqlite::OpenMode::ReadWrite, c.setup);
    host_->set_startup_blocked(c.blocked);
    auto reply = call(c.name, c.args);
    EXPECT_FALSE(reply.ok) << reply.json;
    // An expected text is a plain text's, or the detail of an argument's
    // refusal.
    const json want = c.expected(path_);
    const json got = testing_support::code_and_detail(json::parse(reply.json));
    EXPECT_EQ(want.is_string() && got.is_object() ? got.value("detail", json()) : got, want);
  }
}

TEST_F(Rejections, ArgumentsAreDecodedBeforeTheFileIsOpened) {
  add_rows("bills", {{"id", 1}, {"label", "Rent"}, {"default_amount", 10}, {"start_month", "2026-01-01"}});
  // Every write-open recreates this table; a call refused for its arguments
  // must not have opened the file at all.
  on_file(sqlite::OpenMode::ReadWrite, [](auto& c) { return db::plan_rows::drop_table(c, "strategy_config"); });
  auto table_exists = [&] {
    auto names = on_file(sqlite::OpenMode::ReadOnly, [](auto& c) { return db::plan_rows::table_names(c); });
    return std::ranges::find(*names, "strategy_config") != names->end();
  };
  EXPECT_FALSE(call("mark_complete", {{"eventType", "bill"}}).ok);
  EXPECT_FALSE(table_exists());
  EXPECT_TRUE(call("mark_complete", {{"eventType", "bill"}, {"eventId", 1}}).ok);
  EXPECT_TRUE(table_exists());
}

// A key no argument of the command takes is refused before anything is
// stored, by the first such key, after the keys it does take are read.
TEST_F(Rejections, KeysNoCommandReadsAreRefused) {
  add_rows("bills", {{"id", 1}, {"label", "Rent"}, {"default_amount", 10}, {"start_month", "2026-01-01"}});
  auto refused = call("mark_complete", {{"eventType", "bill"}, {"eventId", 1}, {"billId", "x"}, {"extra", nullptr}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(testing_support::code_and_detail(json::parse(refused.json)),
            json({{"code", "error"}, {"detail", "mark_complete: unknown field: billId"}}));
  EXPECT_EQ(count_rows("event_completions"), 0);
  auto row = answer("mark_complete", {{"eventType", "bill"}, {"eventId", 1}});
  EXPECT_EQ(row["event_id"], 1);
}

// What the table says a command may do is what it does: the checks before a
// close and the list of closed accounts only read, so they open the plan
// read-only (and a page gives up on them as on any read); every preview opens
// it for writing and keeps nothing, and is marked so, so the page never
// counts one as a change on its way.
TEST_F(Rejections, TheTableMarksWhatStoresNothing) {
  for (const char* name : {"close_account_check", "list_closed_accounts"}) {
    EXPECT_EQ(command_table().at(name).access, Access::Read) << name;
  }
  for (const auto& [name, command] : command_table()) {
    EXPECT_EQ(command.access == Access::Preview, name.find("preview") != std::string::npos) << name;
  }
  // A read leaves the file as it was.
  const auto before = file_bytes();
  EXPECT_TRUE(call("list_closed_accounts", json::object()).ok);
  EXPECT_TRUE(file_bytes() == before);
}

}  // namespace
}  // namespace app
