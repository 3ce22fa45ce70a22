// Writer faults that no command body can reach: stored values of an
// unexpected storage class, read-backs that fail after the write, and the
// deletes on a connection other than the plan file's.
#include <gtest/gtest.h>

#include "db-writer/db_test_support.h"
#include "db-writer/db_writer.h"

namespace {

using db::testing::exec_ok;
using db::testing::FreshPlanFile;
using db::testing::int_of;

using PlanItemWriters = FreshPlanFile;

TEST_F(PlanItemWriters, StoredValuesOfAnotherTypeReadAsNotFoundOrNull) {
  exec_ok(conn_,
          "INSERT INTO one_time_income (id, label, amount, planned_month) VALUES (1, 'ok', 9e999, '2030-01-01');"
          "INSERT INTO one_time_income (id, label, amount, planned_month) VALUES (2, 'bad', 'lots', '2030-01-01');"
          "INSERT INTO one_time_expenses (id, label, amount, planned_month) VALUES (3, 'int', 12, '2030-01-01');");
  // An amount that is not finite is answered as null, not refused.
  auto inf = one_time::get_one_time_income(conn_, 1);
  ASSERT_TRUE(inf) << inf.error().text();
  EXPECT_TRUE((*inf)["amount"].is_null());
  EXPECT_EQ(inf->size(), 9u);
  EXPECT_FALSE(inf->contains("income_stream_id"));
  // Text where a number belongs is a failed read: the kind's not-found.
  auto text = one_time::get_one_time_income(conn_, 2);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().text(), "invalid: one_time_income 2 not found");
  // An integer amount comes back as a JSON float.
  auto integer = one_time::get_one_time_expense(conn_, 3);
  ASSERT_TRUE(integer);
  EXPECT_TRUE((*integer)["amount"].is_number_float());
  EXPECT_EQ((*integer)["amount"].dump(), "12.0");

  // A chart that reads but whose series does not is a database failure.
  exec_ok(conn_, "INSERT INTO chart_series (chart_id, series_type, source_id) VALUES (1, 'bill', 'four')");
  auto chart = charts::get_chart(conn_, 1);
  ASSERT_FALSE(chart);
  EXPECT_FALSE(chart.error().is_invalid()) << chart.error().text();
  EXPECT_TRUE(chart.error().message.starts_with("Invalid column type")) << chart.error().message;
}

TEST_F(PlanItemWriters, AFailedReadBackUndoesTheWrite) {
  // The triggers store a blob where the record needs a text, so every
  // read-back fails after its statements succeeded.
  exec_ok(conn_,
          "CREATE TRIGGER spoil_m AFTER INSERT ON milestones BEGIN "
          "UPDATE milestones SET created_at = x'00' WHERE id = NEW.id; END;"
          "CREATE TRIGGER spoil_s AFTER INSERT ON scenarios BEGIN "
          "UPDATE scenarios SET name = x'00' WHERE id = NEW.id; END;");
  milestones::NewMilestone move;
  move.label = "Move";
  move.planned_month = "2031-06";
  auto m = milestones::create_milestone(conn_, move);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().text(), "invalid: milestone 1 not found");
  EXPECT_EQ(int_of(conn_, "SELECT count(*) FROM milestones"), 0);

  // A baseline create clears every flag first; the failed read-back must
  // put the old baseline back too.
  scenarios::NewScenario other;
  other.name = "Other";
  other.is_baseline = 1;
  auto s = scenarios::create_scenario(conn_, other);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "invalid: scenario 2 not found");
  EXPECT_EQ(int_of(conn_, "SELECT count(*) FROM scenarios"), 1);
  EXPECT_EQ(int_of(conn_, "SELECT is_baseline FROM scenarios WHERE id = 1"), 1);
  EXPECT_TRUE(conn_.autocommit());
}

TEST_F(PlanItemWriters, DeletesWorkOnAnInMemoryCopy) {
  exec_ok(conn_,
          "INSERT INTO scenarios (id, name, is_baseline) VALUES (2, 'Sabbatical', 0);"
          "INSERT INTO one_time_expenses (id, label, amount, planned_month) VALUES (7, 'Roof', 9000, '2030-04-01');");
  auto copy = sqlite::Connection::open("file:plan_item_copy?mode=memory", sqlite::OpenMode::MemoryCopy);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(copy->backup_from(conn_));
  ASSERT_TRUE(copy->exec("PRAGMA foreign_keys = ON"));

  EXPECT_TRUE(scenarios::delete_scenario(*copy, 2));
  EXPECT_TRUE(one_time::delete_one_time_expense(*copy, 7));
  EXPECT_EQ(scenarios::delete_scenario(*copy, 1).error().text(),
            "invalid: Cannot delete the baseline scenario. Set another as baseline first.");
  EXPECT_EQ(int_of(*copy, "SELECT count(*) FROM scenarios"), 1);
  EXPECT_EQ(int_of(*copy, "SELECT count(*) FROM one_time_expenses"), 0);
  // The plan file itself is untouched.
  EXPECT_EQ(int_of(conn_, "SELECT count(*) FROM scenarios"), 2);
  EXPECT_EQ(int_of(conn_, "SELECT count(*) FROM one_time_expenses"), 1);
}

}  // namespace
