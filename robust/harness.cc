/*
 * Prepares plan files, hashes their contents, sends commands through app::dispatch and judges what
 * comes back. make_start_plan copies a ready file or has write_start_plan build one; table_digest
 * then reduces each table to a number, and changed_tables names the differences between two such
 * digests. call yields an Outcome that check_reply_shape inspects, and check_views_answer uses
 * both for its own follow-up commands. Failures travel as the error side of std::expected, while
 * the check functions return a text on failure and nullopt when they found nothing.
 */
#include "robust/harness.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "bench/heavy_plan.h"
#include "sqlite/sqlite.h"

namespace robust {
namespace {

// FNV-1a: enough to tell two row sets apart; not a defence against anyone.
struct Hasher {
  std::uint64_t h = 1469598103934665603ull;
  // The state carries over from call to call, so the order of calls is part of the result. Zero
  // bytes leave it unchanged, which is why table_digest hashes a length before the contents.
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  }
  // Hashes the object's memory as it lies, so T must be a plain type without padding or pointers.
  // The digest therefore depends on byte order, and 0.0 and -0.0 count as different.
  template <typename T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
};

// Matched by exact column name in whichever table is read. std::less<> lets contains compare the
// const char* from SQLite without building a std::string.
const std::set<std::string, std::less<>> kStampColumns = {
    "created_at", "updated_at", "completed_at", "recorded_at", "balance_updated_at", "recorded_on", "applied_at"};

// Quotes an identifier for SQL by doubling inner quotes: a"b becomes "a""b". Names that are
// keywords or hold blanks then work too.
std::string sql_name(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// RecordingHost::today returns this day and write_start_plan derives the heavy plan's month from
// it, so changing it moves both together.
engine::Date today() { return engine::make_date(2026, 6, 15); }

// Names are compared exactly, so another command of this kind is recognised only once it is added
// here.
bool acts_outside_the_plan(std::string_view name) {
  return name == "open_website" || name == "open_download" || name == "check_for_update" ||
         name == "startup_close_other";
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size < 0) {  // not a file with a size (a pipe): read it as a stream
    in.clear();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // One read into a buffer of the file's size: the walks compare a plan of
  // about a megabyte before and after every call.
  in.seekg(0);
  std::string out;
  // resize_and_overwrite skips zero-filling the buffer. The lambda returns the count actually
  // read, so a file that shrank after its size was taken gives a shorter string, not one with
  // stale bytes at the end.
  out.resize_and_overwrite(static_cast<std::size_t>(size), [&](char* data, std::size_t n) {
    in.read(data, static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount());
  });
  return out;
}

bool same_bytes(const std::string& path, std::string_view expected) {
  // Compared a piece at a time through one small buffer: reading a whole
  // plan into fresh memory after every call costs more than the call (every
  // page of the new buffer is faulted in, under the sanitizers' allocator).
  std::ifstream in(path, std::ios::binary);
  if (!in) return expected.empty();  // as file_bytes reads a file that is not there
  static thread_local std::array<char, 64 * 1024> piece;
  std::size_t at = 0;
  while (in) {
    // The last, short read sets eof and fail on the stream, but its bytes are still compared below
    // before the loop condition sees that.
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0) break;
    // The length is tested first so that memcmp stays inside expected: with 100 bytes expected and
    // 150 in the file, the first piece already returns false.
    if (at + n > expected.size() || std::memcmp(piece.data(), expected.data() + at, n) != 0) return false;
    at += n;
  }
  // A file that is only a prefix of expected passes each comparison above and is caught here.
  return at == expected.size();
}

std::expected<std::string, std::string> read_testdata(std::string_view name) {
  const auto path = std::filesystem::path(MERIVANE_SOURCE_DIR) / "robust" / "testdata" / name;
  // The probe tells a missing file from an empty one, since file_bytes returns an empty string for
  // both.
  if (std::ifstream probe(path, std::ios::binary); !probe)
    return std::unexpected(fmt::format("cannot read {}", path.string()));
  return file_bytes(path.string());
}

std::expected<void, std::string> write_start_plan(const std::string& path) {
  // The heavy plan comes first because the fixture is run against the file it leaves behind.
  if (auto made = bench::write_heavy_plan(path, engine::month_start(today())); !made) {
    return std::unexpected(fmt::format("heavy plan: {}", made.error()));
  }
  auto fixture = read_testdata("fixture.sql");
  if (!fixture) return std::unexpected(fixture.error());
  auto conn = sqlite::Connection::open(path, sqlite::OpenMode::ReadWrite);
  if (!conn) return std::unexpected(fmt::format("open {}: {}", path, conn.error().message));
  // One transaction covers the whole fixture, so a failing statement cannot leave some of its rows
  // committed. The newline keeps a closing "--" comment in the fixture from swallowing COMMIT. The
  // fixture must not contain a BEGIN of its own, as SQLite refuses to nest them.
  if (auto r = conn->exec("BEGIN; " + *fixture + "\nCOMMIT;"); !r) {
    return std::unexpected(fmt::format("fixture: {}", r.error().message));
  }
  return {};
}

std::expected<void, std::string> make_start_plan(const std::string& path) {
  const char* built = std::getenv("MERIVANE_ROBUST_START_PLAN");
  // A variable that is set but empty counts as unset. A failed copy is reported and does not fall
  // back to building the plan.
  if (built != nullptr && *built != '\0') return copy_plan(built, path);
  return write_start_plan(path);
}

// Lists the tables first, then hashes each with a fresh Hasher. ORDER BY rowid fixes the row
// order, which SQL otherwise leaves open; a WITHOUT ROWID table would come back as an error.
std::expected<Digest, std::string> table_digest(const std::string& path, bool ignore_stamps) {
  auto conn = sqlite::Connection::open(path, sqlite::OpenMode::ReadWrite);
  if (!conn) return std::unexpected(fmt::format("open {}: {}", path, conn.error().message));
  std::vector<std::string> tables;
  {
    auto st = conn->prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    if (!st) return std::unexpected(st.error().message);
    while (true) {
      auto more = st->step();
      if (!more) return std::unexpected(more.error().message);
      if (!*more) break;
      auto name = st->get_text(0);
      if (!name) return std::unexpected(name.error().message);
      tables.push_back(*name);
    }
  }
  Digest out;
  for (const auto& table : tables) {
    // Table names come from the schema, not from any caller.
    auto st = conn->prepare(fmt::format("SELECT * FROM {} ORDER BY rowid", sql_name(table)));
    if (!st) return std::unexpected(fmt::format("{}: {}", table, st.error().message));
    sqlite3_stmt* raw = st->handle();
    const int columns = sqlite3_column_count(raw);
    std::vector<bool> skip(static_cast<std::size_t>(columns), false);
    for (int c = 0; c < columns; ++c) {
      // Decided once per table, so the row loop only looks up a flag.
      skip[static_cast<std::size_t>(c)] = ignore_stamps && kStampColumns.contains(sqlite3_column_name(raw, c));
    }
    Hasher h;
    while (true) {
      auto more = st->step();
      if (!more) return std::unexpected(fmt::format("{}: {}", table, more.error().message));
      if (!*more) break;
      for (int c = 0; c < columns; ++c) {
        if (skip[static_cast<std::size_t>(c)]) continue;
        const int type = sqlite3_column_type(raw, c);
        // The type goes in before the value, so integer 0 and float 0.0 differ and a NULL still
        // leaves a trace although no value follows it.
        h.value(type);
        switch (type) {
          case SQLITE_INTEGER: h.value(sqlite3_column_int64(raw, c)); break;
          case SQLITE_FLOAT: h.value(sqlite3_column_double(raw, c)); break;
          case SQLITE_NULL: break;
          default: {
            // Text and blobs both land here and are hashed as stored bytes. The pointer is fetched
            // before the length, the order SQLite recommends, and the length goes in first so that
            // "ab","c" and "a","bc" hash differently.
            const void* bytes = sqlite3_column_blob(raw, c);
            const int n = sqlite3_column_bytes(raw, c);
            h.value(n);
            if (n > 0) h.bytes(bytes, static_cast<std::size_t>(n));
          }
        }
      }
      // Marks the end of the row, so rows still count in a table whose columns are all skipped.
      h.value('\n');
    }
    // An empty table also gets an entry, the hasher's starting value, so changed_tables notices a
    // table that was created but not filled.
    out[table] = h.h;
  }
  return out;
}

// Changed and new tables come first, then the dropped ones. Before {a:1, b:2, d:5} and after {a:1,
// b:3, c:4} give "b, c, d (gone)".
std::string changed_tables(const Digest& before, const Digest& after) {
  std::string out;
  auto add = [&](std::string_view name) { out += out.empty() ? std::string(name) : fmt::format(", {}", name); };
  for (const auto& [table, h] : after) {
    auto it = before.find(table);
    if (it == before.end() || it->second != h) add(table);
  }
  for (const auto& [table, h] : before) {
    if (!after.contains(table)) add(table + " (gone)");
  }
  return out;
}

// nullopt means the counter cannot be relied on, not that nothing changed. Two nullopts compare
// equal, so test for a value before comparing two results.
std::optional<std::uint32_t> change_counter(const std::string& path) {
  for (const char* suffix : {"-journal", "-wal"}) {
    // With a journal beside it the main file may hold an unfinished write, and with a WAL a commit
    // may not have reached the header yet.
    if (std::filesystem::exists(path + suffix)) return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 28> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
  // The counter is stored big-endian in bytes 24 to 27 of the header: 00 00 01 02 reads as 258.
  // Widening before the shift keeps the top byte out of a signed int's sign bit.
  return (std::uint32_t{header[24]} << 24) | (std::uint32_t{header[25]} << 16) | (std::uint32_t{header[26]} << 8) |
         std::uint32_t{header[27]};
}

std::optional<std::string> check_file_sound(const std::string& path) {
  // Opened for writing because SQLite must be able to roll back a journal left by a killed writer;
  // the checks then see the recovered file.
  auto conn = sqlite::Connection::open(path, sqlite::OpenMode::ReadWrite);
  if (!conn) return fmt::format("the file does not open: {}", conn.error().message);
  auto integrity = conn->query_optional_text("PRAGMA integrity_check");
  if (!integrity) return fmt::format("integrity_check failed: {}", integrity.error().message);
  // A NULL or absent result counts as a failure, since only the text "ok" passes.
  if (integrity->value_or("") != "ok") return fmt::format("integrity_check: {}", integrity->value_or("(null)"));
  auto st = conn->prepare("PRAGMA foreign_key_check");
  if (!st) return fmt::format("foreign_key_check failed: {}", st.error().message);
  std::string violations;
  while (true) {
    auto more = st->step();
    if (!more) return fmt::format("foreign_key_check failed: {}", more.error().message);
    if (!*more) break;
    auto table = st->get_text(0);
    auto rowid = st->get_optional_int(1);
    auto parent = st->get_text(2);
    // The row id has two layers, a read that may fail and a value that may be NULL; either case
    // prints as -1 so the violation is still listed.
    violations += fmt::format(" {} row {} -> {};", table.value_or("?"), rowid.value_or(std::nullopt).value_or(-1),
                              parent.value_or("?"));
  }
  if (!violations.empty()) return "foreign_key_check:" + violations;
  return std::nullopt;
}

Outcome call(app::Host& host, std::string_view name, const nlohmann::json& args) {
  Outcome out;
  // The responder holds a reference to the local out, so it must not run after dispatch returns.
  // If it runs twice, the last reply is kept and settled shows the count.
  app::dispatch(host, name, args, [&](app::Reply r) {
    ++out.settled;
    out.reply = std::move(r);
  });
  return out;
}

std::optional<std::string> check_reply_shape(const Outcome& outcome) {
  // Tested first because without a settlement the reply is only a default-constructed one.
  if (outcome.settled != 1) return fmt::format("the responder was called {} times", outcome.settled);
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(outcome.reply.json);
  } catch (const nlohmann::json::exception& e) {
    return fmt::format("the {} is not JSON text ({}): {}", outcome.reply.ok ? "answer" : "rejection", e.what(),
                       abbreviate(outcome.reply.json));
  }
  if (outcome.reply.ok) return std::nullopt;
  if (value.is_string()) return std::nullopt;
  // A CommandError: its code and detail, and what the refusal is about where
  // it says so (texts, and the figures as an object); no other key.
  const auto is_command_error = [&] {
    // Both keys must be present before the loop, which judges only the keys it finds. A rejection
    // with an extra "hint" key fails there.
    if (!value.is_object() || !value.contains("code") || !value.contains("detail")) return false;
    for (const auto& [key, field] : value.items()) {
      if (key == "figures" ? !field.is_object()
                           : !(field.is_string() && (key == "code" || key == "detail" || key == "rule" ||
                                                     key == "field" || key == "kind"))) {
        return false;
      }
    }
    // get cannot throw here, as the loop has already established that code is a string.
    const auto code = value["code"].get<std::string>();
    return code == "error" || code == "confirm_required" || code == "budget_below_minimum";
  };
  if (is_command_error()) return std::nullopt;
  return fmt::format("the rejection is neither a text nor a CommandError: {}", abbreviate(value));
}

std::optional<std::string> check_views_answer(app::Host& host, std::optional<std::int64_t> sandbox_id) {
  struct View {
    std::string name;
    nlohmann::json args;
  };
  std::vector<View> views = {{"project", {{"req", nlohmann::json::object()}}},
                             {"this_month", nlohmann::json::object()}};
  if (sandbox_id) views.push_back({"project", {{"req", {{"sandbox_id", *sandbox_id}}}}});
  for (const auto& view : views) {
    Outcome o = call(host, view.name, view.args);
    if (auto shape = check_reply_shape(o)) return fmt::format("{} {}: {}", view.name, view.args.dump(), *shape);
    if (o.reply.ok) continue;
    // Searched in the raw JSON text, so it is found both in a plain string rejection and in the
    // detail of a CommandError.
    if (o.reply.json.find(kNoBaselineText) != std::string::npos) continue;
    // A command may delete the session itself: its view then refuses it as
    // every door refuses a session that is not there.
    if (sandbox_id && view.args["req"].contains("sandbox_id") &&
        o.reply.json.find(fmt::format("sandbox_session {} not found", *sandbox_id)) != std::string::npos) {
      continue;
    }
    return fmt::format("{} {} no longer answers: {}", view.name, view.args.dump(), abbreviate(o.reply.json));
  }
  return std::nullopt;
}

std::string abbreviate(const nlohmann::json& value) {
  // Walks the value iteratively in spirit: nesting past a few levels is
  // described, so a 1,000-level value costs nothing here.
  auto walk = [](auto&& self, const nlohmann::json& v, int depth) -> nlohmann::json {
    // Containers at depth 7 and beyond are summarised, which bounds the recursion. For 1,000
    // nested arrays the eighth becomes "<array nested 993 levels deeper>". The count follows the
    // first child only.
    if (depth > 6 && (v.is_array() || v.is_object())) {
      int levels = 0;
      const nlohmann::json* p = &v;
      while (p->is_array() || p->is_object()) {
        if (p->empty()) break;
        p = p->is_array() ? &p->front() : &p->begin().value();
        ++levels;
      }
      return fmt::format("<{} nested {} levels deeper>", v.is_array() ? "array" : "object", levels);
    }
    if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      // Sizes are in bytes, so cutting at 24 can split a multi-byte character. The replace handler
      // turns the broken tail into a replacement character where the default handler would throw.
      if (s.size() > 120)
        return fmt::format(
            "<string of {} bytes starting {}>", s.size(),
            nlohmann::json(s.substr(0, 24)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
      return v;
    }
    if (v.is_array()) {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& item : v) out.push_back(self(self, item, depth + 1));
      return out;
    }
    if (v.is_object()) {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [k, item] : v.items()) out[k] = self(self, item, depth + 1);
      return out;
    }
    return v;
  };
  // The lambda receives itself as an argument because it cannot name itself. Output is pure ASCII,
  // with other characters escaped.
  return walk(walk, value, 0).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::expected<void, std::string> copy_plan(const std::string& from, const std::string& to) {
  std::error_code ec;
  // SQLite could apply a leftover journal or WAL of the old file to the new one, so they go before
  // the copy. Errors here are overwritten by copy_file's result.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) std::filesystem::remove(to + suffix, ec);
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(fmt::format("copy {} to {}: {}", from, to, ec.message()));
  return {};
}

std::uint64_t seed_from_env(std::uint64_t fallback) {
  const char* text = std::getenv("MERIVANE_ROBUST_SEED");
  if (text == nullptr || *text == '\0') return fallback;
  // Base 0 accepts 0x10 as 16 and 010 as 8. Text without leading digits gives 0, not the fallback.
  return std::strtoull(text, nullptr, 0);
}

std::size_t count_from_env(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  // Only an unset or empty variable yields the fallback; "0" is taken as a count of zero.
  if (text == nullptr || *text == '\0') return fallback;
  return static_cast<std::size_t>(std::strtoull(text, nullptr, 0));
}

}  // namespace robust
