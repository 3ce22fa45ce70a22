// Every preview command against its save: each case runs the preview on the
// plan file, then saves the same change on a copy of the file and projects
// the copy; what the preview said must be what the saved plan's forecast
// shows, month by month.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/command_test_fixture.h"

namespace app {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// One command call: its name and argument object.
struct Call {
  std::string name;
  json args;
};

// forecast reads the plan file and saved_forecast reads a copy, so a test can try several saves,
// each from the same starting plan. What a test adds to the plan file itself through make or
// answer stays there for its later cases, which is why amounts are looked up by item id.
class PreviewMatchesSave : public testing_support::CommandTest {
 protected:
  // The forecast's months (keyed "YYYY-MM-01") of the plan file as stored,
  // from this month up to `end_month`.
  json forecast(const std::string& end_month) {
    // With no start_month the projection starts at the host's current month, and end_month must
    // lie after it or the command refuses.
    return answer("project", {{"req", {{"end_month", end_month}}}})["months"];
  }

  // The same for a copy of the plan file after `saves` ran on it, each of
  // which must succeed; `answers` takes their answers. The plan file itself
  // is left alone.
  json saved_forecast(const std::vector<Call>& saves, const std::string& end_month,
                      std::vector<json>* answers = nullptr) {
    // The copy has one fixed name and a test calls this many times. The old copy must go first,
    // because copy_file without an overwrite option fails when the target exists.
    const fs::path copy = dir_ / "saved.db";
    fs::remove(copy);
    fs::copy_file(path_, copy);
    // The second host gets the same today as the fixture's host. With another date the two
    // forecasts would start in different months and could not be compared key by key.
    testing_support::TestHost host(dir_, copy.string(), host_->today());
    auto run = [&](const std::string& name, const json& args) {
      Reply out;
      // The reply is caught by reference and read right after dispatch, so this counts on the
      // responder being called before dispatch returns.
      dispatch(host, name, args, [&](Reply r) { out = std::move(r); });
      // An EXPECT, since gtest's ASSERT macros need a function returning void. After a failed save
      // the run goes on, and the message names the command, its arguments and its answer.
      EXPECT_TRUE(out.ok) << name << " " << args.dump() << " -> " << out.json;
      return json::parse(out.json);
    };
    // Saves run in the given order on the one copy, and answers[i] belongs to saves[i].
    for (const auto& save : saves) {
      auto saved = run(save.name, save.args);
      if (answers) answers->push_back(std::move(saved));
    }
    return run("project", {{"req", {{"end_month", end_month}}}})["months"];
  }

  // The item's amount in one month of a forecast; null when the month or
  // the item is not there.
  // The id of the item `command` makes from `body` with `extra`'s fields
  // added or replaced.
  std::int64_t make(std::string_view command, json body, const json& extra) {
    // update replaces the top-level fields that `extra` names and adds the others. `body` is a
    // copy, so a base such as the test's salary stays as it was for the next case.
    body.update(extra);
    return answer(command, {{"body", body}})["id"].get<std::int64_t>();
  }

  static json amount_in(const json& months, const std::string& month, const char* map, std::int64_t id) {
    // The pointer reads like "/2026-08-01/bills_applied/7". When any part of that path is absent
    // the default comes back, so a month outside the forecast and an item with no entry that month
    // both give null and compare equal.
    const json found = months.value(json::json_pointer("/" + month + "/" + map + "/" + std::to_string(id)), json());
    return found;
  }

  // Every row of `series` ({month, amount}) is the item's amount in `after`;
  // and every month up to the last row in which `after` differs from
  // `before` is among the rows, the months before the first row included.
  static void expect_series(const json& series, const json& before, const json& after, const char* map,
                            std::int64_t id) {
    // The first pass checks the amounts and collects the listed months; the second uses that set
    // to find changes the series left out.
    std::set<std::string> listed;
    for (const auto& row : series) {
      const auto month = row["month"].get<std::string>();
      listed.insert(month);
      EXPECT_EQ(amount_in(after, month, map, id), row["amount"]) << month;
    }
    // An empty series has no last row to bound the second pass, and back() on an empty array is
    // undefined.
    if (series.empty()) return;
    const auto last = series.back()["month"].get<std::string>();
    // items() walks a json object in key order, and "YYYY-MM-01" keys sort as text in date order,
    // so the first month past the last row ends the search.
    for (const auto& [month, ignored] : after.items()) {
      if (month > last) break;
      // With rows for 2026-08 and 2026-09, a difference in 2026-07 fails here although it comes
      // before the first row. One in 2026-10 is past the last row and is not looked at, as a
      // series may be cut short by its count.
      if (amount_in(before, month, map, id) != amount_in(after, month, map, id)) {
        EXPECT_TRUE(listed.contains(month)) << month << " changes but is not listed";
      }
    }
  }
};

TEST_F(PreviewMatchesSave, IncomeChange) {
  add_rows("accounts", json::parse(R"({"id": 1, "name": "Checking", "type": "checking"})"));
  const json salary = {
      {"scenario_id", 1}, {"label", "Salary"}, {"amount", 1000}, {"start_month", "2026-01"}, {"deposit_account_id", 1}};
  struct Case {
    const char* name;
    json stream;
    json change;            // the preview's body less the stream id
    json stored = nullptr;  // a change already stored, less the stream id
  };
  // Each `stream` is laid over `salary`, so an empty object means the plain monthly 1000. In the
  // quarterly case the change month 2026-07 lies between the steps counted from 2026-02 (05, then
  // 08), so the change does not start on a payment month.
  const Case cases[] = {
      {"a new amount", json::object(), {{"effective_month", "2026-08"}, {"new_amount", 1200}}},
      {"a percentage replaces its year's raise",
       {{"amount", 2500},
        {"frequency", "twice_a_month"},
        {"escalation_rate", 0.03},
        {"raise_month", 1},
        {"pay_anchor_date", "2026-01-01"}},
       {{"effective_month", "2027-03"}, {"percent", 10}, {"count", 4}}},
      {"a raise month after the change",
       {{"escalation_rate", 0.05}, {"raise_month", 9}},
       {{"effective_month", "2026-11"}, {"percent", -5}}},
      {"a quarterly stream",
       {{"frequency", "quarterly"}, {"start_month", "2026-02"}, {"amount", 3000}},
       {{"effective_month", "2026-07"}, {"new_amount", 3500}}},
      {"this month", json::object(), {{"effective_month", "2026-06"}, {"percent", -5}, {"count", 6}}},
      {"over a stored change of the same place",
       json::object(),
       {{"effective_month", "2026-08"}, {"percent", 10}},
       {{"effective_month", "2026-08"}, {"new_amount", 900}, {"one_month", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = make("create_income_stream", salary, c.stream);
    // The stored change goes into the plan file, not into a copy, so the preview, the `before`
    // forecast and both saves all start from a plan that has it.
    if (!c.stored.is_null()) {
      json stored = c.stored;
      stored["income_stream_id"] = id;
      answer("create_income_adjustment", {{"body", stored}});
    }
    json body = c.change;
    body["income_stream_id"] = id;
    const json preview = answer("preview_income_change", {{"body", body}});
    json before = forecast("2029-01");
    // Nothing has been saved yet, so the same forecast stands on both sides: the second pass finds
    // no difference, and only the listed amounts are tested.
    expect_series(preview["current"], before, before, "income_applied", id);
    for (const bool one_month : {true, false}) {
      const char* key = one_month ? "this_month_only" : "onward";
      SCOPED_TRACE(key);
      // The page saves over the change `existing` names, else makes one.
      const json& existing = preview["existing"][key];
      json fields = body;
      // `count` is for the preview alone, so it is dropped before the remaining fields serve as
      // the save's body.
      fields.erase("count");
      Call save{"create_income_adjustment", {{"body", fields}}};
      // Both kinds of change go through one command and differ only in this flag, which is sent as
      // false for the onward save too.
      save.args["body"]["one_month"] = one_month;
      // An update finds its row by adjId, so the stream id and the month are left out and only the
      // new amount or percentage is sent. In the last case that leaves {"percent": 10} for
      // whichever key names the stored change.
      if (!existing.is_null()) {
        fields.erase("income_stream_id");
        fields.erase("effective_month");
        save = {"update_income_adjustment", {{"adjId", existing["id"]}, {"body", fields}}};
      }
      // Each kind is saved on its own fresh copy, so the onward save never sees the one-month save
      // made just before it.
      expect_series(preview[key], before, saved_forecast({save}, "2029-01"), "income_applied", id);
    }
  }
}

TEST_F(PreviewMatchesSave, BillChange) {
  add_rows("accounts", json::parse(R"({"id": 1, "name": "Checking", "type": "checking", "current_balance": 10000})"));
  set_rows("user_settings", {{"default_account_id", 1}});
  const json power = {
      {"label", "Power"}, {"default_amount", 100}, {"start_month", "2026-01"}, {"pay_from_account_id", 1}};
  struct Case {
    const char* name;
    json bill;
    json change;                    // the preview's body less the bill id
    std::vector<Call> stored = {};  // saves before the preview; "BILL" stands for the bill's id
  };
  // Each `bill` is laid over `power`, a bill of 100 from 2026-01. The last two cases store an
  // amount first, so the preview has to weigh the asked change against one already in the plan.
  const Case cases[] = {
      {"a monthly bill", json::object(), {{"effective_month", "2026-07"}, {"amount", 150}}},
      {"a quarterly bill",
       {{"frequency", "quarterly"}},
       {{"effective_month", "2026-07"}, {"amount", 40}, {"count", 3}}},
      {"this month", json::object(), {{"effective_month", "2026-06"}, {"amount", 0}}},
      {"a seasonal bill", {{"is_seasonal", 1}}, {{"effective_month", "2026-12"}, {"amount", 180}, {"count", 14}}},
      {"a seasonal bill held by a standing amount",
       {{"is_seasonal", 1}},
       {{"effective_month", "2027-01"}, {"amount", 180}},
       {{"create_bill_schedule", {{"body", {{"bill_id", "BILL"}, {"effective_month", "2026-10"}, {"amount", 90}}}}}}},
      {"over a stored one-month amount",
       json::object(),
       {{"effective_month", "2026-08"}, {"amount", 70}},
       {{"set_month_override", {{"body", {{"bill_id", "BILL"}, {"effective_month", "2026-08"}, {"amount", 20}}}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = make("create_bill", power, c.bill);
    // Taken by value, because the "BILL" placeholder is overwritten with the real id and the case
    // table is const. These saves go into the plan file, before the preview is asked.
    for (Call stored : c.stored) {
      stored.args["body"]["bill_id"] = id;
      answer(stored.name, stored.args);
    }
    json body = c.change;
    body["bill_id"] = id;
    const json preview = answer("preview_bill_change", {{"body", body}});
    json before = forecast("2029-01");
    expect_series(preview["current"], before, before, "bills_applied", id);
    json fields = body;
    fields.erase("count");
    // Unlike income, the two kinds of bill change have a command each. Both take the same body, so
    // the pair only joins the preview's key to its command.
    const std::pair<const char*, Call> saves[] = {{"this_month_only", {"set_month_override", {{"body", fields}}}},
                                                  {"onward", {"create_bill_schedule", {{"body", fields}}}}};
    for (const auto& [key, save] : saves) {
      SCOPED_TRACE(key);
      expect_series(preview[key], before, saved_forecast({save}, "2029-01"), "bills_applied", id);
    }
    // `usual` is null when the preview offers no such change. The checks below are for that save
    // alone, so the case ends here.
    if (preview["usual"].is_null()) continue;
    SCOPED_TRACE("usual");
    json after = saved_forecast({{"set_bill_usual_amount", {{"body", fields}}}}, "2029-01");
    // The rows are the months of that name only: each must be as saved.
    for (const auto& row : preview["usual"]["after"]) {
      EXPECT_EQ(amount_in(after, row["month"].get<std::string>(), "bills_applied", id), row["amount"]) << row.dump();
    }
    // The body gives the month as "YYYY-MM" while the forecast's keys end in "-01", so the day is
    // added before the lookup.
    const json asked = amount_in(after, body["effective_month"].get<std::string>() + "-01", "bills_applied", id);
    // `blocked` must be true exactly when the saved usual amount does not show in the asked month.
    // In the case held by a standing amount, if the 90 from 2026-10 still decides 2027-01 after
    // 180 is saved, `asked` is 90, differs from 180, and `blocked` has to say so.
    EXPECT_EQ(preview["usual"]["blocked"], asked != json(fields["amount"].get<double>()));
  }
}

TEST_F(PreviewMatchesSave, Transfer) {
  add_rows("accounts", json::parse(R"([
      {"id": 1, "name": "Checking", "type": "checking", "current_balance": 3000},
      {"id": 2, "name": "Savings", "type": "savings", "current_balance": 0}
    ])"));
  set_rows("user_settings", {{"default_account_id", 1}});
  answer(
      "create_bill",
      {{"body", {{"label", "Rent"}, {"default_amount", 900}, {"start_month", "2026-01"}, {"pay_from_account_id", 1}}}});
  answer("create_income_stream", {{"body",
                                   {{"scenario_id", 1},
                                    {"label", "Pay"},
                                    {"amount", 1000},
                                    {"start_month", "2026-01"},
                                    {"deposit_account_id", 1}}}});
  // The base for most cases. If every month can move the full 500, the cap of 3000 is reached with
  // the sixth move, in 2027-02.
  const json monthly = {{"from_account_id", 1}, {"to_account_id", 2},       {"frequency", "monthly"},
                        {"amount", 500},        {"start_month", "2026-09"}, {"stop_after_total", 3000}};
  // This transfer stays in the plan file for the whole test, so the create cases are previewed
  // beside it and the update and change cases act on it.
  const auto stored = answer("create_transfer", {{"body", monthly}})["id"].get<std::int64_t>();
  const auto with = [](json body, const json& extra) {
    body.update(extra);
    return body;
  };
  struct Case {
    const char* name;
    const char* request;  // "create", "update" or "change"
    json body;
  };
  // All cases move money from account 1 to account 2, which the balance checks below rely on. The
  // floor case sends stop_after_total as null to replace the 3000 that `monthly` carries.
  const Case cases[] = {
      {"a one-time transfer",
       "create",
       {{"from_account_id", 1}, {"to_account_id", 2}, {"amount", 2500}, {"start_month", "2026-07"}}},
      {"a monthly transfer with a cap", "create", with(monthly, {{"start_month", "2026-06"}, {"amount", 200}})},
      {"everything above a floor", "create",
       with(monthly, {{"amount_mode", "above"}, {"keep_at_least", 2800}, {"stop_after_total", nullptr}})},
      {"an update", "update", with(monthly, {{"amount", 800}})},
      {"an update with a corrected moved so far", "update", with(monthly, {{"moved_so_far", 2000}})},
      {"a one-month change",
       "change",
       {{"transfer_id", stored},
        {"effective_month", "2026-10"},
        {"kind", "amount"},
        {"value", 1500},
        {"one_month", true}}},
      {"a standing change",
       "change",
       {{"transfer_id", stored}, {"effective_month", "2026-11"}, {"kind", "amount"}, {"value", 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json request = c.body;
    // Starts as the save for "change"; the two tests below replace it for the other requests. They
    // compare through string_view because `request` is a char pointer, and == on pointers would
    // compare addresses.
    Call save{"set_transfer_change", {{"body", c.body}}};
    if (std::string_view(c.request) == "create") save = {"create_transfer", {{"body", c.body}}};
    if (std::string_view(c.request) == "update") {
      // The preview takes the transfer's id inside the request, while update_transfer takes it as
      // its own argument, so only the preview's copy of the body gets it.
      request["id"] = stored;
      save = {"update_transfer", {{"itemId", stored}, {"body", c.body}}};
    }
    const json preview = answer("preview_transfer", {{"body", {{c.request, request}}}});
    std::vector<json> answers;
    // The end month has to lie past the last stop. The standing change runs longest: 500 in
    // 2026-09 and 2026-10 leaves 2000 of the cap, which at 100 a month from 2026-11 takes 20
    // months, to 2028-06.
    json after = saved_forecast({save}, "2032-01", &answers);
    // A created transfer exists only in the copy, so its id can come only from the save's own
    // answer.
    const auto id = std::string_view(c.request) == "create" ? answers[0]["id"].get<std::int64_t>() : stored;

    // Gives null when the transfer has no result in that month. The return type is spelled out
    // because the two returns would otherwise deduce different types.
    const auto result_in = [&](const std::string& month) -> json {
      for (const auto& r : after[month]["transfers"]) {
        if (r["id"] == id) return r;
      }
      return nullptr;
    };
    const auto from_balance = [&](const std::string& month) { return after[month]["account_balances"]["1"]; };
    const auto w = preview["month"].get<std::string>();
    const json moved_then = result_in(w);
    // A month without a result for this transfer must be previewed as null, not as a move of 0.
    if (moved_then.is_null()) {
      EXPECT_EQ(preview["this_month"], nullptr);
    } else {
      EXPECT_EQ(
          preview["this_month"],
          (json{{"planned", moved_then["planned"]}, {"moved", moved_then["moved"]}, {"reason", moved_then["reason"]}}));
    }
    // The From account's balance over the checked months.
    json lowest = nullptr;
    std::string first_below;
    for (const auto& [month, m] : after.items()) {
      // Months are compared as text, which is date order for this key form. The range includes
      // both its ends.
      if (month < w || month > preview["checked_through"].get<std::string>()) continue;
      const double b = from_balance(month).get<double>();
      // The strict comparison keeps the earliest month on a tie. With balances 500, -20, -20 both
      // the lowest balance and the first month below zero are the second month; a balance of
      // exactly 0 is not below zero.
      if (lowest.is_null() || b < lowest["amount"].get<double>()) lowest = {{"month", month}, {"amount", b}};
      if (b < 0 && first_below.empty()) first_below = month;
    }
    EXPECT_EQ(preview["lowest_balance"], lowest);
    EXPECT_EQ(preview["below_zero"]["first"], first_below.empty() ? json(nullptr) : json(first_below));
    if (preview["rule"].is_null()) continue;
    // What the rule moves from W through its stop (or a year), and where the To account then stands.
    const json& rule = preview["rule"];
    // An empty `last` means the rule names no stop month. The loop then sets it to the twelfth
    // month counted from W: for W = 2026-07-01 that is 2027-06-01.
    std::string last = rule["stops"].is_string() ? rule["stops"].get<std::string>() : "";
    double moved = 0;
    int months = 0;
    for (const auto& [month, m] : after.items()) {
      if (month < w) continue;
      if (last.empty() && ++months == 12) last = month;
      // Months in which the transfer has no result add nothing. The sum comes before the break, so
      // the last month's move is counted.
      if (const json r = result_in(month); !r.is_null()) moved += r["moved"].get<double>();
      if (month == last) break;
    }
    EXPECT_EQ(rule["moved"], moved);
    // Read at the end of the same month the sum stops at, so the amount moved and the balance
    // describe one span.
    EXPECT_EQ(rule["to_balance"], after[last]["account_balances"]["2"]);
  }
}

// The small plan of the delete preview answers: each kind of deletion there,
// with the command that deletes it.
class DeletePreviewMatchesSave : public PreviewMatchesSave {
 protected:
  void SetUp() override {
    // The base fixture is set up first, then the script fills the plan, so the ids in the cases
    // below are those the script gives its rows.
    PreviewMatchesSave::SetUp();
    std::ifstream in(fs::path(MERIVANE_SOURCE_DIR) / "db-writer" / "testdata" / "delete_preview" / "plan.sql");
    run_script(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
};

TEST_F(DeletePreviewMatchesSave, Delete) {
  // The preview's word and the command's argument names differ from kind to kind, so each pair is
  // spelled out. A seasonal amount is found by bill and month number, a spending entry by bill and
  // entry id, and the prune plan takes no id at all.
  const std::pair<json, Call> cases[] = {
      {{{"what", "account"}, {"id", 6}}, {"delete_account", {{"accountId", 6}}}},
      {{{"what", "bill"}, {"id", 1}}, {"delete_bill", {{"billId", 1}}}},
      {{{"what", "income_change"}, {"id", 1}}, {"delete_income_adjustment", {{"adjId", 1}}}},
      {{{"what", "income_stream"}, {"id", 2}}, {"delete_income_stream", {{"streamId", 2}}}},
      {{{"what", "one_time_expense"}, {"id", 1}}, {"delete_one_time_expense", {{"itemId", 1}}}},
      {{{"what", "one_time_income"}, {"id", 1}}, {"delete_one_time_income", {{"itemId", 1}}}},
      {{{"what", "transfer"}, {"id", 1}}, {"delete_transfer", {{"itemId", 1}}}},
      {{{"what", "prune_plan"}}, {"strategy_clear", json::object()}},
      {{{"what", "scenario"}, {"id", 2}}, {"delete_scenario", {{"scenarioId", 2}}}},
      {{{"what", "scenario_switch"}, {"id", 1}}, {"delete_scenario_switch", {{"switchId", 1}}}},
      {{{"what", "schedule_entry"}, {"id", 2}}, {"delete_bill_schedule", {{"entryId", 2}}}},
      {{{"what", "seasonal_amount"}, {"bill_id", 5}, {"month_number", 1}},
       {"delete_bill_override", {{"billId", 5}, {"monthNumber", 1}}}},
      {{{"what", "spending"}, {"bill_id", 6}, {"id", 1}}, {"delete_spending", {{"billId", 6}, {"entryId", 1}}}},
  };
  // Taken once for all cases, since previews and saves on copies leave the plan file as it is. Its
  // end, 2067-01, must not come before any month the previews name. It is not const because
  // operator[] with an absent key is undefined on a const json.
  json before = forecast("2067-01");
  for (const auto& [body, save] : cases) {
    SCOPED_TRACE(body.dump());
    const json preview = answer("preview_delete", {{"body", body}});
    json after = saved_forecast({save}, "2067-01");
    // The preview picks the month, and both net worths are read from the two forecasts at that
    // same month.
    const auto& end = preview["net_worth_at_end"];
    EXPECT_EQ(end["before"], before[end["month"].get<std::string>()]["net_worth"]);
    EXPECT_EQ(end["after"], after[end["month"].get<std::string>()]["net_worth"]);
    // Each listed payment that changes, as the two forecasts have it.
    for (const auto& change : preview["changes"]) {
      const auto month = change["month"].get<std::string>();
      const auto id = change["id"].get<std::int64_t>();
      // Only bills and income are looked up in a per-item map of amounts here; a change of another
      // type gets no map and is skipped below.
      const char* map = change["item_type"] == "bill"     ? "bills_applied"
                        : change["item_type"] == "income" ? "income_applied"
                                                          : nullptr;
      if (map == nullptr) continue;
      EXPECT_EQ(change["before"], amount_in(before, month, map, id)) << change.dump();
      // An item that the saved plan no longer pays has no entry, so amount_in gives null and the
      // preview must say null too, not 0.
      EXPECT_EQ(change["after"], amount_in(after, month, map, id)) << change.dump();
    }
    // The first balances that move, as the saved plan's forecast has them.
    if (preview["first_balance_change"].is_null()) continue;
    const auto month = preview["first_balance_change"]["month"].get<std::string>();
    for (const auto& account : preview["first_balance_change"]["accounts"]) {
      // Account balances are keyed by id just as the item maps are, so amount_in serves for them
      // as well.
      EXPECT_EQ(account["after"],
                amount_in(after, month, "account_balances", account["account_id"].get<std::int64_t>()))
          << account.dump();
    }
  }
}

TEST_F(PreviewMatchesSave, PayoffPlan) {
  add_rows("accounts", json::parse(R"([
      {"id": 1, "name": "Checking", "type": "checking", "current_balance": 100000},
      {"id": 3, "name": "Visa", "type": "credit_card", "current_balance": -1000, "interest_rate": 0.2,
       "cc_payment_type": "minimum"},
      {"id": 5, "name": "Store", "type": "credit_card", "current_balance": -400, "interest_rate": 0,
       "cc_payment_type": "minimum"}
    ])"));
  add_rows("bills", json::parse(R"([
      {"id": 30, "label": "Visa payment", "default_amount": 25, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 3, "parent_account_id": 3},
      {"id": 50, "label": "Store payment", "default_amount": 25, "start_month": "2026-01-01",
       "pay_from_account_id": 1, "pay_to_account_id": 5, "parent_account_id": 5}
    ])"));
  // The two orders put different cards first under different budgets. The last case leaves out the
  // budget and names only one of the two cards.
  const json cases[] = {
      {{"attack_order", {3, 5}}, {"monthly_budget", 300}},
      {{"attack_order", {5, 3}}, {"monthly_budget", 150}},
      {{"attack_order", {3}}},
  };
  for (const auto& body : cases) {
    SCOPED_TRACE(body.dump());
    const json preview = answer("strategy_preview", {{"body", body}});
    std::vector<json> answers;
    json apply = body;
    // Only the save gets this flag; the preview is asked with the plain body.
    apply["confirm_replace_schedule"] = true;
    json after = saved_forecast({{"strategy_apply", {{"body", apply}}}}, "2036-01", &answers);
    // The whole answers are compared, so a field added to one command and not to the other fails
    // here.
    EXPECT_EQ(preview, answers[0]);
    // Each card is paid off in the month the preview names.
    for (const auto& card : preview["attack_order"]) {
      const auto id = std::to_string(card["acct_id"].get<std::int64_t>());
      json paid_off = nullptr;
      // Debts are stored as negative balances (-1000 and -400), so a card counts as paid off in
      // the first month its balance reaches 0 or more. If that does not happen by 2036-01,
      // `paid_off` stays null and the preview must name no month either.
      for (const auto& [month, m] : after.items()) {
        if (m["account_balances"][id].get<double>() >= 0) {
          paid_off = month;
          break;
        }
      }
      EXPECT_EQ(card["payoff_month"], paid_off) << id;
    }
  }
}

// A past month is refused at a preview and at every save of the change it
// previews, in one sentence, and no save stores it. The previews are those
// of the command table; one that takes no month has no save to agree with.
TEST_F(PreviewMatchesSave, APastMonthIsRefusedByThePreviewAndItsSaves) {
  add_rows("accounts", json::parse(R"([
      {"id": 1, "name": "Checking", "type": "checking", "current_balance": 3000},
      {"id": 2, "name": "Savings", "type": "savings", "current_balance": 0}
    ])"));
  const auto bill = make("create_bill", {{"label", "Rent"}, {"default_amount", 900}, {"start_month", "2026-01"}},
                         {{"pay_from_account_id", 1}});
  const auto stream = make("create_income_stream", {{"scenario_id", 1}, {"label", "Pay"}, {"amount", 1000}},
                           {{"start_month", "2026-01"}, {"deposit_account_id", 1}});
  const auto transfer =
      make("create_transfer", {{"from_account_id", 1}, {"to_account_id", 2}, {"frequency", "monthly"}, {"amount", 100}},
           {{"start_month", "2026-01"}});
  // This entry and the income change below are stored for 2026-08 so that the two update commands
  // have a row of their own to try to move into the past.
  const auto entry = answer("create_bill_schedule",
                            {{"body", {{"bill_id", bill}, {"effective_month", "2026-08"}, {"amount", 950}}}})["id"];
  const auto change =
      answer("create_income_adjustment",
             {{"body", {{"income_stream_id", stream}, {"effective_month", "2026-08"}, {"percent", 3}}}})["id"];

  // The month just before 2026-06, which the other tests here use as the current one.
  const std::string past = "2026-05";
  struct Pair {
    std::string preview;
    json preview_body;
    std::vector<Call> saves;
  };
  const json bill_change = {{"bill_id", bill}, {"effective_month", past}, {"amount", 1000}};
  const json income_change = {{"income_stream_id", stream}, {"effective_month", past}, {"new_amount", 1100}};
  const json transfer_change = {
      {"transfer_id", transfer}, {"effective_month", past}, {"kind", "amount"}, {"value", 50}};
  // A null body marks a preview that takes no month. It is listed only so that the table check
  // below finds it, and its empty list of saves is never run.
  const std::vector<Pair> pairs = {
      {"preview_bill_change",
       bill_change,
       {{"create_bill_schedule", {{"body", bill_change}}},
        {"set_month_override", {{"body", bill_change}}},
        {"set_bill_usual_amount", {{"body", bill_change}}},
        {"update_bill_schedule", {{"entryId", entry}, {"body", {{"effective_month", past}}}}}}},
      {"preview_income_change",
       income_change,
       {{"create_income_adjustment", {{"body", income_change}}},
        {"update_income_adjustment", {{"adjId", change}, {"body", {{"effective_month", past}}}}}}},
      {"preview_transfer", {{"change", transfer_change}}, {{"set_transfer_change", {{"body", transfer_change}}}}},
      {"preview_delete", nullptr, {}},
      {"strategy_preview", nullptr, {}},
  };
  std::set<std::string> listed;
  for (const auto& p : pairs) listed.insert(p.preview);
  // Walks the real command table, so a preview command added later fails here until it has a pair
  // above.
  for (const auto& [name, command] : command_table()) {
    if (command.access == Access::Preview) {
      EXPECT_TRUE(listed.contains(name)) << name << " has no case here";
    }
  }

  // The sentence behind "invalid: " and, in the groups that name it, the
  // command's name.
  const auto sentence = [](const std::string& command, const Reply& reply) {
    EXPECT_FALSE(reply.ok) << command;
    std::string detail = json::parse(reply.json).value("detail", "");
    // Takes off the command's name when it is there, so "x: invalid: s" from command x and a bare
    // "invalid: s" both come out as "s" and can be compared across commands.
    if (detail.starts_with(command + ": ")) detail.erase(0, command.size() + 2);
    EXPECT_TRUE(detail.starts_with("invalid: ")) << detail;
    // substr throws when its start is past the end, so a detail shorter than the nine characters
    // of "invalid: " gives an empty string after the failed check above instead of ending the
    // test.
    return detail.substr(std::min(std::string("invalid: ").size(), detail.size()));
  };
  for (const auto& p : pairs) {
    if (p.preview_body.is_null()) continue;
    SCOPED_TRACE(p.preview);
    // Read before the preview, so the comparisons below cover the preview as well as the saves.
    // Here the saves run on the plan file itself, not on a copy, because each must be refused.
    const auto bytes = file_bytes();
    const std::string refused = sentence(p.preview, call(p.preview, {{"body", p.preview_body}}));
    // Without this, a preview and a save that both gave an empty detail would count as agreeing.
    EXPECT_NE(refused, "");
    for (const auto& save : p.saves) {
      SCOPED_TRACE(save.name);
      EXPECT_EQ(sentence(save.name, call(save.name, save.args)), refused);
      // Compared inside EXPECT_TRUE so that a failure does not print the bytes of two whole files.
      EXPECT_TRUE(file_bytes() == bytes) << "the plan file changed";
    }
  }
}

}  // namespace
}  // namespace app
