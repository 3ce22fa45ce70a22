// The check for a newer version on the product's web site, and the outcome it
// records in the preferences file.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_error.h"
#include "app/shell/semver.h"

namespace app {

// The web site: "https://" and the host, no trailing slash. The version
// endpoint, the site link and the download links are built from it.
inline constexpr std::string_view kSiteAddress = "https://www.merivane.com";

enum class UpdateKind { available, newest, skipped, no_answer };

struct UpdateOutcome {
  UpdateKind kind = UpdateKind::no_answer;
  std::string version;                  // empty for no_answer
  std::vector<std::string> highlights;  // only for available
};

// The text stored in last_check.result; the front end reads these.
std::string_view outcome_text(UpdateKind kind);

// How one check reaches the site. Tests point it at a local server.
struct FetchSettings {
  std::string site = std::string(kSiteAddress);
  std::string ca_file;  // empty: the system's certificates
  std::string proxy;    // empty: libcurl's choice (the environment's proxy variables)
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds total_timeout{5000};
  std::size_t body_limit = 16384;
};

// GET {site}/version.php: the body, or nothing on any failure (connection,
// TLS, timeout, status other than 200, a body over the limit).
std::optional<std::string> fetch_version_body(const FetchSettings& settings);

UpdateOutcome decide_update_outcome(std::string_view body, const SemVer& own,
                                    const std::optional<std::string>& skipped_version);

// At most five cleaned texts from the string entries of a JSON array.
std::vector<std::string> collect_highlights(const nlohmann::json& entries);

// Control characters become blanks, runs of white space one blank, and a text
// over 200 characters is cut to 199 and "…"; nothing when no word is left.
std::optional<std::string> clean_note_text(std::string_view text);

// Removes Unicode white space from both ends of a UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

// The whole check: the gate on `manual` and the stored setting, the fetch, and
// the outcome recorded in last_check (only that field is changed, under the
// preferences lock). Answers null or the UpdateInfo object; or, when the
// outcome could not be recorded, the save's refusal (update_prefs) instead.
std::expected<nlohmann::json, CommandError> run_update_check(const std::filesystem::path& app_data_dir,
                                                             std::string_view own_version, bool manual,
                                                             const FetchSettings& settings);

}  // namespace app
