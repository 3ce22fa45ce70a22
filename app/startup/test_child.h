// Test helper: a child process started without a shell, with its standard
// output readable line by line, ended and reaped when the helper goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Spawns a program directly from an argument list and owns its process id and, on request, the
// read end of a pipe on its standard output. Both stop and wait reap the child and set the id back
// to -1, so later calls only repeat the stored wait status. Destruction kills a child not yet
// reaped, then closes the stream.
extern char** environ;

namespace app::testing {

class TestChild {
 public:
  explicit TestChild(const std::vector<std::string>& argv, bool capture_stdout = false) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    // Both ends are close-on-exec; dup2 leaves that flag off the copy, so the child keeps only its
    // standard output.
    if (capture_stdout && ::pipe2(fds, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    }
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, read_line would never reach end of file.
    if (fds[1] >= 0) ::close(fds[1]);
    if (fds[0] >= 0) out_ = ::fdopen(fds[0], "r");
  }
  TestChild(const TestChild&) = delete;
  TestChild& operator=(const TestChild&) = delete;
  ~TestChild() {
    stop(SIGKILL);
    if (out_) std::fclose(out_);
  }

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }

  std::optional<std::string> read_line() {
    if (!out_) return std::nullopt;
    // A line longer than 511 characters comes back in pieces over several calls.
    char buf[512];
    if (!std::fgets(buf, sizeof buf, out_)) return std::nullopt;
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
  }

  // Sends the signal and reaps the child; answers its wait status.
  int stop(int sig) {
    if (pid_ <= 0) return status_;
    ::kill(pid_, sig);
    return wait();
  }

  int wait() {
    if (pid_ <= 0) return status_;
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    // The system may reuse a reaped id; forgetting it keeps a later stop from signalling another
    // process.
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  std::FILE* out_ = nullptr;
};

}  // namespace app::testing
