#include "sqlite/sqlite.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "sqlite/files.h"

namespace sqlite {
namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    default: return "Blob";
  }
}

// The failures that say the file itself is at fault, met on each open
// connection (see Connection::file_failure_seen). Rare, so a map under a
// mutex costs nothing on the paths that work.
std::mutex file_failures_mutex;
std::unordered_map<const sqlite3*, int>& file_failures() {
  static std::unordered_map<const sqlite3*, int> failures;
  return failures;
}

bool is_file_failure(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FULL;
}

void forget_file_failure(const sqlite3* db) {
  std::lock_guard lock(file_failures_mutex);
  file_failures().erase(db);
}

thread_local BusyWatch* t_busy_watch = nullptr;

bool is_busy(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// `e`, noted by the thread's BusyWatch when another connection held the file.
Error busy_noted(Error e) {
  if (is_busy(e.code) && t_busy_watch != nullptr) *t_busy_watch->met = true;
  return e;
}

// `e`, met on `db`, remembered when it says the file itself is at fault, and
// noted when another connection held it.
Error noted(const sqlite3* db, Error e) {
  e = busy_noted(std::move(e));
  if (is_file_failure(e.code)) {
    std::lock_guard lock(file_failures_mutex);
    file_failures().try_emplace(db, e.code);
  }
  return e;
}

Error error_of(sqlite3* db, int rc) {
  if (db == nullptr) return Error{sqlite3_errstr(rc), rc};
  return noted(db, Error{sqlite3_errmsg(db), sqlite3_extended_errcode(db)});
}

}  // namespace

BusyWatch::BusyWatch() : outer_(t_busy_watch) { t_busy_watch = this; }
BusyWatch::~BusyWatch() { t_busy_watch = outer_; }

namespace {

bool valid_utf8(std::string_view s) {
  // Stored texts are mostly ASCII: they are checked eight bytes at a time
  // while no byte has its high bit set.
  auto eight_ascii_bytes_at = [&s](size_t at) {
    std::uint64_t w = 0;
    std::memcpy(&w, s.data() + at, sizeof w);
    return (w & 0x8080808080808080ull) == 0;
  };
  size_t i = 0;
  while (i < s.size()) {
    if (i + 8 <= s.size() && eight_ascii_bytes_at(i)) {
      i += 8;
      continue;
    }
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

Error no_rows_error() { return Error{"Query returned no rows", 0}; }

Error parameter_count_error(int got, int needed) {
  return Error{fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", got, needed), 0};
}

Error column_type_error(int storage_class, int index, std::string_view name) {
  return Error{
      fmt::format("Invalid column type {} at index: {}, name: {}", storage_class_name(storage_class), index, name), 0};
}

Value optional_int(const std::optional<std::int64_t>& v) { return v ? Value{*v} : Value{}; }
Value optional_float(const std::optional<double>& v) { return v ? Value{*v} : Value{}; }
Value optional_text(const std::optional<std::string>& v) { return v ? Value{*v} : Value{}; }

// ---- Connection ----

Connection::~Connection() {
  if (db_ != nullptr) {
    forget_file_failure(db_);
    sqlite3_close_v2(db_);
  }
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (db_ != nullptr) {
      forget_file_failure(db_);
      sqlite3_close_v2(db_);
    }
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

int Connection::file_failure_seen() const {
  std::lock_guard lock(file_failures_mutex);
  const auto found = file_failures().find(db_);
  return found == file_failures().end() ? 0 : found->second;
}

Result<Connection> Connection::open(const std::string& path, OpenMode mode) {
  // A connection belongs to the one command (and thread) that opened it, so
  // SQLite's per-connection mutex and its allocation statistics (one global
  // mutex taken on every allocation) only cost time. The statistics can
  // only be switched off before SQLite first initialises itself.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI; break;
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI; break;
    case OpenMode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case OpenMode::MemoryCopy: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI; break;
  }
  // A NUL inside the path would make SQLite open the shorter name before it,
  // and an empty name gives a private temporary database that vanishes on
  // close: neither names the file the caller meant.
  if (path.find('\0') != std::string::npos)
    return std::unexpected(Error{"path contains a NUL character", SQLITE_MISUSE});
  if (path.empty()) return std::unexpected(Error{sqlite3_errstr(SQLITE_CANTOPEN), SQLITE_CANTOPEN});
  // Only a file holds a database. Opening a pipe waits for a writer that may
  // never come, and a device such as /dev/null reads as an empty database
  // that takes every write and keeps none.
  if (file_kind_at(path) == FileKind::Other) {
    return std::unexpected(Error{"not a database file (a pipe, a device or a socket)", SQLITE_CANTOPEN});
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error e = error_of(db, rc);
    forget_file_failure(db);
    sqlite3_close_v2(db);
    return std::unexpected(e);
  }
  Connection conn(db);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // Foreign keys are on in every connection from the start.
  if (auto r = conn.exec("PRAGMA foreign_keys = ON"); !r) return std::unexpected(r.error());
  return conn;
}

Result<void> Connection::exec(std::string_view sql) {
  std::string text(sql);
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    Error e = noted(db_, Error{msg != nullptr ? msg : sqlite3_errstr(rc), sqlite3_extended_errcode(db_)});
    sqlite3_free(msg);
    return std::unexpected(e);
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return Statement(stmt, db_);
}

Result<void> Connection::execute(std::string_view sql, const std::vector<Value>& params) {
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(params); !b) return std::unexpected(b.error());
  while (true) {
    auto s = stmt->step();
    if (!s) return std::unexpected(s.error());
    if (!*s) return {};
  }
}

Result<std::int64_t> Connection::query_int(std::string_view sql, const std::vector<Value>& params) {
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(params); !b) return std::unexpected(b.error());
  auto s = stmt->step();
  if (!s) return std::unexpected(s.error());
  if (!*s) return std::unexpected(no_rows_error());
  return stmt->get_int(0);
}

Result<std::optional<std::string>> Connection::query_optional_text(std::string_view sql,
                                                                   const std::vector<Value>& params) {
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(params); !b) return std::unexpected(b.error());
  auto s = stmt->step();
  if (!s) return std::unexpected(s.error());
  if (!*s) return std::unexpected(no_rows_error());
  return stmt->get_optional_text(0);
}

bool Connection::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }
std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }
Error Connection::last_error() const {
  if (db_ == nullptr) return Error{sqlite3_errmsg(db_), sqlite3_extended_errcode(db_)};
  return error_of(db_, SQLITE_ERROR);
}

Result<void> Connection::backup_from(Connection& from) {
  sqlite3_backup* b = sqlite3_backup_init(db_, "main", from.db_, "main");
  if (b == nullptr) return std::unexpected(last_error());
  int rc = sqlite3_backup_step(b, -1);
  int fin = sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) return std::unexpected(busy_noted(Error{sqlite3_errstr(rc), rc}));
  if (fin != SQLITE_OK) return std::unexpected(error_of(db_, fin));
  return {};
}

Result<void> Connection::backup_stepped_from(Connection& from, const BackupPacing& pacing) {
  const auto began = std::chrono::steady_clock::now();
  sqlite3_backup* b = sqlite3_backup_init(db_, "main", from.db_, "main");
  if (b == nullptr) return std::unexpected(last_error());
  int rc = SQLITE_OK;
  while (true) {
    rc = sqlite3_backup_step(b, pacing.pages_per_step);
    if (rc == SQLITE_OK) continue;
    const int primary = rc & 0xff;
    if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED) break;
    // Another connection holds the source: wait a little rather than spin,
    // and give up once the caller's patience is spent.
    if (std::chrono::steady_clock::now() - began >= pacing.give_up_after) break;
    std::this_thread::sleep_for(pacing.retry_pause);
  }
  int fin = sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) return std::unexpected(busy_noted(Error{sqlite3_errstr(rc), rc}));
  if (fin != SQLITE_OK) return std::unexpected(error_of(db_, fin));
  return {};
}

// ---- Statement ----

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = other.db_;
  }
  return *this;
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

Result<void> Statement::bind_all(const std::vector<Value>& params) {
  int needed = parameter_count();
  if (static_cast<int>(params.size()) != needed) {
    return std::unexpected(parameter_count_error(static_cast<int>(params.size()), needed));
  }
  for (int i = 0; i < needed; ++i) {
    if (auto r = bind(i + 1, params[static_cast<size_t>(i)]); !r) return r;
  }
  return {};
}

Result<void> Statement::bind(int index, const Value& v) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(v)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (auto* i = std::get_if<std::int64_t>(&v)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (auto* d = std::get_if<double>(&v)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else {
    const auto& s = std::get<std::string>(v);
    rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error_of(db_, rc));
}

Result<void> Statement::reset() {
  int rc = sqlite3_reset(stmt_);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
  return {};
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* n = sqlite3_column_name(stmt_, index);
  return n != nullptr ? n : "";
}

int Statement::column_type(int index) const { return sqlite3_column_type(stmt_, index); }

// The typed reads take the column's value once and read its type and
// contents from it: each sqlite3_column_* call settles the statement's error
// state again, which a read of many rows paid for every column several
// times. A connection is only ever used by one thread at a time, so the
// value needs no lock of its own.

Result<std::int64_t> Statement::get_int(int index) const {
  sqlite3_value* v = sqlite3_column_value(stmt_, index);
  const int t = sqlite3_value_type(v);
  if (t != SQLITE_INTEGER) return std::unexpected(column_type_error(t, index, column_name(index)));
  return static_cast<std::int64_t>(sqlite3_value_int64(v));
}

Result<std::optional<std::int64_t>> Statement::get_optional_int(int index) const {
  if (column_type(index) == SQLITE_NULL) return std::optional<std::int64_t>{};
  auto v = get_int(index);
  if (!v) return std::unexpected(v.error());
  return std::optional<std::int64_t>{*v};
}

Result<double> Statement::get_float(int index) const {
  sqlite3_value* v = sqlite3_column_value(stmt_, index);
  const int t = sqlite3_value_type(v);
  if (t == SQLITE_INTEGER) return static_cast<double>(sqlite3_value_int64(v));
  if (t == SQLITE_FLOAT) return sqlite3_value_double(v);
  return std::unexpected(column_type_error(t, index, column_name(index)));
}

Result<std::optional<double>> Statement::get_optional_float(int index) const {
  if (column_type(index) == SQLITE_NULL) return std::optional<double>{};
  auto v = get_float(index);
  if (!v) return std::unexpected(v.error());
  return std::optional<double>{*v};
}

Result<std::string_view> Statement::get_text_view(int index) const {
  sqlite3_value* v = sqlite3_column_value(stmt_, index);
  const int t = sqlite3_value_type(v);
  if (t != SQLITE_TEXT) return std::unexpected(column_type_error(t, index, column_name(index)));
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  std::string_view s(p != nullptr ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
  if (!valid_utf8(s)) {
    return std::unexpected(Error{fmt::format("Conversion error from type Text at index: {}, invalid utf-8", index), 0});
  }
  return s;
}

Result<std::string> Statement::get_text(int index) const {
  auto s = get_text_view(index);
  if (!s) return std::unexpected(s.error());
  return std::string(*s);
}

Result<std::optional<std::string>> Statement::get_optional_text(int index) const {
  if (column_type(index) == SQLITE_NULL) return std::optional<std::string>{};
  auto v = get_text(index);
  if (!v) return std::unexpected(v.error());
  return std::optional<std::string>{*v};
}

}  // namespace sqlite
