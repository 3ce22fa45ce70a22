/*
 * Starts other programs without waiting for them to finish, and builds the download link of a
 * release. open_url succeeds once xdg-open has started, which says nothing of whether the page
 * opened.
 */
#include "app/shell/links.h"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "app/shell/semver.h"

extern char** environ;

namespace app {

std::expected<pid_t, std::string> start_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::unexpected(std::string("nothing to start"));
  std::vector<char*> args;
  // These pointers borrow argv's strings, which outlive the spawn call; the list must end in null.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp reports a missing program as its error (glibc uses a
  // vfork-like clone that waits for the exec).
  int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not read here.
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  // Reaps the child when it exits, so it does not stay a zombie; a wait broken by a signal is
  // repeated.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

std::expected<void, std::string> open_url(std::string_view url) {
  auto started = start_detached({"xdg-open", std::string(url)});
  if (!started) return std::unexpected(started.error());
  return {};
}

std::expected<std::string, std::string> download_link(std::string_view site, std::string_view version) {
  auto v = parse_semver(version);
  if (!v) return std::unexpected(fmt::format("bad version: {}", v.error()));
  if (!v->is_release()) return std::unexpected(fmt::format("not a release version: {}", version));
  // The link uses the text rebuilt from the parsed version, not the caller's own.
  std::string text = release_text(*v);
  return fmt::format("{}/releases/{}/Merivane_{}_x64.dmg", site, text, text);
}

}  // namespace app
