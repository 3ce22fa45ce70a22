// The command layer and the application shell as the window, the command-line
// runner and the loopback bridge see them: one dispatcher that takes a command
// name, its argument object and a responder, and the host services it needs.
// Nothing here knows GTK.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace app {

// One settled call: `ok` with the answer as JSON text, or not `ok` with the
// rejection value as JSON text (a CommandError object).
struct Reply {
  bool ok = false;
  std::string json;
  // The answer went to the host's answer sink as it was produced; `json`
  // is then empty.
  bool streamed = false;
};

// Takes a long answer piece by piece, in order.
using AnswerSink = std::function<void(std::string_view)>;

using Responder = std::function<void(Reply)>;

// What the commands need of whoever runs them (the window, the runner, tests).
class Host {
 public:
  virtual ~Host() = default;
  // The per-user application data folder (preferences, default database),
  // or why there is none (for example "HOME is not set"): a caller must never
  // fall back to the working folder.
  virtual std::expected<std::filesystem::path, std::string> app_data_dir() = 0;
  // The plan file, or why there is none; the text is the rejection of every
  // database command. The programs answer plan_path_from_environment.
  virtual std::expected<std::string, std::string> plan_path() = 0;
  // Today's date: the day the commands count "this month" from and stamp
  // their changes with. The programs answer system_today().
  virtual engine::Date today() = 0;
  // The program's version: MERIVANE_VERSION, set from the build's project
  // version.
  virtual std::string version() = 0;
  // Ends the event loop with this exit code.
  virtual void request_exit(int code) = 0;
  // Runs `fn` on the main thread (the thread that dispatches commands).
  virtual void post_to_main(std::function<void()> fn) = 0;
  // A host that prints answers itself may take the `project` answer as it
  // is produced rather than whole, so that it is never held in memory at
  // once. The window and the bridge send whole answers and keep the default.
  virtual const AnswerSink* answer_sink() { return nullptr; }

  // Set while another running copy holds the start-up gate: every database
  // command is refused meanwhile. Only the gate sets and clears it; a host
  // starts unblocked.
  bool startup_blocked() const { return startup_blocked_.load(); }
  void set_startup_blocked(bool blocked) { startup_blocked_.store(blocked); }

 private:
  std::atomic<bool> startup_blocked_{false};
};

// What the programs' hosts answer with.
//
// Every file and folder the programs make (the plan, its copies, the
// preferences, the window's web data) is readable by the user only: each
// program calls this first thing, and the files it then makes get no bits
// for group and others whatever the umask it was started with.
void keep_new_files_private();

// The per-user application data folder: $XDG_DATA_HOME/com.merivane when that
// is set and absolute, else $HOME/.local/share/com.merivane. Nothing is
// created.
std::expected<std::filesystem::path, std::string> user_app_data_dir();
// The plan file: MERIVANE_DB when set and valid UTF-8 (used as given, even
// when empty: a user who points it somewhere must never land on the real
// plan by a typo), else "<app data>/data/merivane.db", else
// "app_data_dir: {why there is no such folder}".
std::expected<std::string, std::string> plan_path_from_environment(
    const std::expected<std::filesystem::path, std::string>& app_data_dir);
// Today's date by the system clock in the local time zone.
engine::Date system_today();

// A command: decodes its arguments, does its work, and settles the call once
// through the responder (possibly later, from another thread via the host).
using Handler = std::function<void(Host& host, const nlohmann::json& args, Responder respond)>;

// Whether a call may change what is stored. A plan command of `Read` opens
// the plan file read-only (an older file is refused, never upgraded); one of
// `Write` opens it for writing, which first upgrades an older file. A
// `Preview` opens it for writing too (it runs its save's writer) and keeps
// nothing: the writer runs inside a transaction that always rolls back. The
// page reads the three from the printed table ("read", "write", "preview"):
// only a "write" stores, so only it waits for its answer however long it
// takes. Commands of the application shell count the preferences file and
// the start-up step alike.
enum class Access { Read, Write, Preview };

// Whether a command of `access` opens the plan for writing (and so upgrades
// an older file first): a write or a preview.
constexpr bool opens_for_writing(Access access) { return access != Access::Read; }

// One entry of the table: how the command is run and what it takes.
struct Command {
  Handler run;
  Access access = Access::Read;
  // The argument keys, in the order they are decoded: the first that fails
  // rejects the call.
  std::vector<std::string> keys;
};
using CommandTable = std::map<std::string, Command, std::less<>>;

// The fixed table of every command that is built (its rows are in
// app/commands/, registered through app/commands/command_rows.h).
const CommandTable& command_table();

// The table as `merivane-cmd --commands` prints it: one object per command
// in name order, {"name", "access" ("read" or "write"), "args" (the keys in
// decoding order)}, one line each.
std::string describe_command_table();

// Finds the command by name and runs it; an unknown name is rejected with
// "Command {} not found".
void dispatch(Host& host, std::string_view name, const nlohmann::json& args, Responder respond);

// The start-up database step on the host's plan file, on the host's today:
// builds the file on the first run, else write-opens it once (which upgrades
// it). Never fails: problems go to standard error, and the commands then meet
// them themselves. The start-up gate runs it; a host that has no gate (the
// command-line runner) may run it alone.
void run_startup_database_step(Host& host);

// The start-up gate: run once at launch, on the main thread, before the page
// can send anything. Blocks the database while another copy runs, else runs
// the start-up database step.
void startup_gate(Host& host);

// For the loopback bridge, a developer tool that runs beside the real program:
// it never counts, blocks on or closes running copies. Call before anything
// else.
void disable_instance_detection();

}  // namespace app
