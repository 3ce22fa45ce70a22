/*
 * Runs the child processes that the window benchmarks depend on and prepares their input.
 * Everything is launched through spawn, which exits through die on failure, so callers never see a
 * bad pid. start_xvfb records its server's pid in g_xvfb for die to end, and stop_xvfb clears it.
 * make_plan_folder runs the generator to completion before it returns.
 */
#include "bench/window/window_bench.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace window_bench {
namespace {

namespace fs = std::filesystem;

// Our X server, ended on every way out.
pid_t g_xvfb = 0;

}  // namespace

void die(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
  if (g_xvfb != 0) ::kill(g_xvfb, SIGTERM);
  std::exit(1);
}

std::vector<std::string> current_env() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> args;
  // The pointers borrow the strings of argv and env, which outlive the call; posix_spawn takes
  // char* but leaves the text alone.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so rc is what strerror gets, not errno.
  if (int rc = ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()); rc != 0) {
    die("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  return pid;
}

bool other_copy_running() {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::error_code ec;
    const fs::path exe = fs::read_symlink(fs::path("/proc") / e->d_name / "exe", ec);
    // The link cannot be read for kernel threads, processes just ended or those of other users;
    // they are passed over.
    if (ec) continue;
    std::string name = exe.filename().string();
    // Linux adds this 10-character suffix when the running binary was replaced or removed, as a
    // rebuild does.
    if (name.ends_with(" (deleted)")) name.resize(name.size() - 10);
    if (name == "merivane" || name == "merivane-shell") found = true;
  }
  ::closedir(proc);
  return found;
}

Xvfb start_xvfb() {
  int fds[2];
  if (::pipe(fds) != 0) die("pipe failed");
  Xvfb x;
  // The write end must stay inheritable: Xvfb picks a free display and writes its number there.
  x.pid = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten",
                 "tcp", "-br"},
                current_env());
  ::close(fds[1]);
  // With the parent's write end closed, a server that dies early gives end of file instead of a
  // hang; "99\n" becomes ":99".
  std::string number;
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) die("Xvfb did not start");
  x.display = ":" + number;
  g_xvfb = x.pid;
  return x;
}

void stop_xvfb(const Xvfb& xvfb) {
  ::kill(xvfb.pid, SIGTERM);
  ::waitpid(xvfb.pid, nullptr, 0);
  // The pid is reaped and may be reused, so a later die must not signal it.
  g_xvfb = 0;
}

PlanFolder make_plan_folder(const fs::path& bench_dir, const std::string& prefix) {
  const fs::path generator = bench_dir / "generate-heavy-plan";
  if (!fs::exists(generator)) die("missing " + generator.string());
  // mkdtemp replaces the X's in place, so tmpl then holds the real folder name.
  std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) die("cannot make a temporary folder");
  PlanFolder folder{tmpl, fs::path(tmpl) / "plan.db", fs::path(tmpl) / "data-home"};
  const pid_t gen = spawn({generator.string(), folder.plan.string()}, current_env());
  int status = 0;
  ::waitpid(gen, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("generate-heavy-plan failed");
  fs::create_directories(folder.data_home / "com.merivane");
  std::ofstream(folder.data_home / "com.merivane" / "app-prefs.json")
      << R"({"update_check": false, "skipped_version": null, "last_check": null})";
  return folder;
}

// Sorts its own copy and needs at least one value; {10, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace window_bench
