/*
 * Keeps the settings record in a small JSON file. A read turns the file's text into a record, and
 * text that does not parse gives the default one, while something other than a file in its place
 * is an error. A save writes a complete temporary file beside the target, flushes it and renames
 * it into place. load_prefs and save_prefs take no lock themselves, so a change that builds on the
 * stored record has to go through update_prefs, which holds the mutex around both.
 */
#include "app/shell/prefs.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "db-writer/db_writer.h"
#include "sqlite/files.h"

namespace app {

namespace {

using nlohmann::json;

std::mutex& prefs_mutex() {
  static std::mutex m;
  return m;
}

// Parses the text, refusing a key given twice (the JSON reader itself would
// keep the last one).
std::optional<json> parse_without_duplicates(std::string_view text) {
  // One set of keys for each object still open, so the same key in an outer and an inner object is
  // no duplicate.
  std::vector<std::set<std::string>> seen;
  bool duplicate = false;
  auto callback = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: seen.emplace_back(); break;
      case json::parse_event_t::object_end:
        if (!seen.empty()) seen.pop_back();
        break;
      case json::parse_event_t::key:
        if (!seen.empty() && !seen.back().insert(parsed.get<std::string>()).second) duplicate = true;
        break;
      default: break;
    }
    // Answering false would make the reader drop the value. Everything is kept, and the flag is
    // judged after the parse.
    return true;
  };
  try {
    json doc = json::parse(text.begin(), text.end(), callback);
    if (duplicate) return std::nullopt;
    return doc;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// The outer optional says whether the value is acceptable, the inner one whether it is set: null
// gives an empty inner value, "1.4.0" a filled one, and 5 an empty outer one.
std::optional<std::optional<std::string>> read_opt_string(const json& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (v.is_string()) return std::optional<std::string>(v.get<std::string>());
  return std::nullopt;
}

// Takes an array of exactly three values or an object in which only "version" may be absent. The
// pointers lead into `v`, so nothing is copied until the types of date and result have been
// checked.
std::optional<std::optional<LastCheck>> read_last_check(const json& v) {
  if (v.is_null()) return std::optional<LastCheck>();
  const json *date = nullptr, *result = nullptr, *version = nullptr;
  if (v.is_array()) {
    if (v.size() != 3) return std::nullopt;
    date = &v[0];
    result = &v[1];
    version = &v[2];
  } else if (v.is_object()) {
    auto d = v.find("date"), r = v.find("result"), ver = v.find("version");
    if (d == v.end() || r == v.end()) return std::nullopt;
    date = &*d;
    result = &*r;
    if (ver != v.end()) version = &*ver;
  } else {
    return std::nullopt;
  }
  if (!date->is_string() || !result->is_string()) return std::nullopt;
  LastCheck lc{date->get<std::string>(), result->get<std::string>(), std::nullopt};
  if (version) {
    auto ver = read_opt_string(*version);
    if (!ver) return std::nullopt;
    lc.version = *ver;
  }
  return std::optional<LastCheck>(std::move(lc));
}

std::string errno_text(int err) { return std::strerror(err); }

// The sentence that names what stopped the save of the file at `path` and
// the way out (the plan's one mapping, for the settings), else the failure
// of the system "prefs {step}: {the system's text}".
CommandError prefs_failure(const std::filesystem::path& path, std::string_view step, int err) {
  if (auto sentence = db::settings_refusal_text(path.string(), db::plan_access_of(path.string()), err)) {
    return CommandError(std::move(*sentence));
  }
  return system_failure(fmt::format("prefs {}: {}", step, errno_text(err)));
}

// Writes every byte, again after an interrupted write.
bool write_all(int fd, std::string_view bytes, int& err) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    // No progress and no errno: without an error of its own here the loop could run forever.
    if (n == 0) {
      err = EIO;
      return false;
    }
    // A write may take only part of the bytes, so the next round goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A name no other writer in this or another process uses at the same moment.
std::filesystem::path unique_temp_path(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  // The process id keeps processes apart and the counter keeps threads apart, as in
  // app-prefs.json.tmp.412.0 and then .1. The name stays in the target's folder because a rename
  // cannot cross file systems.
  return target.parent_path() /
         fmt::format("{}.tmp.{}.{}", target.filename().string(), ::getpid(), counter.fetch_add(1));
}

}  // namespace

std::filesystem::path prefs_path(const std::filesystem::path& app_data_dir) { return app_data_dir / "app-prefs.json"; }

// One field of the wrong type refuses the whole record. In an object, absent keys leave their
// fields unset and unknown keys are ignored; an array must hold exactly the three fields in record
// order.
std::optional<Prefs> parse_prefs(std::string_view text) {
  auto parsed = parse_without_duplicates(text);
  if (!parsed) return std::nullopt;
  const json& doc = *parsed;
  const json *update_check = nullptr, *skipped = nullptr, *last_check = nullptr;
  if (doc.is_array()) {
    if (doc.size() != 3) return std::nullopt;
    update_check = &doc[0];
    skipped = &doc[1];
    last_check = &doc[2];
  } else if (doc.is_object()) {
    if (auto it = doc.find("update_check"); it != doc.end()) update_check = &*it;
    if (auto it = doc.find("skipped_version"); it != doc.end()) skipped = &*it;
    if (auto it = doc.find("last_check"); it != doc.end()) last_check = &*it;
  } else {
    return std::nullopt;
  }
  Prefs p;
  if (update_check && !update_check->is_null()) {
    if (!update_check->is_boolean()) return std::nullopt;
    p.update_check = update_check->get<bool>();
  }
  if (skipped) {
    auto s = read_opt_string(*skipped);
    if (!s) return std::nullopt;
    p.skipped_version = *s;
  }
  if (last_check) {
    auto lc = read_last_check(*last_check);
    if (!lc) return std::nullopt;
    p.last_check = *lc;
  }
  return p;
}

std::expected<Prefs, CommandError> load_prefs(const std::filesystem::path& app_data_dir) {
  const std::filesystem::path path = prefs_path(app_data_dir);
  auto fd = sqlite::open_file(path.string(), O_RDONLY);
  if (!fd) {
    // Only this kind of failure reaches the caller. Any other failed open, such as that of a
    // missing file, gives the default record.
    if (fd.error().not_a_file()) return std::unexpected(prefs_failure(path, "read", fd.error().error));
    return Prefs{};
  }
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(*fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(*fd);
      return Prefs{};
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(*fd);
  return parse_prefs(text).value_or(Prefs{});
}

std::string prefs_file_text(const Prefs& prefs) {
  // ordered_json keeps the order of insertion where plain json sorts its keys, so the order of
  // these assignments is the layout of the file.
  nlohmann::ordered_json doc;
  doc["update_check"] = prefs.update_check ? nlohmann::ordered_json(*prefs.update_check) : nullptr;
  doc["skipped_version"] = prefs.skipped_version ? nlohmann::ordered_json(*prefs.skipped_version) : nullptr;
  if (prefs.last_check) {
    nlohmann::ordered_json lc;
    lc["date"] = prefs.last_check->date;
    lc["result"] = prefs.last_check->result;
    lc["version"] = prefs.last_check->version ? nlohmann::ordered_json(*prefs.last_check->version) : nullptr;
    doc["last_check"] = std::move(lc);
  } else {
    doc["last_check"] = nullptr;
  }
  return doc.dump(2);
}

std::expected<void, CommandError> save_prefs(const std::filesystem::path& app_data_dir, const Prefs& prefs) {
  const std::filesystem::path path = prefs_path(app_data_dir);
  // The folder and the file are the user's own (0700 and 0600, whatever the
  // umask): they say which versions were skipped and when the check ran.
  if (auto made = db::make_private_folders(path.parent_path()); !made)
    return std::unexpected(prefs_failure(path, "dir", made.error()));

  std::string text;
  // dump() throws on a string that is not valid UTF-8. The text is made before the temporary file,
  // so this failure leaves nothing to clean up.
  try {
    text = prefs_file_text(prefs);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(system_failure(fmt::format("prefs: {}", e.what())));
  }

  // What stands at the name is replaced by the move below: only a file may be.
  if (sqlite::file_kind_at(path.string()) == sqlite::FileKind::Other) {
    return std::unexpected(prefs_failure(path, "save", ENXIO));
  }

  std::filesystem::path tmp;
  int fd = -1;
  int err = 0;
  // O_EXCL refuses a name already taken, perhaps left by an ended process with the same id. Each
  // further attempt gets the next counter value, and any error but EEXIST ends the loop at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = unique_temp_path(path);
    auto made = sqlite::open_file(tmp.string(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    fd = made.value_or(-1);
    err = made ? 0 : made.error().error;
    if (fd < 0 && err != EEXIST) break;
  }
  if (fd < 0) return std::unexpected(prefs_failure(path, "write", err));

  if (::fchmod(fd, 0600) != 0 || !write_all(fd, text, err)) {
    // write_all fills in err itself, while a failed fchmod leaves it at 0. errno has to be read
    // before close and unlink, which may change it.
    if (err == 0) err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(prefs_failure(path, "write", err));
  }
  // The data must be on the disk before the rename makes it the file, or a
  // power cut could leave an empty app-prefs.json behind.
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    // Kept before unlink, which may overwrite errno.
    int rename_err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(prefs_failure(path, "save", rename_err));
  }
  // The rename itself lives in the folder.
  if (int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    while (::fsync(dir) != 0 && errno == EINTR) {
    }
    ::close(dir);
  }
  return {};
}

// `change` runs with the lock held and must not call update_prefs itself, as the mutex is not
// recursive. When the load is refused, `change` is not called and nothing is written. A malformed
// file loads as the default record, so the save replaces it with that record plus the change.
std::expected<Prefs, CommandError> update_prefs(const std::filesystem::path& app_data_dir,
                                                const std::function<void(Prefs&)>& change) {
  std::lock_guard lock(prefs_mutex());
  auto loaded = load_prefs(app_data_dir);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  Prefs p = std::move(*loaded);
  change(p);
  if (auto saved = save_prefs(app_data_dir, p); !saved) return std::unexpected(saved.error());
  return p;
}

nlohmann::json prefs_to_json(const Prefs& prefs, std::string_view current_version) {
  // Plain json sorts its keys, so here the order of the assignments does not show in the answer.
  // Unset fields are written as null, not left out.
  json answer;
  answer["current_version"] = std::string(current_version);
  answer["update_check"] = prefs.update_check ? json(*prefs.update_check) : json(nullptr);
  answer["skipped_version"] = prefs.skipped_version ? json(*prefs.skipped_version) : json(nullptr);
  if (prefs.last_check) {
    answer["last_check"] = {{"date", prefs.last_check->date},
                            {"result", prefs.last_check->result},
                            {"version", prefs.last_check->version ? json(*prefs.last_check->version) : json(nullptr)}};
  } else {
    answer["last_check"] = nullptr;
  }
  return answer;
}

}  // namespace app
