/*
 * Turns JSON step templates into concrete commands, runs them in a forked process and reads back
 * what that process logged. load_sequence yields the templates, instantiate puts in the writer and
 * round numbers, and start_writer makes the calls in list order, appending a line after each. A
 * line identifies its step only by position, so whoever uses read_log must still hold the same
 * list. resolve_refs stands apart from this path: start_writer does not call it and passes
 * arguments on as the list holds them.
 */
#include "robust/writers.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "robust/harness.h"

namespace robust {
namespace {

using nlohmann::json;

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, as it would match at every position without end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Rebuilds the value recursively, changing only strings: object keys, numbers, booleans and nulls
// come through as they are.
json fill(const json& v, int w, int n) {
  if (v.is_string()) {
    // Round 0 falls in July 2026 and each round moves one month on, so n = 8 gives "2027-03-01"
    // for {month01} and "2027-03" for {month}.
    const engine::Date month = engine::add_months(engine::make_date(2026, 7, 1), n);
    const std::string month_text = engine::month_text(month);  // "YYYY-MM-01"
    std::string s = v.get<std::string>();
    s = replace_all(s, "{w}", std::to_string(w));
    s = replace_all(s, "{n}", std::to_string(n));
    s = replace_all(s, "{month01}", month_text);
    s = replace_all(s, "{month}", month_text.substr(0, 7));
    // Tested after the replacements, so "#{n}" in round 12 becomes the JSON integer 12 rather than
    // a string. Text that does not begin with a number after the "#" gives 0.
    if (s.starts_with("#")) {
      std::int64_t number = 0;
      std::from_chars(s.data() + 1, s.data() + s.size(), number);
      return number;
    }
    return s;
  }
  if (v.is_array()) {
    json out = json::array();
    for (const auto& item : v) out.push_back(fill(item, w, n));
    return out;
  }
  if (v.is_object()) {
    json out = json::object();
    for (const auto& [k, item] : v.items()) out[k] = fill(item, w, n);
    return out;
  }
  return v;
}

// "$name.a.0.b": the answer of step `name`, then each key or index.
std::optional<json> lookup_ref(std::string_view ref, const std::map<std::string, json>& answers) {
  std::vector<std::string> parts;
  std::stringstream in{std::string(ref.substr(1))};
  for (std::string part; std::getline(in, part, '.');) parts.push_back(part);
  if (parts.empty()) return std::nullopt;
  auto it = answers.find(parts[0]);
  if (it == answers.end()) return std::nullopt;
  // Walks by pointer into the stored answers, so only the value finally reached is copied.
  const json* at = &it->second;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // Objects are tried first, so a part such as "0" is a key in an object and an index only in an
    // array. A missing key or an index past the end gives nullopt.
    if (at->is_object() && at->contains(parts[i])) {
      at = &(*at)[parts[i]];
    } else if (at->is_array() && std::isdigit(static_cast<unsigned char>(parts[i][0])) &&
               std::stoul(parts[i]) < at->size()) {
      at = &(*at)[std::stoul(parts[i])];
    } else {
      return std::nullopt;
    }
  }
  return *at;
}

void append_line(int fd, const std::string& line) {
  // One write per line: a kill can cut the process between two lines, not
  // inside one.
  std::size_t done = 0;
  while (done < line.size()) {
    // write may take only part of the line, so the loop goes on from the first byte not yet
    // written.
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// Steps keep their order in the file. An absent name or command becomes an empty string and absent
// args an empty object, while an absent probe stays unset so that callers can tell there is
// nothing to look up.
std::expected<std::vector<Step>, std::string> load_sequence(const std::string& name) {
  auto text = read_testdata("write_sequences.json");
  if (!text) return std::unexpected(text.error());
  json all;
  try {
    all = json::parse(*text);
  } catch (const json::exception& e) {
    return std::unexpected(fmt::format("write_sequences.json: {}", e.what()));
  }
  if (!all.contains(name) || !all[name].is_array()) return std::unexpected(fmt::format("no sequence {}", name));
  std::vector<Step> out;
  for (const auto& s : all[name]) {
    Step step;
    step.name = s.value("name", "");
    step.command = s.value("command", "");
    step.args = s.value("args", json::object());
    if (s.contains("probe")) step.probe = s["probe"];
    out.push_back(std::move(step));
  }
  return out;
}

// The probe is filled with the same w and n as the arguments, so it looks for the very values this
// writer sent in this round.
Step instantiate(const Step& step, int w, int n) {
  Step out = step;
  out.args = fill(step.args, w, n);
  if (step.probe) out.probe = fill(*step.probe, w, n);
  return out;
}

// Replaces each string that starts with "$" by the answer it points to, keeping the JSON type:
// with {"add": {"id": 7}} as answers, "$add.id" becomes the number 7. One reference that cannot be
// found makes the whole result nullopt, so no half-resolved arguments come back.
std::optional<json> resolve_refs(const json& args, const std::map<std::string, json>& answers) {
  if (args.is_string()) {
    const auto& s = args.get_ref<const std::string&>();
    if (s.starts_with("$")) return lookup_ref(s, answers);
    return args;
  }
  if (args.is_array()) {
    json out = json::array();
    for (const auto& item : args) {
      auto r = resolve_refs(item, answers);
      if (!r) return std::nullopt;
      out.push_back(std::move(*r));
    }
    return out;
  }
  if (args.is_object()) {
    json out = json::object();
    for (const auto& [k, item] : args.items()) {
      auto r = resolve_refs(item, answers);
      if (!r) return std::nullopt;
      out[k] = std::move(*r);
    }
    return out;
  }
  return args;
}

// "12 ok" gives index 12 with ok set; "13 rejected {...}" gives index 13 and the JSON after the
// word. A file that cannot be opened reads as an empty log.
std::vector<LogLine> read_log(const std::string& path) {
  std::vector<LogLine> out;
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  while (true) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line the kill cut short is no acknowledgement
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    LogLine l;
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;  // "ready"
    std::from_chars(line.data(), line.data() + space, l.index);
    const std::string rest = line.substr(space + 1);
    l.ok = rest == "ok";
    // 9 is the length of "rejected " with its space.
    if (!l.ok && rest.starts_with("rejected ")) l.rejection = rest.substr(9);
    out.push_back(std::move(l));
  }
  return out;
}

// Returns the child's pid at once, and the caller has to wait for it. Indexes in the log count
// from the start of steps even when from is above 0, and the log is opened for appending, so a
// later writer can carry on in the same file. An empty start_file means no waiting.
std::expected<pid_t, std::string> start_writer(const std::string& db_path, const std::vector<Step>& steps,
                                               const std::string& log_path, std::size_t from,
                                               const std::string& start_file) {
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(fmt::format("fork: {}", std::strerror(errno)));
  if (pid > 0) return pid;

  // The child: it leaves with _exit, so none of the parent's exit work (the
  // test framework's, the leak check's) runs twice.
  const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // The parent sees this as exit status 2.
  if (log < 0) ::_exit(2);
  if (!start_file.empty()) {
    while (!std::filesystem::exists(start_file)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  RecordingHost host(std::filesystem::path(db_path).parent_path(), db_path);
  append_line(log, "ready\n");
  for (std::size_t i = from; i < steps.size(); ++i) {
    // The line is written only after the call has returned, so "ok" is never logged ahead of the
    // answer. A kill in between can leave a finished write without a line.
    Outcome o = call(host, steps[i].command, steps[i].args);
    // One line each: the rejection's JSON text holds no raw newline.
    append_line(log, o.reply.ok ? fmt::format("{} ok\n", i) : fmt::format("{} rejected {}\n", i, o.reply.json));
  }
  ::close(log);
  ::_exit(0);
}

}  // namespace robust
