/*
 * Builds process entries from the text files and links under Linux's /proc. The listing walks the
 * directory and passes each numeric name to the single-process reader, which joins stat, status
 * and the exe link. Nothing is locked, so a process can exit between two reads; it is then left
 * out or reported as absent, not raised as an error.
 */
#include "app/startup/process_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace app {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  // Copies until end of file, because /proc files report a size of 0 and cannot be sized
  // beforehand.
  s << in.rdbuf();
  return s.str();
}

fs::path read_exe(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  if (ec) return {};
  std::string text = target.string();
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux adds this suffix once the running file is unlinked: "/opt/a (deleted)" becomes "/opt/a",
  // which still compares equal to the path it was started from.
  if (text.ends_with(kDeleted)) text.resize(text.size() - kDeleted.size());
  return text;
}

}  // namespace

std::optional<ProcessEntry> read_process(std::uint32_t pid) {
  const fs::path dir = fs::path("/proc") / std::to_string(pid);
  auto stat = read_small_file(dir / "stat");
  auto status = read_small_file(dir / "status");
  if (!stat || !status) return std::nullopt;

  ProcessEntry e;
  e.pid = pid;
  // The name in parentheses may itself hold blanks and ")"; the fields after
  // the last ")" are fixed: state is the 3rd field, starttime the 22nd.
  auto close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // For "42 (a) b) S 1" this leaves " S 1", so the first field read is number 3.
  std::istringstream fields(stat->substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 3) e.state = field.empty() ? '?' : field[0];
    if (i == 22) {
      if (std::from_chars(field.data(), field.data() + field.size(), e.start_time).ec != std::errc()) {
        return std::nullopt;
      }
    }
  }
  auto uid_at = status->find("\nUid:");
  if (uid_at == std::string::npos) return std::nullopt;
  // Skips the five characters of "\nUid:"; of the ids that follow, the first is the real one.
  std::istringstream uid_line(status->substr(uid_at + 5));
  long long uid = -1;
  if (!(uid_line >> uid) || uid < 0) return std::nullopt;
  e.uid = static_cast<uid_t>(uid);
  e.exe = read_exe(dir / "exe");
  return e;
}

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::uint32_t pid = 0;
    auto [p, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number that fits: "42" passes, "self" fails to parse, and "4x"
    // stops short of its end.
    if (err != std::errc() || p != name.data() + name.size()) continue;
    if (auto e = read_process(pid)) out.push_back(std::move(*e));
  }
  return out;
}

fs::path own_executable() { return read_exe("/proc/self/exe"); }

bool has_file_open(std::uint32_t pid, dev_t device, ino_t inode) {
  std::error_code ec;
  for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    struct stat st {};
    // stat follows the descriptor's link to the open file itself. Both numbers are compared
    // because an inode is unique only within its device.
    if (::stat(it->path().c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) return true;
  }
  return false;
}

}  // namespace app
