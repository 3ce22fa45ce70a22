/*
 * Holds back the database step while another process of the same user runs under a matching file
 * name. At start, run either sets the blocked flag or opens the database; retry looks again and
 * opens once the others are gone, and close_others ends them before going through retry. Both run
 * and retry hold step_ across the look and the open, so two threads cannot interleave them.
 */
#include "app/startup_gate.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "app/process_list.h"

namespace app {

namespace {

// A zombie has already exited and only waits for its parent, so it does not count as a running
// copy.
bool is_copy(const InstanceMatcher& matcher, const ProcessEntry& p) {
  if (p.uid != ::getuid() || p.state == 'Z' || p.exe.empty()) return false;
  return is_same_app_process(matcher, p.exe.filename().string());
}

// Still running, still the same process: the id has not been reused.
bool still_running(const InstanceMatcher& matcher, const Instance& target) {
  auto p = read_process(target.pid);
  return p && p->start_time == target.start_time && is_copy(matcher, *p);
}

}  // namespace

// Folds ASCII letters only, then drops one ending: "App.EXE" becomes "app", and a bare ".exe"
// becomes empty, which is_same_app_process never matches.
std::string normalize_process_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (out.size() >= 4 && out.ends_with(".exe")) out.resize(out.size() - 4);
  return out;
}

InstanceMatcher matcher_for_executable(const std::filesystem::path& exe, std::vector<std::string> fixed_names) {
  return InstanceMatcher{exe.empty() ? std::string() : normalize_process_name(exe.filename().string()),
                         std::move(fixed_names)};
}

bool is_same_app_process(const InstanceMatcher& matcher, std::string_view name) {
  const std::string n = normalize_process_name(name);
  if (n.empty()) return false;
  if (!matcher.own_name.empty() && n == matcher.own_name) return true;
  // Fixed names are compared as given, so they match only if already lower case and without
  // ".exe".
  for (const std::string& fixed : matcher.fixed_names) {
    if (n == fixed) return true;
  }
  return false;
}

std::vector<Instance> find_other_instances(const InstanceMatcher& matcher) {
  const auto own = static_cast<std::uint32_t>(::getpid());
  std::vector<Instance> out;
  for (const ProcessEntry& p : list_processes()) {
    if (p.pid != own && is_copy(matcher, p)) out.push_back(Instance{p.pid, p.start_time});
  }
  return out;
}

// False means the target was gone or its id reused, and nothing was sent; true means only that
// sending was attempted.
bool signal_instance(const InstanceMatcher& matcher, const Instance& target, int sig, const SignalSender& send) {
  if (!still_running(matcher, target)) return false;
  if (send) {
    send(static_cast<pid_t>(target.pid), sig);
  } else {
    ::kill(static_cast<pid_t>(target.pid), sig);
  }
  return true;
}

// Targets are listed once, so a copy started during the wait is neither signalled nor waited for
// here.
bool terminate_other_instances(const InstanceMatcher& matcher, const CloseTiming& timing, const SignalSender& send) {
  const std::vector<Instance> targets = find_other_instances(matcher);
  if (targets.empty()) return true;
  for (const Instance& t : targets) signal_instance(matcher, t, SIGTERM, send);

  const auto deadline = std::chrono::steady_clock::now() + timing.grace;
  bool killed = false;
  while (true) {
    std::vector<Instance> remaining;
    for (const Instance& t : targets) {
      if (still_running(matcher, t)) remaining.push_back(t);
    }
    if (remaining.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      // SIGKILL gets one more poll to take effect. With a grace of 5 s and a poll of 100 ms,
      // survivors are killed at about 5.0 s and false is answered at about 5.1 s.
      if (killed) return false;
      for (const Instance& t : remaining) signal_instance(matcher, t, SIGKILL, send);
      killed = true;
    }
    std::this_thread::sleep_for(timing.poll);
  }
}

StartupGate::StartupGate(InstanceMatcher matcher, StartupHooks hooks, CloseTiming timing, SignalSender send)
    : matcher_(std::move(matcher)), hooks_(std::move(hooks)), timing_(timing), send_(std::move(send)) {}

void StartupGate::run() {
  std::lock_guard lock(step_);
  if (!find_other_instances(matcher_).empty()) {
    hooks_.set_blocked(true);
    return;
  }
  hooks_.open_database();
}

nlohmann::json StartupGate::state() const { return nlohmann::json{{"blocked", hooks_.is_blocked()}}; }

nlohmann::json StartupGate::retry() {
  {
    std::lock_guard lock(step_);
    // Without the flag check, a retry on an unblocked gate would run the open step a second time.
    if (hooks_.is_blocked() && find_other_instances(matcher_).empty()) {
      // The flag is cleared only once the step has returned, so no command
      // opens (and migrates) the file while the step is still at it.
      hooks_.open_database();
      hooks_.set_blocked(false);
    }
  }
  return state();
}

nlohmann::json StartupGate::close_others() {
  // Waits without holding step_, which retry locks itself. Its fresh search keeps the gate blocked
  // if another copy has started meanwhile.
  if (!terminate_other_instances(matcher_, timing_, send_)) {
    return nlohmann::json{{"blocked", true}, {"could_not_close", true}};
  }
  return retry();
}

}  // namespace app
