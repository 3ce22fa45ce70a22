// merivane-cmd: runs one command of the table from a shell, as the window
// would, and prints its answer or rejection as JSON.
//
//   MERIVANE_DB=path merivane-cmd [--no-startup] COMMAND [ARGS_JSON]
//   merivane-cmd --commands
//
// Exit status: 0 answered, 1 rejected, 2 bad usage. Scripts, tests and the
// benchmarks rely on this contract.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"

namespace {

constexpr std::string_view kUsage =
    "usage: merivane-cmd [--no-startup] COMMAND [ARGS_JSON]\n"
    "       merivane-cmd --commands\n"
    "       merivane-cmd --help\n"
    "Runs COMMAND with the JSON object ARGS_JSON (default {}) on the database\n"
    "named by MERIVANE_DB (else the per-user one), after the start-up database\n"
    "step unless --no-startup. Prints the answer (exit 0) or the rejection\n"
    "(exit 1) as JSON on stdout; bad usage exits 2. --commands prints the\n"
    "table of commands as JSON: each one's name, access (\"read\", \"write\" or \"preview\")\n"
    "and argument keys.\n";

// The runner's own main thread queue: handlers that finish on a worker
// thread post back here, and the runner keeps draining it until the call is
// settled or an exit was requested.
class RunnerHost : public app::Host {
 public:
  std::expected<std::filesystem::path, std::string> app_data_dir() override { return app::user_app_data_dir(); }
  std::expected<std::string, std::string> plan_path() override {
    return app::plan_path_from_environment(app_data_dir());
  }
  engine::Date today() override { return app::system_today(); }
  std::string version() override { return MERIVANE_VERSION; }

  void request_exit(int code) override {
    std::lock_guard lock(mu_);
    exit_code_ = code;
    cv_.notify_all();
  }

  void post_to_main(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
    cv_.notify_all();
  }

  // The `project` answer is printed as it is produced: megabytes of text
  // never sit in memory whole.
  const app::AnswerSink* answer_sink() override { return &print_; }

  // May be called from any thread.
  void settle(app::Reply reply) {
    std::lock_guard lock(mu_);
    if (reply_) return;  // a call is settled once; a second answer is dropped
    reply_ = std::move(reply);
    cv_.notify_all();
  }

  // Runs posted work until the call is settled or an exit is requested.
  void run_until_done() {
    std::unique_lock lock(mu_);
    for (;;) {
      while (!queue_.empty()) {
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        fn();
        lock.lock();
      }
      if (reply_ || exit_code_) return;
      cv_.wait(lock, [&] { return !queue_.empty() || reply_ || exit_code_; });
    }
  }

  // Hands the settled reply over (the answer can be megabytes of text).
  std::optional<app::Reply> take_reply() {
    std::lock_guard lock(mu_);
    return std::exchange(reply_, std::nullopt);
  }
  std::optional<int> exit_code() {
    std::lock_guard lock(mu_);
    return exit_code_;
  }

 private:
  app::AnswerSink print_ = [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); };
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::optional<app::Reply> reply_;
  std::optional<int> exit_code_;
};

// One run allocates a few tens of megabytes (the plan, the projection, the
// answer text) and then exits. Taking that memory from one heap region backed
// by huge pages avoids thousands of page faults, which cost more than the
// projection itself on a virtual machine.
void prepare_heap() {
  constexpr std::size_t kHeap = std::size_t{64} << 20;
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // Grow the heap once, mark the new part for huge pages, and hand it back
  // to the allocator untouched.
  char* block = static_cast<char*>(malloc(kHeap));
  if (block == nullptr) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(block) + kHeap) & ~(kHuge - 1);
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  free(block);
}

// Flushes and closes standard output; false, with the reason on standard
// error, when any part of the answer could not be written. The error flag of
// the stream also remembers a write that failed while the answer streamed.
bool finish_output() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  int error = errno;
  const bool closed = std::fclose(stdout) == 0;
  if (flushed && closed) return true;
  if (error == 0) error = errno;
  std::fprintf(stderr, "merivane-cmd: could not write the answer: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return false;
}

int usage_error(std::string_view why) {
  std::cerr << "merivane-cmd: " << why << "\n" << kUsage;
  return 2;
}

void print_help() {
  std::cout << kUsage << "\nCommands:\n";
  for (const auto& [name, handler] : app::command_table()) std::cout << "  " << name << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  app::keep_new_files_private();
  std::vector<std::string_view> rest(argv + 1, argv + argc);
  bool startup = true;
  if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
    print_help();
    return 0;
  }
  if (!rest.empty() && rest[0] == "--commands") {
    if (rest.size() > 1) return usage_error("--commands takes no arguments");
    const std::string table = app::describe_command_table();
    std::fwrite(table.data(), 1, table.size(), stdout);
    return finish_output() ? 0 : 1;
  }
  if (!rest.empty() && rest[0] == "--no-startup") {
    startup = false;
    rest.erase(rest.begin());
  }
  if (rest.empty()) return usage_error("missing COMMAND");
  if (rest.size() > 2) return usage_error("too many arguments");
  if (rest[0].starts_with("-")) return usage_error("unknown option " + std::string(rest[0]));

  nlohmann::json args = nlohmann::json::object();
  if (rest.size() == 2) {
    try {
      args = nlohmann::json::parse(rest[1]);
    } catch (const std::exception& e) {
      return usage_error(std::string("ARGS_JSON is not JSON: ") + e.what());
    }
  }

  prepare_heap();
  RunnerHost host;
  // The launch's start-up database step; its failures are only logged, as at
  // launch, and the command then meets them itself.
  if (startup) app::run_startup_database_step(host);

  app::dispatch(host, rest[0], args, [&host](app::Reply r) { host.settle(std::move(r)); });
  host.run_until_done();

  if (auto reply = host.take_reply()) {
    if (!reply->streamed) std::fwrite(reply->json.data(), 1, reply->json.size(), stdout);
    std::fputc('\n', stdout);
    // A caller reads the exit status as "the answer is in the output": an
    // answer cut short (a full disk, a closed file) must not exit 0.
    if (!finish_output()) return 1;
    return reply->ok ? 0 : 1;
  }
  return host.exit_code().value_or(0);
}
