// The commands of the application shell: ending the program, the start-up
// gate, the preferences, the update check and the browser links. None of them
// touches the plan database, so they work while start-up is blocked.
#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/app.h"
#include "app/args.h"
#include "app/links.h"
#include "app/prefs.h"
#include "app/process_list.h"
#include "app/startup_db.h"
#include "app/startup_gate.h"
#include "app/update_check.h"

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
void refuse(const Responder& respond, const std::string& text) { respond(Reply{false, json(text).dump()}); }

// Settles the call on the main thread with the result of work done on a
// thread of its own, so a slow exchange never holds the page. The host
// outlives the program's tasks.
void run_task(Host& host, Responder respond, std::function<json()> work) {
  std::thread([&host, respond = std::move(respond), work = std::move(work)]() mutable {
    json result = work();
    host.post_to_main([respond = std::move(respond), result = std::move(result)] { answer(respond, result); });
  }).detach();
}

// Absent, null, or a payload that is not an object: no value.
ArgResult<std::optional<bool>> decode_optional_bool_arg(std::string_view command, std::string_view key,
                                                        const json& args) {
  if (!args.is_binary() && (!args.is_object() || !args.contains(key) || args.at(key).is_null())) {
    return std::optional<bool>();
  }
  auto value = decode_bool_arg(command, key, args);
  if (!value) return std::unexpected(value.error());
  return std::optional<bool>(*value);
}

void quit(Host& host, const json&, Responder respond) {
  host.request_exit(0);
  answer(respond, nullptr);
}

// The folder of the preferences file. Without one there is nothing to read
// or save: a relative path would reach into whatever folder the program was
// started from.
std::expected<std::filesystem::path, std::string> prefs_folder(Host& host) {
  auto dir = host.app_data_dir();
  if (!dir) return std::unexpected(fmt::format("app_data_dir: {}", dir.error()));
  return dir;
}

void get_app_prefs(Host& host, const json&, Responder respond) {
  auto dir = prefs_folder(host);
  if (!dir) return refuse(respond, dir.error());
  answer(respond, prefs_to_json(load_prefs(*dir), host.version()));
}

void set_update_check(Host& host, const json& args, Responder respond) {
  auto enabled = decode_bool_arg("set_update_check", "enabled", args);
  if (!enabled) return refuse(respond, enabled.error());
  auto dir = prefs_folder(host);
  if (!dir) return refuse(respond, dir.error());
  auto saved = update_prefs(*dir, [&](Prefs& p) { p.update_check = *enabled; });
  if (!saved) return refuse(respond, saved.error());
  answer(respond, prefs_to_json(*saved, host.version()));
}

void skip_update_version(Host& host, const json& args, Responder respond) {
  auto version = decode_text_arg("skip_update_version", "version", args);
  if (!version) return refuse(respond, version.error());
  auto dir = prefs_folder(host);
  if (!dir) return refuse(respond, dir.error());
  auto saved = update_prefs(*dir, [&](Prefs& p) { p.skipped_version = *version; });
  if (!saved) return refuse(respond, saved.error());
  answer(respond, nullptr);
}

void check_for_update(Host& host, const json& args, Responder respond) {
  auto manual = decode_optional_bool_arg("check_for_update", "manual", args);
  if (!manual) return refuse(respond, manual.error());
  // The check reads the skipped version and records its outcome in the
  // preferences file.
  auto dir = prefs_folder(host);
  if (!dir) return refuse(respond, dir.error());
  run_task(host, std::move(respond), [dir = *dir, version = host.version(), manual = manual->value_or(false)] {
    return run_update_check(dir, version, manual, FetchSettings{});
  });
}

void open_website(Host&, const json&, Responder respond) {
  if (auto opened = open_url(kSiteAddress); !opened) {
    return refuse(respond, fmt::format("open website: {}", opened.error()));
  }
  answer(respond, nullptr);
}

void open_download(Host&, const json& args, Responder respond) {
  auto version = decode_text_arg("open_download", "version", args);
  if (!version) return refuse(respond, version.error());
  auto link = download_link(kSiteAddress, *version);
  if (!link) return refuse(respond, link.error());
  if (auto opened = open_url(*link); !opened) {
    return refuse(respond, fmt::format("open download: {}", opened.error()));
  }
  answer(respond, nullptr);
}

void startup_state(Host& host, const json&, Responder respond) {
  answer(respond, StartupGate::state(database_startup_hooks(host)));
}

void startup_retry(Host& host, const json&, Responder respond) {
  answer(respond, gate(host).retry(database_startup_hooks(host)));
}

void startup_close_other(Host& host, const json&, Responder respond) {
  run_task(host, std::move(respond), [&host] { return gate(host).close_others(database_startup_hooks(host)); });
}

}  // namespace

void startup_gate(Host& host) { gate(host).run(database_startup_hooks(host)); }

void disable_instance_detection() { g_detection = false; }

void add_shell_commands(CommandTable& table) {
  table.emplace("quit_app", quit);
  table.emplace("startup_quit", quit);
  table.emplace("startup_state", startup_state);
  table.emplace("startup_retry", startup_retry);
  table.emplace("startup_close_other", startup_close_other);
  table.emplace("get_app_prefs", get_app_prefs);
  table.emplace("set_update_check", set_update_check);
  table.emplace("skip_update_version", skip_update_version);
  table.emplace("check_for_update", check_for_update);
  table.emplace("open_website", open_website);
  table.emplace("open_download", open_download);
}

}  // namespace app
