/*
 * Checks the delete preview at two levels. One test runs the delete on an in-memory copy and
 * compares that copy with the fixture's connection, while the others call the full preview and
 * look at its error texts or its before and after figures. Each test starts from the rows the
 * fixture inserts, so an expected amount can be traced back to a bill's default, a stored change
 * or an override.
 */
#include "db-writer/previews/delete_preview.h"

#include "db-writer/previews/preview_frame.h"
#include "db-writer/writers/writer_fixture.h"

namespace db::testing {
namespace {

using delete_preview::DeleteTarget;

class DeletePreviewTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    // Bill 1 has both an override and an amount change and bill 2 has an amount change alone.
    // Deleting bill 1 must therefore empty monthly_overrides but leave one row in amount_changes.
    exec(
        "INSERT INTO accounts (id, name, type, current_balance) VALUES (1, 'Checking', 'checking', 100);"
        "INSERT INTO bills (id, label, default_amount, start_month, pay_from_account_id, is_seasonal) "
        "VALUES (1, 'Heating', 50, '2026-01-01', 1, 1), (2, 'Rent', 10, '2026-01-01', 1, 0);"
        "INSERT INTO monthly_overrides (bill_id, month_number, amount) VALUES (1, 1, 90);"
        "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value) "
        "VALUES ('bill', 1, '2027-01-01', 'set', 60), ('bill', 2, '2027-01-01', 'set', 20);");
  }
  const engine::Date start_ = engine::make_date(2026, 6, 1);
};

TEST_F(DeletePreviewTest, TheCopyCarriesOutTheCascadesAndLeavesTheFileAlone) {
  auto copy = db::copy_in_memory(conn_);
  ASSERT_TRUE(copy) << copy.error().text();
  ASSERT_TRUE(delete_preview::run_delete(*copy, DeleteTarget{.kind = DeleteTarget::Kind::Bill, .id = 1}, kToday));
  EXPECT_EQ(rows_of(*copy, "SELECT item_id FROM amount_changes ORDER BY id"), std::vector<std::string>{"2"});
  EXPECT_EQ(int_of(*copy, "SELECT COUNT(*) FROM monthly_overrides"), 0) << "the foreign key's cascade ran";
  EXPECT_EQ(count("SELECT COUNT(*) FROM amount_changes"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM monthly_overrides"), 1);
}

TEST_F(DeletePreviewTest, FailuresKeepTheirTextsAndTheirKinds) {
  auto missing = delete_preview::preview_delete(conn_, DeleteTarget{.kind = DeleteTarget::Kind::Bill, .id = 7}, start_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "invalid: bill 7 not found");

  // With no baseline scenario the plan cannot be loaded, so even bill 1, which exists, gives an
  // error. The missing bill is tested first, while loading still works.
  exec("UPDATE scenarios SET is_baseline = 0");
  auto unloadable =
      delete_preview::preview_delete(conn_, DeleteTarget{.kind = DeleteTarget::Kind::Bill, .id = 1}, start_);
  ASSERT_FALSE(unloadable);
  EXPECT_TRUE(unloadable.error().text().starts_with("invalid: projection load: ")) << unloadable.error().text();
}

TEST_F(DeletePreviewTest, PrunePlanClearsFromTheFirstOfTheMonth) {
  // Today is the 15th: a payoff change stored for the 1st of this month goes
  // as well as the later ones.
  exec(
      "INSERT INTO amount_changes (item_type, item_id, effective_month, kind, value, source) "
      "VALUES ('bill', 2, '2026-06-01', 'set', 40, 'prune');"
      "INSERT INTO strategy_config (id, attack_order, applied_at) VALUES (1, '[]', '2026-06-01');");
  auto answer = delete_preview::preview_delete(conn_, DeleteTarget{.kind = DeleteTarget::Kind::PrunePlan}, start_);
  ASSERT_TRUE(answer) << answer.error().text();
  // 40 is the stored prune change for June. Without it bill 2 falls back to its default of 10,
  // because its other change, to 20, starts in 2027.
  const auto& first = (*answer)["changes"].at(0);
  EXPECT_EQ(first["month"], "2026-06-01");
  EXPECT_EQ(first["before"], 40.0);
  EXPECT_EQ(first["after"], 10.0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM strategy_config"), 1);
}

}  // namespace
}  // namespace db::testing
