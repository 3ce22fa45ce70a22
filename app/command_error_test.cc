/*
 * Checks how a refusal becomes a code, a detail and JSON, and how a call is settled from it. The
 * first tests build CommandError values directly or from a db::WriteError and compare their parts.
 * The later ones pass results to respond_with_value with a responder that collects the replies, so
 * both their number and their text can be checked.
 */
#include "app/command_error.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// The code is what the writer set, whatever the text says: a label or a
// month the user typed may read "confirm_required".
TEST(CommandError, CodeIsTheWritersAskNeverTheText) {
  using Ask = db::WriteError::Ask;
  struct Case {
    db::WriteError error;
    std::string code;
  };
  const Case cases[] = {
      {db::WriteError::invalid("bad month: confirm_required"), "error"},
      {db::WriteError::invalid("label below the cards' combined minimum payments"), "error"},
      {db::WriteError{db::WriteError::Kind::Sqlite, "confirm_required", Ask::Nothing}, "error"},
      {db::WriteError::confirm_required("confirm_required: 2 scheduled payment change(s)"), "confirm_required"},
      {db::WriteError::budget_below_minimum("monthly budget $1.00 is below"), "budget_below_minimum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.message);
    auto e = command_error_of(c.error, "cc_set_mode: " + c.error.text());
    EXPECT_EQ(e.code, c.code);
    // The prefixed text comes back whole only because none of these errors is a field refusal;
    // command_error_of would answer one of those with its bare message.
    EXPECT_EQ(e.detail, "cc_set_mode: " + c.error.text());
  }
  EXPECT_EQ(CommandError("update_bill: invalid: bad month: confirm_required").code, "error");
}

TEST(CommandError, JsonHasExactlyCodeAndDetail) {
  auto j = command_error_to_json(CommandError("open db: sqlite: disk I/O error"));
  // Comparing the whole object also proves that empty refusal fields add no keys.
  EXPECT_EQ(j, (nlohmann::json{{"code", "error"}, {"detail", "open db: sqlite: disk I/O error"}}));
}

TEST(RespondWithValue, SettlesOnceWithSortedJsonOrTheRejection) {
  std::vector<Reply> replies;
  Responder r = [&](Reply reply) { replies.push_back(std::move(reply)); };

  // Keys sort as text, not as numbers, so "10" comes before "9".
  respond_with_value(r, nlohmann::json{{"zeta", 1}, {"10", 2}, {"9", 3}});
  respond_with_value(r, nlohmann::json(nullptr));
  respond_with_value(r, reject_message("mark_complete: invalid: Invalid event_type: x"));
  // Stops the test here on a wrong count, since the lines below index into the replies.
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_EQ(replies[0].json, R"({"10":2,"9":3,"zeta":1})");
  EXPECT_TRUE(replies[1].ok);
  EXPECT_EQ(replies[1].json, "null");
  EXPECT_FALSE(replies[2].ok);
  EXPECT_EQ(replies[2].json, R"({"code":"error","detail":"mark_complete: invalid: Invalid event_type: x"})");
}

TEST(RespondWithValue, AnAnswerThatCannotBeWrittenRejectsWithTheWritersText) {
  std::vector<Reply> replies;
  Responder r = [&](Reply reply) { replies.push_back(std::move(reply)); };
  // A text that is not UTF-8 (a database row can hold one) cannot be written.
  respond_with_value(r, nlohmann::json{{"label", std::string("bad \xff byte")}});
  // The failed write must settle the call once, with the failure replacing the answer rather than
  // following it.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].ok);
  // A failure of the system, with the writer's text.
  auto parsed = nlohmann::json::parse(replies[0].json);
  ASSERT_TRUE(parsed.is_object()) << replies[0].json;
  EXPECT_EQ(parsed.value("rule", ""), "system");
  EXPECT_NE(parsed.value("detail", "").find("UTF-8"), std::string::npos) << replies[0].json;
}

}  // namespace
}  // namespace app
