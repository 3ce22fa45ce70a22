// The preferences file app-prefs.json in the application data folder: the
// update-check settings, kept apart from the plan database so they work while
// start-up is blocked.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_error.h"

namespace app {

struct LastCheck {
  std::string date;    // local date of the check, "YYYY-MM-DD"
  std::string result;  // "available", "newest", "skipped" or "no_answer"
  std::optional<std::string> version;
  bool operator==(const LastCheck&) const = default;
};

struct Prefs {
  std::optional<bool> update_check;  // unset: the user has not decided yet
  std::optional<std::string> skipped_version;
  std::optional<LastCheck> last_check;
  bool operator==(const Prefs&) const = default;
};

std::filesystem::path prefs_path(const std::filesystem::path& app_data_dir);

// A missing, unreadable or malformed file reads as the default record. A
// folder, a pipe, a device or a socket in the file's place is refused, at
// once, with the sentence that names it and the way out.
std::expected<Prefs, CommandError> load_prefs(const std::filesystem::path& app_data_dir);

// Replaces the file atomically: a crash at any moment leaves either the old or
// the new file. Errors: the sentence that names the cause and the way out
// (db::settings_refusal_text: a full disk, a folder that cannot be made or
// written, a pipe or a device in the file's place, ...), else the failure of
// the system (system_failure) "prefs dir: {}", "prefs: {}", "prefs write: {}",
// "prefs save: {}" with the system's text.
std::expected<void, CommandError> save_prefs(const std::filesystem::path& app_data_dir, const Prefs& prefs);

// Loads, changes and saves under one process-wide lock, so two writers (a
// command and the update check) never lose each other's change. Answers the
// record as saved.
std::expected<Prefs, CommandError> update_prefs(const std::filesystem::path& app_data_dir,
                                                const std::function<void(Prefs&)>& change);

// The file's text: pretty printed, fields in record order, no final newline.
// The layout is what existing files hold; keep it.
std::string prefs_file_text(const Prefs& prefs);

// Reads the file's text; nothing when it is not a valid preferences record.
std::optional<Prefs> parse_prefs(std::string_view text);

// The answer of get_app_prefs and set_update_check.
nlohmann::json prefs_to_json(const Prefs& prefs, std::string_view current_version);

}  // namespace app
