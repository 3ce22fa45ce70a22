#include "db-writer/open/startup.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "db-writer/helpers.h"
#include "db-writer/migration/migrate.h"
#include "db-writer/open/plan_access.h"
#include "db-writer/open/write_open.h"
#include "db-writer/schema/schema_texts.h"
#include "sqlite/files.h"

namespace db {

namespace {

// Keeps the start-up steps of this process apart (other copies are kept
// out by the start-up gate).
std::mutex startup_mutex;

void log_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// What is at a path: nothing (or an empty regular file, which holds no plan
// and is built over), or something to open.
enum class Entry { Absent, Present };

Entry entry_at(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Entry::Absent;
  if (S_ISREG(st.st_mode) && st.st_size == 0) return Entry::Absent;
  return Entry::Present;
}

// A plan the step could not open or make is named as the commands name it
// (the sentence with its cause and way out) when the one mapping knows the
// cause; else the step that failed, with the library's words. Answers the
// line.
std::string log_failure(std::string_view step, const WriteError& error) {
  std::string line = error.is_refusal() ? error.text() : fmt::format("{}: {}", step, error.text());
  log_line(line);
  return line;
}

std::optional<StartupFailure> run_startup_step(const std::expected<std::string, std::string>& path,
                                               engine::Date today) {
  if (!path) {
    log_line(fmt::format("could not resolve the database path: {}", path.error()));
    return std::nullopt;
  }
  if (entry_at(*path) == Entry::Present) {
    auto conn = open_rw(*path, today);
    if (conn) return std::nullopt;
    log_failure("startup migration failed (will retry on first write)", conn.error());
    return StartupFailure{.not_made = std::nullopt, .not_opened = true};
  }
  if (auto made = create_fresh_db(*path, today); !made) {
    return StartupFailure{.not_made = log_failure("first-run database creation failed", made.error())};
  }
  return std::nullopt;
}

std::expected<void, int> fsync_file(const std::string& path) {
  auto opened = sqlite::open_file(path, O_RDONLY);
  if (!opened) return std::unexpected(opened.error().error);
  const int fd = *opened;
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) return std::unexpected(err);
  return {};
}

// A journal or write-ahead log beside a path that holds no database was left
// by a database that is gone (deleted after a crash, say). SQLite would play
// it into whatever file next takes the name, mixing the old plan's pages into
// the new one, so it goes before the new file is moved in.
void remove_orphaned_journals(const std::string& path) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

std::filesystem::path folder_of_plan(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// Holds the plan's folder locked (flock on the folder itself, so no file is
// added beside the plan) while a first build checks, builds and moves its
// file into place; released when the process ends however it ends. `held`
// is false where the folder cannot be opened or locked.
struct FolderLock {
  int fd = -1;
  bool held = false;
  explicit FolderLock(const std::filesystem::path& folder)
      : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd < 0) return;
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    held = rc == 0;
  }
  ~FolderLock() {
    if (fd >= 0) ::close(fd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
};

// Builds that a crash left beside the plan ("<plan>.creating" and
// "<plan>.creating-XXXXXX" with their journals). Called only while the
// folder's lock is held, when no other build can be running.
void remove_left_builds(const std::string& path) {
  const std::filesystem::path folder = folder_of_plan(path);
  const std::string prefix = std::filesystem::path(path).filename().string() + ".creating";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().starts_with(prefix)) ::unlink(entry.path().c_str());
  }
}

}  // namespace

std::optional<StartupFailure> startup_open_database(const std::expected<std::string, std::string>& path,
                                                    engine::Date today) {
  std::lock_guard lock(startup_mutex);
  return run_startup_step(path, today);
}

namespace {

WriteResult<void> build_fresh_db(const std::string& path, engine::Date today) {
  if (entry_at(path) == Entry::Present) return {};
  // An empty path names no file; the build would land in the working folder
  // and could never be moved into place.
  if (path.empty()) {
    auto refused = open_connection(path, sqlite::OpenMode::Create);
    if (!refused) return std::unexpected(WriteError::sqlite(refused.error()));
  }

  const std::filesystem::path final_path(path);
  if (auto parent = final_path.parent_path(); !parent.empty()) {
    if (auto made = make_private_folders(parent); !made) {
      return std::unexpected(WriteError::failure(
          fmt::format("could not create the folder {} ({})", parent.string(), std::strerror(made.error()))));
    }
  }

  // Root may make a file in any folder, yet a folder whose owner took its
  // write bit away is read-only to it too, and the write-open refuses every
  // write to a plan in it: no plan is made there, and the user is told why
  // as any other user is.
  if (const PlanAccess access = plan_access_of(path); access.folder_exists && !access.folder_writable) {
    if (auto sentence = plan_create_refusal_text(path, access, 0))
      return std::unexpected(WriteError::refusal(*sentence));
  }

  // Runners started at the same moment on a plan that is not there yet each
  // come here. The first to hold the folder's lock builds; the others wait
  // and then find its plan. Where the folder cannot be locked each builds in
  // a file of its own and only the first move lands.
  FolderLock lock(folder_of_plan(path));
  if (entry_at(path) == Entry::Present) return {};
  if (lock.held) remove_left_builds(path);

  std::string build = path + ".creating-XXXXXX";
  // The plan is the household's money: readable by its owner only (mkstemp
  // makes it 0600 whatever the umask). SQLite opens the empty file as a new
  // database and gives its journal the same bits.
  const int fd = ::mkstemp(build.data());
  if (fd < 0) {
    return std::unexpected(
        WriteError::failure(fmt::format("could not create the database {}.creating ({})", path, std::strerror(errno))));
  }
  ::close(fd);
  // A build that fails part way (a full disk, say), or that lost to another,
  // leaves nothing behind.
  struct RemoveUnlessMoved {
    const std::string& at;
    bool moved = false;
    ~RemoveUnlessMoved() {
      if (moved) return;
      ::unlink(at.c_str());
      ::unlink((at + "-journal").c_str());
    }
  } cleanup{build};
  {
    auto conn = open_connection(build, sqlite::OpenMode::Create);
    if (!conn) return std::unexpected(WriteError::sqlite(conn.error()));
    if (auto r = conn->exec(schema::fresh_build_batch()); !r) return std::unexpected(WriteError::sqlite(r.error()));
    if (auto r = migrate::run(*conn, today); !r) return r;
  }
  // The new file must be on disk before its name is: a crash after the move
  // must not leave a plan file that holds nothing.
  if (auto flushed = fsync_file(build); !flushed) {
    return std::unexpected(WriteError::failure(
        fmt::format("could not move the new database into {} ({})", path, std::strerror(flushed.error()))));
  }

  // Only an empty file may be replaced; a real database that appeared while
  // this one was built wins, and the new one is dropped.
  const bool replace_empty = ::access(path.c_str(), F_OK) == 0 && entry_at(path) == Entry::Absent;
  if (entry_at(path) == Entry::Absent) remove_orphaned_journals(path);
  if (!replace_empty) {
    if (::renameat2(AT_FDCWD, build.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
      cleanup.moved = true;
      // The file is in place; a folder that cannot be flushed does not undo that.
      (void)fsync_folder_of(path);
      return {};
    }
    const int err = errno;
    if (err == EEXIST) return {};
    if (err != EINVAL && err != ENOSYS) {
      return std::unexpected(
          WriteError::failure(fmt::format("could not move the new database into {} ({})", path, std::strerror(err))));
    }
    // The file system cannot refuse to replace; fall back to a check and a
    // plain rename.
    if (entry_at(path) == Entry::Present) return {};
  }
  if (::rename(build.c_str(), path.c_str()) != 0) {
    return std::unexpected(
        WriteError::failure(fmt::format("could not move the new database into {} ({})", path, std::strerror(errno))));
  }
  cleanup.moved = true;
  (void)fsync_folder_of(path);
  return {};
}

}  // namespace

WriteResult<void> create_fresh_db(const std::string& path, engine::Date today) {
  auto made = build_fresh_db(path, today);
  if (!made && !made.error().is_refusal()) {
    if (auto sentence = plan_create_refusal_text(path, plan_access_of(path), made.error().code)) {
      return std::unexpected(WriteError::refusal(*sentence));
    }
  }
  return made;
}

}  // namespace db
