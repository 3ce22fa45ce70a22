// A small plan, worked out by hand, read from a real file and answered by
// the three projection answers; the expected answers are data files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db-loader/test_support.h"

namespace loader {
namespace {

using engine::make_date;
using testing::TempPlan;

class SmallPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    plan_ = TempPlan::with_schema();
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

void expect_same(const std::string& answer, const nlohmann::json& want) {
  auto got = nlohmann::json::parse(answer);
  EXPECT_EQ(got, want) << "differences: " << nlohmann::json::diff(want, got).dump(1) << "\nanswer: " << answer;
}

TEST_F(SmallPlan, ProjectAnswer) {
  auto plan = load_plan(plan_->path(), make_date(2024, 1, 1), std::nullopt);
  ASSERT_TRUE(plan.has_value()) << loader_error_text(plan.error());
  expect_same(project_answer(project(*plan)), expected("small_plan_project.json"));
}

TEST_F(SmallPlan, ThisMonthAnswer) {
  auto plan = load_plan(plan_->path(), make_date(2024, 1, 1), std::nullopt);
  ASSERT_TRUE(plan.has_value()) << loader_error_text(plan.error());
  auto projection = project(*plan);
  auto inputs = load_this_month_inputs(plan_->path());
  ASSERT_TRUE(inputs.has_value()) << loader_error_text(inputs.error());
  auto feb = make_date(2024, 2, 1);
  auto view = engine::build_this_month(*inputs, feb, make_date(2024, 1, 1), find_projection_month(projection, feb));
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
    auto answer = explain_amount_answer(*plan, projection, c["args"]["item_type"] == "bill",
                                        c["args"]["id"].get<engine::Id>(), *month);
    if (c.contains("error")) {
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
