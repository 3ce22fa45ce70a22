/*
 * Runs the bill change primitives and the user-facing `bill_schedule` operations against a
 * database and compares the rows they leave behind. Each test seeds `amount_changes` by SQL or
 * through the calls themselves, then reads the table back as text, one string per row with `|`
 * between columns. Seeds mix live, sandbox, one-month and standing rows, so a call that matches
 * too widely shows up as a changed or missing neighbour. Months passed to the user operations are
 * judged against the fixture's `today_`, so the accepted ones must not lie before its month.
 */
#include "db-writer/writers/bill_schedule.h"

#include <gtest/gtest.h>

#include "db-writer/writers/writer_fixture.h"

namespace db {
namespace {

using nlohmann::json;
using Rows = std::vector<std::string>;

// Seeds one bill of each sort: bill 1 is not seasonal and bill 2 is, which decides whether a usual
// amount is accepted. Sandbox session 1 exists so that tests can insert rows that belong to a plan
// other than the live one.
class BillChanges : public testing::WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    exec(R"sql(
      INSERT INTO accounts (id, name, type) VALUES (1, 'Checking', 'checking');
      INSERT INTO bills (id, label, default_amount, start_month, pay_from_account_id) VALUES (1, 'Power', 100, '2026-01-01', 1);
      INSERT INTO bills (id, label, default_amount, start_month, is_seasonal) VALUES (2, 'Heating', 80, '2026-01-01', 1);
      INSERT INTO sandbox_sessions (id, label) VALUES (1, 'Try');
    )sql");
  }
  // NULLs are spelled out ('NULL' for value and label, 'live' for the session), so a cleared
  // column and a live row are visible in the compared text.
  Rows changes() {
    return rows(
        "SELECT id, item_id, effective_month, kind, COALESCE(value, 'NULL'), one_month, source, COALESCE(label, "
        "'NULL'), "
        "COALESCE(sandbox_session_id, 'live') FROM amount_changes ORDER BY id");
  }
};

// The key is (bill, month, one_month) among live rows. The sandbox row seeded first has the same
// bill, month and flag as the first upsert and must still hold 999 at the end.
TEST_F(BillChanges, UpsertKeepsOneLiveRowPerMonthAndFlag) {
  exec(
      "INSERT INTO amount_changes (id, item_type, item_id, effective_month, kind, value, sandbox_session_id, "
      "created_at) "
      "VALUES (1, 'bill', 1, '2026-07-01', 'set', 999, 1, '2000-01-01')");
  ASSERT_TRUE(upsert_bill_change(conn_, 1, ChangeSource::Prune, "2026-07-01", 120.0, "first", false));
  // The sandbox row holds id 1, so the upsert above got id 2. Its created_at is set back to a date
  // that a fresh write would not produce, which lets the last check tell a kept timestamp from a
  // rewritten one.
  exec("UPDATE amount_changes SET created_at = '2001-01-01' WHERE id = 2");
  // Same key as the "first" row: 120 becomes 125, the source becomes statement, and the missing
  // label must overwrite "first" with NULL rather than leave it.
  ASSERT_TRUE(upsert_bill_change(conn_, 1, ChangeSource::Statement, "2026-07-01", 125.0, std::nullopt, false));
  // The one-month flag is part of the key, so this adds a second live July row beside the standing
  // one.
  ASSERT_TRUE(upsert_bill_change(conn_, 1, ChangeSource::User, "2026-07-01", 130.0, "one", true));
  // No amount gives a "resume". This primitive stores the label it is given, unlike
  // `create_bill_schedule`, which drops it for a "resume".
  ASSERT_TRUE(upsert_bill_change(conn_, 1, ChangeSource::System, "2026-09-01", std::nullopt, "kept", false));
  // The conflicting insert may use up an id, so the later rows' ids are not compared.
  Rows got = changes();
  // Drops the leading id column, up to and including the first `|`.
  for (auto& row : got) row = row.substr(row.find('|') + 1);
  EXPECT_EQ(got, (Rows{"1|2026-07-01|set|999|0|user|NULL|1", "1|2026-07-01|set|125|0|statement|NULL|live",
                       "1|2026-07-01|set|130|1|user|one|live", "1|2026-09-01|resume|NULL|0|system|kept|live"}));
  EXPECT_EQ(rows("SELECT id, created_at FROM amount_changes WHERE value = 125"), Rows{"2|2001-01-01"});
}

TEST_F(BillChanges, StandingChangeIsTheLatestLiveStandingSetOrResume) {
  // The "resume" row carries a value of 77 on purpose: the lookup must report no value for it,
  // whatever the column holds.
  exec(R"sql(
    INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, one_month, source, sandbox_session_id) VALUES
      ('bill', 1, '2026-03-01', 'set', 110, 0, 'prune', NULL),
      ('bill', 1, '2026-05-01', 'set', 500, 1, 'user', NULL),
      ('bill', 1, '2026-05-01', 'set', 600, 0, 'user', 1),
      ('bill', 1, '2026-06-01', 'percent', 3, 0, 'user', NULL),
      ('bill', 1, '2026-08-01', 'resume', 77, 0, 'system', NULL);
  )sql");
  struct Case {
    std::string_view month;
    std::optional<StandingChange> want;
  };
  // July must look back past the June percent row and both May rows to the March set of 110.
  // February precedes every row and gives an empty result, which is a success and not an error.
  const Case cases[] = {
      {"2026-02-01", std::nullopt},
      {"2026-03-01", StandingChange{110.0, "prune", false}},
      {"2026-07-01", StandingChange{110.0, "prune", false}},  // one-month, sandbox and percent rows pass by
      {"2026-08-01", StandingChange{std::nullopt, "system", true}},
  };
  for (const auto& c : cases) {
    auto got = standing_bill_change(conn_, 1, c.month);
    ASSERT_TRUE(got) << got.error().text();
    ASSERT_EQ(got->has_value(), c.want.has_value()) << c.month;
    // Both sides are empty here, so there is no change to dereference below.
    if (!c.want) continue;
    EXPECT_EQ((*got)->value, c.want->value) << c.month;
    EXPECT_EQ((*got)->source, c.want->source) << c.month;
    EXPECT_EQ((*got)->is_resume, c.want->is_resume) << c.month;
  }
}

TEST_F(BillChanges, DeleteOneMonthChangeTakesOnlyTheLiveOneMonthRowOfThatMonth) {
  // Row 1 is the match. Each other row differs from it in one respect: 2 is standing, 3 is in the
  // sandbox, 4 is another month and 5 is another bill.
  exec(R"sql(
    INSERT INTO amount_changes (id, item_type, item_id, effective_month, kind, value, one_month, sandbox_session_id) VALUES
      (1, 'bill', 1, '2026-07-01', 'set', 1, 1, NULL), (2, 'bill', 1, '2026-07-01', 'set', 2, 0, NULL),
      (3, 'bill', 1, '2026-07-01', 'set', 3, 1, 1), (4, 'bill', 1, '2026-08-01', 'set', 4, 1, NULL),
      (5, 'bill', 2, '2026-07-01', 'set', 5, 1, NULL);
  )sql");
  ASSERT_TRUE(delete_bill_one_month_change(conn_, 1, "2026-07-01"));
  EXPECT_EQ(rows("SELECT id FROM amount_changes ORDER BY id"), (Rows{"2", "3", "4", "5"}));
}

TEST_F(BillChanges, UserChangesAnswerTheirEntry) {
  auto first = bill_schedule::set_month_override(conn_, 1, "2026-07", 150, "visit", today_);
  ASSERT_TRUE(first) << first.error().text();
  // "2026-07" and "2026-07-01" name the same month, so this call must update the first entry: same
  // id and created_at, amount 160, and the label "visit" cleared to null.
  auto again = bill_schedule::set_month_override(conn_, 1, "2026-07-01", 160, std::nullopt, today_);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ((*again)["id"], (*first)["id"]);
  EXPECT_EQ((*again)["created_at"], (*first)["created_at"]);
  auto entry = *again;
  // The creation time is not fixed by the test, so it is taken out before the whole entry is
  // compared.
  entry.erase("created_at");
  EXPECT_EQ(entry, json::parse(R"({"id": 1, "bill_id": 1, "effective_month": "2026-07-01", "amount": 160.0,
                                   "label": null, "one_month": true})"));

  // The standing "resume" shares July with the override but has another one_month flag, so both
  // rows remain.
  auto resume = bill_schedule::create_bill_schedule(conn_, 1, "2026-07", std::nullopt, "ignored", today_);
  ASSERT_TRUE(resume) << resume.error().text();
  EXPECT_EQ((*resume)["amount"], nullptr);
  EXPECT_EQ((*resume)["label"], nullptr);
  EXPECT_EQ((*resume)["one_month"], false);
  EXPECT_EQ(rows("SELECT kind, one_month FROM amount_changes ORDER BY id"), (Rows{"set|1", "resume|0"}));
}

TEST_F(BillChanges, UserChangesRefuseBadMonthsAndMissingBillsWithoutWriting) {
  struct Case {
    const char* name;
    WriteResult<json> result;
    std::string error;
  };
  // Every call runs while this array is being built, before the first assertion, so the counts
  // after the loop cover all of them together. The update with a bad month also names a missing
  // entry; its error shows that the month is checked first.
  Case cases[] = {
      {"override, missing bill", bill_schedule::set_month_override(conn_, 42, "2026-07", 150, "x", today_),
       "invalid: bill 42 not found"},
      {"schedule, missing bill", bill_schedule::create_bill_schedule(conn_, 42, "2026-07", 150.0, std::nullopt, today_),
       "invalid: bill 42 not found"},
      {"schedule, bad month", bill_schedule::create_bill_schedule(conn_, 1, "2026/07", 150.0, std::nullopt, today_),
       "invalid: bad effective_month: 2026/07"},
      {"usual, missing bill", bill_schedule::set_bill_usual_amount(conn_, 42, "2026-07", 90, today_),
       "invalid: bill 42 not found"},
      {"usual, not seasonal", bill_schedule::set_bill_usual_amount(conn_, 1, "2026-07", 90, today_),
       "invalid: only a seasonal bill has a usual amount per month"},
      {"update, missing entry", bill_schedule::update_bill_schedule(conn_, 42, 5.0, std::nullopt, std::nullopt, today_),
       "invalid: bill schedule entry 42 not found"},
      {"update, bad month", bill_schedule::update_bill_schedule(conn_, 42, 5.0, std::nullopt, "2026/05", today_),
       "invalid: bad effective_month: 2026/05"},
      {"get, missing entry", bill_schedule::get_bill_schedule_entry(conn_, 42),
       "invalid: bill schedule entry 42 not found"},
  };
  for (auto& c : cases) {
    ASSERT_FALSE(c.result) << c.name;
    EXPECT_EQ(c.result.error().text(), c.error) << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM amount_changes"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM monthly_overrides"), 0);
  // Autocommit is on only outside a transaction, so this proves that no refused call left one
  // open.
  EXPECT_TRUE(conn_.autocommit());
}

TEST_F(BillChanges, UsualAmountKeepsNotesAndRemovesOnlyThatMonthsOneMonthChange) {
  exec(R"sql(
    INSERT INTO monthly_overrides (id, bill_id, month_number, amount, notes) VALUES (5, 2, 7, 60, 'July is hot');
    INSERT INTO amount_changes (id, item_type, item_id, effective_month, kind, value, one_month) VALUES
      (1, 'bill', 2, '2026-07-01', 'set', 10, 1), (2, 'bill', 2, '2026-08-01', 'set', 20, 1),
      (3, 'bill', 2, '2026-07-01', 'set', 30, 0), (4, 'bill', 2, '2027-07-01', 'set', 40, 1);
  )sql");
  // July's stored 60 becomes 80 in the same row, with its id and notes kept. Row 1, the one-month
  // change of July 2026, goes; August, the standing July row and July 2027 stay. The amount equals
  // the bill's default and is stored all the same.
  auto r = bill_schedule::set_bill_usual_amount(conn_, 2, "2026-07", 80, today_);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, json::parse(R"({"bill_id": 2, "month": "2026-07-01", "amount": 80.0})"));
  EXPECT_EQ(rows("SELECT id, month_number, amount, notes FROM monthly_overrides"), Rows{"5|7|80|July is hot"});
  EXPECT_EQ(rows("SELECT id FROM amount_changes ORDER BY id"), (Rows{"2", "3", "4"}));
}

TEST_F(BillChanges, UpdateEntryChangesOnlyWhatItMay) {
  exec(R"sql(
    INSERT INTO amount_changes (id, item_type, item_id, effective_month, kind, value, source, label) VALUES
      (1, 'bill', 1, '2026-07-01', 'resume', NULL, 'system', NULL),
      (2, 'bill', 1, '2026-08-01', 'percent', 3, 'user', 'raise'),
      (3, 'income', 1, '2026-08-01', 'set', 3, 'user', NULL);
  )sql");
  // Giving an amount to the system's "resume" turns it into a "set" with source user, and moves it
  // from July to September in the same call.
  auto set = bill_schedule::update_bill_schedule(conn_, 1, 140.0, std::nullopt, "2026-09", today_);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ((*set)["amount"], 140.0);
  EXPECT_EQ((*set)["effective_month"], "2026-09-01");

  // An amount does not fit a percent entry, so the call succeeds but changes nothing: the label
  // "new" and the move to October are dropped too. Without an amount, the next call may rename it.
  auto percent = bill_schedule::update_bill_schedule(conn_, 2, 99.0, "new", "2026-10", today_);
  ASSERT_TRUE(percent) << percent.error().text();
  auto label_only = bill_schedule::update_bill_schedule(conn_, 2, std::nullopt, "renamed", std::nullopt, today_);
  ASSERT_TRUE(label_only) << label_only.error().text();
  EXPECT_EQ((*label_only)["label"], "renamed");

  // The id exists but belongs to an income, so it is answered as if there were no such entry.
  auto income = bill_schedule::update_bill_schedule(conn_, 3, 1.0, std::nullopt, std::nullopt, today_);
  ASSERT_FALSE(income);
  EXPECT_EQ(income.error().text(), "invalid: bill schedule entry 3 not found");

  EXPECT_EQ(changes(), (Rows{"1|1|2026-09-01|set|140|0|user|NULL|live", "2|1|2026-08-01|percent|3|0|user|renamed|live",
                             "3|1|2026-08-01|set|3|0|user|NULL|live"}));
}

TEST_F(BillChanges, DeletingAStandingSetTakesTheResumeThatNoLongerEndsAnything) {
  struct Case {
    const char* name;
    const char* rows;  // amount_changes of bill 1 (id, month, kind, one_month, sandbox)
    std::int64_t deleted;
    Rows left;
  };
  // Whether the "resume" goes depends on what stands before the deleted set. With a January set
  // left, the June "resume" still ends that one and stays; with a January "resume" left, nothing
  // is in force to end and it goes. In the later-set case the next standing change is the May set,
  // so the search stops there and June keeps ending May.
  const Case cases[] = {
      {"set then resume, nothing before",
       "(1, '2026-03-01', 'set', 0, NULL), (2, '2026-06-01', 'resume', 0, NULL)",
       1,
       {}},
      {"an earlier set keeps the resume",
       "(1, '2026-01-01', 'set', 0, NULL), (2, '2026-03-01', 'set', 0, NULL), (3, '2026-06-01', 'resume', 0, NULL)",
       2,
       {"1", "3"}},
      {"an earlier resume does not",
       "(1, '2026-01-01', 'resume', 0, NULL), (2, '2026-03-01', 'set', 0, NULL), "
       "(3, '2026-06-01', 'resume', 0, NULL)",
       2,
       {"1"}},
      {"a later set stops the search",
       "(1, '2026-03-01', 'set', 0, NULL), (2, '2026-05-01', 'set', 0, NULL), (3, '2026-06-01', 'resume', 0, NULL)",
       1,
       {"2", "3"}},
      {"a one-month change goes alone",
       "(1, '2026-03-01', 'set', 1, NULL), (2, '2026-06-01', 'resume', 0, NULL)",
       1,
       {"2"}},
      {"the resume itself goes alone",
       "(1, '2026-03-01', 'set', 0, NULL), (2, '2026-06-01', 'resume', 0, NULL)",
       2,
       {"1"}},
      {"a sandbox set goes alone", "(1, '2026-03-01', 'set', 0, 1), (2, '2026-06-01', 'resume', 0, NULL)", 1, {"2"}},
      {"an unknown id is refused and changes nothing",
       "(1, '2026-03-01', 'set', 0, NULL), (2, '2026-06-01', 'resume', 0, NULL)",
       9,
       {"1", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse the same ids, so each one starts from an empty table.
    exec("DELETE FROM amount_changes");
    // SQLite names the columns of a bare VALUES list column1, column2 and so on. The CASE gives
    // each set 50 and leaves a "resume" at NULL.
    exec(
        fmt::format("INSERT INTO amount_changes (id, effective_month, kind, one_month, sandbox_session_id, item_type, "
                    "item_id, value) SELECT column1, column2, column3, column4, column5, 'bill', 1, "
                    "CASE column3 WHEN 'set' THEN 50 END FROM (VALUES {})",
                    c.rows));
    auto deleted = bill_schedule::delete_bill_schedule(conn_, c.deleted);
    // Id 9 is in none of the seeds and marks the one case that must be refused.
    if (c.deleted == 9) {
      ASSERT_FALSE(deleted);
      EXPECT_EQ(deleted.error().text(), "invalid: bill schedule entry 9 not found");
    } else {
      ASSERT_TRUE(deleted) << deleted.error().text();
    }
    EXPECT_EQ(rows("SELECT id FROM amount_changes ORDER BY id"), c.left);
  }
}

}  // namespace
}  // namespace db
