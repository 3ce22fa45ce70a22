/*
 * Pins down the reading rules of BodyReader, together with its finish() and preview_count, by
 * reading JSON literals and comparing both the value answered and the refusal left behind. The
 * tests of single reads go through read_with, which builds a new reader over the shared kBody for
 * one read, and expect_read, which compares the two halves of the result. Tests about order or
 * about finishing keep one reader across several reads, because a reader holds on to its first
 * refusal. A reader keeps a reference to its body, so each body here is a named object that
 * outlives its reader.
 */
#include "app/body_fields.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace app {
namespace {

// A refusal's text, which these tests compare.
std::optional<std::string> refusal_text(const std::optional<CommandError>& refusal) {
  // No refusal stays an empty optional, so a table can expect std::nullopt and tell it apart from
  // a refusal whose text is empty.
  if (!refusal) return std::nullopt;
  return refusal->detail;
}

using nlohmann::json;

// One body holding a value of every JSON kind, read by every reader.
const json kBody = json::parse(R"({
  "text": "  a b ", "empty": "", "digits": "3", "int": 3, "negative": -7, "fraction": 3.5, "whole_float": 3.0,
  "zero": 0, "one": 1, "two": 2, "big_unsigned": 9223372036854775808, "max": 9223372036854775807,
  "safe": 9007199254740991, "unsafe": 9007199254740992, "unsafe_negative": -9007199254740992, "huge": 1e20,
  "null": null, "yes": true, "no": false, "list": [1], "object": {"a": 1},
  "nul": "a\u0000b", "day": "2027-02-28", "no_day": "2027-02-31", "short_day": " 2027-2-28 "
})");

// What one read of each kind answers for a key: the value (as text), and the
// refusal it leaves.
struct Read {
  // Held as text whatever the kind, so that one table can list the answers of string, double and
  // integer readers side by side.
  std::optional<std::string> value;
  std::optional<std::string> refusal;
};

// T is deduced from the return type of the member pointer, so passing &BodyReader::number selects
// the double branch. The clearable reads answer another type and are compared directly in their
// own test.
template <typename T>
Read read_with(std::string_view key, std::optional<T> (BodyReader::*reader)(std::string_view)) {
  // A new reader for each read: a refusal sticks, so a shared reader would report an earlier key's
  // refusal for this one.
  BodyReader in(kBody);
  auto v = (in.*reader)(key);
  Read out;
  if constexpr (std::is_same_v<T, std::string>) {
    // The optional is copied whole, so an empty string remains a given value and is not confused
    // with a missing one.
    out.value = v;
  } else if constexpr (std::is_same_v<T, double>) {
    // The JSON form of a double keeps a fraction or an exponent: 3 read as a number becomes "3.0"
    // and 1e20 becomes "1e+20". The expected strings are written that way; std::to_string would
    // give "3.000000".
    if (v) out.value = json(*v).dump();
  } else {
    if (v) out.value = std::to_string(*v);
  }
  out.refusal = refusal_text(in.refusal());
  return out;
}

// Checking both halves catches a read that refuses a value yet still hands it back, or drops one
// without a refusal.
void expect_read(const Read& got, const std::optional<std::string>& value, const std::optional<std::string>& refusal) {
  EXPECT_EQ(got.value, value);
  EXPECT_EQ(got.refusal, refusal);
}

// The rows around 9007199254740991 mark the edge of the whole numbers: that value is read by
// integer, the next one up is refused, and both are still read by number.
TEST(BodyReader, EachKindTakesItsOwnValuesAndRefusesTheRest) {
  struct Case {
    const char* key;
    // An empty optional in these columns means neither a value nor a refusal, as for the keys
    // "null" and "missing".
    std::optional<std::string> text, number, integer, flag;
  };
  const std::string not_text = "must be text", not_number = "must be a number", not_whole = "must be a whole number",
                    not_flag = "must be true or false";
  // A value, or "!" and the refusal's words after the key; none: not given.
  const Case cases[] = {
      {"text", "  a b ", "!" + not_number, "!" + not_whole, "!" + not_flag},  // taken unchanged, not trimmed
      {"empty", "", "!" + not_number, "!" + not_whole, "!" + not_flag},       // the empty string counts
      {"digits", "3", "!" + not_number, "!" + not_whole, "!" + not_flag},     // a string of digits is no number
      {"int", "!" + not_text, "3.0", "3", "!" + not_flag},
      {"negative", "!" + not_text, "-7.0", "-7", "!" + not_flag},
      {"fraction", "!" + not_text, "3.5", "!" + not_whole, "!" + not_flag},
      {"whole_float", "!" + not_text, "3.0", "!" + not_whole, "!" + not_flag},
      {"zero", "!" + not_text, "0.0", "0", "0"},
      {"one", "!" + not_text, "1.0", "1", "1"},
      {"two", "!" + not_text, "2.0", "2", "!" + not_flag},
      {"big_unsigned", "!" + not_text, "9.223372036854776e+18", "!" + not_whole, "!" + not_flag},
      {"max", "!" + not_text, "9.223372036854776e+18", "!" + not_whole, "!" + not_flag},
      {"safe", "!" + not_text, "9.007199254740991e+15", "9007199254740991", "!" + not_flag},
      {"unsafe", "!" + not_text, "9.007199254740992e+15", "!" + not_whole, "!" + not_flag},
      {"unsafe_negative", "!" + not_text, "-9.007199254740992e+15", "!" + not_whole, "!" + not_flag},
      {"huge", "!" + not_text, "1e+20", "!" + not_whole, "!" + not_flag},
      {"yes", "!" + not_text, "!" + not_number, "!" + not_whole, "1"},
      {"no", "!" + not_text, "!" + not_number, "!" + not_whole, "0"},
      {"list", "!" + not_text, "!" + not_number, "!" + not_whole, "!" + not_flag},
      {"object", "!" + not_text, "!" + not_number, "!" + not_whole, "!" + not_flag},
      {"null", {}, {}, {}, {}},
      {"missing", {}, {}, {}, {}},
  };
  auto expect = [](std::string_view key, const Read& got, const std::optional<std::string>& want) {
    // No string in kBody begins with "!", so the marker cannot be mistaken for an expected value.
    if (want && want->starts_with("!")) {
      // For the key "digits", "!must be a number" becomes the refusal "digits must be a number",
      // and the value has to be none.
      expect_read(got, std::nullopt, std::string(key) + " " + want->substr(1));
    } else {
      expect_read(got, want, std::nullopt);
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    expect(c.key, read_with(c.key, &BodyReader::text), c.text);
    expect(c.key, read_with(c.key, &BodyReader::number), c.number);
    expect(c.key, read_with(c.key, &BodyReader::integer), c.integer);
    expect(c.key, read_with(c.key, &BodyReader::flag), c.flag);
  }
}

TEST(BodyReader, TextRefusesNulAndLengthPastItsKindsLimit) {
  expect_read(read_with("nul", &BodyReader::text), std::nullopt, "nul must not contain a NUL character");
  expect_read(read_with("nul", &BodyReader::note), std::nullopt, "nul must not contain a NUL character");

  // Characters are counted, not bytes: 200 two-byte letters are a name.
  std::string e_acute;
  // A limit that counted bytes would see 400 here and refuse the text.
  for (int i = 0; i < 200; ++i) e_acute += "\u00e9";
  // Each limit is tried exactly at its length and one character past it. The text of 201
  // characters is refused as text but accepted as a note.
  const json body = {{"at_limit", e_acute},
                     {"past_limit", e_acute + "x"},
                     {"long_note", std::string(kNoteLimit, 'n')},
                     {"past_note", std::string(kNoteLimit + 1, 'n')}};
  struct Case {
    const char* key;
    bool note;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"at_limit", false, std::nullopt},
      {"past_limit", false, "past_limit must be at most 200 characters long"},
      {"past_limit", true, std::nullopt},
      {"long_note", true, std::nullopt},
      {"past_note", true, "past_note must be at most 10000 characters long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    BodyReader in(body);
    auto v = c.note ? in.note(c.key) : in.text(c.key);
    // A value has to be present exactly when no refusal is expected.
    EXPECT_EQ(v.has_value(), !c.refusal.has_value());
    EXPECT_EQ(refusal_text(in.refusal()), c.refusal);
  }
}

// A day is read by the one day reader: written whole, blanks refused.
TEST(BodyReader, DatesMustBeDaysOfTheCalendar) {
  expect_read(read_with("day", &BodyReader::date), "2027-02-28", std::nullopt);
  // The blanks are dropped and the one-digit month is padded, so " 2027-2-28 " is answered as
  // "2027-02-28".
  expect_read(read_with("short_day", &BodyReader::date), "2027-02-28", std::nullopt);
  // "no_day" is well formed but names 31 February; "empty" and "text" are strings without a day,
  // and "int" is no string at all. The refusal is worded the same for all four.
  for (const char* key : {"no_day", "empty", "text", "int"}) {
    SCOPED_TRACE(key);
    expect_read(read_with(key, &BodyReader::date), std::nullopt, std::string(key) + " must be a date (YYYY-MM-DD)");
  }
  // The reader is made with the default Reading::New, under which a null is simply not given.
  expect_read(read_with("null", &BodyReader::date), std::nullopt, std::nullopt);
}

TEST(BodyReader, TheFirstRefusalInReadingOrderIsKept) {
  BodyReader in(kBody);
  // With nothing refused yet, missing() answers about the key it was passed.
  EXPECT_EQ(in.missing("label").detail, "label required");
  EXPECT_EQ(in.missing("label").about.rule, "required");
  EXPECT_EQ(in.missing("label").about.field, "label");
  EXPECT_EQ(in.text("text"), "  a b ");
  EXPECT_EQ(in.number("digits"), std::nullopt);
  // This read is refused too, but "digits" was refused before it, so the later refusal is dropped.
  EXPECT_EQ(in.integer("fraction"), std::nullopt);
  EXPECT_EQ(refusal_text(in.refusal()), "digits must be a number");
  // The earlier refusal now takes precedence over "label required".
  EXPECT_EQ(in.missing("label").detail, "digits must be a number");
  EXPECT_EQ(in.missing("label").about.rule, "not_number");
  EXPECT_EQ(in.missing("label").about.field, "digits");
}

TEST(BodyReader, ABodyThatIsNoObjectHasNoFieldsAndIsRefused) {
  // A null body is refused like the other kinds, not treated as an empty object.
  for (const json& body : {json(nullptr), json("text"), json(3), json::array({"text"})}) {
    SCOPED_TRACE(body.dump());
    BodyReader in(body);
    EXPECT_EQ(in.text("text"), std::nullopt);
    // The array has an element at position 0, but a key is not taken as an index.
    EXPECT_EQ(in.integer("0"), std::nullopt);
    // The outer optional is empty, meaning the column is left alone, so a body of the wrong kind
    // cannot clear anything.
    EXPECT_EQ(in.text_clearable("text"), std::nullopt);
    EXPECT_EQ(in.integer_clearable("text"), std::nullopt);
    EXPECT_EQ(refusal_text(in.refusal()), "body must be an object");
  }
}

// Keep (the key is missing), clear (an empty inner value) or set.
template <typename T>
db::Clearable<T> keep() {
  return std::nullopt;
}
template <typename T>
db::Clearable<T> clear() {
  // Constructing in place makes the outer optional hold an empty inner one. Returning std::nullopt
  // would leave the outer one empty, which means keep.
  return db::Clearable<T>(std::in_place);
}
template <typename T>
db::Clearable<T> set(T value) {
  return db::Clearable<T>(std::in_place, std::move(value));
}

// A clearable read keeps on a missing key and clears on null only; any other
// value is read by its kind's own rule, so a value of the wrong type is
// refused as the plain read refuses it (a rate of "0.05" once cleared the
// rate and answered success).
TEST(BodyReader, ClearableClearsOnNullOnlyAndRefusesAWrongType) {
  struct Case {
    const char* key;
    db::Clearable<std::string> text;
    db::Clearable<double> number;
    db::Clearable<std::int64_t> integer;
    // A refused value and a missing key both read as keep, so only these columns tell them apart.
    std::optional<std::string> text_refusal, number_refusal, integer_refusal;
  };
  auto must = [](const char* key, const char* be) { return std::string(key) + " must be " + be; };
  const Case cases[] = {
      {"missing", keep<std::string>(), keep<double>(), keep<std::int64_t>(), {}, {}, {}},
      {"null", clear<std::string>(), clear<double>(), clear<std::int64_t>(), {}, {}, {}},
      {"empty",
       set<std::string>(""),
       keep<double>(),
       keep<std::int64_t>(),
       {},
       must("empty", "a number"),
       must("empty", "a whole number")},
      {"list", keep<std::string>(), keep<double>(), keep<std::int64_t>(), must("list", "text"),
       must("list", "a number"), must("list", "a whole number")},
      {"digits",
       set<std::string>("3"),
       keep<double>(),
       keep<std::int64_t>(),
       {},
       must("digits", "a number"),
       must("digits", "a whole number")},
      {"negative", keep<std::string>(), set(-7.0), set<std::int64_t>(-7), must("negative", "text"), {}, {}},
      {"whole_float",
       keep<std::string>(),
       set(3.0),
       keep<std::int64_t>(),
       must("whole_float", "text"),
       {},
       must("whole_float", "a whole number")},
      {"unsafe",
       keep<std::string>(),
       set(9007199254740992.0),
       keep<std::int64_t>(),
       must("unsafe", "text"),
       {},
       must("unsafe", "a whole number")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // One reader for each kind, so that a refusal as text does not hide the refusal as a number or
    // as an integer.
    BodyReader text(kBody);
    EXPECT_EQ(text.text_clearable(c.key), c.text);
    EXPECT_EQ(refusal_text(text.refusal()), c.text_refusal);
    BodyReader number(kBody);
    EXPECT_EQ(number.number_clearable(c.key), c.number);
    EXPECT_EQ(refusal_text(number.refusal()), c.number_refusal);
    BodyReader integer(kBody);
    EXPECT_EQ(integer.integer_clearable(c.key), c.integer);
    EXPECT_EQ(refusal_text(integer.refusal()), c.integer_refusal);
  }
  BodyReader in(kBody);
  // A refused text answers keep, not clear, so the refusal is the only sign that the value was not
  // taken.
  EXPECT_EQ(in.text_clearable("nul"), keep<std::string>());
  EXPECT_EQ(refusal_text(in.refusal()), "nul must not contain a NUL character");
}

TEST(BodyFields, PreviewCountTakesAnyIntegerFromZero) {
  struct Case {
    json body;
    std::expected<std::uint64_t, std::string> count;
    // For the array body, preview_count answers its default of 2 and the refusal shows only in
    // finish(), so a caller has to look at both. A bad count works the other way round: it is
    // returned as the error and finish() stays empty.
    std::optional<std::string> finish = std::nullopt;  // the reader's refusal of the body
  };
  // The largest count lies far past what integer() accepts, so the count is not bound by that
  // limit.
  const Case cases[] = {
      {json::parse(R"({"count": 0})"), 0},
      {json::parse(R"({"count": 5})"), 5},
      {json::parse(R"({"count": 18446744073709551615})"), UINT64_MAX},
      {json::parse(R"({"count": null})"), 2},
      {json::parse(R"({})"), 2},
      {json::parse(R"([{"count": 4}])"), 2, "body must be an object"},
      {json::parse(R"({"count": -1})"), std::unexpected("count must be non-negative")},
      {json::parse(R"({"count": 3.0})"), std::unexpected("count must be a whole number")},
      {json::parse(R"({"count": "4"})"), std::unexpected("count must be a whole number")},
      {json::parse(R"({"count": true})"), std::unexpected("count must be a whole number")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    BodyReader in(c.body);
    const auto count = preview_count(in);
    // The error is reduced to its text so that it can be compared with the table.
    const std::expected<std::uint64_t, std::string> read =
        count ? std::expected<std::uint64_t, std::string>(*count) : std::unexpected(count.error().detail);
    EXPECT_EQ(read, c.count);
    EXPECT_EQ(refusal_text(in.finish()), c.finish) << "count is a field read";
  }
}

// The reading ends with the keys no read asked for: the first is refused by
// its name as sent, after any refusal of a field read.
TEST(BodyFields, FinishRefusesAKeyNoReadAskedFor) {
  struct Case {
    const char* body;
    std::optional<std::string> refusal;
  };
  // Keys are taken in the order of their text, where capitals come before small letters, so
  // "Label" is named ahead of "amonut" although it was sent later. A refused label outranks the
  // unknown key beside it.
  const Case cases[] = {
      {R"({"label": "Rent", "notes": null, "list": [1]})", std::nullopt},
      {R"({"label": "Rent", "one_month": true})", "unknown field: one_month"},
      {R"({"label": "Rent", "amonut": 5, "Label": "x"})", "unknown field: Label"},
      {R"({"label": 5, "amonut": 5})", "label must be text"},
      {R"({"Ω key": null})", "unknown field: Ω key"},
      {R"("not an object")", "body must be an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const json body = json::parse(c.body);
    // The three reads below stand for a command taking label, notes and list. A plain read, a
    // clearable read and any() each mark their key as read, even where the value is null.
    BodyReader in(body);
    (void)in.text("label");
    (void)in.note_clearable("notes");
    (void)in.any("list");
    EXPECT_EQ(refusal_text(in.finish()), c.refusal);
  }
}

}  // namespace
}  // namespace app
