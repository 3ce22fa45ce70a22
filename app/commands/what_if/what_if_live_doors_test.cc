// A what-if session's items at the doors that work on an item of a plan: the
// month checklist ticks the live plan's items only, and a preview shows the
// forecast its save moves, a what-if item's session.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/command_test_fixture.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

class WhatIfLiveDoors : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    checking_ = answer("create_account",
                       {{"body", {{"name", "Checking"}, {"type", "checking"}, {"current_balance", 9000}}}})["id"];
    savings_ = answer("create_account", {{"body", {{"name", "Savings"}, {"type", "savings"}}}})["id"];
    session_ = answer("create_sandbox", {{"body", {{"label", "Trip"}}}})["id"];
    bill_ = answer("create_sandbox_bill", {{"sandboxId", session_},
                                           {"body",
                                            {{"label", "Nursery"},
                                             {"amount", 1100},
                                             {"frequency", "monthly"},
                                             {"start_month", "2026-07-01"},
                                             {"pay_from_account_id", checking_}}}})["id"];
    stream_ = answer("create_sandbox_stream", {{"sandboxId", session_},
                                               {"body",
                                                {{"label", "Consulting"},
                                                 {"amount", 800},
                                                 {"frequency", "monthly"},
                                                 {"start_month", "2026-07-01"},
                                                 {"deposit_account_id", checking_}}}})["id"];
  }

  std::int64_t checking_ = 0;
  std::int64_t savings_ = 0;
  std::int64_t session_ = 0;
  std::int64_t bill_ = 0;
  std::int64_t stream_ = 0;
};

// Every kind of item a tick names, made in the session: each tick is refused
// in one sentence, and the file is left as it was. The live twin of each is
// taken.
TEST_F(WhatIfLiveDoors, AWhatIfItemIsNotTickedOnTheLiveChecklist) {
  const std::int64_t expense = answer("create_one_time_expense", {{"body",
                                                                   {{"label", "Flights"},
                                                                    {"amount", 900},
                                                                    {"planned_month", "2026-08"},
                                                                    {"sandbox_session_id", session_}}}})["id"];
  const std::int64_t income = answer(
      "create_one_time_income",
      {{"body",
        {{"label", "Gift"}, {"amount", 250}, {"planned_month", "2026-08"}, {"sandbox_session_id", session_}}}})["id"];
  const std::int64_t transfer = answer("create_transfer", {{"body",
                                                            {{"label", "Save"},
                                                             {"from_account_id", checking_},
                                                             {"to_account_id", savings_},
                                                             {"frequency", "monthly"},
                                                             {"amount_mode", "fixed"},
                                                             {"amount", 200},
                                                             {"start_month", "2026-07"},
                                                             {"sandbox_session_id", session_}}}})["id"];
  struct Case {
    const char* type;
    const char* kind;
    std::int64_t id;
    const char* month;
  };
  const Case cases[] = {
      {"bill", "bill", bill_, "2026-08"},
      {"income", "income_stream", stream_, "2026-08"},
      {"one_time_expense", "one_time_expenses", expense, "2026-08"},
      {"one_time_income", "one_time_income", income, "2026-08"},
      {"transfer", "transfer", transfer, "2026-08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    expect_refused("mark_complete", {{"eventType", c.type}, {"eventId", c.id}, {"month", c.month}, {"occurrence", 0}},
                   {{"code", "error"},
                    {"detail", fmt::format("mark_complete: invalid: {} {} is in what-if \"Trip\", not in the live plan",
                                           c.kind, c.id)}});
  }
  // The session's forecast still pays the bill in August.
  const auto months = answer("project", {{"req", {{"sandbox_id", session_}, {"end_month", "2026-09"}}}})["months"];
  EXPECT_EQ(months["2026-08-01"]["bills_applied"][std::to_string(bill_)], 1100);

  const std::int64_t live = answer("create_bill", {{"body",
                                                    {{"label", "Rent"},
                                                     {"default_amount", 1500},
                                                     {"start_month", "2026-01"},
                                                     {"pay_from_account_id", checking_}}}})["id"];
  EXPECT_EQ(answer("mark_complete", {{"eventType", "bill"}, {"eventId", live}, {"month", "2026-08"}})["event_id"],
            live);
}

// A preview of a what-if item's change shows its session's forecast, and what
// the save then stores is what the preview showed.
TEST_F(WhatIfLiveDoors, APreviewOfAWhatIfItemShowsItsSessionsForecast) {
  auto rows = [](std::initializer_list<std::pair<const char*, double>> months) {
    json out = json::array();
    for (auto [month, amount] : months) out.push_back({{"amount", amount}, {"month", month}});
    return out;
  };
  const json bill_body = {{"bill_id", bill_}, {"effective_month", "2026-09"}, {"amount", 1300}, {"count", 2}};
  const auto bill = answer("preview_bill_change", {{"body", bill_body}});
  EXPECT_EQ(bill["current"], rows({{"2026-09-01", 1100}, {"2026-10-01", 1100}, {"2026-11-01", 1100}}));
  EXPECT_EQ(bill["onward"], rows({{"2026-09-01", 1300}, {"2026-10-01", 1300}, {"2026-11-01", 1300}}));
  EXPECT_EQ(bill["this_month_only"], rows({{"2026-09-01", 1300}, {"2026-10-01", 1100}, {"2026-11-01", 1100}}));
  answer("create_bill_schedule", {{"body", {{"bill_id", bill_}, {"effective_month", "2026-09"}, {"amount", 1300}}}});
  EXPECT_EQ(answer("preview_bill_change", {{"body", bill_body}})["current"], bill["onward"]);

  const json stream_body = {
      {"income_stream_id", stream_}, {"effective_month", "2026-09"}, {"new_amount", 950}, {"count", 1}};
  const auto income = answer("preview_income_change", {{"body", stream_body}});
  EXPECT_EQ(income["current"], rows({{"2026-09-01", 800}, {"2026-10-01", 800}}));
  EXPECT_EQ(income["onward"], rows({{"2026-09-01", 950}, {"2026-10-01", 950}}));
  answer("create_income_adjustment",
         {{"body", {{"income_stream_id", stream_}, {"effective_month", "2026-09"}, {"new_amount", 950}}}});
  EXPECT_EQ(answer("preview_income_change", {{"body", stream_body}})["current"], income["onward"]);
}

}  // namespace
}  // namespace app
