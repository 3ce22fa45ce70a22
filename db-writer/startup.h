// Where the plan file lives, its first-run build, and the start-up database
// step with the process-wide blocked state.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "db-writer/write_error.h"

namespace db {

// 1 while another running copy of the program was found at start-up and not
// yet closed; every database command is refused meanwhile. Set by the
// start-up gate with an atomic exchange, cleared by retry_blocked_startup.
extern std::atomic<std::uint8_t> startup_blocked;

// The per-user application data folder: $XDG_DATA_HOME/com.merivane when that
// is set and absolute, else $HOME/.local/share/com.merivane. Nothing is
// created.
std::expected<std::filesystem::path, std::string> app_data_dir();

// The plan file: MERIVANE_DB when set and valid UTF-8 (used as given, even
// when empty: a user who points it somewhere must never land on the real
// plan by a typo), else "<app data>/data/merivane.db". Refuses while blocked.
std::expected<std::string, std::string> database_path();

// Builds the file on the first run, else write-opens it once (which upgrades
// it). Never fails: problems go to standard error. At most one start-up step
// runs at a time in the process.
void startup_open_database();

// The first-run build: version 7 from the stored texts into
// "<path>.creating", upgraded, then moved into place. Leaves a file that
// appeared meanwhile alone. An empty file at `path` counts as absent.
WriteResult<void> create_fresh_db(const std::string& path);

// {"blocked": bool}, the answer of the start-up commands.
struct StartupState {
  bool blocked = false;
  nlohmann::json to_json() const { return nlohmann::json{{"blocked", blocked}}; }
};

StartupState startup_state_answer();

// Whether another copy of the program runs (the process list is the shell's).
using OtherInstanceProbe = std::function<bool()>;

// While blocked and no other copy runs: runs the start-up step, then clears
// the flag, so no command reaches the file before the step is done.
StartupState retry_blocked_startup(const OtherInstanceProbe& other_instance_running);

}  // namespace db
