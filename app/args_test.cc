/*
 * Pins down the integer rule at its limits and the decoders' answers to absent, null and
 * wrong-kind values. The payloads are parsed from JSON text, so each number is stored as signed,
 * unsigned or float just as the parser decides, which is what the integer rule depends on.
 */
#include "app/args.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using nlohmann::json;

// The limit is 2^53 - 1 = 9007199254740991 either way; the cases step one past it, then to the
// ends of the signed and unsigned 64-bit ranges.
TEST(JsonInt64, AcceptsOnlyIntegersThePageCanHoldExactly) {
  EXPECT_EQ(json_int64(json::parse("7")), 7);
  EXPECT_EQ(json_int64(json::parse("9007199254740991")), kLargestInteger);
  EXPECT_EQ(json_int64(json::parse("-9007199254740991")), -kLargestInteger);
  // One past what a double holds exactly would read back as another id.
  EXPECT_EQ(json_int64(json::parse("9007199254740992")), std::nullopt);
  EXPECT_EQ(json_int64(json::parse("-9007199254740992")), std::nullopt);
  // The lowest signed value has no positive counterpart, so a rule that took the absolute value
  // first would overflow here.
  EXPECT_EQ(json_int64(json::parse("-9223372036854775808")), std::nullopt);
  EXPECT_EQ(json_int64(json::parse("9223372036854775807")), std::nullopt);
  // Past the signed range must not wrap into a negative id.
  EXPECT_EQ(json_int64(json::parse("9223372036854775808")), std::nullopt);
  EXPECT_EQ(json_int64(json::parse("18446744073709551615")), std::nullopt);
  // 3.0 and 1e3 are whole in value, but the parser stores them as floats; "7" is a string and is
  // not converted.
  for (const char* text : {"3.0", "7.5", "1e3", "\"7\"", "true", "null", "[]", "{}"}) {
    EXPECT_EQ(json_int64(json::parse(text)), std::nullopt) << text;
  }
}

TEST(Decoders, OptionalKindsTakeMissingAndNullAsNoValue) {
  // Both payloads must give the same answers: one lacks the keys, the other holds them as null.
  for (const char* args : {"{}", R"({"occurrence": null, "amount": null, "month": null})"}) {
    auto a = json::parse(args);
    EXPECT_EQ(decode_optional_id_arg("c", "occurrence", a).value(), std::nullopt);
    EXPECT_EQ(decode_optional_amount_arg("c", "amount", a).value(), std::nullopt);
    EXPECT_EQ(decode_optional_text_arg("c", "month", a).value(), std::nullopt);
  }
  // Values that look empty must still arrive as values: "" and false are not "no value", and a
  // null body is an answer for the decoder that takes any JSON.
  auto a = json::parse(R"({"occurrence": 2, "amount": 12, "month": "", "body": null, "enabled": false})");
  EXPECT_EQ(decode_optional_id_arg("c", "occurrence", a).value(), 2);
  EXPECT_EQ(decode_optional_amount_arg("c", "amount", a).value(), 12.0);
  EXPECT_EQ(decode_optional_text_arg("c", "month", a).value(), "");
  EXPECT_EQ(decode_json_arg("c", "body", a).value(), nullptr);
  EXPECT_EQ(decode_bool_arg("c", "enabled", a).value(), false);
}

TEST(Decoders, FailuresNameTheKeyTheCommandAndTheReason) {
  // Each value is a near miss for its decoder: a number for text, a fraction for an integer, the
  // string "true" for a flag. "enabled" is left out to get the other failure, a missing key.
  auto a = json::parse(R"({"s": 5, "f": 7.5, "b": "true"})");
  EXPECT_EQ(decode_text_arg("cmd", "s", a).error().detail, "cmd: s must be text");
  EXPECT_EQ(decode_id_arg("cmd", "f", a).error().detail, "cmd: f must be a whole number");
  EXPECT_EQ(decode_bool_arg("cmd", "b", a).error().detail, "cmd: b must be true or false");
  EXPECT_EQ(decode_bool_arg("cmd", "enabled", a).error().detail, "cmd: enabled required");
  // Each says what it is about: its rule and its key.
  EXPECT_EQ(decode_id_arg("cmd", "f", a).error().about.rule, "not_whole_number");
  EXPECT_EQ(decode_id_arg("cmd", "f", a).error().about.field, "f");
  EXPECT_EQ(decode_bool_arg("cmd", "enabled", a).error().about.rule, "required");
}

}  // namespace
}  // namespace app
