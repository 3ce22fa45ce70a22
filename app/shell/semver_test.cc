/*
 * Pins down which texts the version reader takes and refuses, and how versions are ordered. Tables
 * of literal texts go through parse_semver; the accepted ones are compared field by field, while
 * the refused ones only need a non-empty message, save at the length cap, where the exact wording
 * is checked.
 */
#include "app/shell/semver.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(SemVer, ReadsVersionsWithTheirParts) {
  struct Case {
    std::string_view text;
    std::uint64_t major, minor, patch;
    std::string_view pre, build;
  } cases[] = {
      {"1.3.8", 1, 3, 8, "", ""},
      {"0.0.0", 0, 0, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.4.0-rc.1", 1, 4, 0, "rc.1", ""},
      {"1.4.0+5", 1, 4, 0, "", "5"},
      {"1.4.0-beta.1+exp.sha.5114f85", 1, 4, 0, "beta.1", "exp.sha.5114f85"},
      {"1.0.0+001", 1, 0, 0, "", "001"},
      {"1.0.0-x-y-z.--", 1, 0, 0, "x-y-z.--", ""},
      {"18446744073709551615.0.1", 18446744073709551615ull, 0, 1, "", ""},
  };
  for (const Case& c : cases) {
    auto v = parse_semver(c.text);
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a version.
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre_release, c.pre) << c.text;
    EXPECT_EQ(v->build, c.build) << c.text;
    EXPECT_EQ(v->is_release(), c.pre.empty() && c.build.empty()) << c.text;
  }
}

TEST(SemVer, RefusesTextsThatAreNotExactlyOneVersion) {
  // Some of these fail late: "-1.4.0" is first cut at its dash, leaving an empty core without
  // three numbers, and 18446744073709551616 is one more than 64 bits can hold.
  for (std::string_view text : {"",
                                "v1.4.0",
                                "1.4",
                                "1",
                                "1.4.0.0",
                                "01.4.0",
                                "1.04.0",
                                "1.4.00",
                                " 1.4.0",
                                "1.4.0 ",
                                "1. 4.0",
                                "1.4.0-",
                                "1.4.0+",
                                "1.4.0-01",
                                "1.4.0-a..b",
                                "1.4.0+a_b",
                                "1..0",
                                "a.b.c",
                                "18446744073709551616.0.0",
                                "1.4.0\n",
                                "-1.4.0"}) {
    auto v = parse_semver(text);
    EXPECT_FALSE(v) << "'" << text << "'";
    if (!v) {
      EXPECT_FALSE(v.error().empty());
    }
  }
}

// A version of any other shape is refused, and so is one too long to be a
// release's name, however well formed.
TEST(SemVer, RefusesVersionsLongerThanTheCap) {
  const std::string core = "1.2.3-";
  // The prefix takes 6 characters, so 58 letters bring the text to exactly 64.
  const std::string longest = core + std::string(kMaxVersionLength - core.size(), 'a');
  EXPECT_TRUE(parse_semver(longest)) << longest.size();
  for (const std::string& text : {longest + "a", core + std::string(100'000, 'a')}) {
    auto v = parse_semver(text);
    ASSERT_FALSE(v) << text.size();
    // The number is written out, so a change of kMaxVersionLength has to be made here too.
    EXPECT_EQ(v.error(), "a version is at most 64 characters long");
  }
}

TEST(SemVer, ComparesNumbersNotTexts) {
  // Dereferences without a check, so only well-formed literals may be passed.
  auto v = [](std::string_view t) { return *parse_semver(t); };
  // As texts "1.10.0" sorts before "1.9.0", because '1' is less than '9'; as numbers 10 is above
  // 9.
  EXPECT_GT(compare_release(v("1.10.0"), v("1.9.0")), 0);
  EXPECT_GT(compare_release(v("1.4.0"), v("1.3.8")), 0);
  EXPECT_LT(compare_release(v("1.2.9"), v("1.3.8")), 0);
  EXPECT_EQ(compare_release(v("1.3.8"), v("1.3.8")), 0);
  EXPECT_GT(compare_release(v("2.0.0"), v("1.99.99")), 0);
  EXPECT_EQ(release_text(v("1.4.0+5")), "1.4.0");
}

}  // namespace
}  // namespace app
