#include "app/startup/db_steps.h"

#include <gtest/gtest.h>

#include "app/command_test_fixture.h"
#include "db-loader/db_loader.h"

namespace app {
namespace {

using nlohmann::json;
using testing_support::CommandTest;

class DbSteps : public CommandTest {
 protected:
  Reply run(bool writing, const DbWork& work) {
    Reply out;
    int settled = 0;
    Responder respond = [&](Reply r) {
      ++settled;
      out = std::move(r);
    };
    writing ? run_writing_command(*host_, respond, work) : run_reading_command(*host_, respond, work);
    EXPECT_EQ(settled, 1);
    return out;
  }

  std::int64_t version() { return schema_version(); }
};

TEST_F(DbSteps, AnswersAndWorkFailuresAreSettledOnce) {
  auto count_settings = [](sqlite::Connection& conn) -> std::expected<json, std::string> {
    return json(db::plan_rows::count(conn, "user_settings").value_or(-1));
  };
  for (bool writing : {true, false}) {
    auto r = run(writing, count_settings);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.json, "1");
    r = run(writing, [](sqlite::Connection&) -> std::expected<json, std::string> { return json(nullptr); });
    EXPECT_EQ(r.json, "null");
    // The kind travels with the refusal, not in its text.
    r = run(writing, [](sqlite::Connection&) -> WorkAnswer {
      const auto refusal = db::WriteError::confirm_required("2 change(s)");
      return std::unexpected(command_error_of(refusal, command_failure("cc_set_mode", "invalid: 2 change(s)")));
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)),
              (json{{"code", "confirm_required"}, {"detail", "cc_set_mode: invalid: 2 change(s)"}}));
    // A text that merely names a kind stays a plain error.
    r = run(writing, [](sqlite::Connection&) -> WorkAnswer {
      return std::unexpected(command_failure("cc_set_mode", "invalid: confirm_required: 2 change(s)"));
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)),
              (json{{"code", "error"}, {"detail", "cc_set_mode: invalid: confirm_required: 2 change(s)"}}));
  }
}

TEST_F(DbSteps, PathAndOpenFailuresStopBeforeTheWork) {
  bool ran = false;
  DbWork work = [&](sqlite::Connection&) -> std::expected<json, std::string> {
    ran = true;
    return json(nullptr);
  };
  host_->set_startup_blocked(true);
  auto r = run(true, work);
  host_->set_startup_blocked(false);
  EXPECT_EQ(testing_support::code_and_detail(json::parse(r.json)),
            (json{{"code", "error"}, {"detail", "Merivane is already open in another window. Close it first."}}));

  // A plan of a newer version: the sentence alone, from either open.
  set_schema_version(9);
  r = run(false, work);
  EXPECT_EQ(json::parse(r.json)["detail"], db::schema_too_new_text(9, 8)) << r.json;
  r = run(true, work);
  EXPECT_EQ(json::parse(r.json)["detail"], db::schema_too_new_text(9, 8)) << r.json;
  EXPECT_FALSE(ran);
}

TEST_F(DbSteps, OnlyTheWritingOpenUpgradesAnOlderFile) {
  std::filesystem::copy_file(std::string(MERIVANE_SOURCE_DIR) + "/db-writer/legacy/plan_v6.db", path_,
                             std::filesystem::copy_options::overwrite_existing);
  DbWork nothing = [](sqlite::Connection&) -> std::expected<json, std::string> { return json(nullptr); };
  EXPECT_FALSE(run(false, nothing).ok);
  EXPECT_EQ(version(), 6);
  EXPECT_TRUE(run(true, nothing).ok);
  EXPECT_EQ(version(), 8);
}

}  // namespace
}  // namespace app
