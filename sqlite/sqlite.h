// The SQLite layer shared by the database modules: an owning connection and
// statement, bound parameters only, typed column reads, and error values that
// keep the database's own text (shown behind "sqlite: " by the callers).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

// The error of a database call. `message` is the text callers show; `code`
// is SQLite's extended result code, or 0 for the layer's own errors.
struct Error {
  std::string message;
  int code = 0;
};

template <typename T>
using Result = std::expected<T, Error>;

// The layer's own error texts; callers and tests rely on them word for word.
Error no_rows_error();
Error parameter_count_error(int got, int needed);
Error column_type_error(int storage_class, int index, std::string_view name);

// Notes, while it lives, whether a call on this thread failed because
// another connection held the file (SQLITE_BUSY or SQLITE_LOCKED, met after
// the busy timeout, or at once where a call does not wait): a failure that
// passes once the other program lets go, which the caller can then name as
// a kind of its own instead of finding it in the database's words. One
// watch per thread is alive at a time; an inner one notes for itself until
// it ends.
class BusyWatch {
 public:
  BusyWatch();
  ~BusyWatch();
  BusyWatch(const BusyWatch&) = delete;
  BusyWatch& operator=(const BusyWatch&) = delete;

  // Whether such a failure was met, shared so that an answer settled after
  // the watch is gone can still look at it.
  const std::shared_ptr<bool> met = std::make_shared<bool>(false);

 private:
  BusyWatch* outer_;
};

// A value bound to a statement parameter.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline Value null_value() { return Value{}; }
Value optional_int(const std::optional<std::int64_t>& v);
Value optional_float(const std::optional<double>& v);
Value optional_text(const std::optional<std::string>& v);

// Open flags for the four ways the system opens a file.
enum class OpenMode {
  ReadOnly,    // read-only, URI names
  ReadWrite,   // read-write, URI names, never creates
  Create,      // read-write and create (first-run build file)
  MemoryCopy,  // read-write, create, URI names, no mutex (in-memory copy)
};

// How a stepped online copy proceeds and when it stops waiting for a lock
// that another connection holds on the source.
struct BackupPacing {
  int pages_per_step = 256;
  std::chrono::milliseconds retry_pause{10};
  std::chrono::milliseconds give_up_after{5000};
};

class Statement;

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens `path` with extended result codes and a 5000 ms busy timeout. A
  // pipe, a device or a socket at `path` is refused (SQLITE_CANTOPEN) without
  // being opened.
  static Result<Connection> open(const std::string& path, OpenMode mode);

  // Runs a script of one or more statements without parameters.
  Result<void> exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);

  // Prepares, binds, and steps once: Ok(true) when a row is ready on the
  // returned statement. Convenience for single statements.
  Result<void> execute(std::string_view sql, const std::vector<Value>& params = {});
  // First column of the first row as an integer; "Query returned no rows"
  // when there is none.
  Result<std::int64_t> query_int(std::string_view sql, const std::vector<Value>& params = {});
  Result<std::optional<std::string>> query_optional_text(std::string_view sql, const std::vector<Value>& params = {});

  bool autocommit() const;
  std::int64_t last_insert_rowid() const;
  int changes() const;
  Error last_error() const;
  sqlite3* handle() const { return db_; }
  // The extended code of the first failure met on this connection that says
  // the file itself is at fault (damaged, not a database, its disk full), 0
  // when none was: the caller can name the cause after the work that met it
  // has rolled back and turned the error into its own words.
  int file_failure_seen() const;

  // Copies the whole main database of `from` into this connection.
  Result<void> backup_from(Connection& from);
  // The same copy in steps of `pacing.pages_per_step` pages. A step that
  // finds the source locked by another connection is tried again after a
  // short pause; once `give_up_after` has passed since the copy began, the
  // copy stops with that lock error, so a second writer holding the file can
  // never keep the caller waiting without end.
  Result<void> backup_stepped_from(Connection& from, const BackupPacing& pacing = {});

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int parameter_count() const;
  // Binds all parameters in order to ?1, ?2, ...; the count must match.
  Result<void> bind_all(const std::vector<Value>& params);
  Result<void> bind(int index, const Value& v);

  // Steps once: true when a row is available, false when done.
  Result<bool> step();
  Result<void> reset();

  int column_count() const;
  std::string column_name(int index) const;
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int column_type(int index) const;

  // Typed reads with the layer's column-type error on a wrong storage class.
  Result<std::int64_t> get_int(int index) const;
  Result<std::optional<std::int64_t>> get_optional_int(int index) const;
  Result<double> get_float(int index) const;
  Result<std::optional<double>> get_optional_float(int index) const;
  Result<std::string> get_text(int index) const;
  // The same text without a copy: valid until the next step or reset.
  Result<std::string_view> get_text_view(int index) const;
  Result<std::optional<std::string>> get_optional_text(int index) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

}  // namespace sqlite
