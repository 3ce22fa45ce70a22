// A copy of the program as far as the start-up gate goes, for the tests of
// copies started at the same moment:
//
//   gate_runner LOCK_FILE START_NS
//
// Prints "ready", waits until START_NS (CLOCK_REALTIME nanoseconds), runs the
// gate with the lock file ("-" for none) and prints its state, then answers
// SIGUSR1 with the state after a retry and SIGUSR2 with the answer of closing
// the other copies, one line each. Copies are recognised by this program's
// own file name.
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup/process_list.h"
#include "app/startup/startup_gate.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGUSR1);
  sigaddset(&wanted, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &wanted, nullptr);
  std::puts("ready");
  std::fflush(stdout);

  const long long start = std::atoll(argv[2]);
  const timespec at{static_cast<time_t>(start / 1000000000), static_cast<long>(start % 1000000000)};
  while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, nullptr) != 0) {
  }

  std::atomic<bool> blocked{false};
  const app::StartupHooks hooks{[&] { return blocked.load(); }, [&](bool b) { blocked = b; }, [] {}, nullptr, nullptr};
  // The other copy has a minute to go once closed: the gate goes on as soon
  // as it is gone, so a busy machine only makes it slower.
  app::StartupGate gate(app::matcher_for_executable(app::own_executable(), {}),
                        {std::chrono::seconds(60), std::chrono::milliseconds(50), std::chrono::seconds(60)}, nullptr,
                        std::string(argv[1]) == "-" ? std::filesystem::path{} : std::filesystem::path(argv[1]));
  gate.run(hooks);
  std::puts(gate.state(hooks).dump().c_str());
  std::fflush(stdout);
  for (;;) {
    int sig = 0;
    if (sigwait(&wanted, &sig) != 0) continue;
    std::puts((sig == SIGUSR1 ? gate.retry(hooks) : gate.close_others(hooks)).dump().c_str());
    std::fflush(stdout);
  }
}
