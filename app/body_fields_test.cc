#include "app/body_fields.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace app {
namespace {

using nlohmann::json;

// One body holding a value of every JSON kind, read by every reader.
const json kBody = json::parse(R"({
  "text": "  a b ", "empty": "", "digits": "3", "int": 3, "negative": -7, "fraction": 3.5, "whole_float": 3.0,
  "big_unsigned": 9223372036854775808, "max": 9223372036854775807, "null": null, "yes": true,
  "list": [1], "object": {"a": 1}
})");

TEST(BodyFields, TwoStateReadersTakeOnlyTheirOwnKind) {
  struct Case {
    const char* key;
    std::optional<std::string> text;
    std::optional<double> number;
    std::optional<std::int64_t> integer;
    std::optional<bool> flag;
  };
  const Case cases[] = {
      {"text", "  a b ", {}, {}, {}},  // taken unchanged, not trimmed
      {"empty", "", {}, {}, {}},       // the empty string counts
      {"digits", "3", {}, {}, {}},     // a string of digits is no number
      {"int", {}, 3.0, 3, {}},
      {"negative", {}, -7.0, -7, {}},
      {"fraction", {}, 3.5, {}, {}},
      {"whole_float", {}, 3.0, {}, {}},  // 3.0 is a number but no integer
      {"big_unsigned", {}, 9223372036854775808.0, {}, {}},
      {"max", {}, 9223372036854775807.0, INT64_MAX, {}},
      {"null", {}, {}, {}, {}},
      {"yes", {}, {}, {}, true},
      {"list", {}, {}, {}, {}},
      {"object", {}, {}, {}, {}},
      {"missing", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(body_text(kBody, c.key), c.text);
    EXPECT_EQ(body_number(kBody, c.key), c.number);
    EXPECT_EQ(body_integer(kBody, c.key), c.integer);
    EXPECT_EQ(body_flag(kBody, c.key), c.flag);
  }
}

TEST(BodyFields, ABodyThatIsNoObjectHasNoFields) {
  for (const json& body : {json(nullptr), json("text"), json(3), json::array({"text"})}) {
    SCOPED_TRACE(body.dump());
    EXPECT_EQ(body_text(body, "text"), std::nullopt);
    EXPECT_EQ(body_integer(body, "0"), std::nullopt);
    EXPECT_TRUE(body_text_three_state(body, "text").is_keep());
    EXPECT_TRUE(body_integer_three_state(body, "text").is_keep());
  }
}

TEST(BodyFields, ThreeStateTellsMissingFromNullAndOtherKinds) {
  EXPECT_EQ(body_text_three_state(kBody, "missing"), ThreeState<std::string>::keep());
  EXPECT_EQ(body_text_three_state(kBody, "null"), ThreeState<std::string>::clear());
  EXPECT_EQ(body_text_three_state(kBody, "int"), ThreeState<std::string>::clear());
  EXPECT_EQ(body_text_three_state(kBody, "empty"), ThreeState<std::string>::set(""));

  EXPECT_EQ(body_number_three_state(kBody, "missing"), ThreeState<double>::keep());
  EXPECT_EQ(body_number_three_state(kBody, "digits"), ThreeState<double>::clear());
  EXPECT_EQ(body_number_three_state(kBody, "int"), ThreeState<double>::set(3.0));

  EXPECT_EQ(body_integer_three_state(kBody, "missing"), ThreeState<std::int64_t>::keep());
  EXPECT_EQ(body_integer_three_state(kBody, "null"), ThreeState<std::int64_t>::clear());
  EXPECT_EQ(body_integer_three_state(kBody, "whole_float"), ThreeState<std::int64_t>::clear());
  EXPECT_EQ(body_integer_three_state(kBody, "big_unsigned"), ThreeState<std::int64_t>::clear());
  EXPECT_EQ(body_integer_three_state(kBody, "negative"), ThreeState<std::int64_t>::set(-7));
}

}  // namespace
}  // namespace app
