// A what-if bill or income stream is written by the live writer of its kind:
// every what-if item command of the table answers what its live twin answers
// for the same body (refusals word for word, a refused call leaving the file
// byte for byte as it was) and stores the same row, every column and the
// defaults included. Each kind has a case that gives every field its live
// command reads (found by running it), so a field the live item keeps and
// the what-if item drops fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "app/body_fields.h"
#include "app/commands/what_if/sandbox_test_support.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::SandboxCommandTest;

// The live command of each what-if item command, and how a what-if body is
// said to it.
struct Twin {
  std::string live;
  std::string table;
  std::function<json(json)> live_body;
  // The argument naming the item an update changes.
  std::string item_arg;
};

json bill_body(json body) {
  if (body.contains("amount")) {
    body["default_amount"] = body["amount"];
    body.erase("amount");
  }
  return body;
}

json stream_body(json body) {
  body["scenario_id"] = 1;
  return body;
}

json stream_update_body(json body) { return body; }

const std::map<std::string, Twin, std::less<>> kTwins = {
    {"create_sandbox_bill", {"create_bill", "bills", bill_body, ""}},
    {"update_sandbox_bill", {"update_bill", "bills", bill_body, "billId"}},
    {"create_sandbox_stream", {"create_income_stream", "income_streams", stream_body, ""}},
    {"update_sandbox_stream", {"update_income_stream", "income_streams", stream_update_body, "streamId"}},
};

// What-if item commands with no live kind of their own: a cut-off or stop
// ends a live item inside one session only.
const std::set<std::string, std::less<>> kWithoutTwin = {"create_sandbox_cutoff", "create_sandbox_bill_stop"};

// The columns that tell the two rows apart by design.
const std::set<std::string> kOwnColumns = {"id", "sandbox_session_id", "created_at", "updated_at"};

class WhatIfItems : public SandboxCommandTest {
 protected:
  // Checking (1), a closed checking (2) and a card (3) beside the live pay
  // and rent; session 1.
  void SetUp() override {
    SandboxCommandTest::SetUp();
    add_live_pay_and_rent();
    add_rows("accounts", json::parse(R"({"id": 2, "name": "Old", "type": "checking", "is_active": 0})"));
    add_rows("accounts", json::parse(R"({"id": 3, "name": "Visa", "type": "credit_card"})"));
    add_rows("sandbox_sessions", json::parse(R"({"id": 1, "label": "Mine"})"));
  }

  // The stored row of `id` without the columns kOwnColumns names.
  json row_of(const std::string& table, std::int64_t id) {
    json rows = stored_rows(table, {}, {{"id", id}});
    if (!rows.is_array() || rows.size() != 1) return nullptr;
    json row = rows[0];
    for (const auto& c : kOwnColumns) row.erase(c);
    return row;
  }

  // The rejection's text without the command's name before it.
  static std::string bare(const std::string& command, const Reply& r) {
    json value = json::parse(r.json);
    std::string text = value.is_object() ? value.value("detail", "") : value.get<std::string>();
    const std::string prefix = command + ": ";
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
  }

  // Runs the what-if command and its twin with one body: both refuse with
  // the same text and write nothing, or both store the same row. Answers
  // the two ids stored, if any.
  std::optional<std::pair<std::int64_t, std::int64_t>> compare(
      const std::string& what_if, const json& body, std::optional<std::pair<std::int64_t, std::int64_t>> item) {
    const Twin& twin = kTwins.at(what_if);
    json what_if_args = {{"sandboxId", 1}, {"body", body}};
    json live_args = {{"body", twin.live_body(body)}};
    if (item) {
      what_if_args[twin.item_arg] = item->first;
      live_args[twin.item_arg] = item->second;
    }
    const std::string before = file_bytes();
    const Reply a = call(what_if, what_if_args);
    const bool a_wrote = file_bytes() != before;
    const std::string between = file_bytes();
    live_reads_.clear();
    Reply b;
    {
      FieldLog log;
      b = call(twin.live, live_args);
      for (const auto& read : log.reads) {
        if (read.object == live_args["body"]) live_reads_.insert(read.key);
      }
    }
    const bool b_wrote = file_bytes() != between;
    last_live_reply_ = b.json;
    EXPECT_EQ(a.ok, b.ok) << what_if << " -> " << a.json << "\n" << twin.live << " -> " << b.json;
    if (!a.ok || !b.ok) {
      if (!a.ok && !b.ok) {
        EXPECT_EQ(bare(what_if, a), bare(twin.live, b));
      }
      if (!a.ok) {
        EXPECT_FALSE(a_wrote) << what_if << ": a refused call changed the file";
      }
      if (!b.ok) {
        EXPECT_FALSE(b_wrote) << twin.live << ": a refused call changed the file";
      }
      return std::nullopt;
    }
    const std::int64_t a_id = json::parse(a.json)["id"];
    const std::int64_t b_id = json::parse(b.json)["id"];
    EXPECT_EQ(row_of(twin.table, a_id), row_of(twin.table, b_id));
    EXPECT_EQ(stored_rows(twin.table, {"sandbox_session_id"}, {{"id", a_id}}),
              json::parse(R"([{"sandbox_session_id": 1}])"));
    return std::pair{a_id, b_id};
  }

  // Runs `what_if` with a body meant to give every field, and checks that it
  // gives each field the live twin read: a field the live item keeps is
  // thereby compared, stored, on the what-if item too.
  std::optional<std::pair<std::int64_t, std::int64_t>> compare_every_field(
      const std::string& what_if, const json& body, std::optional<std::pair<std::int64_t, std::int64_t>> item) {
    auto ids = compare(what_if, body, item);
    EXPECT_TRUE(ids) << what_if << " refused the body of every field: " << last_live_reply_;
    const json live_body = kTwins.at(what_if).live_body(body);
    EXPECT_FALSE(live_reads_.empty());
    for (const auto& key : live_reads_) {
      EXPECT_TRUE(live_body.contains(key))
          << kTwins.at(what_if).live << " keeps " << key << ": give it a value in the case of every field";
    }
    return ids;
  }

  // The top-level body keys the live command read in the last compare().
  std::set<std::string> live_reads_;
  std::string last_live_reply_;
};

// Every what-if item command of the table has its live twin here, or is
// known to have none: a what-if item command added later joins the walk
// below or fails this test.
TEST_F(WhatIfItems, EveryWhatIfItemCommandHasItsLiveTwin) {
  for (const auto& [name, handler] : command_table()) {
    const bool item_write = (name.starts_with("create_sandbox_") || name.starts_with("update_sandbox_"));
    if (!item_write) continue;
    EXPECT_TRUE(kTwins.contains(name) || kWithoutTwin.contains(name))
        << name << " writes a what-if item: give it its live twin in kTwins";
    if (auto it = kTwins.find(name); it != kTwins.end()) {
      EXPECT_TRUE(std::ranges::any_of(command_table(), [&](const auto& row) { return row.first == it->second.live; }))
          << it->second.live;
    }
  }
}

struct Case {
  std::string what;
  json body;
};

TEST_F(WhatIfItems, ABillAnswersAndStoresAsALiveOne) {
  const json ok = {{"label", "Gym"}, {"amount", 50}, {"start_month", "2026-07"}};
  auto with = [&](json extra) {
    json b = ok;
    b.update(extra);
    return b;
  };
  const Case creates[] = {
      {"plain, with the live raise month", ok},
      {"every two weeks with its date", with({{"frequency", "every_2_weeks"}, {"pay_anchor_date", "2026-07-03"}})},
      {"all fields", with({{"category", "health"}, {"end_month", "2027-06"}, {"pay_from_account_id", 1}})},
      {"every two weeks without a date", with({{"frequency", "every_2_weeks"}})},
      {"a blank date", with({{"frequency", "every_2_weeks"}, {"pay_anchor_date", "  "}})},
      {"an unknown frequency", with({{"frequency", "weekly"}, {"pay_anchor_date", "2026-07-03"}})},
      {"a blank label", with({{"label", " "}})},
      {"a negative amount", with({{"amount", -1}})},
      {"a huge amount", with({{"amount", 1e300}})},
      {"a bad month", with({{"start_month", "2026-13"}})},
      {"an end before the start", with({{"end_month", "2026-01"}})},
      {"a closed payer", with({{"pay_from_account_id", 2}})},
      {"a missing payer", with({{"pay_from_account_id", 99}})},
  };
  std::optional<std::pair<std::int64_t, std::int64_t>> made;
  for (const auto& c : creates) {
    SCOPED_TRACE(c.what);
    auto ids = compare("create_sandbox_bill", c.body, std::nullopt);
    if (!made) made = ids;
  }
  ASSERT_TRUE(made);
  const json every = with({{"category", "loan"},
                           {"frequency", "monthly"},
                           {"pay_anchor_date", "2026-07-03"},
                           {"end_month", "2030-06"},
                           {"is_seasonal", 0},
                           {"pay_from_account_id", 1},
                           {"pay_to_account_id", 3},
                           {"is_active", 1},
                           {"sort_order", 4},
                           {"loan_is_amortized", 0},
                           {"loan_original_principal", 9000},
                           {"loan_annual_rate", 0.05},
                           {"loan_term_months", 48},
                           {"loan_origination_date", "2026-06-15"},
                           {"escalation_rate", 0.02},
                           {"raise_month", 3},
                           {"is_envelope", 0},
                           {"notes", "a second car"}});
  {
    SCOPED_TRACE("every field");
    compare_every_field("create_sandbox_bill", every, std::nullopt);
  }
  // Updates send the whole form, as the page does.
  const json full =
      with({{"category", "health"}, {"end_month", nullptr}, {"pay_from_account_id", 1}, {"frequency", "monthly"}});
  auto full_with = [&](json extra) {
    json b = full;
    b.update(extra);
    return b;
  };
  const Case updates[] = {
      {"a new amount and label", full_with({{"label", "Pool"}, {"amount", 65}})},
      {"to every two weeks", full_with({{"frequency", "every_2_weeks"}, {"pay_anchor_date", "2026-07-10"}})},
      {"every two weeks without a date", full_with({{"frequency", "every_2_weeks"}, {"pay_anchor_date", nullptr}})},
      {"an unknown frequency", full_with({{"frequency", "daily"}})},
      {"a negative amount", full_with({{"amount", -5}})},
      {"an end before the start", full_with({{"end_month", "2026-02"}})},
      {"a closed payer", full_with({{"pay_from_account_id", 2}})},
  };
  for (const auto& c : updates) {
    SCOPED_TRACE(c.what);
    compare("update_sandbox_bill", c.body, made);
  }
  json every_change = every;
  every_change.update({{"amount", 70}, {"escalation_rate", 0.03}, {"notes", "changed"}, {"sort_order", 5}});
  SCOPED_TRACE("every field changed");
  compare_every_field("update_sandbox_bill", every_change, made);
}

TEST_F(WhatIfItems, AStreamAnswersAndStoresAsALiveOne) {
  const json ok = {{"label", "Side"}, {"amount", 100}, {"start_month", "2026-03"}, {"escalation_rate", 0.03}};
  auto with = [&](json extra) {
    json b = ok;
    b.update(extra);
    return b;
  };
  const Case creates[] = {
      {"a raise in the start's month of the year", ok},
      {"a raise month given", with({{"raise_month", 1}, {"deposit_account_id", 1}})},
      {"weekly with its date", with({{"frequency", "weekly"}, {"pay_anchor_date", "2026-03-06"}})},
      {"weekly without a date", with({{"frequency", "weekly"}})},
      {"an unknown frequency with a bad raise month", with({{"frequency", "daily"}, {"raise_month", 13}})},
      {"a bad raise month", with({{"raise_month", 0}})},
      {"a negative amount", with({{"amount", -5}})},
      {"a rate past the limit", with({{"escalation_rate", 50}})},
      {"a bad month", with({{"start_month", "x"}})},
      {"an end before the start", with({{"end_month", "2026-01"}})},
      {"a closed deposit account", with({{"deposit_account_id", 2}})},
  };
  std::optional<std::pair<std::int64_t, std::int64_t>> made;
  for (const auto& c : creates) {
    SCOPED_TRACE(c.what);
    auto ids = compare("create_sandbox_stream", c.body, std::nullopt);
    if (!made) made = ids;
  }
  ASSERT_TRUE(made);
  const json every = with({{"frequency", "weekly"},
                           {"pay_anchor_date", "2026-03-06"},
                           {"end_month", "2030-01"},
                           {"deposit_account_id", 1},
                           {"raise_month", 7},
                           {"notes", "weekend work"}});
  {
    SCOPED_TRACE("every field");
    compare_every_field("create_sandbox_stream", every, std::nullopt);
  }
  const json full =
      with({{"deposit_account_id", 1}, {"end_month", nullptr}, {"pay_anchor_date", nullptr}, {"frequency", "monthly"}});
  auto full_with = [&](json extra) {
    json b = full;
    b.update(extra);
    return b;
  };
  const Case updates[] = {
      {"a new amount", full_with({{"amount", 150}})},
      {"a new raise month", full_with({{"raise_month", 9}})},
      {"to twice a month", full_with({{"frequency", "twice_a_month"}})},
      {"every two weeks without a date", full_with({{"frequency", "every_2_weeks"}})},
      {"an unknown frequency", full_with({{"frequency", "fortnightly"}})},
      {"a negative amount", full_with({{"amount", -1}})},
      {"a closed deposit account", full_with({{"deposit_account_id", 2}})},
  };
  for (const auto& c : updates) {
    SCOPED_TRACE(c.what);
    compare("update_sandbox_stream", c.body, made);
  }
  json every_change = every;
  every_change.update({{"amount", 120}, {"notes", "changed"}, {"schedule_checked", true}});
  SCOPED_TRACE("every field changed");
  compare_every_field("update_sandbox_stream", every_change, made);
}

}  // namespace
}  // namespace app
