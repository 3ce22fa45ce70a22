#include "db-loader/json_writer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db-loader/db_loader.h"

namespace loader {
namespace {

std::string write(auto&& body) {
  JsonWriter w;
  body(w);
  return w.take();
}

TEST(JsonWriter, NumbersReadBackAsTheSameFloat) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* number;
    const char* money;
  };
  const Case cases[] = {
      {100.0, "100.0", "100.0"},       {2.675, "2.675", "2.68"},  // money rounds half away from zero on the product
      {10.005, "10.005", "10.01"},     {1.005, "1.005", "1.0"},        {-0.0, "0.0", "0.0"},
      {0.035, "0.035", "0.04"},        {1e-7, "1e-07", "0.0"},         {0.05, "0.05", "0.05"},
      {-1234.5, "-1234.5", "-1234.5"}, {-0.004, "-0.004", "0.0"},      {1e300, "1e+300", "1e+300"},
      {1e307, "1e+307", "null"},  // the cents overflow, as in round2
      {inf, "null", "null"},           {std::nan(""), "null", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(write([&](JsonWriter& w) { w.number(c.value); }), c.number);
    EXPECT_EQ(write([&](JsonWriter& w) { w.money(c.value); }), c.money);
  }
}

TEST(JsonWriter, MoneyReadsBackAsTheRoundedDouble) {
  // Many values, compared through a JSON reader with round2's own result.
  // One writer serves them all, as one answer's writer serves every amount
  // in it (a fresh writer for each would spend the test's time setting up
  // its memory of texts).
  JsonWriter w;
  for (int i = -100000; i <= 100000; i += 7) {
    for (double v : {i / 1000.0, i * 0.37, i * 12345.678, i / 3.0}) {
      w.money(v);
      std::string text = w.take();
      double back = nlohmann::json::parse(text).get<double>();
      ASSERT_EQ(back, engine::round2(v)) << v << " -> " << text;
      // Zero is never negative: a value that rounds to no cents reads back as 0.0.
      ASSERT_EQ(std::signbit(back), engine::below_zero(v)) << v;
    }
  }
}

// Money is written from its cent count rather than by a general double
// formatter. Below 10^13 dollars its text must be the rounded amount printed
// with two decimals, less one trailing zero: the form every earlier answer
// had, which stored charts and the answer digest compare against.
TEST(JsonWriter, MoneyIsTheRoundedAmountWithOneOrTwoDecimals) {
  auto expected = [](double v) {
    // A value that rounds to no cents is "0.0", whatever its sign.
    std::string text = fmt::format("{:.2f}", engine::below_zero(v) ? engine::round2(v) : std::abs(engine::round2(v)));
    if (text.ends_with('0')) text.pop_back();
    return text;
  };
  std::vector<double> values = {0.0,
                                -0.0,
                                0.1 + 0.2,
                                -(0.1 + 0.2),
                                0.005,
                                -0.005,
                                0.015,
                                1.005,
                                2.675,
                                -2.675,
                                0.994999999999,
                                9.995,
                                99.995,
                                -99.995,
                                1e-9,
                                -1e-9,
                                0.049999999,
                                12345.678901,
                                100.1,
                                100.10000000001,
                                1234567.891,
                                -7654321.005,
                                99999999.99,
                                100000000.0,
                                123456789012.34,
                                999999999999.99,
                                -999999999999.995,
                                9999999999999.99};
  for (std::int64_t c = 1; c < 1000000000000000; c = c * 10 + 7) {
    values.push_back(static_cast<double>(c) / 100.0);
    values.push_back(-static_cast<double>(c) / 100.0);
    values.push_back(static_cast<double>(c) / 1000.0);
  }
  for (int i = -20000; i <= 20000; i += 3) {
    values.push_back(i / 100.0);
    values.push_back(i * 0.001);
    values.push_back(i * 1.1);
    values.push_back(i * 7919.0037);
  }
  JsonWriter each;
  for (double v : values) {
    each.money(v);
    ASSERT_EQ(each.take(), expected(v)) << fmt::format("{:.17g}", v);
  }
  // One writer keeps the texts it made and copies them back for a value
  // seen before: every value three times over (the second and third from
  // memory, unless another value took its slot), zeros of both signs among
  // them, must still give each value's own text.
  std::string want = "[";
  for (int round = 0; round < 3; ++round) {
    for (double v : values) want += expected(v) + ",";
  }
  want.back() = ']';
  const std::string got = write([&](JsonWriter& w) {
    w.begin_array();
    for (int round = 0; round < 3; ++round) {
      for (double v : values) w.money(v);
    }
    w.end_array();
  });
  EXPECT_EQ(got, want);
}

TEST(JsonWriter, StringsAreEscaped) {
  EXPECT_EQ(write([](JsonWriter& w) { w.string("a\"b\\c\n\t\x01 é"); }), "\"a\\\"b\\\\c\\n\\t\\u0001 é\"");
}

TEST(JsonWriter, NestingAndCommas) {
  auto text = write([](JsonWriter& w) {
    w.begin_object();
    w.key("a").begin_array();
    w.integer(1);
    w.begin_object();
    w.end_object();
    w.null();
    w.end_array();
    w.key("b").optional_money(std::nullopt);
    w.key("c").boolean(false);
    w.end_object();
  });
  EXPECT_EQ(text, R"({"a":[1,{},null],"b":null,"c":false})");
}

TEST(JsonWriter, IdMapsSortByText) {
  std::map<engine::Id, double> m{{-1, 1.0}, {2, 2.0}, {9, 9.0}, {10, 10.0}, {100, 100.0}};
  IdKeyOrder order;
  std::vector<engine::Id> scratch;
  auto text = write([&](JsonWriter& w) { write_id_map(w, order, scratch, m, [&w](double v) { w.money(v); }); });
  EXPECT_EQ(text, R"({"-1":1.0,"10":10.0,"100":100.0,"2":2.0,"9":9.0})");
  // The cached order must follow a changed key set.
  m.erase(10);
  m[3] = 3.0;
  text = write([&](JsonWriter& w) { write_id_map(w, order, scratch, m, [&w](double v) { w.money(v); }); });
  EXPECT_EQ(text, R"({"-1":1.0,"100":100.0,"2":2.0,"3":3.0,"9":9.0})");
  // A subset of ids already seen.
  std::map<engine::Id, double> few{{9, 9.0}, {10, 10.0}, {2, 2.0}};
  text = write([&](JsonWriter& w) { write_id_map(w, order, scratch, few, [&w](double v) { w.money(v); }); });
  EXPECT_EQ(text, R"({"10":10.0,"2":2.0,"9":9.0})");
  std::map<engine::Id, double> none;
  text = write([&](JsonWriter& w) { write_id_map(w, order, scratch, none, [&w](double v) { w.money(v); }); });
  EXPECT_EQ(text, "{}");
}

TEST(JsonWriter, StreamedTextIsTheWholeText) {
  auto body = [](JsonWriter& w) {
    w.begin_object();
    w.key("a").begin_array();
    for (int i = 0; i < 5000; ++i) w.money(i * 1.25);
    w.end_array();
    w.key("b").string(std::string(10000, 'x'));  // longer than the buffer
    w.key("c").null();
    w.end_object();
  };
  const std::string whole = write(body);
  // Buffers far smaller than the text (the writer keeps a few kilobytes at
  // least) and one larger than it.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 20}) {
    SCOPED_TRACE(chunk);
    std::string streamed;
    JsonWriter w;
    w.stream_to([&](std::string_view piece) { streamed.append(piece); }, chunk);
    body(w);
    w.finish();
    EXPECT_EQ(streamed, whole);
  }
}

TEST(JsonWriter, IdTextOrderMatchesTheTexts) {
  const engine::Id ids[] = {0,
                            1,
                            2,
                            9,
                            10,
                            11,
                            19,
                            99,
                            100,
                            101,
                            1000,
                            123,
                            1234,
                            12,
                            120,
                            1200,
                            13,
                            -1,
                            -10,
                            -9,
                            -100,
                            -2,
                            42,
                            4,
                            400,
                            999999999999,
                            1000000000000,
                            std::numeric_limits<engine::Id>::max(),
                            std::numeric_limits<engine::Id>::min(),
                            922337203685477580,
                            -922337203685477580};
  for (auto a : ids) {
    for (auto b : ids) {
      ASSERT_EQ(id_text_less(a, b), id_text(a) < id_text(b)) << a << " " << b;
    }
  }
}

TEST(JsonWriter, IdText) {
  EXPECT_EQ(id_text(0), "0");
  EXPECT_EQ(id_text(-42), "-42");
  EXPECT_EQ(id_text(9223372036854775807), "9223372036854775807");
}

#ifndef NDEBUG
TEST(JsonWriterDeathTest, KeysOutOfOrderAreCaught) {
  EXPECT_DEATH(write([](JsonWriter& w) {
                 w.begin_object();
                 w.key("b").null();
                 w.key("a").null();
               }),
               "out of order");
}
#endif

}  // namespace
}  // namespace loader
