#include "app/startup/startup_gate.h"

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/startup/process_list.h"
#include "db-writer/db_writer.h"
#include "sqlite/files.h"

namespace app {

namespace {

// One character of a file name; a byte that does not start a well-formed
// UTF-8 sequence reads as U+FFFD, as names are compared as text.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int extra = 0;
  char32_t cp = 0, min = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    extra = 1, cp = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2, cp = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3, cp = b & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  std::size_t k = i + 1;
  for (int n = 0; n < extra; ++n, ++k) {
    if (k >= s.size() || (byte(k) & 0xC0) != 0x80) {
      i = k;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  i = k;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Lower case of any letter, not only A to Z: a copy installed under a name
// such as "MERIVÅNE" must still be found. The C.UTF-8 locale carries the
// whole Unicode table; without it only A to Z are mapped.
char32_t to_lower(char32_t c) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
  if (c < 0x80 || utf8 == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), utf8));
}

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

std::string normalize_process_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = next_code_point(name, i);
    if (c == 0x130) {
      // The one letter whose lower case is two characters: "i" and a
      // combining dot above.
      append_utf8(out, U'i');
      append_utf8(out, 0x307);
    } else {
      append_utf8(out, to_lower(c));
    }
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

bool signal_instance(const InstanceMatcher& matcher, const Instance& target, int sig, const SignalSender& send) {
  if (!still_running(matcher, target)) return false;
  if (send) {
    send(static_cast<pid_t>(target.pid), sig);
  } else {
    ::kill(static_cast<pid_t>(target.pid), sig);
  }
  return true;
}

bool terminate_other_instances(const InstanceMatcher& matcher, const CloseTiming& timing, const SignalSender& send) {
  const std::vector<Instance> targets = find_other_instances(matcher);
  if (targets.empty()) return true;
  for (const Instance& t : targets) signal_instance(matcher, t, SIGTERM, send);

  auto deadline = std::chrono::steady_clock::now() + timing.grace;
  bool killed = false;
  while (true) {
    std::vector<Instance> remaining;
    for (const Instance& t : targets) {
      if (still_running(matcher, t)) remaining.push_back(t);
    }
    if (remaining.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      if (killed) return false;
      for (const Instance& t : remaining) signal_instance(matcher, t, SIGKILL, send);
      killed = true;
      deadline = std::chrono::steady_clock::now() + timing.kill_wait;
    }
    std::this_thread::sleep_for(timing.poll);
  }
}

StartupGate::StartupGate(InstanceMatcher matcher, CloseTiming timing, SignalSender send,
                         std::filesystem::path lock_file)
    : matcher_(std::move(matcher)), timing_(timing), send_(std::move(send)), lock_file_(std::move(lock_file)) {}

StartupGate::~StartupGate() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool StartupGate::may_open() {
  if (locked_) return true;
  if (lock_fd_ < 0 && !lock_file_.empty()) {
    (void)db::make_private_folders(lock_file_.parent_path());
    // Close-on-exec: a program started from here (a browser for a link)
    // must not carry the lock on after this copy has ended.
    auto opened = sqlite::open_file(lock_file_.string(), O_RDWR | O_CREAT, 0600);
    lock_fd_ = opened.value_or(-1);
    if (!opened && opened.error().not_a_file()) {
      std::fprintf(stderr,
                   "What is at %s is not Merivane's start-up lock file (it is a folder, a pipe, a device or a "
                   "socket): move it away and start Merivane again. Until then Merivane looks for other copies by "
                   "name only.\n",
                   lock_file_.c_str());
      lock_file_.clear();
    } else if (!opened) {
      std::fprintf(stderr, "start-up gate: cannot open %s (%s); looking for other copies by name only\n",
                   lock_file_.c_str(), std::strerror(opened.error().error));
      lock_file_.clear();
    }
  }
  if (lock_fd_ < 0) return find_other_instances(matcher_).empty();
  struct stat lock {};
  if (::fstat(lock_fd_, &lock) != 0) return find_other_instances(matcher_).empty();
  // Copies that hold the same lock file open settle it between them through
  // the lock; only a copy outside it (another application data folder, an
  // older version) still counts by the process list. A copy that has only
  // just started may not have opened the file yet when it is looked at: the
  // look is then made again a few times, letting go of the lock in between
  // so that the other can take it.
  for (int attempt = 0;; ++attempt) {
    int rc;
    do {
      rc = ::flock(lock_fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return false;
    bool outside = false;
    for (const Instance& other : find_other_instances(matcher_)) {
      if (!has_file_open(other.pid, lock.st_dev, lock.st_ino)) outside = true;
    }
    if (!outside) {
      locked_ = true;
      return true;
    }
    ::flock(lock_fd_, LOCK_UN);
    if (attempt == 2) return false;
    std::this_thread::sleep_for(timing_.poll);
  }
}

void StartupGate::run(const StartupHooks& hooks) {
  std::lock_guard lock(step_);
  if (!may_open()) {
    hooks.set_blocked(true);
    return;
  }
  hooks.open_database();
}

nlohmann::json StartupGate::state(const StartupHooks& hooks) {
  nlohmann::json out{{"blocked", hooks.is_blocked()}};
  if (out["blocked"] == false && hooks.plan_not_made) {
    if (auto sentence = hooks.plan_not_made()) out["plan_not_made"] = *sentence;
  }
  if (out["blocked"] == false && !out.contains("plan_not_made") && hooks.plan_not_opened) {
    if (auto sentence = hooks.plan_not_opened()) out["plan_not_opened"] = *sentence;
  }
  return out;
}

nlohmann::json StartupGate::retry(const StartupHooks& hooks) {
  {
    std::lock_guard lock(step_);
    if (hooks.is_blocked() && may_open()) {
      // The flag is cleared only once the step has returned, so no command
      // opens (and migrates) the file while the step is still at it.
      hooks.open_database();
      hooks.set_blocked(false);
    }
  }
  return state(hooks);
}

nlohmann::json StartupGate::close_others(const StartupHooks& hooks) {
  if (!terminate_other_instances(matcher_, timing_, send_)) {
    return nlohmann::json{{"blocked", true}, {"could_not_close", true}};
  }
  // An ending process leaves the process list (its executable is let go)
  // a moment before its files are closed, and with them its lock.
  const auto until = std::chrono::steady_clock::now() + timing_.grace;
  for (;;) {
    nlohmann::json state = retry(hooks);
    const bool lock_in_use = [&] {
      std::lock_guard lock(step_);
      return lock_fd_ >= 0;
    }();
    if (!hooks.is_blocked() || !lock_in_use || std::chrono::steady_clock::now() >= until) return state;
    std::this_thread::sleep_for(timing_.poll);
  }
}

}  // namespace app
