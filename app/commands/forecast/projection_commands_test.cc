#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "app/command_test_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

class ProjectionCommands : public CommandTest {
 protected:
  // The first and last month keys and the sandbox of a project answer.
  std::tuple<std::string, std::string, json> span(const json& req) {
    auto a = answer("project", {{"req", req}});
    const auto& months = a["months"];
    if (months.empty()) return {"", "", a["sandbox_id"]};
    return {months.begin().key(), (--months.end()).key(), a["sandbox_id"]};
  }

  // An account's this_month figures added up: its starting balance and every
  // line of its month.
  static double figures_sum(const json& a) {
    return a["starting"].get<double>() + a["regular_income"].get<double>() + a["one_time_income"].get<double>() -
           a["regular_bills"].get<double>() - a["card_payments"].get<double>() - a["line_payments"].get<double>() -
           a["one_time_expenses"].get<double>() + a["transfers"].get<double>() + a["interest"].get<double>();
  }

  // Over the months from `first` through `last` ("YYYY-MM"): each account's
  // this_month figures take its starting balance to its closing one, the
  // closing is the forecast's, and each month starts where the forecast
  // closed the month before.
  void expect_months_add_up(const std::string& first, const std::string& last) {
    const json months = answer("project", {{"req", {{"start_month", first}, {"end_month", last}}}})["months"];
    const json* before = nullptr;
    for (const auto& [key, pm] : months.items()) {
      SCOPED_TRACE(key);
      const json view = answer("this_month", {{"month", key.substr(0, 7)}});
      for (const auto& [id, a] : view["accounts"].items()) {
        SCOPED_TRACE("account " + id);
        const double closing = a["closing"].get<double>();
        EXPECT_EQ(std::llround(figures_sum(a) * 100.0), std::llround(closing * 100.0));
        EXPECT_EQ(a["closing"], pm["account_balances"][id]);
        if (before != nullptr) {
          EXPECT_EQ(a["starting"], (*before)["account_balances"][id]);
        }
      }
      before = &pm;
    }
  }
};

TEST_F(ProjectionCommands, ProjectDefaultsAndRequestFields) {
  struct Case {
    std::string what;
    std::function<void()> setup;  // on the file before the call
    json req;
    std::string first, last;
    json sandbox;
  };
  auto end_year = [this](int year) {
    return [this, year] { set_rows("user_settings", {{"projection_end_year", year}}); };
  };
  const Case cases[] = {
      {"settings end year", end_year(2030), json::object(), "2026-06-01", "2030-01-01", nullptr},
      {"no settings row", [this] { remove_rows("user_settings"); }, json::object(), "2026-06-01", "2069-01-01",
       nullptr},
      {"start as text",
       nullptr,
       {{"start_month", "2030-05"}, {"end_month", "2031-01"}},
       "2030-05-01",
       "2031-01-01",
       nullptr},
      {"sandbox as integer",
       [this] {
         add_rows("sandbox_sessions", {{"id", 3}, {"label", "try"}});
       },
       {{"end_month", "2027-01"}, {"sandbox_id", 3}},
       "2026-06-01",
       "2027-01-01",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.setup) c.setup();
    auto [first, last, sandbox] = span(c.req);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(sandbox, c.sandbox);
  }
}

// A request field of another type is refused in the reader's words, never
// projected as if it were not given (a session id as text would show the
// live plan under the session's name).
TEST_F(ProjectionCommands, ARequestFieldOfAnotherTypeIsRefused) {
  add_rows("sandbox_sessions", {{"id", 3}, {"label", "try"}});
  const std::pair<json, std::string> cases[] = {
      {json::array({1}), "req must be an object"},
      {json::array(), "req must be an object"},
      {"x", "req must be an object"},
      {nullptr, "req must be an object"},
      {{{"start_month", 203005}, {"end_month", "2027-01"}}, "start_month must be text"},
      {{{"end_month", 202701}}, "end_month must be text"},
      {{{"end_month", "2027-01"}, {"sandbox_id", 3.0}}, "sandbox_id must be a whole number"},
      {{{"end_month", "2027-01"}, {"sandbox_id", "3"}}, "sandbox_id must be a whole number"},
      {{{"end_month", "2027-01"}, {"sandbox_id", json::parse("18446744073709551615")}},
       "sandbox_id must be a whole number"},
  };
  for (const auto& [req, detail] : cases) {
    SCOPED_TRACE(req.dump());
    const Reply r = call("project", {{"req", req}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)), (json{{"code", "error"}, {"detail", detail}}));
  }
}

// "Next year" is a valid end year until New Year's Day makes it the current
// one; the default forecast must keep running, and the settings keep the
// year the user chose.
TEST_F(ProjectionCommands, TheDefaultEndMovesPastAnEndYearTheCalendarReached) {
  struct Case {
    std::string what;
    engine::Date today;
    int stored;
    std::string last;
  };
  const Case cases[] = {
      {"the eve, next year ahead", engine::make_date(2026, 12, 31), 2027, "2027-01-01"},
      {"new year's day, stored year now current", engine::make_date(2027, 1, 1), 2027, "2028-01-01"},
      {"a year long past", engine::make_date(2027, 1, 1), 2020, "2028-01-01"},
      {"a year still ahead", engine::make_date(2027, 1, 1), 2030, "2030-01-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host_->set_today(c.today);
    set_rows("user_settings", {{"projection_end_year", c.stored}});
    auto [first, last, sandbox] = span(json::object());
    EXPECT_EQ(first, engine::month_text(engine::month_start(c.today)));
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(answer("get_settings", json::object())["projection_end_year"], c.stored);
  }

  // The year a user may choose on 31 December keeps the forecast running the
  // next morning.
  host_->set_today(engine::make_date(2026, 12, 31));
  answer("update_settings", {{"body", {{"projection_end_year", 2027}}}});
  host_->set_today(engine::make_date(2027, 1, 1));
  auto projected = answer("project", {{"req", json::object()}});
  EXPECT_EQ(projected["start_month"], "2027-01-01");
  EXPECT_EQ(projected["end_month"], "2028-01-01");
}

TEST_F(ProjectionCommands, AnExplicitEndNeverReadsTheSettings) {
  set_rows("user_settings", {{"projection_end_year", 40000}});
  EXPECT_FALSE(call("project", {{"req", json::object()}}).ok);
  auto [first, last, sandbox] = span({{"end_month", "2026-09"}});
  EXPECT_EQ(last, "2026-09-01");
}

// Without an end month one read-only connection reads the settings and then
// the plan; each failure keeps the prefix of its own step.
TEST_F(ProjectionCommands, SettingsAndLoadFailuresKeepTheirOwnPrefix) {
  auto detail = [this](const json& req) {
    Reply r = call("project", {{"req", req}});
    EXPECT_FALSE(r.ok);
    return json::parse(r.json).value("detail", std::string());
  };
  const std::string no_baseline = "no baseline scenario found (set is_baseline = 1 on one scenario)";
  set_rows("scenarios", {{"is_baseline", 0}});
  EXPECT_EQ(detail(json::object()), "load projection: " + no_baseline);
  EXPECT_EQ(detail({{"end_month", "2027-01"}}), "load projection: " + no_baseline);

  set_schema_version(9);
  // Whichever read meets it first, the sentence alone.
  EXPECT_EQ(detail(json::object()), db::schema_too_new_text(9, 8));
  EXPECT_EQ(detail({{"end_month", "2027-01"}}), db::schema_too_new_text(9, 8));
}

// A frequency the engine does not know (a file written by hand or another
// program) fails the load with the item named, rather than running as a
// monthly bill or stream, and so does every list that shows the forecast's
// figures.
TEST_F(ProjectionCommands, AnUnknownFrequencyFailsTheLoad) {
  struct Case {
    const char* table;
    json row;
    std::string text;
  };
  const Case cases[] = {
      {"bills",
       {{"id", 3},
        {"label", "Gym"},
        {"default_amount", 40},
        {"frequency", "fortnightly"},
        {"start_month", "2026-01-01"}},
       R"(unknown frequency: bill 3 "Gym": "fortnightly")"},
      // An income-only schedule is not a bill's.
      {"bills",
       {{"id", 3},
        {"label", "Gym"},
        {"default_amount", 40},
        {"frequency", "twice_a_month"},
        {"start_month", "2026-01-01"}},
       R"(unknown frequency: bill 3 "Gym": "twice_a_month")"},
      {"income_streams",
       {{"id", 4},
        {"scenario_id", 1},
        {"label", "Pay"},
        {"amount", 100},
        {"frequency", "biweekly"},
        {"start_month", "2026-01-01"}},
       R"(unknown frequency: income_stream 4 "Pay": "biweekly")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    on_file(sqlite::OpenMode::ReadWrite,
            [&](auto& conn) { return db::plan_rows::insert_unchecked(conn, c.table, c.row); });
    for (const char* command : {"project", "this_month", "list_bills"}) {
      const json args = std::string(command) == "project" ? json{{"req", json::object()}} : json::object();
      Reply r = call(command, args);
      ASSERT_FALSE(r.ok) << command << " " << r.json;
      EXPECT_NE(json::parse(r.json).value("detail", std::string()).find(c.text), std::string::npos) << r.json;
    }
    remove_rows(c.table, {{"id", c.row["id"]}});
  }
}

TEST_F(ProjectionCommands, ThisMonthShowsTheRequestedMonth) {
  EXPECT_EQ(answer("this_month", json::object())["month"], "2026-06-01");
  EXPECT_EQ(answer("this_month", {{"month", nullptr}})["month"], "2026-06-01");
  EXPECT_EQ(answer("this_month", {{"month", "2027-02"}})["month"], "2027-02-01");
  // A past month has no projected entry; the view is still answered.
  EXPECT_EQ(answer("this_month", {{"month", "2025-01"}})["month"], "2025-01-01");
}

// June 2026 has three payment dates (2, 16 and 30) for a bill paid every two
// weeks from 2 June. On a card or credit line the projection charges the
// month's payment once, so the dated rows share it.
TEST_F(ProjectionCommands, ThisMonthDatedCardPaymentsAddUpToWhatTheProjectionCharges) {
  add_rows("accounts", json::parse(R"([
      {"id": 1, "name": "Checking", "type": "checking", "current_balance": 10000, "interest_rate": null,
       "cc_payment_type": "full", "loc_payment_type": null},
      {"id": 3, "name": "Minimum card", "type": "credit_card", "current_balance": 2000, "interest_rate": 0.18,
       "cc_payment_type": "minimum", "loc_payment_type": null},
      {"id": 4, "name": "Fixed card", "type": "credit_card", "current_balance": 100.01, "interest_rate": 0,
       "cc_payment_type": "fixed", "loc_payment_type": null},
      {"id": 5, "name": "Line", "type": "line_of_credit", "current_balance": 150, "interest_rate": null,
       "cc_payment_type": "full", "loc_payment_type": "fixed"}
    ])"));
  set_rows("user_settings", {{"default_account_id", 1}});
  add_rows("bills", json::parse(R"([
      {"id": 30, "label": "Minimum card payment", "default_amount": 100, "frequency": "every_2_weeks",
       "pay_anchor_date": "2026-06-02", "start_month": "2026-01-01", "pay_from_account_id": 1, "pay_to_account_id": 3,
       "parent_account_id": 3},
      {"id": 40, "label": "Fixed card payment", "default_amount": 100, "frequency": "every_2_weeks",
       "pay_anchor_date": "2026-06-02", "start_month": "2026-01-01", "pay_from_account_id": 1, "pay_to_account_id": 4,
       "parent_account_id": 4},
      {"id": 50, "label": "Line payment", "default_amount": 100, "frequency": "every_2_weeks",
       "pay_anchor_date": "2026-06-02", "start_month": "2026-01-01", "pay_from_account_id": 1, "pay_to_account_id": 5,
       "parent_account_id": 5},
      {"id": 60, "label": "Gym", "default_amount": 100, "frequency": "every_2_weeks", "pay_anchor_date": "2026-06-02",
       "start_month": "2026-01-01", "pay_from_account_id": 1, "pay_to_account_id": null}
    ])"));
  auto shown = [&] {
    std::map<std::int64_t, std::vector<double>> out;
    const json view = answer("this_month", json::object());
    for (const auto& row : view["bills"]) {
      out[row["id"].get<std::int64_t>()].push_back(row["display_amount"].get<double>());
    }
    return out;
  };
  const std::map<std::int64_t, std::vector<double>> want = {
      {30, {18.33, 18.33, 18.34}},  // the minimum: 25 + 1.5 % interest of 2000
      {40, {33.33, 33.33, 33.35}},  // 3 x 100 capped at the 100.01 owed
      {50, {50.0, 50.0, 50.0}},     // 3 x 100 capped at the 150 owed
      {60, {100.0, 100.0, 100.0}},  // not a debt: each payment as set
  };
  EXPECT_EQ(shown(), want);

  // A payment marked done keeps the bill's amount; the open ones share what
  // the projection still charges.
  add_rows("event_completions", json::parse(R"(
      {"event_type": "bill", "event_id": 30, "month": "2026-06-01", "occurrence": 1}
    )"));
  EXPECT_EQ(shown()[30], (std::vector<double>{100.0, 27.5, 27.5}));
}

// Last month's card payment was never projected: its row shows the amount
// recorded with the tick, or none, never the bill's own 0.
TEST_F(ProjectionCommands, ThisMonthOfAnEarlierMonthShowsWhatIsKnownOfACardPayment) {
  add_rows("accounts", json::parse(R"([
      {"id": 1, "name": "Checking", "type": "checking", "current_balance": 5000},
      {"id": 2, "name": "Min card", "type": "credit_card", "current_balance": 5000, "interest_rate": 0.18,
       "cc_payment_type": "minimum"},
      {"id": 3, "name": "Full card", "type": "credit_card", "current_balance": 300, "cc_payment_type": "full"},
      {"id": 4, "name": "Line", "type": "line_of_credit", "current_balance": 6000, "interest_rate": 0.09,
       "loc_payment_type": "interest_only"}
    ])"));
  set_rows("user_settings", {{"default_account_id", 1}});
  add_rows("bills", json::parse(R"([
      {"id": 20, "label": "Min card payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 2, "parent_account_id": 2},
      {"id": 30, "label": "Full card payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
      {"id": 40, "label": "Line payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 4, "parent_account_id": 4},
      {"id": 50, "label": "Rent", "default_amount": 1200, "start_month": "2026-01-01", "pay_from_account_id": 1}
    ])"));
  answer("mark_complete", {{"eventType", "bill"}, {"eventId", 20}, {"month", "2026-05"}, {"amount", 75}});
  answer("mark_complete", {{"eventType", "bill"}, {"eventId", 30}, {"month", "2026-05"}});
  auto shown = [&](const char* month) {
    std::map<std::int64_t, json> out;
    const json view = answer("this_month", {{"month", month}});
    for (const auto& row : view["bills"]) {
      out[row["id"].get<std::int64_t>()] = row["display_amount"];
    }
    return out;
  };
  EXPECT_EQ(shown("2026-05"), (std::map<std::int64_t, json>{{20, 75.0}, {30, nullptr}, {40, nullptr}, {50, 1200.0}}));
  // This month is projected: 1 % of 5000 and 75 of interest, 300 in full, 45 of interest.
  EXPECT_EQ(shown("2026-06"), (std::map<std::int64_t, json>{{20, 125.0}, {30, 300.0}, {40, 45.0}, {50, 1200.0}}));
  answer("mark_complete", {{"eventType", "bill"}, {"eventId", 30}, {"month", "2026-06"}, {"amount", 310}});
  EXPECT_EQ(shown("2026-06")[30], 310.0);
}

// The month a payment clears a debt: every payment reaches its account whole,
// the part above what was owed is the account's interest, and each account's
// figures take its starting balance to its closing one.
TEST_F(ProjectionCommands, ThisMonthOfTheMonthDebtsArePaidOffAddsUp) {
  add_rows("accounts", json::parse(R"([
      {"id": 1, "name": "Checking", "type": "checking", "current_balance": 5000},
      {"id": 2, "name": "Fixed card", "type": "credit_card", "current_balance": 400, "interest_rate": 0.12,
       "cc_payment_type": "fixed"},
      {"id": 3, "name": "Min card", "type": "credit_card", "current_balance": 20, "interest_rate": 0.24,
       "cc_payment_type": "minimum"},
      {"id": 4, "name": "Line", "type": "line_of_credit", "current_balance": 300, "interest_rate": 0.12,
       "loc_payment_type": "fixed"},
      {"id": 5, "name": "Full card", "type": "credit_card", "current_balance": 250, "interest_rate": 0.2,
       "cc_payment_type": "full"}
    ])"));
  set_rows("user_settings", {{"default_account_id", 1}});
  add_rows("bills", json::parse(R"([
      {"id": 20, "label": "Fixed card payment", "default_amount": 500, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 2, "parent_account_id": 2},
      {"id": 30, "label": "Min card payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
      {"id": 40, "label": "Line payment", "default_amount": 500, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 4, "parent_account_id": 4},
      {"id": 50, "label": "Full card payment", "default_amount": 0, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 5, "parent_account_id": 5}
    ])"));
  const json view = answer("this_month", {{"month", "2026-06"}});

  // What the payer paid is what the debt received.
  for (const auto& row : view["bills"]) {
    SCOPED_TRACE(row["label"].get<std::string>());
    const double paid = row["display_amount"].get<double>();
    EXPECT_EQ(row["moves"], json({{"1", -paid}, {row["pay_to_account_id"].dump(), paid}}));
  }

  struct Debt {
    const char* id;
    double starting, card_payments, line_payments, interest;
  };
  const Debt debts[] = {
      {"2", -400, -404, 0, -4},    // 400 and a month of interest at 1 %
      {"3", -20, -20.4, 0, -0.4},  // the minimum is all it owes, 2 % interest included
      {"4", -300, 0, -300, 0},     // a credit line is paid what it owes
      {"5", -250, -250, 0, 0},     // paid in full: no interest
  };
  for (const Debt& d : debts) {
    SCOPED_TRACE(d.id);
    const json& a = view["accounts"][d.id];
    EXPECT_EQ(a["starting"], d.starting);
    EXPECT_EQ(a["card_payments"], d.card_payments);
    EXPECT_EQ(a["line_payments"], d.line_payments);
    EXPECT_EQ(a["interest"], d.interest);
    EXPECT_EQ(a["closing"], 0.0);
  }
  for (const auto& [id, a] : view["accounts"].items()) {
    SCOPED_TRACE(id);
    EXPECT_NEAR(figures_sum(a), a["closing"].get<double>(), 1e-9);
  }
  EXPECT_EQ(view["accounts"]["1"]["starting"], 5000.0);
  EXPECT_DOUBLE_EQ(view["accounts"]["1"]["card_payments"].get<double>(), 674.4);  // 404 + 20.4 + 250
  EXPECT_DOUBLE_EQ(view["accounts"]["1"]["line_payments"].get<double>(), 300.0);
  expect_months_add_up("2026-06", "2026-09");
}

// A plan may hold amounts with more than two decimals (a set amount, a
// month's seasonal amount, a one-time item, a monthly income). The
// forecast charges each in whole cents, so no balance carries a part of a
// cent that the month's figures, rounded one by one, would not show: one
// month starts where the one before closed, and its figures add up.
TEST_F(ProjectionCommands, AmountsWithPartsOfACentKeepTheMonthsChained) {
  add_rows("accounts", json::parse(R"([
      {"id": 1, "name": "Checking", "type": "checking", "current_balance": 1000},
      {"id": 2, "name": "Savings", "type": "savings", "current_balance": 500, "interest_rate": 0.03},
      {"id": 3, "name": "Card", "type": "credit_card", "current_balance": 300, "interest_rate": 0.18,
       "cc_payment_type": "fixed"}
    ])"));
  set_rows("user_settings", {{"default_account_id", 1}});
  add_rows("bills", json::parse(R"([
      {"id": 10, "label": "Power", "default_amount": 80, "is_seasonal": 1, "start_month": "2026-01-01",
       "pay_from_account_id": 1},
      {"id": 20, "label": "Phone", "default_amount": 30, "start_month": "2026-01-01", "pay_from_account_id": 1},
      {"id": 30, "label": "Card payment", "default_amount": 50, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3}
    ])"));
  add_rows("monthly_overrides", json::parse(R"([
      {"bill_id": 10, "month_number": 6, "amount": 100.005},
      {"bill_id": 10, "month_number": 7, "amount": 90.005},
      {"bill_id": 10, "month_number": 8, "amount": 70.005}
    ])"));
  add_rows("amount_changes", json::parse(R"([
      {"item_type": "bill", "item_id": 20, "effective_month": "2026-06-01", "kind": "set", "value": 33.335,
       "one_month": 0},
      {"item_type": "bill", "item_id": 30, "effective_month": "2026-07-01", "kind": "set", "value": 60.125,
       "one_month": 0}
    ])"));
  add_rows("income_streams", json::parse(R"([
      {"id": 5, "scenario_id": 1, "label": "Pay", "amount": 250.125, "start_month": "2026-01-01",
       "deposit_account_id": 1}
    ])"));
  add_rows("one_time_expenses", json::parse(R"([
      {"id": 1, "label": "Repair", "amount": 10.005, "planned_month": "2026-07-01", "pay_from_account_id": 1}
    ])"));
  add_rows("transfers", json::parse(R"([
      {"id": 1, "label": "Sweep", "from_account_id": 1, "to_account_id": 2, "frequency": "monthly",
       "amount_mode": "above", "keep_at_least": 700, "start_month": "2026-06-01"}
    ])"));
  expect_months_add_up("2026-06", "2026-12");
}

// Each section of the month counts its rows still to settle as the page
// groups them: a bill paying a card or a credit line under "cards", any other
// under "bills"; a ticked row is settled; a transfer that moves nothing this
// month for a reason is not one to settle, one that moves money is.
TEST_F(ProjectionCommands, ThisMonthCountsEachSectionsRowsStillToSettle) {
  add_rows("accounts", json::parse(R"([
      {"id": 1, "name": "Checking", "type": "checking", "current_balance": 5000},
      {"id": 2, "name": "Savings", "type": "savings", "current_balance": 100},
      {"id": 3, "name": "Visa", "type": "credit_card", "current_balance": 1000, "interest_rate": 0.2,
       "cc_payment_type": "minimum", "cc_payment_account_id": 1},
      {"id": 4, "name": "Line", "type": "line_of_credit", "current_balance": 500, "loc_payment_type": "fixed"},
      {"id": 5, "name": "Investments", "type": "investment", "current_balance": 0}
    ])"));
  set_rows("user_settings", {{"default_account_id", 1}});
  add_rows("bills", json::parse(R"([
      {"id": 30, "label": "Visa payment", "default_amount": 25, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
      {"id": 40, "label": "Line payment", "default_amount": 50, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 4, "parent_account_id": 4},
      {"id": 50, "label": "Rent", "default_amount": 900, "start_month": "2026-01-01", "pay_from_account_id": 1},
      {"id": 60, "label": "Gym", "default_amount": 40, "start_month": "2026-01-01", "pay_from_account_id": 1},
      {"id": 70, "label": "To savings", "default_amount": 10, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 2}
    ])"));
  add_rows("transfers", json::parse(R"([
      {"id": 1, "label": "Sweep", "from_account_id": 2, "to_account_id": 5, "frequency": "monthly",
       "amount_mode": "above", "keep_at_least": 100000, "start_month": "2026-06-01"},
      {"id": 2, "label": "Save", "from_account_id": 1, "to_account_id": 5, "frequency": "monthly",
       "amount_mode": "fixed", "amount": 50, "start_month": "2026-06-01"}
    ])"));
  add_rows("event_completions", json::parse(R"([
      {"event_type": "bill", "event_id": 40, "month": "2026-06-01"},
      {"event_type": "bill", "event_id": 60, "month": "2026-06-01"}
    ])"));
  const json month = answer("this_month", json::object());
  EXPECT_EQ(month["pending"]["sections"], json({{"bills", 2},
                                                {"cards", 1},
                                                {"income", 0},
                                                {"one_time_expenses", 0},
                                                {"one_time_income", 0},
                                                {"transfers", 1}}))
      << month.dump();
}

TEST_F(ProjectionCommands, ExplainAmountAnswersForTheCurrentAndLaterMonths) {
  add_rows("accounts", json::parse(R"(
      {"id": 1, "name": "Checking", "type": "checking", "current_balance": 1000}
    )"));
  add_rows("bills", json::parse(R"(
      {"id": 1, "label": "Rent", "default_amount": 1200, "frequency": "monthly", "start_month": "2026-01-01",
       "pay_from_account_id": 1}
    )"));
  // The month's first day names the month: the same figure, never none; any
  // other day is no month and is refused.
  for (const auto& [month, same] : {std::pair{"2026-06", "2026-06-01"}, std::pair{"2027-05", "2027-05-01"}}) {
    SCOPED_TRACE(same);
    auto a = answer("explain_amount", {{"body", {{"item_type", "bill"}, {"id", 1}, {"month", month}}}});
    EXPECT_TRUE(a.is_object()) << a.dump();
    EXPECT_EQ(answer("explain_amount", {{"body", {{"item_type", "bill"}, {"id", 1}, {"month", same}}}}), a);
  }
  EXPECT_EQ(testing_support::code_and_detail(json::parse(
                call("explain_amount", {{"body", {{"item_type", "bill"}, {"id", 1}, {"month", "2026-06-15"}}}}).json)),
            json({{"code", "error"}, {"detail", "bad month: 2026-06-15"}}));
}

// One far month once made a call run for many seconds and take gigabytes.
// Each is refused before the plan is read: the plan here cannot even load.
TEST_F(ProjectionCommands, FarMonthsAreRefusedBeforeThePlanIsRead) {
  set_rows("scenarios", {{"is_baseline", 0}});
  const std::string years = "the year must be between 1900 and 2200";
  const std::string ahead = "months more than 100 years ahead are not projected";
  struct Case {
    std::string command;
    json args;
    std::string detail;
  };
  auto explain = [](const char* month) { return json{{"body", {{"item_type", "bill"}, {"id", 1}, {"month", month}}}}; };
  const Case cases[] = {
      {"project", {{"req", {{"end_month", "9999-12"}}}}, "bad end_month: 9999-12 (" + years + ")"},
      {"project",
       {{"req", {{"start_month", "1899-12"}, {"end_month", "1900-02"}}}},
       "bad start_month: 1899-12 (" + years + ")"},
      {"project",
       {{"req", {{"start_month", "1950-01"}, {"end_month", "2050-02"}}}},
       "end_month must be at most 100 years after start_month"},
      {"project", {{"req", {{"start_month", "1950-01"}}}}, "end_month must be at most 100 years after start_month"},
      {"this_month", {{"month", "9999-12"}}, "bad month: 9999-12 (" + years + ")"},
      {"this_month", {{"month", "2126-07"}}, ahead},
      {"explain_amount", explain("2201-01"), "bad month: 2201-01 (" + years + ")"},
      {"explain_amount", explain("2126-07"), ahead},
      {"preview_bill_change",
       {{"body", {{"bill_id", 1}, {"effective_month", "9999-12"}, {"amount", 5}}}},
       "preview_bill_change: invalid: bad effective_month: 9999-12 (" + years + ")"},
      {"preview_bill_change",
       {{"body", {{"bill_id", 1}, {"effective_month", "2150-01"}, {"amount", 5}}}},
       "preview_bill_change: invalid: " + ahead},
      {"preview_income_change",
       {{"body", {{"income_stream_id", 1}, {"effective_month", "2200-12"}, {"new_amount", 5}}}},
       "preview_income_change: invalid: " + ahead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    Reply r = call(c.command, c.args);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(json::parse(r.json).value("detail", std::string()), c.detail);
  }

  // A stored end year beyond the plan's years is refused by name, too.
  set_rows("user_settings", {{"projection_end_year", 9999}});
  EXPECT_EQ(json::parse(call("project", {{"req", json::object()}}).json).value("detail", std::string()),
            "invalid end year: 9999");
}

TEST_F(ProjectionCommands, ExactlyOneHundredYearsIsStillProjected) {
  auto [first, last, sandbox] = span({{"start_month", "2026-06"}, {"end_month", "2126-06"}});
  EXPECT_EQ(first, "2026-06-01");
  EXPECT_EQ(last, "2126-06-01");
  EXPECT_EQ(answer("this_month", {{"month", "2126-06-01"}})["month"], "2126-06-01");
}

// A plan of an older version kept its cards' yearly rates as percentages:
// once upgraded, the Travel Card of the version-6 plan (owing 780 at 19.5 % a
// year, paid 75 by one bill and 300 by its payment bill each month, the
// interest charged on what is owed before the larger payment) forecasts as
// worked out by hand with 0.195 / 12 = 0.01625 a month:
//   June:   -780 + 75 + 300 = -405;  1.01625 x (-405 - 300) + 300 = -416.46
//   July:   -416.46 + 75 + 300 = -41.46;  1.01625 x (-41.46 - 300) + 300 = -47.01
//   August: the 75 is cut to what is owed with a month's interest,
//           47.01 x 1.01625 = 47.77, and the card is paid off: 0.
// Read as a fraction, 19.5 would charge 1,950 % a year (June -1,550.63).
TEST_F(ProjectionCommands, AnOlderPlansCardRateIsReadAsTheRateItKept) {
  std::filesystem::copy_file(std::filesystem::path(MERIVANE_SOURCE_DIR) / "db-writer" / "legacy" / "plan_v6.db", path_,
                             std::filesystem::copy_options::overwrite_existing);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(db::open_rw(path_, host_->today()).has_value()) << "the upgrade";
  const json months = answer("project", {{"req", {{"end_month", "2026-10"}}}})["months"];
  (void)::testing::internal::GetCapturedStderr();
  std::vector<double> travel_card;
  for (const auto& [month, m] : months.items()) travel_card.push_back(m["account_balances"]["7"].get<double>());
  EXPECT_EQ(travel_card, (std::vector<double>{-416.46, -47.01, 0, 0, 0}));
}

}  // namespace
}  // namespace app
