#include "db-writer/plan_access.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace db {
namespace {

// Below this the disk cannot take a commit's journal and pages: a plan on
// it is refused as a full disk rather than with the library's open failure.
constexpr unsigned long long kRoomNeeded = 1ull << 20;

std::filesystem::path folder_of(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// Sets `bits` on what `st` describes at `at` when this user owns it and it
// grants more; true when it changed.
bool restrict_to_owner(const std::filesystem::path& at, const struct stat& st, mode_t bits) {
  if (st.st_uid != ::geteuid() || (st.st_mode & 0777) == bits) return false;
  if ((st.st_mode & 0777 & ~bits) == 0) return false;  // already no more than asked
  return ::chmod(at.c_str(), bits) == 0;
}

}  // namespace

std::expected<void, int> make_private_folders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      // A file where a folder should be: nothing can be made inside it.
      if (!S_ISDIR(st.st_mode)) return std::unexpected(ENOTDIR);
      break;
    }
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;  // made meanwhile by another step
      return std::unexpected(errno);
    }
    if (::chmod(it->c_str(), 0700) != 0) return std::unexpected(errno);
  }
  return {};
}

void make_plan_private(const std::string& path) {
  bool changed = false;
  struct stat st {};
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const std::string file = path + suffix;
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) changed |= restrict_to_owner(file, st, 0600);
  }
  const std::filesystem::path folder = folder_of(path);
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) == 0 && folder != "/") {
    changed |= restrict_to_owner(folder, st, 0700);
  }
  if (changed) {
    std::fprintf(stderr, "Merivane made your plan at %s and its folder readable by you only.\n", path.c_str());
    std::fflush(stderr);
  }
}

PlanAccess plan_access_of(const std::string& path) {
  PlanAccess a;
  const std::filesystem::path folder = folder_of(path);
  struct stat st {};
  a.exists = ::stat(path.c_str(), &st) == 0;
  if (a.exists) {
    a.owned_by_other = st.st_uid != ::geteuid();
    a.readable = ::access(path.c_str(), R_OK) == 0;
    a.writable = ::access(path.c_str(), W_OK) == 0;
  }
  if (::stat(folder.c_str(), &st) == 0) {
    a.folder_owned_by_other = st.st_uid != ::geteuid();
    a.folder_writable = ::access(folder.c_str(), W_OK) == 0;
  }
  // The folder may be missing too (the first start could not make it):
  // the nearest one that exists is on the same disk.
  std::filesystem::path probe = folder;
  struct statvfs fs {};
  while (::statvfs(probe.c_str(), &fs) != 0 && probe.has_parent_path() && probe != probe.parent_path()) {
    probe = probe.parent_path();
  }
  if (::statvfs(probe.c_str(), &fs) == 0) {
    a.disk_full = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kRoomNeeded;
  }
  return a;
}

std::optional<std::string> plan_refusal_text(const std::string& path, const PlanAccess& access, bool full_reported) {
  if (full_reported) return disk_full_text();
  if (!access.exists) {
    // The first start could not build the file: on a full disk, that is why.
    if (access.disk_full) return disk_full_text();
    return std::nullopt;
  }
  if (access.owned_by_other && !access.writable) return owned_by_other_text(path);
  if (!access.writable) return read_only_text(path);
  if (!access.folder_writable) {
    return access.folder_owned_by_other ? folder_owned_by_other_text(path) : read_only_folder_text(path);
  }
  if (access.disk_full) return disk_full_text();
  return std::nullopt;
}

std::optional<std::string> plan_read_refusal_text(const std::string& path, const PlanAccess& access) {
  if (!access.exists) return access.disk_full ? std::optional(disk_full_text()) : std::nullopt;
  if (!access.readable && access.owned_by_other) return owned_by_other_text(path);
  return std::nullopt;
}

std::string disk_full_text() { return "The disk holding your plan is full: free some space and start Merivane again."; }

std::string owned_by_other_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot write your plan at {}: it belongs to another user. Make it yours again (chown) and start "
      "Merivane again.",
      path);
}

std::string read_only_text(const std::string& path) {
  return fmt::format("Your plan at {} is read-only: make it writable (chmod u+w) and start Merivane again.", path);
}

std::string folder_owned_by_other_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot write your plan at {}: its folder belongs to another user. Make the folder yours again "
      "(chown) and start Merivane again.",
      path);
}

std::string read_only_folder_text(const std::string& path) {
  return fmt::format(
      "The folder of your plan at {} is read-only: make it writable (chmod u+w) and start Merivane again.", path);
}

}  // namespace db
