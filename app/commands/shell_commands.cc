// The commands of the application shell: ending the program, the start-up
// gate, the preferences, the update check and the browser links. None of them
// touches the plan database, so they work while start-up is blocked.
#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/app.h"
#include "app/args.h"
#include "app/command_error.h"
#include "app/commands/command_rows.h"
#include "app/shell/links.h"
#include "app/shell/prefs.h"
#include "app/shell/semver.h"
#include "app/shell/update_check.h"
#include "app/startup/process_list.h"
#include "app/startup/startup_db.h"
#include "app/startup/startup_gate.h"

namespace app {

namespace {

using nlohmann::json;

std::atomic<bool> g_detection{true};

// The lock file in the application data folder; none (the process list
// alone decides) when detection is off or there is no such folder.
std::filesystem::path instance_lock_file(Host& host) {
  if (!g_detection) return {};
  auto dir = host.app_data_dir();
  return dir ? *dir / StartupGate::kLockFileName : std::filesystem::path{};
}

// One gate for the process, holding its lock for as long as it runs; the
// blocked flag and the plan file are those of the host of each call.
StartupGate& gate(Host& host) {
  // Built at first use: the programs decide on detection before that.
  static StartupGate g(g_detection ? matcher_for_executable(own_executable()) : InstanceMatcher{}, CloseTiming{},
                       nullptr, instance_lock_file(host));
  return g;
}

void answer(const Responder& respond, const json& value) { respond(Reply{true, value.dump()}); }
// A refusal as its CommandError; a bare text is a plain one.
void refuse(const Responder& respond, CommandError error) { respond_with_value(respond, reject(std::move(error))); }

// Settles the call on the main thread with the result of work done on a
// thread of its own, so a slow exchange never holds the page. The host
// outlives the program's tasks.
void run_task(Host& host, Responder respond, std::function<std::expected<json, CommandError>()> work) {
  std::thread([&host, respond = std::move(respond), work = std::move(work)]() mutable {
    auto result = work();
    host.post_to_main([respond = std::move(respond), result = std::move(result)] {
      if (result) return answer(respond, *result);
      refuse(respond, result.error());
    });
  }).detach();
}

void quit(Host& host, const Responder& respond) {
  host.request_exit(0);
  answer(respond, nullptr);
}

// The folder of the preferences file. Without one there is nothing to read
// or save: a relative path would reach into whatever folder the program was
// started from.
std::expected<std::filesystem::path, CommandError> prefs_folder(Host& host) {
  auto dir = host.app_data_dir();
  if (!dir) return std::unexpected(system_failure(fmt::format("app_data_dir: {}", dir.error())));
  return dir;
}

void get_app_prefs(Host& host, const Responder& respond) {
  auto dir = prefs_folder(host);
  if (!dir) return refuse(respond, dir.error());
  auto prefs = load_prefs(*dir);
  if (!prefs) return refuse(respond, prefs.error());
  answer(respond, prefs_to_json(*prefs, host.version()));
}

void set_update_check(Host& host, const Responder& respond, bool enabled) {
  auto dir = prefs_folder(host);
  if (!dir) return refuse(respond, dir.error());
  auto saved = update_prefs(*dir, [&](Prefs& p) { p.update_check = enabled; });
  if (!saved) return refuse(respond, saved.error());
  answer(respond, prefs_to_json(*saved, host.version()));
}

void skip_update_version(Host& host, const Responder& respond, const std::string& version) {
  // Only a version the update check could offer is stored (an empty text
  // skips none): the file holds no text of any other size or shape.
  if (!version.empty()) {
    if (auto v = parse_semver(version); !v) return refuse(respond, fmt::format("bad version: {}", v.error()));
  }
  auto dir = prefs_folder(host);
  if (!dir) return refuse(respond, dir.error());
  auto saved = update_prefs(*dir, [&](Prefs& p) { p.skipped_version = version; });
  if (!saved) return refuse(respond, saved.error());
  answer(respond, nullptr);
}

void check_for_update(Host& host, Responder respond, std::optional<bool> manual) {
  // The check reads the skipped version and records its outcome in the
  // preferences file; a record that could not be saved is refused in the
  // settings' words, what was found then is not answered.
  auto dir = prefs_folder(host);
  if (!dir) return refuse(respond, dir.error());
  run_task(host, std::move(respond), [dir = *dir, version = host.version(), manual = manual.value_or(false)] {
    return run_update_check(dir, version, manual, FetchSettings{});
  });
}

void open_website(Host&, const Responder& respond) {
  if (auto opened = open_url(kSiteAddress); !opened) {
    return refuse(respond, system_failure(fmt::format("open website: {}", opened.error())));
  }
  answer(respond, nullptr);
}

void open_download(Host&, const Responder& respond, const std::string& version) {
  auto link = download_link(kSiteAddress, version);
  if (!link) return refuse(respond, link.error());
  if (auto opened = open_url(*link); !opened) {
    return refuse(respond, system_failure(fmt::format("open download: {}", opened.error())));
  }
  answer(respond, nullptr);
}

void startup_state(Host& host, const Responder& respond) {
  answer(respond, StartupGate::state(database_startup_hooks(host)));
}

void startup_retry(Host& host, const Responder& respond) {
  answer(respond, gate(host).retry(database_startup_hooks(host)));
}

void startup_close_other(Host& host, Responder respond) {
  run_task(host, std::move(respond), [&host]() -> std::expected<json, CommandError> {
    return gate(host).close_others(database_startup_hooks(host));
  });
}

}  // namespace

void startup_gate(Host& host) { gate(host).run(database_startup_hooks(host)); }

void disable_instance_detection() { g_detection = false; }

// Reading the preferences, opening a link or asking the start-up state
// changes nothing stored; the update check records its outcome, and the
// start-up step may build or upgrade the plan file.
CommandRows shell_commands() {
  constexpr auto kWrite = Access::Write;
  constexpr auto kRead = Access::Read;
  return {
      command<quit>("quit_app", kRead),
      command<quit>("startup_quit", kRead),
      command<startup_state>("startup_state", kRead),
      command<startup_retry>("startup_retry", kWrite),
      command<startup_close_other>("startup_close_other", kWrite),
      command<get_app_prefs>("get_app_prefs", kRead),
      command<set_update_check>("set_update_check", kWrite, arg::flag("enabled")),
      command<skip_update_version>("skip_update_version", kWrite, arg::text("version")),
      command<check_for_update>("check_for_update", kWrite, arg::optional_flag("manual")),
      command<open_website>("open_website", kRead),
      command<open_download>("open_download", kRead, arg::text("version")),
  };
}

}  // namespace app
