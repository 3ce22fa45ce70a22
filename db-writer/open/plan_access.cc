#include "db-writer/open/plan_access.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "db-writer/open/write_open.h"

namespace db {
namespace {

// Below this the disk cannot take a commit's journal and pages: a plan on
// it is refused as a full disk rather than with the library's open failure.
constexpr unsigned long long kRoomNeeded = 1ull << 20;

std::filesystem::path folder_of(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// Takes every permission bit outside `most` off what `st` describes at `at`
// when this user owns it; the bits within `most` stay as they are, so
// nothing is ever granted, and the setuid, setgid and sticky bits are kept
// (a setgid folder keeps handing its group to what is made in it). True
// when it changed.
bool restrict_to_owner(const std::filesystem::path& at, const struct stat& st, mode_t most) {
  const mode_t bits = st.st_mode & 0777;
  if (st.st_uid != ::geteuid() || (bits & ~most) == 0) return false;
  return ::chmod(at.c_str(), (st.st_mode & 07000) | (bits & most)) == 0;
}

// A folder this process may make private: its own, not shared by every user
// (sticky, like /tmp), not the root.
bool restrict_folder(const std::filesystem::path& folder) {
  struct stat st {};
  if (folder == "/" || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_ISVTX) != 0) {
    return false;
  }
  return restrict_to_owner(folder, st, 0700);
}

}  // namespace

namespace {

// The program's own folder that `folder` lies in (itself included), if any.
std::optional<std::filesystem::path> own_folder_of(const std::filesystem::path& folder) {
  for (std::filesystem::path p = std::filesystem::absolute(folder).lexically_normal(); p.has_relative_path();
       p = p.parent_path()) {
    if (p.filename() == kAppFolderName) return p;
  }
  return std::nullopt;
}

// Takes the bits of others off each folder from `folder` up to the program's
// own folder, when `folder` lies in one, and off the files in them (the
// preferences, the start-up lock, the plan). True when it changed any.
bool restrict_own_folders(const std::filesystem::path& folder) {
  const auto own = own_folder_of(folder);
  if (!own) return false;
  bool changed = false;
  for (std::filesystem::path p = std::filesystem::absolute(folder).lexically_normal();; p = p.parent_path()) {
    changed |= restrict_folder(p);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(p, ec)) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        changed |= restrict_to_owner(entry.path(), st, 0600);
      }
    }
    if (p == *own || !p.has_relative_path()) break;
  }
  return changed;
}

// Every file and folder below `folder` (links not followed).
bool restrict_below(const std::filesystem::path& folder) {
  bool changed = false;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      changed |= restrict_to_owner(it->path(), st, 0700);
    } else if (S_ISREG(st.st_mode)) {
      changed |= restrict_to_owner(it->path(), st, 0600);
    }
  }
  return changed;
}

void say_made_private(const std::filesystem::path& folder) {
  std::fprintf(stderr, "Merivane made its folder %s readable by you only.\n", folder.c_str());
  std::fflush(stderr);
}

}  // namespace

std::expected<void, int> make_private_folders(const std::filesystem::path& folder, Below below) {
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
  bool changed = restrict_own_folders(folder);
  if (below == Below::Private) changed |= restrict_below(folder);
  if (changed) say_made_private(folder);
  return {};
}

namespace {

// A plan of another user that others may read stays so: only its owner may
// change its bits. Said once per plan in the process's life, not at every
// write-open of a long-running window.
void say_left_open_once(const std::string& path) {
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard lock(mutex);
  if (!said.insert(path).second) return;
  std::fprintf(stderr,
               "Your plan at %s belongs to another user and others may read it: Merivane cannot make it readable "
               "by you only. Make it yours (chown) or have its owner take the others' permissions away "
               "(chmod go-rwx).\n",
               path.c_str());
}

}  // namespace

void make_plan_private(const std::string& path) {
  bool file_changed = false;
  struct stat st {};
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const std::string file = path + suffix;
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) file_changed |= restrict_to_owner(file, st, 0600);
  }
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != ::geteuid() && (st.st_mode & 077) != 0) {
    say_left_open_once(path);
  }
  // The plan's folder and those above it up to the program's own folder
  // (which holds the preferences too; an earlier release made them under
  // the umask), only when the plan lies in the program's folder: a plan the
  // user keeps elsewhere (in Documents, in the home folder itself) leaves
  // its folder as the user set it.
  const bool folder_changed = restrict_own_folders(folder_of(path));
  if (folder_changed) {
    std::fprintf(stderr, "Merivane made your plan at %s and its folder readable by you only.\n", path.c_str());
  } else if (file_changed) {
    std::fprintf(stderr, "Merivane made your plan at %s readable by you only.\n", path.c_str());
  }
  std::fflush(stderr);
}

namespace {

// Whether `at` may be written: the system's answer, and for root, which
// passes every such check, the owner's write bit.
bool may_write(const char* at, const struct stat& st) {
  return ::access(at, W_OK) == 0 && (::geteuid() != 0 || (st.st_mode & S_IWUSR) != 0);
}

// The nearest folder above `folder` that can be seen but not entered, when
// `folder` cannot be looked at for want of the right to enter one above it.
std::string closed_folder_above(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0 || errno != EACCES) return {};
  for (std::filesystem::path above = folder.parent_path(); !above.empty(); above = above.parent_path()) {
    if (::stat(above.c_str(), &st) == 0) {
      return S_ISDIR(st.st_mode) && ::access(above.c_str(), X_OK) != 0 ? above.string() : std::string();
    }
    if (above == above.parent_path()) break;
  }
  return {};
}

// The nearest of `folder` and the folders above it that is there but is no
// folder (a file where a folder should be), when `folder` is not there.
std::string non_folder_above(const std::filesystem::path& folder) {
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::string() : at.string();
    if (errno != ENOENT && errno != ENOTDIR) return {};
    if (at == at.parent_path()) break;
  }
  return {};
}

}  // namespace

PlanAccess plan_access_of(const std::string& path) {
  PlanAccess a;
  const std::filesystem::path folder = folder_of(path);
  struct stat st {};
  a.exists = ::stat(path.c_str(), &st) == 0;
  if (a.exists) {
    a.is_folder = S_ISDIR(st.st_mode);
    a.is_other_kind = !a.is_folder && !S_ISREG(st.st_mode);
    a.owned_by_other = st.st_uid != ::geteuid();
    a.readable = ::access(path.c_str(), R_OK) == 0;
    a.writable = may_write(path.c_str(), st);
  }
  a.folder_exists = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (a.folder_exists) {
    a.folder_owned_by_other = st.st_uid != ::geteuid();
    a.folder_writable = may_write(folder.c_str(), st);
    a.folder_enterable = ::access(folder.c_str(), X_OK) == 0;
  } else {
    a.closed_above = closed_folder_above(folder);
    a.file_above = non_folder_above(folder);
  }
  // The folder may be missing too (the first start could not make it):
  // the nearest one that exists is on the same disk.
  std::filesystem::path probe = folder;
  struct statvfs fs {};
  while (::statvfs(probe.c_str(), &fs) != 0 && probe.has_parent_path() && probe != probe.parent_path()) {
    probe = probe.parent_path();
  }
  if (!a.folder_exists) {
    std::filesystem::path above = folder;
    while (::lstat(above.c_str(), &st) != 0 && above.has_parent_path() && above != above.parent_path()) {
      above = above.parent_path();
    }
    a.folder_makeable = ::stat(above.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && above != folder &&
                        ::access(above.c_str(), W_OK | X_OK) == 0;
  }
  if (::statvfs(probe.c_str(), &fs) == 0) {
    a.disk_full = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kRoomNeeded;
    a.read_only_disk = (fs.f_flag & ST_RDONLY) != 0;
  }
  // The copy is written beside and then renamed over the name: only a folder
  // there, or a file of another user in a shared folder not ours, stops that.
  struct stat copy {};
  if (::lstat(safety_copy_path(path).c_str(), &copy) == 0) {
    struct stat in {};
    const bool shared = ::stat(folder.c_str(), &in) == 0 && (in.st_mode & S_ISVTX) != 0 && in.st_uid != ::geteuid();
    a.safety_copy_blocked = S_ISDIR(copy.st_mode) || (shared && copy.st_uid != ::geteuid() && ::geteuid() != 0);
  }
  return a;
}

namespace {

// What stops the file's use, as the one mapping below finds it.
enum class Cause {
  DiskFull,
  ReadOnlyDisk,
  CannotCreateOnReadOnlyDisk,
  FolderInPlace,
  NotAPlanFile,
  ClosedFolder,
  ClosedAbove,
  FileAbove,
  MissingFolder,
  NoPlanYet,
  Unreadable,
  UnreadableOfOther,
  CannotCreateInReadOnlyFolder,
  CannotCreateInFolderOfOther,
  Damaged,
  OwnedByOther,
  ReadOnly,
  FolderOfOther,
  ReadOnlyFolder,
};

// What the failure itself said, beside the facts of the file system.
struct Failure {
  bool disk_full = false;  // the write ran out of room
  bool damaged = false;    // the file is no database or is damaged
  // The failure came from writing the file: a write, or a read that had to
  // roll back a write a crash left in a journal.
  bool writing = false;
  // The write makes a new file beside the old one and moves it into place
  // (the settings), so only what stops making a file in the folder counts.
  bool makes_new_file = false;
};

std::optional<Cause> cause_of(const PlanAccess& access, const Failure& failure) {
  if (failure.disk_full) return Cause::DiskFull;
  if (access.is_folder) return Cause::FolderInPlace;
  if (access.is_other_kind) return Cause::NotAPlanFile;
  // A folder this user may not enter hides whether the file is there: the
  // folder is the cause either way, the plan's own or one above it.
  if (access.folder_exists && !access.folder_enterable) return Cause::ClosedFolder;
  if (!access.folder_exists && !access.closed_above.empty()) return Cause::ClosedAbove;
  if (!access.folder_exists && !access.file_above.empty()) return Cause::FileAbove;
  if (!access.exists || failure.makes_new_file) {
    // The file could not be made: on a disk mounted read-only (which may
    // also tell no room), on a full disk, with no folder to make it in, or in
    // a folder it may not write, that is why. A plan that could be made is
    // not there because nothing has made it yet.
    if (access.read_only_disk) return Cause::CannotCreateOnReadOnlyDisk;
    if (access.disk_full) return Cause::DiskFull;
    if (!access.folder_exists) {
      return access.folder_makeable && !failure.makes_new_file ? Cause::NoPlanYet : Cause::MissingFolder;
    }
    if (!access.folder_writable) {
      return access.folder_owned_by_other ? Cause::CannotCreateInFolderOfOther : Cause::CannotCreateInReadOnlyFolder;
    }
    if (failure.makes_new_file) return std::nullopt;
    return Cause::NoPlanYet;
  }
  if (failure.damaged) return Cause::Damaged;
  // Neither a read nor a write can start on a file this user may not read.
  if (!access.readable) return access.owned_by_other ? Cause::UnreadableOfOther : Cause::Unreadable;
  if (!failure.writing) return std::nullopt;
  // No bits of the file or its folder can make it writable on such a disk.
  if (access.read_only_disk) return Cause::ReadOnlyDisk;
  if (access.owned_by_other && !access.writable) return Cause::OwnedByOther;
  if (!access.writable) return Cause::ReadOnly;
  if (!access.folder_writable) return access.folder_owned_by_other ? Cause::FolderOfOther : Cause::ReadOnlyFolder;
  if (access.disk_full) return Cause::DiskFull;
  return std::nullopt;
}

std::string plan_sentence(Cause cause, const std::string& path, const PlanAccess& access) {
  switch (cause) {
    case Cause::ClosedAbove: return closed_above_text(path, access.closed_above);
    case Cause::FileAbove: return file_above_text(path, access.file_above);
    case Cause::DiskFull: return disk_full_text();
    case Cause::ReadOnlyDisk: return read_only_disk_text(path);
    case Cause::CannotCreateOnReadOnlyDisk: return cannot_create_on_read_only_disk_text(path);
    case Cause::FolderInPlace: return folder_in_place_text(path);
    case Cause::NotAPlanFile: return not_a_plan_file_text(path);
    case Cause::ClosedFolder: return closed_folder_text(path);
    case Cause::MissingFolder: return missing_folder_text(path);
    case Cause::NoPlanYet: return no_plan_yet_text(path);
    case Cause::Unreadable: return unreadable_text(path);
    case Cause::UnreadableOfOther: return unreadable_of_other_text(path);
    case Cause::CannotCreateInReadOnlyFolder: return cannot_create_in_read_only_folder_text(path);
    case Cause::CannotCreateInFolderOfOther: return cannot_create_in_folder_of_other_text(path);
    case Cause::Damaged: return damaged_text(path);
    case Cause::OwnedByOther: return owned_by_other_text(path);
    case Cause::ReadOnly: return read_only_text(path);
    case Cause::FolderOfOther: return folder_owned_by_other_text(path);
    case Cause::ReadOnlyFolder: return read_only_folder_text(path);
  }
  return {};
}

// The settings are read from their file and saved as a new file moved over
// it: only what stands in the file's place and the causes that stop making a
// file in their folder reach here.
std::optional<std::string> settings_sentence(Cause cause, const std::string& path, const PlanAccess& access) {
  switch (cause) {
    case Cause::ClosedAbove: return settings_closed_above_text(path, access.closed_above);
    case Cause::FileAbove: return settings_file_above_text(path, access.file_above);
    case Cause::DiskFull: return settings_disk_full_text();
    case Cause::ReadOnlyDisk:
    case Cause::CannotCreateOnReadOnlyDisk: return settings_read_only_disk_text(path);
    case Cause::FolderInPlace: return settings_folder_in_place_text(path);
    case Cause::NotAPlanFile: return settings_not_a_file_text(path);
    case Cause::ClosedFolder: return settings_closed_folder_text(path);
    case Cause::MissingFolder: return settings_missing_folder_text(path);
    case Cause::CannotCreateInReadOnlyFolder: return settings_read_only_folder_text(path);
    case Cause::CannotCreateInFolderOfOther: return settings_folder_of_other_text(path);
    default: return std::nullopt;
  }
}

std::optional<std::string> refusal_text(const std::string& path, const PlanAccess& access, int failure_code,
                                        bool writing) {
  // An empty path names no file: nothing here can be said about it.
  if (path.empty()) return std::nullopt;
  const int primary = failure_code & 0xff;
  const auto cause = cause_of(access, {.disk_full = primary == SQLITE_FULL,
                                       .damaged = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT,
                                       // A read that must first roll back a write a crash left (a
                                       // hot journal) writes the file: what stops a write stops it too.
                                       .writing = writing || primary == SQLITE_READONLY});
  if (!cause) return std::nullopt;
  return plan_sentence(*cause, path, access);
}

}  // namespace

std::optional<std::string> plan_refusal_text(const std::string& path, const PlanAccess& access, int failure_code) {
  return refusal_text(path, access, failure_code, true);
}

std::optional<std::string> plan_read_refusal_text(const std::string& path, const PlanAccess& access, int failure_code) {
  return refusal_text(path, access, failure_code, false);
}

std::optional<std::string> plan_create_refusal_text(const std::string& path, const PlanAccess& access,
                                                    int failure_code) {
  if (path.empty()) return std::nullopt;
  const auto cause =
      cause_of(access, {.disk_full = (failure_code & 0xff) == SQLITE_FULL, .writing = true, .makes_new_file = true});
  if (!cause) return std::nullopt;
  return plan_sentence(*cause, path, access);
}

std::optional<std::string> old_plan_read_refusal_text(const std::string& path, const PlanAccess& access) {
  if (auto cause = refusal_text(path, access, 0, true)) return cause;
  if (access.safety_copy_blocked) return safety_copy_text(path);
  // Nothing stops the write-open from bringing it up to date: none has run
  // since this version came (the runner started without its start-up step).
  return not_updated_text(path);
}

std::optional<std::string> settings_refusal_text(const std::string& path, const PlanAccess& access, int error) {
  const auto cause =
      cause_of(access, {.disk_full = error == ENOSPC || error == EDQUOT, .writing = true, .makes_new_file = true});
  if (!cause) return std::nullopt;
  return settings_sentence(*cause, path, access);
}

std::string disk_full_text() { return "The disk holding your plan is full: free some space and start Merivane again."; }

std::string read_only_disk_text(const std::string& path) {
  return fmt::format(
      "Your plan at {} is on a disk that is mounted read-only: mount the disk writable (or move your plan to one "
      "that is) and start Merivane again.",
      path);
}

std::string cannot_create_on_read_only_disk_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot create your plan in {}: it is on a disk that is mounted read-only. Mount the disk writable "
      "and start Merivane again.",
      folder_of(path).string());
}

std::string owned_by_other_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot write your plan at {}: it belongs to another user. Make it yours again (chown) and start "
      "Merivane again.",
      path);
}

std::string unreadable_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot read your plan at {}: its permissions let nobody read it. Give yourself read and write "
      "permission back (chmod u+rw) and start Merivane again.",
      path);
}

std::string unreadable_of_other_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot read your plan at {}: it belongs to another user. Make it yours again (chown) and start "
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

std::string not_updated_text(const std::string& path) {
  return fmt::format(
      "Your plan at {} is from an earlier version of Merivane and has not been brought up to date yet: start "
      "Merivane normally (merivane-cmd without --no-startup) and it will be.",
      path);
}

std::string safety_copy_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot bring your plan at {} up to date: the safety copy it makes first cannot be written at {}. "
      "Move away what is at that path (or make its folder yours to write) and start Merivane again.",
      path, safety_copy_path(path));
}

std::string damaged_text(const std::string& path) {
  return fmt::format(
      "The file at {} is not a Merivane plan or is damaged: put a backup of your plan in its place and start "
      "Merivane again.",
      path);
}

std::string folder_in_place_text(const std::string& path) {
  return fmt::format("There is a folder at {} where your plan file should be: move it away and start Merivane again.",
                     path);
}

std::string not_a_plan_file_text(const std::string& path) {
  return fmt::format(
      "What is at {} is not a plan file (it is a pipe, a device or a socket): move it away and start Merivane "
      "again.",
      path);
}

std::string no_plan_yet_text(const std::string& path) {
  return fmt::format(
      "There is no plan at {} yet: start Merivane normally once (merivane-cmd without --no-startup) and it will "
      "make one.",
      path);
}

std::string missing_folder_text(const std::string& path) {
  return fmt::format(
      "The folder of your plan at {} is missing and cannot be made: make sure the folders above it exist and are "
      "yours to write, and start Merivane again.",
      path);
}

std::string closed_above_text(const std::string& path, const std::string& above) {
  return fmt::format(
      "Merivane cannot reach your plan at {}: the folder {} is closed to you. Let yourself open it (chmod u+rx) "
      "and start Merivane again.",
      path, above);
}

std::string settings_closed_above_text(const std::string& path, const std::string& above) {
  return fmt::format(
      "Merivane cannot reach its settings at {}: the folder {} is closed to you. Let yourself open it (chmod u+rx) "
      "and try again.",
      path, above);
}

std::string file_above_text(const std::string& path, const std::string& above) {
  return fmt::format(
      "Merivane cannot reach your plan at {}: there is a file at {} where a folder should be. Move that file away "
      "and start Merivane again.",
      path, above);
}

std::string settings_file_above_text(const std::string& path, const std::string& above) {
  return fmt::format(
      "Merivane cannot reach its settings at {}: there is a file at {} where a folder should be. Move that file "
      "away and try again.",
      path, above);
}

std::string closed_folder_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot create or open your plan in {}: the folder is closed to you. Let yourself open it "
      "(chmod u+rwx) and start Merivane again.",
      folder_of(path).string());
}

std::string cannot_create_in_read_only_folder_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot create your plan in {}: the folder is read-only. Make it writable (chmod u+w) and start "
      "Merivane again.",
      folder_of(path).string());
}

std::string cannot_create_in_folder_of_other_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot create your plan in {}: the folder belongs to another user. Make the folder yours again "
      "(chown) and start Merivane again.",
      folder_of(path).string());
}

std::string settings_disk_full_text() {
  return "The disk holding Merivane's settings is full: free some space and try again.";
}

std::string settings_read_only_disk_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot save its settings in {}: it is on a disk that is mounted read-only. Mount the disk writable "
      "and try again.",
      folder_of(path).string());
}

std::string settings_folder_in_place_text(const std::string& path) {
  return fmt::format("There is a folder at {} where Merivane's settings file should be: move it away and try again.",
                     path);
}

std::string settings_not_a_file_text(const std::string& path) {
  return fmt::format(
      "What is at {} is not Merivane's settings file (it is a pipe, a device or a socket): move it away and try "
      "again.",
      path);
}

std::string settings_closed_folder_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot save its settings in {}: the folder is closed to you. Let yourself open it (chmod u+rwx) and "
      "try again.",
      folder_of(path).string());
}

std::string settings_missing_folder_text(const std::string& path) {
  return fmt::format(
      "The folder of Merivane's settings at {} is missing and cannot be made: make sure the folders above it exist "
      "and are yours to write, and try again.",
      path);
}

std::string settings_read_only_folder_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot save its settings in {}: the folder is read-only. Make it writable (chmod u+w) and try again.",
      folder_of(path).string());
}

std::string settings_folder_of_other_text(const std::string& path) {
  return fmt::format(
      "Merivane cannot save its settings in {}: the folder belongs to another user. Make the folder yours again "
      "(chown) and try again.",
      folder_of(path).string());
}

}  // namespace db
