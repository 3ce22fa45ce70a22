#include "db-writer/open/write_open.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "db-loader/db_loader.h"
#include "db-writer/helpers.h"
#include "db-writer/migration/migrate.h"
#include "db-writer/open/plan_access.h"
#include "sqlite/files.h"

namespace db {
namespace {

// A failure of the safety copy: the system's reason, or our own when the
// copy did not come out equal to the file.
struct CopyFailure {
  std::string reason;
  bool disk_full = false;
};

std::string errno_text(int err) { return std::strerror(err); }

CopyFailure system_failure(int err) { return CopyFailure{errno_text(err), err == ENOSPC || err == EDQUOT}; }

CopyFailure library_failure(const sqlite::Error& e) { return CopyFailure{e.message, (e.code & 0xff) == SQLITE_FULL}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release_close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool read_all(int fd, char* data, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, data, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) {
      errno = EIO;
      return false;
    }
    data += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Reads the database file through SQLite's own file handle. Opening the file
// a second time and closing it would drop every POSIX lock this process
// holds on it, the read lock that keeps the copy consistent included.
class DatabaseFileReader {
 public:
  explicit DatabaseFileReader(sqlite3* db) {
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file_) != SQLITE_OK) file_ = nullptr;
  }
  bool ok() const { return file_ != nullptr && file_->pMethods != nullptr; }
  std::expected<sqlite3_int64, std::string> size() const {
    sqlite3_int64 n = 0;
    if (int rc = file_->pMethods->xFileSize(file_, &n); rc != SQLITE_OK) return std::unexpected(sqlite3_errstr(rc));
    return n;
  }
  std::expected<void, std::string> read(std::vector<char>& buf, sqlite3_int64 offset) const {
    int rc = file_->pMethods->xRead(file_, buf.data(), static_cast<int>(buf.size()), offset);
    if (rc != SQLITE_OK) return std::unexpected(sqlite3_errstr(rc));
    return {};
  }

 private:
  sqlite3_file* file_ = nullptr;
};

constexpr std::size_t kChunk = 1 << 20;

// Writes the file's bytes to `partial`, flushes it, reads it back and
// compares it with the file. The caller holds a read lock, so the file
// cannot change meanwhile.
std::expected<void, CopyFailure> copy_and_verify(const DatabaseFileReader& src, const std::string& partial,
                                                 mode_t mode) {
  auto size = src.size();
  if (!size) return std::unexpected(CopyFailure{size.error()});
  {
    auto made = create_exclusive(partial, mode);
    if (!made) return std::unexpected(system_failure(made.error()));
    Fd out(*made);
    std::vector<char> buf;
    for (sqlite3_int64 off = 0; off < *size; off += static_cast<sqlite3_int64>(buf.size())) {
      buf.resize(static_cast<std::size_t>(std::min<sqlite3_int64>(kChunk, *size - off)));
      if (auto r = src.read(buf, off); !r) return std::unexpected(CopyFailure{r.error()});
      if (!write_all(out.get(), buf.data(), buf.size())) return std::unexpected(system_failure(errno));
    }
    if (::fsync(out.get()) != 0) return std::unexpected(system_failure(errno));
    if (out.release_close() != 0) return std::unexpected(system_failure(errno));
  }
  auto reopened = sqlite::open_file(partial, O_RDONLY);
  if (!reopened) return std::unexpected(CopyFailure{errno_text(reopened.error().error)});
  Fd in(*reopened);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return std::unexpected(CopyFailure{errno_text(errno)});
  const CopyFailure differs{"the copy does not match the database file"};
  if (st.st_size != *size) return std::unexpected(differs);
  std::vector<char> want;
  std::vector<char> got;
  for (sqlite3_int64 off = 0; off < *size; off += static_cast<sqlite3_int64>(want.size())) {
    want.resize(static_cast<std::size_t>(std::min<sqlite3_int64>(kChunk, *size - off)));
    got.resize(want.size());
    if (auto r = src.read(want, off); !r) return std::unexpected(CopyFailure{r.error()});
    if (!read_all(in.get(), got.data(), got.size())) return std::unexpected(CopyFailure{errno_text(errno)});
    if (want != got) return std::unexpected(differs);
  }
  return {};
}

// A file in write-ahead-log mode keeps its latest commits beside the main
// file, so its bytes alone are not the plan. Such a file is copied page by
// page through SQLite's online backup (within the same read transaction) and
// the copy is checked by SQLite instead of byte for byte.
std::expected<void, CopyFailure> backup_and_verify(sqlite::Connection& conn, const std::string& partial, mode_t mode) {
  {
    // SQLite opens the empty file as an empty database and keeps its bits.
    auto made = create_exclusive(partial, mode);
    if (!made) return std::unexpected(system_failure(made.error()));
    ::close(*made);
    auto dest = open_connection(partial, sqlite::OpenMode::Create);
    if (!dest) return std::unexpected(library_failure(dest.error()));
    if (auto r = dest->backup_from(conn); !r) return std::unexpected(library_failure(r.error()));
    auto check = dest->query_optional_text("PRAGMA integrity_check");
    if (!check || !*check || **check != "ok") {
      return std::unexpected(CopyFailure{"the copy does not match the database file"});
    }
  }
  auto reopened = sqlite::open_file(partial, O_RDONLY);
  if (!reopened) return std::unexpected(system_failure(reopened.error().error));
  Fd copy(*reopened);
  if (::fsync(copy.get()) != 0) return std::unexpected(system_failure(errno));
  return {};
}

// A side name of this opener's own: two processes (or two connections of
// one) opening an old file at the same moment each write their own copy, and
// neither removes what the other is writing.
std::string partial_copy_path(const std::string& bak) {
  static std::atomic<unsigned> counter{0};
  return fmt::format("{}.partial.{}.{}", bak, ::getpid(), counter.fetch_add(1));
}

// Side files of copies whose writer is gone (a crash, a kill): the fixed name
// of older releases, and "{bak}.partial.{pid}.{n}" of a process that no
// longer runs. A copy of a running process is left alone.
void remove_abandoned_partials(const std::string& bak) {
  const std::filesystem::path bak_path(bak);
  const std::string prefix = bak_path.filename().string() + ".partial";
  std::error_code ec;
  std::filesystem::path folder = bak_path.parent_path();
  if (folder.empty()) folder = ".";
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = std::string_view(name).substr(prefix.size());
    if (!rest.empty()) {
      if (!rest.starts_with('.')) continue;
      rest.remove_prefix(1);
      pid_t pid = 0;
      const auto [end, err] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
      if (err != std::errc() || end == rest.data() + rest.size() || *end != '.') continue;
      if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    }
    ::unlink(entry.path().c_str());
  }
}

// The safety copy is taken inside a read transaction: while it is open no
// other connection can commit into the file (and SQLite has rolled back any
// journal a crashed writer left), so the bytes are one consistent state. It
// is written under a side name and moved into place only once it is on disk
// and verified, so a crash never leaves a half copy under the real name.
WriteResult<void> write_safety_copy(sqlite::Connection& conn, const std::string& path) {
  const std::string bak = safety_copy_path(path);
  const std::string partial = partial_copy_path(bak);
  auto fail = [&](const CopyFailure& failure) -> WriteResult<void> {
    ::unlink(partial.c_str());
    rollback_if_open(conn);
    if (failure.disk_full) return std::unexpected(WriteError::refusal(disk_full_text()));
    // The system's reason goes to standard error; the user reads what to do.
    std::fprintf(stderr, "safety copy %s: %s\n", bak.c_str(), failure.reason.c_str());
    std::fflush(stderr);
    return std::unexpected(WriteError::refusal(safety_copy_text(path)));
  };

  auto journal = conn.query_optional_text("PRAGMA journal_mode");
  if (!journal) return std::unexpected(WriteError::sqlite(journal.error()));
  const bool wal = journal->value_or("") == "wal";
  // The copy holds the whole plan: readable by its owner only, whatever
  // bits the plan itself was left with.
  constexpr mode_t kCopyMode = 0600;
  remove_abandoned_partials(bak);

  if (auto b = conn.exec("BEGIN"); !b) return std::unexpected(WriteError::sqlite(b.error()));
  auto version = conn.query_int("PRAGMA user_version");
  if (!version) {
    rollback_if_open(conn);
    return std::unexpected(WriteError::sqlite(version.error()));
  }
  // Another opener upgraded the file since its version was read: the copy
  // it took of the old file stays, and there is nothing to copy now.
  if (*version >= migrate::kCurrentVersion) {
    rollback_if_open(conn);
    return {};
  }
  if (wal) {
    if (auto r = backup_and_verify(conn, partial, kCopyMode); !r) return fail(r.error());
  } else {
    DatabaseFileReader src(conn.handle());
    if (!src.ok()) return fail(CopyFailure{"the database file cannot be read"});
    if (auto r = copy_and_verify(src, partial, kCopyMode); !r) return fail(r.error());
  }
  // A journal beside the old copy belongs to that copy alone; SQLite would
  // play it into the new one on its first open.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((bak + suffix).c_str());
  if (::rename(partial.c_str(), bak.c_str()) != 0) return fail(system_failure(errno));
  if (auto r = fsync_folder_of(bak); !r) return fail(CopyFailure{r.error()});
  rollback_if_open(conn);
  return {};
}

WriteResult<void> run_patch(sqlite::Connection& conn, std::string_view sql) { return from_sqlite(conn.exec(sql)); }

}  // namespace

std::expected<void, std::string> fsync_folder_of(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) parent = ".";
  Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return std::unexpected(errno_text(errno));
  if (::fsync(dir.get()) != 0) return std::unexpected(errno_text(errno));
  return {};
}

std::expected<int, int> create_exclusive(const std::string& path, mode_t mode) {
  auto made = sqlite::open_file(path, O_WRONLY | O_CREAT | O_EXCL, mode);
  if (!made) return std::unexpected(made.error().error);
  const int fd = *made;
  // The umask takes bits away at the create; set exactly the ones asked for.
  if (::fchmod(fd, mode) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return std::unexpected(err);
  }
  return fd;
}

std::expected<mode_t, int> permissions_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
  return st.st_mode & 0777;
}

std::string safety_copy_path(const std::string& path) { return path + ".pre-migration.bak"; }

std::string schema_too_new_text(std::int64_t found, std::int64_t supported) {
  return loader::loader_error_text(loader::LoaderError::schema_too_new(found, supported));
}

sqlite::Result<sqlite::Connection> open_connection(const std::string& path, sqlite::OpenMode mode) {
  auto conn = sqlite::Connection::open(path, mode);
  if (!conn) {
    sqlite::Error e = conn.error();
    e.message = fmt::format("{}: {}", e.message, path);
    return std::unexpected(e);
  }
  return conn;
}

namespace {

WriteResult<sqlite::Connection> open_and_bring_up_to_date(const std::string& path, engine::Date today) {
  auto conn = open_connection(path, sqlite::OpenMode::ReadWrite);
  if (!conn) return std::unexpected(WriteError::sqlite(conn.error()));
  // SQLite opens a file it may not write read-only without a word, and a
  // folder it may not write fails the first write that needs a journal;
  // every write would then fail with its own text. Root may write anything:
  // the write bits decide for it (plan_access_of).
  const PlanAccess access = plan_access_of(path);
  if (sqlite3_db_readonly(conn->handle(), "main") == 1 || !access.writable || !access.folder_writable) {
    return std::unexpected(WriteError::sqlite(sqlite::Error{sqlite3_errstr(SQLITE_READONLY), SQLITE_READONLY}));
  }
  // A write is answered only once it is on disk for good: at the commit the
  // folder is flushed after the journal is deleted too, or a power cut right
  // after the answer could bring the journal back and roll the write back.
  if (auto sync = conn->exec("PRAGMA synchronous = EXTRA"); !sync) {
    return std::unexpected(WriteError::sqlite(sync.error()));
  }
  if (auto fk = conn->exec("PRAGMA foreign_keys = 1"); !fk) return std::unexpected(WriteError::sqlite(fk.error()));
  auto version = conn->query_int("PRAGMA user_version");
  if (!version) return std::unexpected(WriteError::sqlite(version.error()));
  if (*version > migrate::kCurrentVersion) {
    return std::unexpected(WriteError::refusal(schema_too_new_text(*version, migrate::kCurrentVersion)));
  }
  if (*version < migrate::kCurrentVersion) {
    // An empty file holds no plan to upgrade; running the steps on it would
    // stamp version 8 on a file without tables. The start-up step builds it.
    auto pages = conn->query_int("PRAGMA page_count");
    if (!pages) return std::unexpected(WriteError::sqlite(pages.error()));
    if (*pages == 0) {
      return std::unexpected(
          WriteError::failure(fmt::format("the database file {} is empty; restart Merivane to build it", path)));
    }
  }
  if (*version < migrate::kCurrentVersion) {
    if (auto copy = write_safety_copy(*conn, path); !copy) return std::unexpected(copy.error());
    // The upgrade runs the patch-ups below inside its own transaction.
    if (auto migrated = migrate::run(*conn, today); !migrated) return std::unexpected(migrated.error());
  } else if (auto patched = ensure_schema_at_once(*conn); !patched) {
    return std::unexpected(patched.error());
  }
  // Only a plan this program opens for writing loses the bits of group and
  // others, once it is known to be one: a file refused above (no plan, a
  // damaged one, one of a newer version, a read-only one, a database the
  // upgrade finds no plan in) is left as it was, bits and all. The safety
  // copy is the owner's only whatever the plan's bits.
  make_plan_private(path);
  return std::move(*conn);
}

}  // namespace

WriteResult<sqlite::Connection> open_rw(const std::string& path, engine::Date today) {
  auto conn = open_and_bring_up_to_date(path, today);
  // A failure of the library, in the user's words when the file system or
  // the failure itself says why (a full disk, a damaged file, a read-only or
  // missing folder, ...); else the library's error as it was.
  if (!conn && conn.error().kind == WriteError::Kind::Sqlite) {
    if (auto sentence = plan_refusal_text(path, plan_access_of(path), conn.error().code)) {
      return std::unexpected(WriteError::refusal(*sentence));
    }
  }
  return conn;
}

WriteResult<void> ensure_schema_at_once(sqlite::Connection& conn) {
  if (auto begin = conn.exec("BEGIN IMMEDIATE"); !begin) return std::unexpected(WriteError::sqlite(begin.error()));
  if (auto patched = ensure_schema(conn); !patched) {
    rollback_if_open(conn);
    return patched;
  }
  return commit_tx(conn);
}

WriteResult<void> ensure_closed_account_bills(sqlite::Connection& conn) {
  return run_patch(conn,
                   "CREATE TABLE IF NOT EXISTS closed_account_bills (\n"
                   "    account_id INTEGER NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,\n"
                   "    bill_id INTEGER NULL REFERENCES bills (id) ON DELETE CASCADE\n"
                   ");");
}

WriteResult<void> ensure_schema(sqlite::Connection& conn) {
  auto has = table_has_column(conn, "bills", "parent_account_id");
  if (!has) return std::unexpected(has.error());
  if (!*has) {
    if (auto r = run_patch(conn,
                           "ALTER TABLE bills ADD COLUMN parent_account_id INTEGER NULL REFERENCES accounts(id) "
                           "ON DELETE CASCADE;");
        !r) {
      return r;
    }
  }
  has = table_has_column(conn, "bill_amount_schedule", "is_terminator");
  if (!has) return std::unexpected(has.error());
  if (!*has) {
    if (auto r =
            run_patch(conn, "ALTER TABLE bill_amount_schedule ADD COLUMN is_terminator INTEGER NOT NULL DEFAULT 0;");
        !r) {
      return r;
    }
  }
  has = table_has_column(conn, "bill_amount_schedule", "source");
  if (!has) return std::unexpected(has.error());
  if (!*has) {
    if (auto r = run_patch(conn, "ALTER TABLE bill_amount_schedule ADD COLUMN source TEXT NOT NULL DEFAULT 'user';");
        !r) {
      return r;
    }
  }
  return run_patch(conn,
                   "CREATE TABLE IF NOT EXISTS strategy_config (\n"
                   "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                   "    attack_order TEXT NOT NULL,\n"
                   "    monthly_budget REAL NULL,\n"
                   "    applied_at TEXT NOT NULL,\n"
                   "    debt_free_month TEXT NULL\n"
                   ");");
}

WriteResult<bool> table_has_column(sqlite::Connection& conn, std::string_view table, std::string_view column) {
  auto stmt = conn.prepare(fmt::format("PRAGMA table_info({})", table));
  if (!stmt) return std::unexpected(WriteError::sqlite(stmt.error()));
  while (true) {
    auto more = stmt->step();
    if (!more || !*more) return false;
    auto name = stmt->get_text(1);
    if (name && *name == column) return true;
  }
}

}  // namespace db
