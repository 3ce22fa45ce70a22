#include "app/shell/update_check.h"

#include <fmt/format.h>

#include <ctime>
#include <mutex>

#include "app/shell/curl_library.h"
#include "app/shell/prefs.h"

namespace app {

namespace {

using nlohmann::json;

// Decodes one UTF-8 character at `i`; the texts come from the JSON reader, so
// they are valid UTF-8.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  char32_t cp = b & (0x3F >> extra);
  ++i;
  for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (byte(i) & 0x3F);
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string local_date_today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

struct Transfer {
  const CurlLibrary* lib = nullptr;
  CURL* curl = nullptr;
  std::size_t limit = 0;
  std::string body;
  bool refused = false;
};

// Refuses a status other than 200, or a stated length over the limit, as soon
// as the headers are complete and before any of the body is read.
bool headers_acceptable(Transfer& t) {
  long status = 0;
  t.lib->easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return false;
  curl_off_t length = -1;
  t.lib->easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length < 0 || static_cast<std::size_t>(length) <= t.limit;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    t.lib->easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // An informational answer (such as 103 Early Hints) ends its own headers
    // before the site's real answer arrives; only that one is judged.
    if (status >= 100 && status < 200) return size * count;
    if (!headers_acceptable(t)) {
      t.refused = true;
      return 0;
    }
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (!headers_acceptable(t)) {
    t.refused = true;
    return 0;
  }
  t.body.append(data, size * count);
  if (t.body.size() > t.limit) {
    t.refused = true;
    t.body.clear();
    return 0;
  }
  return size * count;
}

}  // namespace

std::string_view outcome_text(UpdateKind kind) {
  switch (kind) {
    case UpdateKind::available: return "available";
    case UpdateKind::newest: return "newest";
    case UpdateKind::skipped: return "skipped";
    case UpdateKind::no_answer: break;
  }
  return "no_answer";
}

std::string_view trim_unicode_space(std::string_view text) {
  // Walk forward past leading white space, then find the end of the last
  // character that is not white space.
  std::size_t i = 0, start = text.size(), end = 0;
  while (i < text.size()) {
    std::size_t at = i;
    char32_t c = next_code_point(text, i);
    if (!is_white_space(c)) {
      if (start == text.size()) start = at;
      end = i;
    }
  }
  return start >= end ? std::string_view() : text.substr(start, end - start);
}

std::optional<std::string> clean_note_text(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t at = i;
    char32_t c = next_code_point(text, i);
    if (is_control(c) || is_white_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(text.substr(at, i - at));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (words.empty()) return std::nullopt;
  std::string joined = words.front();
  for (std::size_t w = 1; w < words.size(); ++w) joined += ' ' + words[w];

  std::size_t chars = 0, cut = 0;
  i = 0;
  while (i < joined.size()) {
    next_code_point(joined, i);
    ++chars;
    if (chars == 199) cut = i;
  }
  if (chars > 200) joined = joined.substr(0, cut) + "\u2026";
  return joined;
}

std::vector<std::string> collect_highlights(const json& entries) {
  std::vector<std::string> out;
  for (const json& e : entries) {
    if (out.size() == 5) break;
    if (!e.is_string()) continue;
    if (auto note = clean_note_text(e.get_ref<const std::string&>())) out.push_back(std::move(*note));
  }
  return out;
}

UpdateOutcome decide_update_outcome(std::string_view body, const SemVer& own,
                                    const std::optional<std::string>& skipped_version) {
  json doc;
  try {
    doc = json::parse(body.begin(), body.end());
  } catch (const json::exception&) {
    return {};
  }
  if (!doc.is_object()) return {};
  auto it = doc.find("version");
  if (it == doc.end() || !it->is_string()) return {};
  auto parsed = parse_semver(trim_unicode_space(it->get_ref<const std::string&>()));
  if (!parsed || !parsed->is_release()) return {};
  std::string text = release_text(*parsed);
  if (compare_release(*parsed, own) <= 0) return {UpdateKind::newest, text, {}};
  if (skipped_version && *skipped_version == text) return {UpdateKind::skipped, text, {}};
  UpdateOutcome out{UpdateKind::available, text, {}};
  if (auto h = doc.find("highlights"); h != doc.end() && h->is_array()) out.highlights = collect_highlights(*h);
  return out;
}

std::optional<std::string> fetch_version_body(const FetchSettings& settings) {
  const CurlLibrary* lib = curl_library();
  if (lib == nullptr) return std::nullopt;
  CURL* curl = lib->easy_init();
  if (!curl) return std::nullopt;
  Transfer t{lib, curl, settings.body_limit, {}, false};
  const std::string url = settings.site + "/version.php";
  lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  lib->easy_setopt(curl, CURLOPT_USERAGENT, "Merivane");
  lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
  lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
  // The check runs on a worker thread: no signals for name resolution timeouts.
  lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.body_limit));
  lib->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  lib->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.ca_file.empty()) lib->easy_setopt(curl, CURLOPT_CAINFO, settings.ca_file.c_str());
  if (!settings.proxy.empty()) {
    lib->easy_setopt(curl, CURLOPT_PROXY, settings.proxy.c_str());
    // A proxy given here is used for every host, whatever NO_PROXY says.
    lib->easy_setopt(curl, CURLOPT_NOPROXY, "");
  }
  // A proxy's tunnel answer ("200 Connection established") must not reach
  // on_header, which would judge it as the site's answer before it has one.
  lib->easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  lib->easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  lib->easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  lib->easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  CURLcode rc = lib->easy_perform(curl);
  bool ok = rc == CURLE_OK && !t.refused && headers_acceptable(t);
  lib->easy_cleanup(curl);
  if (!ok) return std::nullopt;
  return std::move(t.body);
}

std::expected<json, CommandError> run_update_check(const std::filesystem::path& app_data_dir,
                                                   std::string_view own_version, bool manual,
                                                   const FetchSettings& settings) {
  auto loaded = load_prefs(app_data_dir);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const Prefs& prefs = *loaded;
  if (!manual && prefs.update_check != true) return nullptr;

  auto own = parse_semver(own_version);
  UpdateOutcome outcome;
  if (own) {
    if (auto body = fetch_version_body(settings)) outcome = decide_update_outcome(*body, *own, prefs.skipped_version);
  }
  LastCheck last{local_date_today(), std::string(outcome_text(outcome.kind)),
                 outcome.kind == UpdateKind::no_answer ? std::nullopt : std::optional(outcome.version)};
  // Re-read just before saving and change only last_check, so a setting the
  // user changed during the exchange is not written over. A check whose
  // record could not be saved is not done: the next start checks again.
  if (auto saved = update_prefs(app_data_dir, [&](Prefs& p) { p.last_check = last; }); !saved) {
    return std::unexpected(std::move(saved.error()));
  }

  if (outcome.kind != UpdateKind::available) return nullptr;
  return json{{"version", outcome.version}, {"highlights", outcome.highlights}};
}

}  // namespace app
