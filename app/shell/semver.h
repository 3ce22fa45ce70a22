// Semantic versions (major.minor.patch with optional pre-release and build
// parts), read strictly: the update check and the download link rely on a
// text that is exactly one version and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace app {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // after "-", empty when none
  std::string build;        // after "+", empty when none

  bool is_release() const { return pre_release.empty() && build.empty(); }
};

// The longest version text read: far more than any release is named, short
// enough that a stored or offered version stays a small text.
inline constexpr std::size_t kMaxVersionLength = 64;

// Reads the whole text as one version of at most kMaxVersionLength
// characters; no blank or "v" is allowed around it. The error says what is
// wrong ("empty version", "leading zero in minor", ...).
std::expected<SemVer, std::string> parse_semver(std::string_view text);

// "major.minor.patch" written from the numbers.
std::string release_text(const SemVer& v);

// Compares only the three numbers.
int compare_release(const SemVer& a, const SemVer& b);

}  // namespace app
