/*
 * Turns a version text into three 64-bit numbers plus optional pre-release and build texts, or
 * into a message about the first fault found. parse_semver checks the length, cuts the suffixes
 * off from the right, then splits and converts what is left; the helpers in the unnamed namespace
 * judge the pieces and their errors are passed up unchanged. Ordering and rewriting use the
 * numbers alone.
 */
#include "app/shell/semver.h"

#include <fmt/format.h>

#include <array>

namespace app {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

std::expected<std::uint64_t, std::string> parse_number(std::string_view s, std::string_view what) {
  if (s.empty()) return std::unexpected(fmt::format("empty {} number", what));
  for (char c : s) {
    if (!is_digit(c)) return std::unexpected(fmt::format("unexpected character in {} number", what));
  }
  // A lone "0" is a number, but "00" and "04" are not, so each value has one spelling.
  if (s.size() > 1 && s[0] == '0') return std::unexpected(fmt::format("leading zero in {} number", what));
  std::uint64_t n = 0;
  for (char c : s) {
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, since unsigned overflow would wrap silently. With n =
    // 1844674407370955161, a last digit of 5 gives exactly UINT64_MAX and passes, while for 6 the
    // bound drops to 1844674407370955160 and the number is refused.
    if (n > (UINT64_MAX - d) / 10) return std::unexpected(fmt::format("{} number too large", what));
    n = n * 10 + d;
  }
  return n;
}

// Dot-separated identifiers; pre-release numeric identifiers may not have a
// leading zero, build identifiers may.
std::expected<void, std::string> check_identifiers(std::string_view s, bool numeric_rule, std::string_view what) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    // After a trailing dot, start equals s.size(), where substr is still valid and gives an empty
    // piece, so "a." is refused like "a..b".
    std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (id.empty()) return std::unexpected(fmt::format("empty {} identifier", what));
    bool all_digits = true;
    for (char c : id) {
      if (!is_ident_char(c)) return std::unexpected(fmt::format("unexpected character in {}", what));
      all_digits = all_digits && is_digit(c);
    }
    if (numeric_rule && all_digits && id.size() > 1 && id[0] == '0') {
      return std::unexpected(fmt::format("leading zero in {} identifier", what));
    }
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected("empty version");
  if (text.size() > kMaxVersionLength) {
    return std::unexpected(fmt::format("a version is at most {} characters long", kMaxVersionLength));
  }
  std::string_view core = text;
  SemVer v;
  // The plus is looked for first because build metadata may hold dashes: in "1.4.0+a-b" the dash
  // belongs to the build, and cutting there first would leave "1.4.0+a" as the core.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (auto ok = check_identifiers(v.build, false, "build metadata"); !ok) return std::unexpected(ok.error());
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (auto ok = check_identifiers(v.pre_release, true, "pre-release"); !ok) {
      return std::unexpected(ok.error());
    }
  }
  std::array<std::string_view, 3> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.', start);
    if (i < 2 && dot == std::string_view::npos) {
      return std::unexpected("expected three numbers joined by dots");
    }
    parts[i] = core.substr(start, i < 2 ? dot - start : core.npos);
    // On the third round dot may be npos and this sum wraps to 0; start is not read again, so that
    // has no effect.
    start = dot + 1;
  }
  if (parts[2].find('.') != std::string_view::npos) {
    return std::unexpected("expected three numbers joined by dots");
  }
  static constexpr std::array<std::string_view, 3> kNames = {"major", "minor", "patch"};
  std::array<std::uint64_t*, 3> out = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = parse_number(parts[i], kNames[i]);
    if (!n) return std::unexpected(n.error());
    *out[i] = *n;
  }
  return v;
}

std::string release_text(const SemVer& v) { return fmt::format("{}.{}.{}", v.major, v.minor, v.patch); }

int compare_release(const SemVer& a, const SemVer& b) {
  // A difference of unsigned values would wrap instead of going negative, so the sign is chosen by
  // comparison.
  auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  return cmp(a.patch, b.patch);
}

}  // namespace app
