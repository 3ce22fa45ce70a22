// The start-up gate: only one running copy of the program may use the plan
// database. Another copy found at launch blocks every database command until
// it is gone (closed by the user's choice or by startup_close_other).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Which processes count as copies of this program. The own name is the file
// name of the own executable; the fixed names are the names the program is
// installed under. Tests name a helper program here instead.
struct InstanceMatcher {
  std::string own_name;  // normalised; empty when the own executable is unknown
  std::vector<std::string> fixed_names;
};

// The fixed names a copy of the program may carry.
inline const std::vector<std::string> kProgramNames = {"merivane-shell", "merivane"};

InstanceMatcher matcher_for_executable(const std::filesystem::path& exe,
                                       std::vector<std::string> fixed_names = kProgramNames);

// Read as UTF-8 (a malformed byte as U+FFFD), every letter lower-cased, a
// final ".exe" dropped.
std::string normalize_process_name(std::string_view name);

// The name equals the own name or a fixed name, exactly. An empty own name is
// never compared, or every nameless process would count.
bool is_same_app_process(const InstanceMatcher& matcher, std::string_view name);

// A process found, with its start time so that a reused id is told apart.
struct Instance {
  std::uint32_t pid = 0;
  std::uint64_t start_time = 0;
  bool operator==(const Instance&) const = default;
};

// Other running copies: processes of the same user, not the own process, not
// zombies, whose executable (not the name a process gives itself) carries one
// of the matcher's names.
std::vector<Instance> find_other_instances(const InstanceMatcher& matcher);

// Sends the signal only when the id still names the same process (same start
// time, still a copy); answers whether it was sent.
using SignalSender = std::function<int(pid_t, int)>;
bool signal_instance(const InstanceMatcher& matcher, const Instance& target, int sig, const SignalSender& send);

struct CloseTiming {
  std::chrono::milliseconds grace{5000};  // from SIGTERM to SIGKILL
  std::chrono::milliseconds poll{200};
  // From SIGKILL until a copy that is still listed counts as surviving: a
  // large process killed on a busy machine takes a moment to leave.
  std::chrono::milliseconds kill_wait{5000};
};

// SIGTERM to every other copy, SIGKILL to those still running after the grace
// time; true when none runs any more. Blocks for up to grace + kill_wait +
// one poll.
bool terminate_other_instances(const InstanceMatcher& matcher, const CloseTiming& timing = {},
                               const SignalSender& send = nullptr);

// The blocked flag and the start-up database step, as the gate uses them:
// the host's, given with each call, since the gate lives as long as the
// process and its lock. `open_database` must work while the flag is still
// set.
struct StartupHooks {
  std::function<bool()> is_blocked;
  std::function<void(bool)> set_blocked;
  std::function<void()> open_database;
  // Why the database step could not make the plan, while it is still not
  // there (none when it was made, or when no step has failed to make it).
  std::function<std::optional<std::string>()> plan_not_made;
  // Why the plan that is there can be neither opened nor read, when the
  // database step could not open it (none when it did, or when a read can).
  std::function<std::optional<std::string>()> plan_not_opened;
};

// Copies of the program that start at the same moment each find the other in
// the process list; an exclusive lock on one file decides between them.
// Whoever holds it uses the database, for as long as it runs (the system
// lets go of it when the process ends, however it ends); a copy that cannot
// take it is blocked. A copy outside the lock (one that does not hold the
// file open) still blocks by the process list, and without a lock file the
// process list alone decides.
class StartupGate {
 public:
  StartupGate(InstanceMatcher matcher, CloseTiming timing = {}, SignalSender send = nullptr,
              std::filesystem::path lock_file = {});
  ~StartupGate();
  StartupGate(const StartupGate&) = delete;
  StartupGate& operator=(const StartupGate&) = delete;

  // At launch, before the page can send anything: blocks, or runs the
  // database step at once.
  void run(const StartupHooks& hooks);
  // {"blocked": bool}, and {"blocked": false, "plan_not_made": sentence}
  // when the first start could not make the plan, or {"blocked": false,
  // "plan_not_opened": sentence} when the plan there can be neither opened
  // nor read (damaged, say): the sentence that names the cause and the way
  // out, so the page says so before anything else.
  static nlohmann::json state(const StartupHooks& hooks);
  // Unblocks when no other copy runs any more (with a lock file: once this
  // copy could take the lock).
  nlohmann::json retry(const StartupHooks& hooks);
  // Closes the other copies, then retries; {"blocked": true,
  // "could_not_close": true} when a copy survives. Blocking: run it off the
  // main thread.
  nlohmann::json close_others(const StartupHooks& hooks);

  // The name of the lock file in the application data folder.
  static constexpr std::string_view kLockFileName = "instance.lock";

 private:
  // True when no other copy stands in the way: this copy holds the lock and
  // no copy outside it is listed, or, without a usable lock file, no other
  // copy is listed.
  bool may_open();

  InstanceMatcher matcher_;
  CloseTiming timing_;
  SignalSender send_;
  // The database step must never run twice at once (both runs would share the
  // first-run build file).
  std::mutex step_;
  std::filesystem::path lock_file_;
  int lock_fd_ = -1;  // open for the gate's life once the file could be opened
  bool locked_ = false;
};

}  // namespace app
