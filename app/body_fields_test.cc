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
    EXPECT_EQ(body_text_clearable(body, "text"), std::nullopt);
    EXPECT_EQ(body_integer_clearable(body, "text"), std::nullopt);
  }
}

// Keep (the key is missing), clear (an empty inner value) or set.
template <typename T>
db::Clearable<T> keep() {
  return std::nullopt;
}
template <typename T>
db::Clearable<T> clear() {
  return db::Clearable<T>(std::in_place);
}
template <typename T>
db::Clearable<T> set(T value) {
  return db::Clearable<T>(std::in_place, std::move(value));
}

TEST(BodyFields, ClearableTellsMissingFromNullAndOtherKinds) {
  EXPECT_EQ(body_text_clearable(kBody, "missing"), keep<std::string>());
  EXPECT_EQ(body_text_clearable(kBody, "null"), clear<std::string>());
  EXPECT_EQ(body_text_clearable(kBody, "int"), clear<std::string>());
  EXPECT_EQ(body_text_clearable(kBody, "empty"), set<std::string>(""));

  EXPECT_EQ(body_number_clearable(kBody, "missing"), keep<double>());
  EXPECT_EQ(body_number_clearable(kBody, "digits"), clear<double>());
  EXPECT_EQ(body_number_clearable(kBody, "int"), set(3.0));

  EXPECT_EQ(body_integer_clearable(kBody, "missing"), keep<std::int64_t>());
  EXPECT_EQ(body_integer_clearable(kBody, "null"), clear<std::int64_t>());
  EXPECT_EQ(body_integer_clearable(kBody, "whole_float"), clear<std::int64_t>());
  EXPECT_EQ(body_integer_clearable(kBody, "big_unsigned"), clear<std::int64_t>());
  EXPECT_EQ(body_integer_clearable(kBody, "negative"), set<std::int64_t>(-7));
}

TEST(BodyFields, PreviewCountTakesAnyIntegerFromZeroElseTwo) {
  struct Case {
    json body;
    std::uint64_t count;
  };
  const Case cases[] = {
      {json::parse(R"({"count": 0})"), 0},
      {json::parse(R"({"count": 5})"), 5},
      {json::parse(R"({"count": 18446744073709551615})"), UINT64_MAX},
      {json::parse(R"({"count": -1})"), 2},
      {json::parse(R"({"count": 3.0})"), 2},
      {json::parse(R"({"count": "4"})"), 2},
      {json::parse(R"({"count": null})"), 2},
      {json::parse(R"({})"), 2},
      {json::parse(R"([{"count": 4}])"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    EXPECT_EQ(preview_count(c.body), c.count);
  }
}

}  // namespace
}  // namespace app
