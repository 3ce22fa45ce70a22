#include <gtest/gtest.h>

#include "app/commands/transfer_test_support.h"

namespace app {
namespace {

using nlohmann::json;

// Today is 2026-06-15, so W is at least 2026-06-01. Accounts: 1 Checking
// (300), 2 Savings (0), 3 Visa (owes 120); sandbox session 1. Nothing else
// moves money unless a test adds it.
class TransferPreview : public testing_support::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    add_rows("accounts", json::parse(R"([
        {"id": 1, "name": "Checking", "type": "checking", "current_balance": 300},
        {"id": 2, "name": "Savings", "type": "savings", "current_balance": 0},
        {"id": 3, "name": "Visa", "type": "credit_card", "current_balance": -120}
      ])"));
    set_rows("user_settings", {{"default_account_id", 1}});
    add_rows("sandbox_sessions", json::parse(R"({"id": 1, "label": "Try"})"));
  }

  // The preview's answer; the file must be exactly as before, whatever the
  // outcome.
  json preview(const json& body) {
    const json before = whole_file();
    auto r = call("preview_transfer", {{"body", body}});
    EXPECT_EQ(whole_file(), before) << body.dump();
    EXPECT_TRUE(r.ok) << body.dump() << " -> " << r.json;
    return json::parse(r.json);
  }

  static json monthly(json fields) {
    json b = {{"from_account_id", 1}, {"to_account_id", 2}, {"frequency", "monthly"}, {"start_month", "2026-06"}};
    for (auto& [k, v] : fields.items()) b[k] = v;
    return b;
  }
};

TEST_F(TransferPreview, OneTimeTransfers) {
  // 500 from the 300 in Checking: the account ends August at -200 and stays there.
  auto p = preview(
      {{"create", {{"from_account_id", 1}, {"to_account_id", 2}, {"amount", 500}, {"start_month", "2026-08"}}}});
  EXPECT_EQ(p, json::parse(R"({
    "from_account_id": 1, "month": "2026-08-01",
    "this_month": {"planned": 500.0, "moved": 500.0, "reason": "full"},
    "below_zero": {"first": "2026-08-01", "last": "2026-11-01", "lowest": -200.0, "lowest_month": "2026-08-01"},
    "checked_through": "2026-11-01",
    "lowest_balance": {"month": "2026-08-01", "amount": -200.0},
    "first_short": null, "rule": null})"));

  // The check window counts calendar months across the year end.
  p = preview({{"create", {{"from_account_id", 1}, {"to_account_id", 2}, {"amount", 5}, {"start_month", "2026-11"}}}});
  EXPECT_EQ(p["month"], "2026-11-01");
  EXPECT_EQ(p["checked_through"], "2027-02-01");
  EXPECT_EQ(p["below_zero"]["first"], nullptr);
  EXPECT_EQ(p["lowest_balance"], json::parse(R"({"month": "2026-11-01", "amount": 295.0})"));

  // Into a card that owes less than the amount.
  p = preview(
      {{"create", {{"from_account_id", 1}, {"to_account_id", 3}, {"amount", 200}, {"start_month", "2026-07"}}}});
  EXPECT_EQ(p["this_month"], json::parse(R"({"planned": 200.0, "moved": 120.0, "reason": "owed_less"})"));

  // A one-time transfer ignores its end month, in the preview as in the write.
  const json sloppy = {
      {"from_account_id", 1}, {"to_account_id", 2}, {"amount", 5}, {"start_month", "2026-07"}, {"end_month", "soon"}};
  p = preview({{"create", sloppy}});
  EXPECT_EQ(p["month"], "2026-07-01");
  EXPECT_EQ(answer("create_transfer", {{"body", sloppy}})["end_month"], "2026-07-01");
}

TEST_F(TransferPreview, WhereAMonthlyRuleStops) {
  set_rows("accounts", {{"current_balance", 100000}}, {{"id", 1}});
  struct Case {
    json fields;
    json stops;
    double moved;
    json to_balance;
  };
  const Case cases[] = {
      // A cap of 1,200 at 100 a month runs out in the twelfth month.
      {{{"amount", 100}, {"stop_after_total", 1200}}, "2027-05-01", 1200, 1200.0},
      {{{"amount", 100}, {"stop_after_total", 1200}, {"start_month", "2025-01"}}, "2027-05-01", 1200, 1200.0},
      // An end at W + 18 is the stop; one at W + 60 lies past the five years looked at.
      {{{"amount", 100}, {"end_month", "2027-12"}}, "2027-12-01", 1900, 1900.0},
      {{{"amount", 100}, {"end_month", "2031-06"}}, nullptr, 1200, 1200.0},
      {{{"amount", 100}}, nullptr, 1200, 1200.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    auto rule = preview({{"create", monthly(c.fields)}})["rule"];
    EXPECT_EQ(rule["stops"], c.stops);
    EXPECT_EQ(rule["moved"], c.moved);
    EXPECT_EQ(rule["to_balance"], c.to_balance);
    EXPECT_EQ(rule["keep"], 0.0);
    EXPECT_EQ(rule["dip"], nullptr);
  }
}

TEST_F(TransferPreview, FirstShortOfAFixedAmount) {
  // 300 in Checking and 100 a month: June, July and August move in full,
  // September finds nothing left.
  auto p = preview({{"create", monthly({{"amount", 100}})}});
  EXPECT_EQ(p["first_short"], json::parse(R"({"month": "2026-09-01", "planned": 100.0, "moved": 0.0, "need": 100.0})"));
  EXPECT_EQ(p["this_month"], json::parse(R"({"planned": 100.0, "moved": 100.0, "reason": "full"})"));
  EXPECT_EQ(p["rule"]["moved"], 300.0);
}

TEST_F(TransferPreview, AboveRuleDipsWithAGap) {
  // Checking holds exactly its floor; one-time items push it below 0 in the
  // second, third and sixth months from W.
  set_rows("accounts", {{"current_balance", 500}}, {{"id", 1}});
  add_rows("one_time_expenses", json::parse(R"([
      {"label": "Roof", "amount": 620.4, "planned_month": "2026-07-01", "pay_from_account_id": 1},
      {"label": "Car", "amount": 100, "planned_month": "2026-11-01", "pay_from_account_id": 1}
    ])"));
  add_rows("one_time_income", json::parse(R"([
      {"label": "Gift", "amount": 200, "planned_month": "2026-09-01", "deposit_account_id": 1},
      {"label": "Refund", "amount": 100, "planned_month": "2026-12-01", "deposit_account_id": 1}
    ])"));
  const json above = monthly({{"amount_mode", "above"}, {"keep_at_least", 500}});
  auto rule = preview({{"create", above}})["rule"];
  EXPECT_EQ(rule["dip"], json::parse(R"({"first": "2026-07-01", "last": "2026-08-01", "lowest": -120.4,
      "lowest_month": "2026-07-01", "other_months": 1, "pull_back": null})"));
  EXPECT_EQ(rule["keep"], 500.0);

  // With 621 in Savings the whole-dollar pull back is offered.
  set_rows("accounts", {{"current_balance", 621}}, {{"id", 2}});
  EXPECT_EQ(preview({{"create", above}})["rule"]["dip"]["pull_back"], 621.0);
  set_rows("accounts", {{"current_balance", 620.99}}, {{"id", 2}});
  EXPECT_EQ(preview({{"create", above}})["rule"]["dip"]["pull_back"], nullptr);
}

TEST_F(TransferPreview, ChangesArePreviewedAgainstTheStoredTransfer) {
  set_rows("accounts", {{"current_balance", 10000}}, {{"id", 1}});
  add_rows("transfers", json::parse(R"(
      {"id": 1, "label": "Save", "from_account_id": 1, "to_account_id": 2, "frequency": "monthly",
       "amount_mode": "fixed", "amount": 100, "start_month": "2026-01-01"}
    )"));
  json change = {
      {"transfer_id", 1}, {"effective_month", "2026-08"}, {"kind", "amount"}, {"value", 250}, {"one_month", true}};
  auto live = preview({{"change", change}});
  EXPECT_EQ(live["month"], "2026-08-01");
  EXPECT_EQ(live["this_month"]["moved"], 250.0);
  EXPECT_EQ(live["rule"]["moved"], 1350.0);

  // A session's change is previewed in the session, whose forecast its save
  // moves.
  change["sandbox_session_id"] = 1;
  auto tried = preview({{"change", change}});
  EXPECT_EQ(tried["this_month"]["moved"], 250.0);
  EXPECT_EQ(tried["rule"]["moved"], 1350.0);

  // An update previews the new fields over the stored row.
  auto updated = preview({{"update", monthly({{"id", 1}, {"amount", 40}})}});
  EXPECT_EQ(updated["this_month"]["moved"], 40.0);
}

TEST_F(TransferPreview, ARuleThatEndedBeforeTheWindowMovesNothing) {
  set_rows("accounts", {{"current_balance", -50}}, {{"id", 1}});
  add_rows("transfers", json::parse(R"(
      {"id": 1, "label": "Sweep", "from_account_id": 1, "to_account_id": 2, "frequency": "monthly",
       "amount_mode": "above", "keep_at_least": 0, "start_month": "2025-01-01", "end_month": "2026-02-01"}
    )"));
  const json ended =
      json::parse(R"({"keep": 0.0, "moved": 0.0, "stops": "2026-02-01", "to_balance": null, "dip": null})");
  // A change after the end, and a create of a rule that ended in the past.
  auto p = preview({{"change", {{"transfer_id", 1}, {"effective_month", "2026-07"}, {"kind", "keep"}, {"value", 0}}}});
  EXPECT_EQ(p["rule"], ended);
  EXPECT_EQ(p["month"], "2026-07-01");
  EXPECT_EQ(p["this_month"], nullptr);
  p = preview(
      {{"create",
        monthly(
            {{"amount_mode", "above"}, {"keep_at_least", 0}, {"start_month", "2025-01"}, {"end_month", "2026-02"}})}});
  EXPECT_EQ(p["rule"], ended);
  EXPECT_EQ(p["below_zero"]["first"], "2026-06-01");
}

TEST_F(TransferPreview, AnUpdateTakesTheMovedSoFarItCorrects) {
  // 500 a month from December, capped at 3,000: six months run it out.
  set_rows("accounts", {{"current_balance", 100000}}, {{"id", 1}});
  json fields = monthly({{"amount", 500}, {"stop_after_total", 3000}, {"start_month", "2026-12"}});
  const auto id = answer("create_transfer", {{"body", fields}})["id"];
  json update = fields;
  update["id"] = id;
  auto rule = preview({{"update", update}})["rule"];
  EXPECT_EQ(rule["stops"], "2027-05-01");
  EXPECT_EQ(rule["moved"], 3000.0);

  // With 2,000 already moved, 1,000 is left: December and January.
  update["moved_so_far"] = 2000;
  rule = preview({{"update", update}})["rule"];
  EXPECT_EQ(rule["stops"], "2027-01-01");
  EXPECT_EQ(rule["moved"], 1000.0);

  // The save stops where its preview said.
  fields["moved_so_far"] = 2000;
  answer("update_transfer", {{"itemId", id}, {"body", fields}});
  const json months = answer("project", {{"req", {{"end_month", "2027-06"}}}})["months"];
  json moved = json::object();
  for (const auto& [month, m] : months.items()) {
    for (const auto& r : m["transfers"]) {
      if (r["id"] == id && r["moved"] != 0.0) moved[month] = r["moved"];
    }
  }
  EXPECT_EQ(moved, json::parse(R"({"2026-12-01": 500.0, "2027-01-01": 500.0})"));
}

TEST_F(TransferPreview, ABalanceDrainedToTheCentIsZeroNotBelowIt) {
  // 0.3 less 0.1 and 0.2 leaves a float a crumb under zero.
  set_rows("accounts", {{"current_balance", 0.3}}, {{"id", 1}});
  answer("create_transfer",
         {{"body", {{"from_account_id", 1}, {"to_account_id", 2}, {"amount", 0.1}, {"start_month", "2026-07"}}}});
  auto p = preview(
      {{"create", {{"from_account_id", 1}, {"to_account_id", 2}, {"amount", 0.2}, {"start_month", "2026-07"}}}});
  EXPECT_EQ(p["below_zero"], json::parse(R"({"first": null, "last": null, "lowest": null, "lowest_month": null})"));
  // Zero is never written with a minus sign, in this answer or the forecast's.
  auto reply = call(
      "preview_transfer",
      {{"body",
        {{"create", {{"from_account_id", 1}, {"to_account_id", 2}, {"amount", 0.2}, {"start_month", "2026-07"}}}}}});
  EXPECT_EQ(reply.json.find("-0.0"), std::string::npos) << reply.json;
  answer("create_transfer",
         {{"body", {{"from_account_id", 1}, {"to_account_id", 2}, {"amount", 0.2}, {"start_month", "2026-07"}}}});
  auto projected = call("project", {{"req", {{"end_month", "2026-09"}}}});
  ASSERT_TRUE(projected.ok) << projected.json;
  EXPECT_EQ(json::parse(projected.json)["months"]["2026-07-01"]["account_balances"]["1"], 0.0);
  EXPECT_EQ(projected.json.find("-0.0"), std::string::npos);
}

}  // namespace
}  // namespace app
