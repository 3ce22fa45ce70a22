#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/command_test_fixture.h"

namespace app {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kAnswers = fs::path(MERIVANE_SOURCE_DIR) / "db-writer" / "testdata" / "delete_preview";

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DeletePreviewCommand : public testing_support::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    run_script(read_text(kAnswers / "plan.sql"));
  }

  // The reply of one preview, after checking that the plan file is byte for
  // byte what it was and that no journal is left beside it.
  Reply preview(const json& body) {
    const std::string before = read_text(path_);
    auto reply = call("preview_delete", {{"body", body}});
    EXPECT_EQ(read_text(path_), before) << body.dump();
    EXPECT_FALSE(fs::exists(path_ + "-journal")) << body.dump();
    return reply;
  }
};

// Every kind of deletion on the small plan; each file holds the body and the
// answer worked out by hand from the plan's comments.
TEST_F(DeletePreviewCommand, EveryKindMatchesItsHandWorkedAnswer) {
  ASSERT_TRUE(fs::exists(kAnswers / "bill.json")) << kAnswers;
  for (const auto& entry : fs::directory_iterator(kAnswers)) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const json expected = json::parse(read_text(entry.path()));
    auto reply = preview(expected["body"]);
    ASSERT_TRUE(reply.ok) << reply.json;
    const json got = json::parse(reply.json);
    // Compared part by part so a failure shows where the answers part.
    for (const auto& [key, value] : expected["answer"].items()) {
      EXPECT_EQ(got[key], value) << key << "\n got: " << got[key].dump(1);
    }
    EXPECT_EQ(got, expected["answer"]);
  }
}

TEST_F(DeletePreviewCommand, BothTransferWordsPreviewTheSameDelete) {
  for (int id : {1, 2}) {
    auto a = preview({{"what", "transfer"}, {"id", id}});
    auto b = preview({{"what", "one_time_transfer"}, {"id", id}});
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(json::parse(a.json), json::parse(b.json));
  }
}

TEST_F(DeletePreviewCommand, RefusalsAreExactAndLeaveTheFileAsItWas) {
  const std::string two63 = "9223372036854775808";
  struct Case {
    json body;
    std::string detail;
  };
  // A body field refused or not given is answered bare, as at every door;
  // the deletion's own refusals behind the command's name.
  auto bare = [](const std::string& detail) {
    return detail.ends_with(" required") || detail.ends_with(" must be a whole number") ||
           detail.ends_with(" must be text");
  };
  // A body that is no object is refused in the one answer every command
  // gives it.
  for (const json& body : {json::array(), json(nullptr)}) {
    EXPECT_EQ(testing_support::code_and_detail(json::parse(preview(body).json)),
              (json{{"code", "error"}, {"detail", "body must be an object"}}));
  }
  const std::vector<Case> cases = {
      {json::object(), "what required"},
      {{{"what", 3}}, "what must be text"},
      {{{"what", "Bill"}, {"id", 1}}, "unknown deletion 'Bill'"},
      {{{"what", ""}}, "unknown deletion ''"},
      {{{"what", "bill"}}, "id required"},
      // An id of another kind is refused as such, never as missing.
      {{{"what", "bill"}, {"id", "12"}}, "id must be a whole number"},
      {{{"what", "bill"}, {"id", 12.5}}, "id must be a whole number"},
      {{{"what", "bill"}, {"id", 5.0}}, "id must be a whole number"},
      {{{"what", "bill"}, {"id", nullptr}}, "id required"},
      {{{"what", "bill"}, {"id", true}}, "id must be a whole number"},
      {{{"what", "bill"}, {"id", json::parse(two63)}}, "id must be a whole number"},
      {{{"what", "spending"}, {"id", 4}}, "bill_id required"},
      {{{"what", "spending"}, {"bill_id", 6}}, "id required"},
      {{{"what", "seasonal_amount"}, {"bill_id", 3}}, "month_number required"},
      {{{"what", "bill"}, {"id", 70}}, "bill 70 not found"},
      {{{"what", "bill"}, {"id", -1}}, "bill -1 not found"},
      {{{"what", "income_stream"}, {"id", 99}}, "income_stream 99 not found"},
      {{{"what", "income_change"}, {"id", 2}}, "income_adjustment 2 not found"},
      {{{"what", "account"}, {"id", 99}}, "account 99 not found"},
      // The delete's own in-use check comes first: no preview of a deletion that cannot be made.
      // It says what still holds the account, in the words of close_account_check.
      {{{"what", "account"}, {"id", 1}},
       "\"Checking\" can't be deleted yet: its balance is not 0; still used by bill \"Rent\" (paid from), bill "
       "\"Insurance\" (paid from), bill \"Heating\" (paid from), bill \"Groceries\" (paid from), bill \"Card "
       "extra\" (paid from), bill \"Trial bill\" (paid from) in what-if \"Trial\", income \"Salary\" (paid into), "
       "income \"Remote pay\" (paid into), income \"Trial pay\" (paid into) in what-if \"Trial\", one-time expense "
       "\"Car repair\" (paid from), transfer \"Visa payment\" (out of), transfer \"Never\" (into)."},
      {{{"what", "account"}, {"id", 2}},
       "\"Savings\" can't be deleted yet: its balance is not 0; still used by bill \"Gym\" (paid from)."},
      {{{"what", "account"}, {"id", 3}},
       "\"Visa\" can't be deleted yet: its balance is not 0; still used by transfer \"Visa payment\" (into)."},
      {{{"what", "one_time_income"}, {"id", 99}}, "one_time_income 99 not found"},
      {{{"what", "one_time_expense"}, {"id", 99}}, "one_time_expenses 99 not found"},
      {{{"what", "transfer"}, {"id", 99}}, "transfer 99 not found"},
      {{{"what", "one_time_transfer"}, {"id", 99}}, "transfer 99 not found"},
      {{{"what", "scenario"}, {"id", 1}}, "Cannot delete the baseline scenario. Set another as baseline first."},
      {{{"what", "scenario"}, {"id", 99}}, "scenario 99 not found"},
      {{{"what", "scenario_switch"}, {"id", 99}}, "scenario_switch 99 not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto reply = preview(c.body);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(
        testing_support::code_and_detail(json::parse(reply.json)),
        (json{{"code", "error"}, {"detail", bare(c.detail) ? c.detail : "preview_delete: invalid: " + c.detail}}));
  }
  // The argument itself is the shell's to refuse.
  auto missing = call("preview_delete", json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(json::parse(missing.json)["detail"], "preview_delete: body required");
}

TEST_F(DeletePreviewCommand, TheFileIsOpenedBeforeTheBodyIsRead) {
  set_schema_version(99);
  const json bad_body = {{"what", "Bill"}};
  auto newer = call("preview_delete", {{"body", bad_body}});
  EXPECT_FALSE(newer.ok);
  EXPECT_EQ(json::parse(newer.json)["detail"], db::schema_too_new_text(99, 8)) << newer.json;

  host_->set_startup_blocked(true);
  auto blocked = call("preview_delete", {{"body", bad_body}});
  EXPECT_EQ(json::parse(blocked.json)["detail"], "Merivane is already open in another window. Close it first.");
}

TEST_F(DeletePreviewCommand, TheRowsOfAWhatIfSessionNeverAppear) {
  auto reply = preview({{"what", "bill"}, {"id", 1}});
  ASSERT_TRUE(reply.ok) << reply.json;
  const json answer = json::parse(reply.json);
  for (const auto& item : answer["items"]) {
    EXPECT_NE(item["label"], "Trial bill");
    EXPECT_NE(item["label"], "Trial pay");
    EXPECT_NE(item["before"], 5000.0) << "the session's rent";
  }
}

}  // namespace
}  // namespace app
