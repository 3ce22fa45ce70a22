/*
 * Checks how SQLite rows turn into JSON, both through the untyped lister and through typed reads
 * that name a key and a kind for each column. Each test gets a new plan database, filled over one
 * connection and then queried through a second, read-only one. The lister tests compare whole JSON
 * or error strings. The typed tests prepare a statement, step it onto a row and read that row
 * directly.
 */
#include <gtest/gtest.h>

#include "db-loader/test_support.h"

namespace loader {
namespace {

using testing::TempPlan;

class RowLister : public ::testing::Test {
 protected:
  void SetUp() override {
    plan_ = TempPlan::with_schema();
    // Column r has REAL affinity, so the integer 12 is stored as a float, while n has no declared
    // type and keeps whatever class it is given. 9e999 overflows to infinity, and the CAST puts a
    // byte that is not UTF-8 into a text value.
    plan_->exec(R"(
      CREATE TABLE kinds (i INTEGER, r REAL, t TEXT, b BLOB, n);
      INSERT INTO kinds VALUES (-12, 12, 'Checking', x'00ff', NULL);
      INSERT INTO kinds VALUES (0, 9e999, CAST(x'41ff42' AS TEXT), NULL, 2.5);
      INSERT INTO accounts (id, name, credit_limit, is_active) VALUES (1, 'Checking', NULL, 1);
      INSERT INTO bills (id, label, default_amount, start_month) VALUES (1, 'Rent', 900, '2024-01-01');
    )");
    auto c = open_plan_readonly(plan_->path());
    // A fatal failure here makes gtest skip the test body, so no test runs on an unopened
    // connection.
    ASSERT_TRUE(c.has_value());
    conn_ = std::move(*c);
  }

  // Folds success and failure into one string, so a test can compare either with a single literal.
  std::string rows(std::string_view sql, const std::vector<sqlite::Value>& params = {}) {
    auto r = query_rows_json(conn_, sql, params);
    if (!r) return "error: " + loader_error_text(r.error());
    return r->dump();
  }

  std::unique_ptr<TempPlan> plan_;
  // Declared after plan_ and so destroyed first: the connection must not outlive the plan it
  // reads.
  sqlite::Connection conn_;
};

TEST_F(RowLister, ValuesFollowTheirStorageClass) {
  // The infinite r becomes null because JSON has no infinity. The replacement character needs an
  // ordinary literal for its escapes, and the B must start a new one, since B is a hex digit and
  // would be taken into \xBD.
  EXPECT_EQ(rows("SELECT * FROM kinds"), R"([{"b":null,"i":-12,"n":null,"r":12.0,"t":"Checking"},)"
                                         R"({"b":null,"i":0,"n":2.5,"r":null,"t":"A)"
                                         "\xEF\xBF\xBD"
                                         R"(B"}])");
}

TEST_F(RowLister, KeysAreSortedAndAliasesUsed) {
  // The JSON object orders its keys itself, so credit_limit comes first although it is selected
  // last. is_active stays 1, as a stored read knows no booleans.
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
  // The bill was inserted without a session id, so the IS NULL branch finds it. Only the opening
  // of the answer is compared, which keeps the test independent of the table's full column list.
  EXPECT_EQ(rows("SELECT * FROM bills WHERE sandbox_session_id IS NULL OR sandbox_session_id = ?1", {sqlite::Value{}})
                .substr(0, 2),
            "[{");
}

// Every way of reading a column against every storage class it may meet:
// a typed read answers its JSON type or refuses, never a value of another
// type; a stored read answers by the value's own class.
TEST_F(RowLister, TypedReadsKeepTheirTypeOrRefuse) {
  struct Case {
    const char* value;  // a SQL expression
    ColumnRead read;
    const char* answer;  // the JSON, or "error: " and the layer's text
  };
  // Int refuses 7.0 although it is whole, yet Number widens the integer 12 to 12.0. An infinite
  // value gives null even for the non-optional Number, which refuses a real NULL. Text refuses
  // malformed UTF-8 where Stored replaces the bad byte.
  const Case cases[] = {
      {"7", ColumnRead::Int, "7"},
      {"7.0", ColumnRead::Int, "error: Invalid column type Real at index: 0, name: v"},
      {"'7'", ColumnRead::Int, "error: Invalid column type Text at index: 0, name: v"},
      {"NULL", ColumnRead::Int, "error: Invalid column type Null at index: 0, name: v"},
      {"NULL", ColumnRead::OptionalInt, "null"},
      {"-3", ColumnRead::OptionalInt, "-3"},
      {"2.5", ColumnRead::OptionalInt, "error: Invalid column type Real at index: 0, name: v"},
      {"0", ColumnRead::Flag, "false"},
      {"2", ColumnRead::Flag, "true"},
      {"NULL", ColumnRead::Flag, "error: Invalid column type Null at index: 0, name: v"},
      {"'Rent'", ColumnRead::Text, "\"Rent\""},
      {"''", ColumnRead::Text, "\"\""},
      {"5", ColumnRead::Text, "error: Invalid column type Integer at index: 0, name: v"},
      {"CAST(x'41ff' AS TEXT)", ColumnRead::Text, "error: Conversion error from type Text at index: 0, invalid utf-8"},
      {"NULL", ColumnRead::OptionalText, "null"},
      {"x'00'", ColumnRead::OptionalText, "error: Invalid column type Blob at index: 0, name: v"},
      {"12", ColumnRead::Number, "12.0"},
      {"12.25", ColumnRead::Number, "12.25"},
      {"9e999", ColumnRead::Number, "null"},
      {"NULL", ColumnRead::Number, "error: Invalid column type Null at index: 0, name: v"},
      {"'12'", ColumnRead::Number, "error: Invalid column type Text at index: 0, name: v"},
      {"NULL", ColumnRead::OptionalNumber, "null"},
      {"-9e999", ColumnRead::OptionalNumber, "null"},
      {"3", ColumnRead::OptionalNumber, "3.0"},
      {"12", ColumnRead::Stored, "12"},
      {"12.0", ColumnRead::Stored, "12.0"},
      {"CAST(x'41ff' AS TEXT)", ColumnRead::Stored, "\"A\xEF\xBF\xBD\""},
      {"x'00'", ColumnRead::Stored, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The expression is spliced in as SQL so that each literal keeps its own storage class. The
    // alias v is the name the errors quote, and w must never show up in the answer.
    auto stmt = conn_.prepare(std::string("SELECT ") + c.value + " AS v, 'extra' AS w");
    ASSERT_TRUE(stmt.has_value());
    // value_or(false) makes a failed step and a missing row fail alike.
    ASSERT_TRUE(stmt->step().value_or(false));
    auto row = read_row(*stmt, {{"key", c.read}});
    const std::string got = row ? row->dump() : "error: " + row.error().message;
    // Error answers are compared as they stand; others are wrapped first, so 7 is expected as
    // {"key":7}.
    EXPECT_EQ(got, std::string(c.answer).starts_with("error: ") ? c.answer : "{\"key\":" + std::string(c.answer) + "}");
  }
}

// The first column that does not read decides, even when a later one would
// fail too; the columns named are read by position and the rest left out.
TEST_F(RowLister, TypedRowReadsColumnsInOrder) {
  auto stmt = conn_.prepare("SELECT 1 AS a, 'x' AS b, NULL AS c, 'left out' AS d");
  ASSERT_TRUE(stmt.has_value());
  ASSERT_TRUE(stmt->step().value_or(false));
  auto row = read_row(*stmt, {{"id", ColumnRead::Int}, {"name", ColumnRead::Text}, {"note", ColumnRead::OptionalText}});
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->dump(), R"({"id":1,"name":"x","note":null})");
  // Both columns would refuse here. The message names a, the statement's alias, and not the
  // requested key id.
  auto bad = read_row(*stmt, {{"id", ColumnRead::Text}, {"name", ColumnRead::Int}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "Invalid column type Integer at index: 0, name: a");
  // Reading does not move the statement, so the same row is still there after the refused read.
  EXPECT_EQ(read_row(*stmt).dump(), R"({"a":1,"b":"x","c":null,"d":"left out"})");
}

}  // namespace
}  // namespace loader
