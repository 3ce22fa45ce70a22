// A small plan, worked out by hand, read from a real file and answered by
// the three projection answers; the expected answers are data files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db-loader/test_support.h"

namespace loader {
namespace {

using engine::make_date;
using testing::TempPlan;

// Runs a small plan through the whole read path and compares the JSON answers with expected files.
// Each test gets its own database file, filled before the test body runs, loads the plan from it
// by path, projects January to March 2024 and passes the answer text to `expect_same`. The tests
// share no state beyond this fixture's setup, so they can run in any order.
class SmallPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    plan_ = TempPlan::with_schema();
    // The rows need the tables, so the schema has to be in place first.
    plan_->exec(testing::read_file(testing::testdata("small_plan.sql")));
  }

  static nlohmann::json expected(const std::string& name) {
    return nlohmann::json::parse(testing::read_file(testing::testdata(name)));
  }

  engine::Projection project(const engine::Plan& plan) {
    return engine::run_projection(plan, make_date(2024, 1, 1), make_date(2024, 3, 1));
  }

  std::unique_ptr<TempPlan> plan_;
};

// JSON equality takes 3 and 3.0 as the same number, but ids, counts and the
// bill flags must reach the front end as integers. Where the expected file
// holds an integer the answer must too; money may be written either way.
void collect_integer_mismatches(const nlohmann::json& want, const nlohmann::json& got, const std::string& path,
                                std::vector<std::string>& out) {
  // Only an expected integer is strict: expected 3 against 3.0 records the path, while expected
  // 3.0 against 3 passes. A value that is no number at all is left to the equality check in
  // `expect_same`.
  if (want.is_number_integer()) {
    if (got.is_number() && !got.is_number_integer()) out.push_back(path);
    return;
  }
  if (want.is_object() && got.is_object()) {
    for (const auto& [key, value] : want.items()) {
      // Indexing a const JSON object by an absent key is undefined, hence the `contains` test; the
      // equality check reports the missing key.
      if (got.contains(key)) collect_integer_mismatches(value, got[key], path + "/" + key, out);
    }
  } else if (want.is_array() && got.is_array()) {
    for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
      // Paths build up as the walk descends: {"a": [1, 2]} against {"a": [1, 2.0]} records "/a/1".
      collect_integer_mismatches(want[i], got[i], path + "/" + std::to_string(i), out);
    }
  }
}

void expect_same(const std::string& answer, const nlohmann::json& want) {
  auto got = nlohmann::json::parse(answer);
  // The printed diff is a JSON Patch that turns the expected value into the answer.
  EXPECT_EQ(got, want) << "differences: " << nlohmann::json::diff(want, got).dump(1) << "\nanswer: " << answer;
  std::vector<std::string> not_integers;
  collect_integer_mismatches(want, got, "", not_integers);
  EXPECT_TRUE(not_integers.empty()) << "written as floats: " << nlohmann::json(not_integers).dump();
}

TEST_F(SmallPlan, ProjectAnswer) {
  auto plan = load_plan(plan_->path(), make_date(2024, 1, 1), std::nullopt);
  ASSERT_TRUE(plan.has_value()) << loader_error_text(plan.error());
  expect_same(project_answer(project(*plan)), expected("small_plan_project.json"));
}

TEST_F(SmallPlan, ThisMonthAnswer) {
  auto plan = load_plan(plan_->path(), make_date(2024, 1, 1), std::nullopt);
  ASSERT_TRUE(plan.has_value()) << loader_error_text(plan.error());
  auto projection = engine::run_projection_with_moves(*plan, make_date(2024, 1, 1), make_date(2024, 3, 1));
  auto inputs = load_this_month_inputs(plan_->path());
  ASSERT_TRUE(inputs.has_value()) << loader_error_text(inputs.error());
  auto feb = make_date(2024, 2, 1);
  // The view is built from a pointer into `projection`, so that has to stay a named local.
  auto view =
      engine::build_this_month(*inputs, feb, make_date(2024, 1, 1), find_projection_month(projection, feb), &*plan);
  expect_same(this_month_answer(view), expected("small_plan_this_month.json"));
}

TEST_F(SmallPlan, ExplainAmountAnswers) {
  auto plan = load_plan(plan_->path(), make_date(2024, 1, 1), std::nullopt);
  ASSERT_TRUE(plan.has_value()) << loader_error_text(plan.error());
  auto projection = project(*plan);
  for (const auto& c : expected("small_plan_explain.json")) {
    SCOPED_TRACE(c["args"].dump());
    auto month = engine::parse_date(c["args"]["month"].get<std::string>());
    ASSERT_TRUE(month.has_value());
    // Any item type other than "bill" is looked up among the income streams.
    auto answer = explain_amount_answer(*plan, projection, c["args"]["item_type"] == "bill",
                                        c["args"]["id"].get<engine::Id>(), *month);
    if (c.contains("error")) {
      // A failed ASSERT leaves the whole test, so the cases after it do not run.
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), c["error"].get<std::string>());
    } else {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      expect_same(*answer, c["answer"]);
    }
  }
}

}  // namespace
}  // namespace loader
