// A card's payment bill is one bill at every door: the account lists, the
// uses list the close and delete doors read, the statement window, the
// payment mode, the autopay setup, the payoff plan and the bill list all take
// the bill `loader::find_payment_bill` finds, and deleting it takes the
// payoff plan that paid the card with it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/command_test_fixture.h"
#include "db-loader/db_loader.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

class PaymentBillDoors : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    checking_ = account({{"name", "Checking"}, {"type", "checking"}, {"current_balance", 20000}});
    savings_ = account({{"name", "Savings"}, {"type", "savings"}, {"current_balance", 1000}});
    visa_ = card("Visa", 3000);
  }

  std::int64_t account(const json& body) { return answer("create_account", {{"body", body}})["id"]; }
  std::int64_t card(const char* name, double owed) {
    return account({{"name", name},
                    {"type", "credit_card"},
                    {"current_balance", owed},
                    {"interest_rate", 0.2},
                    {"cc_payment_type", "minimum"},
                    {"cc_payment_account_id", checking_}});
  }
  std::int64_t bill(const json& body) { return answer("create_bill", {{"body", body}})["id"]; }

  // The one rule, asked straight of the file.
  std::optional<std::int64_t> payment_bill(std::int64_t account_id) {
    return on_file(sqlite::OpenMode::ReadOnly, [&](auto& c) { return loader::find_payment_bill(c, account_id); })
        .value_or(std::nullopt);
  }

  // The labels of what still uses the account, as the close and delete doors
  // read them.
  json uses(std::int64_t account_id) {
    json out = json::array();
    const json usage = answer("close_account_check", {{"accountId", account_id}});
    for (const auto& use : usage["uses"]) {
      out.push_back(fmt::format("{} ({})", use["label"].get<std::string>(), use["role"].get<std::string>()));
    }
    return out;
  }

  std::int64_t checking_ = 0;
  std::int64_t savings_ = 0;
  std::int64_t visa_ = 0;
};

// The card's own payment bill deleted, two bills that an older release left
// belonging to the card and an extra payment paying into it: the lower of the
// two is the payment bill everywhere, the other two are bills into the card.
TEST_F(PaymentBillDoors, EveryDoorTakesTheBillTheRuleFinds) {
  answer("delete_bill", {{"billId", *payment_bill(visa_)}});
  add_rows("bills", {{"id", 101},
                     {"label", "Visa old payment"},
                     {"default_amount", 40},
                     {"start_month", "2026-01-01"},
                     {"pay_from_account_id", checking_},
                     {"pay_to_account_id", visa_},
                     {"parent_account_id", visa_}});
  add_rows("bills", {{"id", 102},
                     {"label", "Visa top-up"},
                     {"default_amount", 60},
                     {"start_month", "2026-01-01"},
                     {"pay_from_account_id", savings_},
                     {"pay_to_account_id", visa_},
                     {"parent_account_id", visa_}});
  const std::int64_t extra = bill({{"label", "Extra"},
                                   {"default_amount", 250},
                                   {"start_month", "2026-06"},
                                   {"pay_from_account_id", checking_},
                                   {"pay_to_account_id", visa_}});
  ASSERT_EQ(payment_bill(visa_), 101);

  // What uses the card and its payers: every bill into the card but its
  // payment bill; each bill from the account that pays it.
  EXPECT_EQ(uses(visa_), json({"Visa top-up (paid_to)", "Extra (paid_to)"}));
  EXPECT_EQ(uses(savings_), json({"Visa top-up (paid_from)"}));
  EXPECT_EQ(uses(checking_), json({"Visa old payment (paid_from)", "Extra (paid_from)"}));

  EXPECT_EQ(answer("get_statement_window", {{"accountId", visa_}})["bill_id"], 101);
  json payers = json::object();
  for (const auto& row : answer("list_accounts", json::object()))
    payers[row["name"].get<std::string>()] = row["cc_payment_account_id"];
  EXPECT_EQ(payers["Visa"], checking_);
  // Only the payment bill's amount follows the balance.
  json shown = json::object();
  for (const auto& row : answer("list_bills", json::object())) shown[row["id"].dump()] = row["display_amount"];
  EXPECT_NE(shown["101"], 40.0);
  EXPECT_EQ(shown["102"], 60.0);
  EXPECT_EQ(shown[std::to_string(extra)], 250.0);
  // The payoff plan writes to it alone.
  std::set<std::int64_t> planned;
  const json plan = answer("strategy_preview", {{"body", {{"attack_order", {visa_}}}}});
  for (const auto& entry : plan["schedule_entries"]) {
    planned.insert(entry["bill_id"].get<std::int64_t>());
  }
  EXPECT_EQ(planned, std::set<std::int64_t>{101});
  // A fixed payment is its amount, and autopay's setup keeps it.
  answer("cc_set_mode", {{"accountId", visa_}, {"body", {{"mode", "fixed"}, {"fixed_amount", 300}}}});
  json amounts = json::object();
  for (const auto& row : stored_rows("bills", {"id", "default_amount"}, {{"pay_to_account_id", visa_}})) {
    amounts[row["id"].dump()] = row["default_amount"];
  }
  EXPECT_EQ(amounts, json({{"101", 300.0}, {"102", 60.0}, {std::to_string(extra), 250.0}}));
  answer("update_account", {{"accountId", visa_}, {"body", {{"cc_is_autopay", 1}}}});
  EXPECT_EQ(answer("ccpif_setup", {{"accountId", visa_}, {"body", json::object()}})["bill_ids"], json({101}));
}

// A plan made before bills belonged to their card, upgraded: the card's
// payment bill is the one the upgrade gave it, and a what-if bill an old
// release generated for the card is a bill of the what-if paying into it,
// listed as a use of the card like any other.
TEST_F(PaymentBillDoors, APlanFromBeforeBillsBelongedToTheirCardAgrees) {
  std::filesystem::copy_file(std::filesystem::path(MERIVANE_SOURCE_DIR) / "db-writer" / "legacy" / "plan_v0.db", path_,
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(db::open_rw(path_, host_->today()).has_value());  // the write-open upgrades the file
  const auto visa = 3;
  ASSERT_EQ(payment_bill(visa), 2);
  const auto in_what_if = stored_rows("bills", {"id", "label"}, {{"pay_to_account_id", visa}}, {"id"});
  json listed = json::array();
  const json usage = answer("close_account_check", {{"accountId", visa}});
  for (const auto& use : usage["uses"]) {
    if (use["scenario"].is_string()) listed.push_back(use["label"]);
  }
  EXPECT_EQ(listed, json({"Auto: Visa Rewards"})) << in_what_if.dump();
  EXPECT_EQ(answer("get_statement_window", {{"accountId", visa}})["bill_id"], 2);
}

// Deleting or switching off a card's payment bill under a payoff plan that
// pays the card drops the plan, as a change of the card's payment mode does:
// its payments are gone from this month on, on every card it paid. Any other
// bill into the card keeps it.
TEST_F(PaymentBillDoors, DeletingThePaymentBillOfAPlannedCardDropsThePlan) {
  const std::int64_t mastercard = card("Mastercard", 1000);
  const std::int64_t extra = bill({{"label", "Extra"},
                                   {"default_amount", 50},
                                   {"start_month", "2026-06"},
                                   {"pay_from_account_id", checking_},
                                   {"pay_to_account_id", visa_}});
  answer("strategy_apply", {{"body", {{"attack_order", {visa_, mastercard}}, {"monthly_budget", 600}}}});
  auto prune_from_now = [&] {
    json out = json::array();
    for (const auto& row :
         stored_rows("amount_changes", {"item_id", "effective_month", "kind", "source"}, json::object(), {"id"})) {
      if (row["source"] == "prune" && row["effective_month"] >= "2026-06-01") out.push_back(row["item_id"]);
    }
    return out;
  };
  ASSERT_FALSE(prune_from_now().empty());

  answer("delete_bill", {{"billId", extra}});
  EXPECT_TRUE(answer("get_strategy_config", json::object()).is_object());

  answer("delete_bill", {{"billId", *payment_bill(visa_)}});
  EXPECT_EQ(answer("get_strategy_config", json::object()), json(nullptr));
  EXPECT_EQ(prune_from_now(), json::array()) << "the Mastercard is paid its own minimum again";

  // Switched off, the payment bill pays the card nothing either.
  answer("strategy_apply", {{"body", {{"attack_order", {mastercard}}, {"monthly_budget", 300}}}});
  ASSERT_TRUE(answer("get_strategy_config", json::object()).is_object());
  answer("update_bill", {{"billId", *payment_bill(mastercard)}, {"body", {{"is_active", false}}}});
  EXPECT_EQ(answer("get_strategy_config", json::object()), json(nullptr));
  EXPECT_EQ(prune_from_now(), json::array());
}

// A closed card's or credit line's payment mode is the one it was closed
// with at both doors that change it; its other fields may still change.
TEST_F(PaymentBillDoors, AClosedCardsPaymentModeStays) {
  const std::int64_t old_card = card("Old card", 0);
  const std::int64_t line = account({{"name", "Old line"},
                                     {"type", "line_of_credit"},
                                     {"current_balance", 0},
                                     {"loc_payment_type", "interest_only"},
                                     {"cc_payment_account_id", checking_}});
  answer("close_account", {{"accountId", old_card}});
  answer("close_account", {{"accountId", line}});
  const auto closed = [](const char* command, std::int64_t id) {
    return fmt::format("{}: invalid: account {} is closed", command, id);
  };
  expect_refusals({
      {"update_account",
       {{"accountId", old_card}, {"body", {{"cc_payment_type", "full"}}}},
       closed("update_account", old_card)},
      {"cc_set_mode", {{"accountId", old_card}, {"body", {{"mode", "full"}}}}, closed("cc_set_mode", old_card)},
      {"update_account",
       {{"accountId", line}, {"body", {{"loc_payment_type", "fixed"}, {"cc_fixed_amount", 100}}}},
       closed("update_account", line)},
      {"cc_set_mode",
       {{"accountId", line}, {"body", {{"mode", "fixed"}, {"fixed_amount", 100}}}},
       closed("cc_set_mode", line)},
  });
  EXPECT_EQ(answer("update_account",
                   {{"accountId", old_card}, {"body", {{"cc_payment_type", "minimum"}}}})["cc_payment_type"],
            "minimum");
  EXPECT_EQ(answer("update_account", {{"accountId", old_card}, {"body", {{"name", "Older card"}}}})["name"],
            "Older card");
}

// Which bill pays a card is told by one rule: no statement of the plan's
// modules but the rule's own spells it out (a bill paying to an account and
// belonging to it). The upgrade steps keep the rule of their own version.
TEST(PaymentBillRule, NoOtherStatementSpellsTheRule) {
  namespace fs = std::filesystem;
  // A bill paying to an account that it also belongs to, in either order,
  // once the pieces of a statement's text are joined.
  const std::regex rule(
      R"((pay_to_account_id\s*(=|IS)\s*\S+\s+AND\s+(\w+\.)?parent_account_id)|(parent_account_id\s*(=|IS)\s*\S+\s+AND\s+(\w+\.)?pay_to_account_id))");
  std::vector<std::string> found;
  for (const char* module : {"db-loader", "db-writer", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(MERIVANE_SOURCE_DIR) / module)) {
      const auto path = entry.path();
      const std::string name = path.filename().string();
      if (path.extension() != ".cc" || name.ends_with("_test.cc")) continue;
      const std::string relative = fs::relative(path, MERIVANE_SOURCE_DIR).string();
      if (relative == "db-loader/payment_bill.cc" || relative.starts_with("db-writer/migration/")) continue;
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find("parent_account_id") == std::string::npos) continue;
      // Adjacent literals ("... AND " "x.parent ...") read as one text.
      const std::string joined = std::regex_replace(text.str(), std::regex(R"("\s*\n\s*")"), "");
      if (std::regex_search(joined, rule)) found.push_back(relative);
    }
  }
  EXPECT_EQ(found, std::vector<std::string>{});
}

}  // namespace
}  // namespace app
