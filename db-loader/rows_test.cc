#include <gtest/gtest.h>

#include "db-loader/test_support.h"

namespace loader {
namespace {

using testing::TempPlan;

class RowLister : public ::testing::Test {
 protected:
  void SetUp() override {
    plan_ = TempPlan::with_schema();
    plan_->exec(R"(
      CREATE TABLE kinds (i INTEGER, r REAL, t TEXT, b BLOB, n);
      INSERT INTO kinds VALUES (-12, 12, 'Checking', x'00ff', NULL);
      INSERT INTO kinds VALUES (0, 9e999, CAST(x'41ff42' AS TEXT), NULL, 2.5);
      INSERT INTO accounts (id, name, credit_limit, is_active) VALUES (1, 'Checking', NULL, 1);
      INSERT INTO bills (id, label, default_amount, start_month) VALUES (1, 'Rent', 900, '2024-01-01');
    )");
    auto c = open_plan_readonly(plan_->path());
    ASSERT_TRUE(c.has_value());
    conn_ = std::move(*c);
  }

  std::string rows(std::string_view sql, const std::vector<sqlite::Value>& params = {}) {
    auto r = query_rows_json(conn_, sql, params);
    if (!r) return "error: " + loader_error_text(r.error());
    return r->dump();
  }

  std::unique_ptr<TempPlan> plan_;
  sqlite::Connection conn_;
};

TEST_F(RowLister, ValuesFollowTheirStorageClass) {
  EXPECT_EQ(rows("SELECT * FROM kinds"), R"([{"b":null,"i":-12,"n":null,"r":12.0,"t":"Checking"},)"
                                         R"({"b":null,"i":0,"n":2.5,"r":null,"t":"A)"
                                         "\xEF\xBF\xBD"
                                         R"(B"}])");
}

TEST_F(RowLister, KeysAreSortedAndAliasesUsed) {
  EXPECT_EQ(rows("SELECT name, is_active, credit_limit FROM accounts"),
            R"([{"credit_limit":null,"is_active":1,"name":"Checking"}])");
  EXPECT_EQ(rows("SELECT id AS account_id FROM accounts WHERE id = ?1", {std::int64_t{1}}), R"([{"account_id":1}])");
  // Two columns of one name: the later one's value stays.
  EXPECT_EQ(rows("SELECT a.id, b.id FROM accounts a, (SELECT 7 AS id) b"), R"([{"id":7}])");
}

TEST_F(RowLister, EmptyResultAndFailures) {
  EXPECT_EQ(rows("SELECT * FROM accounts WHERE id = ?1", {std::int64_t{99}}), "[]");
  EXPECT_EQ(rows("SELECT * FROM accounts WHERE id = ?1", {std::int64_t{1}, std::int64_t{2}}),
            "error: sqlite: Wrong number of parameters passed to query. Got 2, needed 1");
  EXPECT_EQ(rows("SELECT * FROM accounts WHERE id = ?1"),
            "error: sqlite: Wrong number of parameters passed to query. Got 0, needed 1");
  EXPECT_EQ(rows("SELECT * FROM nowhere"), "error: sqlite: no such table: nowhere");
  EXPECT_EQ(rows("SELECT * FROM bills WHERE sandbox_session_id IS NULL OR sandbox_session_id = ?1", {sqlite::Value{}})
                .substr(0, 2),
            "[{");
}

}  // namespace
}  // namespace loader
