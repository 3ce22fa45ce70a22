// Every refusal the page words, made at a door of the command table on a real
// plan file: each answers what it is about as fields beside its code and
// detail (`rule`, `field`, `kind`, `figures`), and leaves the file byte for
// byte as it was. The cases and their rejections are data
// (app/testdata/refusals.json), which the page's own test reads too
// (frontend/src/api/refusalWords.test.ts): there every rejection is shown
// with its detail reworded, and its message must stand as it is.
//
// After a deliberate change of a refusal, write the file again with
//   MERIVANE_WRITE_REFUSALS=1 build/app/app_core_tests --gtest_filter='RefusalFields.*'
// and read the difference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "app/command_test_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

const std::string kCases = std::string(MERIVANE_SOURCE_DIR) + "/app/testdata/refusals.json";
// The failures of the system made below, as answered, for the page's test.
const std::string kSystemFailures = std::string(MERIVANE_SOURCE_DIR) + "/app/testdata/system_failures.json";

json read_cases(const std::string& file = kCases) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// One line per case, as the file keeps them.
void write_cases(const std::string& file, const json& cases) {
  std::ofstream out(file, std::ios::trunc);
  out << "[\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    out << cases[i].dump(-1, ' ', false) << (i + 1 < cases.size() ? ",\n" : "\n");
  }
  out << "]\n";
}

// A checking account, a card on its minimum with a scheduled payment change
// and a card paid in full without autopay (both paid from the checking
// account), a closed savings account, a card with no payment bill and one
// with autopay but no paying account, a bill, an income stream, a what-if
// session with a bill of its own (bill 13), and a monthly and a one-time
// transfer (1 and 2) from a savings account (7) to an investment one (8).
class RefusalFields : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    add_rows("accounts", json::parse(R"([
        {"id": 1, "name": "Checking", "type": "checking", "current_balance": 1000},
        {"id": 2, "name": "Visa", "type": "credit_card", "current_balance": 500, "interest_rate": 0.2,
         "cc_payment_type": "minimum", "cc_payment_account_id": 1},
        {"id": 3, "name": "Old savings", "type": "savings", "current_balance": 0, "is_active": 0},
        {"id": 4, "name": "Store card", "type": "credit_card", "current_balance": 300, "interest_rate": 0,
         "cc_payment_type": "full", "cc_payment_account_id": 1, "cc_is_autopay": 0},
        {"id": 5, "name": "Bare card", "type": "credit_card", "current_balance": 100, "interest_rate": 0,
         "cc_payment_type": "full", "cc_payment_account_id": 1},
        {"id": 6, "name": "Unpaid card", "type": "credit_card", "current_balance": 100, "interest_rate": 0,
         "cc_payment_type": "full", "cc_is_autopay": 1},
        {"id": 7, "name": "Savings", "type": "savings", "current_balance": 0},
        {"id": 8, "name": "Investments", "type": "investment", "current_balance": 0}
      ])"));
    add_rows("transfers", json::parse(R"([
        {"id": 1, "label": "Save", "from_account_id": 7, "to_account_id": 8, "frequency": "monthly",
         "amount_mode": "fixed", "amount": 50, "start_month": "2026-07-01"},
        {"id": 2, "label": "Once", "from_account_id": 7, "to_account_id": 8, "frequency": "once",
         "amount_mode": "fixed", "amount": 20, "start_month": "2026-07-01", "end_month": "2026-07-01"}
      ])"));
    add_rows("bills", json::parse(R"([
        {"id": 10, "label": "Visa payment", "default_amount": 25, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 2, "parent_account_id": 2},
        {"id": 11, "label": "Store card payment", "default_amount": 0, "start_month": "2026-01-01",
         "pay_from_account_id": 1, "pay_to_account_id": 4, "parent_account_id": 4},
        {"id": 12, "label": "Rent", "default_amount": 100, "start_month": "2026-01-01", "pay_from_account_id": 1}
      ])"));
    answer("create_bill_schedule", {{"body", {{"bill_id", 10}, {"effective_month", "2026-08"}, {"amount", 60}}}});
    const json scenarios = answer("list_scenarios", json::object());
    ASSERT_FALSE(scenarios.empty());
    answer(
        "create_income_stream",
        {{"body",
          {{"scenario_id", scenarios[0]["id"]}, {"label", "Salary"}, {"amount", 3000}, {"start_month", "2026-01"}}}});
    const json session = answer("create_sandbox", {{"body", {{"label", "Move"}}}});
    answer("create_sandbox_bill",
           {{"sandboxId", session["id"]}, {"body", {{"label", "Gym"}, {"amount", 30}, {"start_month", "2026-07"}}}});
  }
};

TEST_F(RefusalFields, EachRefusalTheDoorsMakeSaysWhatItIsAbout) {
  json cases = read_cases();
  ASSERT_TRUE(cases.is_array());
  const bool rewrite = std::getenv("MERIVANE_WRITE_REFUSALS") != nullptr;
  std::set<std::string> names;
  for (auto& c : cases) {
    const std::string name = c.at("name");
    SCOPED_TRACE(name);
    EXPECT_TRUE(names.insert(name).second) << "two cases of one name";
    const auto before = file_bytes();
    const Reply r = call(c.at("command").get<std::string>(), c.at("args"));
    EXPECT_TRUE(file_bytes() == before) << "the plan file changed";
    ASSERT_FALSE(r.ok) << r.json;
    const json rejection = json::parse(r.json);
    ASSERT_TRUE(rejection.is_object()) << r.json;
    // Every refusal here is about something: a rule at least.
    EXPECT_TRUE(rejection.contains("rule")) << r.json;
    if (rewrite) {
      c["rejection"] = rejection;
    } else {
      EXPECT_EQ(rejection, c.value("rejection", json())) << "answered " << r.json;
    }
  }
  if (rewrite) write_cases(kCases, cases);
}

// A failure of the system, not of what the user typed (a database that
// fails, a plan that cannot be loaded, stored settings that are not there, a
// name no command has), says so by its rule "system" at every door it comes
// through, whatever layers its text travelled behind; a refusal of the input
// never does. The plan file is left as it was. The rejections are kept
// (app/testdata/system_failures.json, written again as refusals.json is) for
// the page's test, which rewords each and still shows a failure of the system.
TEST_F(RefusalFields, AFailureOfTheSystemSaysSoByItsRule) {
  struct Case {
    std::string name;
    std::function<void()> damage;  // what breaks the plan first (nothing: the call alone fails)
    std::string command;
    json args;
    std::string detail;  // the text as it comes, up to its end or the database's own words
  };
  const auto no_baseline = [this] { set_rows("scenarios", {{"is_baseline", 0}}); };
  const auto damaged_transfer = [this] { set_rows("transfers", {{"amount", "lots"}}, {{"id", 1}}); };
  const auto unknown_frequency = [this] {
    const json gym = {{"id", 20},
                      {"label", "Gym"},
                      {"default_amount", 40},
                      {"frequency", "fortnightly"},
                      {"start_month", "2026-01-01"}};
    on_file(sqlite::OpenMode::ReadWrite,
            [&](auto& conn) { return db::plan_rows::insert_unchecked(conn, "bills", gym); });
  };
  const auto no_settings = [this] { remove_rows("user_settings"); };
  const std::string baseline = "no baseline scenario found (set is_baseline = 1 on one scenario)";
  const std::string frequency = R"(unknown frequency: bill 20 "Gym": "fortnightly")";
  const Case cases[] = {
      {"a name no command has", [] {}, "no_such_command", json::object(), "Command no_such_command not found"},
      {"a projection with no baseline",
       no_baseline,
       "project",
       {{"req", json::object()}},
       "load projection: " + baseline},
      {"this month with no baseline", no_baseline, "this_month", json::object(), "load this_month: " + baseline},
      {"a payoff preview with no baseline",
       no_baseline,
       "strategy_preview",
       {{"body", {{"attack_order", {2}}}}},
       "strategy_preview: invalid: projection load: " + baseline},
      {"a list of a frequency unknown", unknown_frequency, "list_bills", json::object(), "list_bills: " + frequency},
      {"an explanation of a frequency unknown",
       unknown_frequency,
       "explain_amount",
       {{"body", {{"item_type", "bill"}, {"id", 20}, {"month", "2026-07"}}}},
       "load projection: " + frequency},
      {"a damaged row deleted", damaged_transfer, "delete_transfer", {{"itemId", 1}}, "sqlite: Invalid column type"},
      {"settings not there",
       no_settings,
       "update_settings",
       {{"body", {{"projection_end_year", 2040}}}},
       "update_settings: invalid: user settings not initialised"},
  };
  const bool rewrite = std::getenv("MERIVANE_WRITE_REFUSALS") != nullptr;
  const json kept = rewrite ? json::array() : read_cases(kSystemFailures);
  json made = json::array();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.damage();
    const auto before = file_bytes();
    const Reply r = call(c.command, c.args);
    EXPECT_TRUE(file_bytes() == before) << "the plan file changed";
    ASSERT_FALSE(r.ok) << r.json;
    const json rejection = json::parse(r.json);
    ASSERT_TRUE(rejection.is_object()) << r.json;
    EXPECT_EQ(rejection.value("rule", ""), "system") << r.json;
    EXPECT_EQ(rejection.value("code", ""), "error") << r.json;
    EXPECT_TRUE(rejection.value("detail", "").starts_with(c.detail)) << r.json;
    made.push_back({{"name", c.name}, {"command", c.command}, {"rejection", rejection}});
    TearDown();
  }
  SetUp();
  if (rewrite) {
    write_cases(kSystemFailures, made);
  } else {
    EXPECT_EQ(made, kept) << "the rejections kept for the page's test";
  }
}

// The fields are answered beside `code` and `detail`, each only when set, and
// the detail keeps every layer's prefix.
TEST(RefusalFieldsJson, AnswersOnlyTheFieldsSet) {
  EXPECT_EQ(command_error_to_json(CommandError("x: bad")), json({{"code", "error"}, {"detail", "x: bad"}}));
  CommandError about(db::WriteError::required("label").text(), db::RefusalFields{"required", "label"});
  EXPECT_EQ(command_error_to_json(std::move(about).behind("create_bill")),
            json({{"code", "error"},
                  {"detail", "create_bill: invalid: label required"},
                  {"rule", "required"},
                  {"field", "label"}}));
  const auto error = db::not_found(db::RowKind::Bill, 4);
  EXPECT_EQ(command_error_to_json(command_error_of(error, error.text())), json({{"code", "error"},
                                                                                {"detail", "invalid: bill 4 not found"},
                                                                                {"rule", "not_found"},
                                                                                {"kind", "bill"},
                                                                                {"figures", {{"id", 4}}}}));
}

}  // namespace
}  // namespace app
