// Writer processes for the kill and two-writer tests, and the command
// sequences they run. A sequence is data (testdata/write_sequences.json):
// steps of a command and its arguments, where a string "$name.field.0"
// stands for a field of the answer of the earlier step called `name`, and
// in the two-writer steps "{w}", "{n}", "{month}" and "{month01}" stand for
// the writer's number, the round and a month that moves with the round; a
// string that starts with "#" becomes an integer once those are filled in.
#pragma once

#include <sys/types.h>

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace robust {

struct Step {
  std::string name;  // how later steps refer to its answer; may be empty
  std::string command;
  nlohmann::json args;
  std::optional<nlohmann::json> probe;  // {"sql", "params"}: a count that is 1 or more once the step is in the file
};

// Reads the named sequence of testdata/write_sequences.json.
std::expected<std::vector<Step>, std::string> load_sequence(const std::string& name);

// Fills "{w}", "{n}", "{month}", "{month01}" and "#" integers into a
// two-writer step for writer `w` in round `n`.
Step instantiate(const Step& step, int w, int n);

// Replaces every "$name.path" string of `args` by that field of the named
// answer; nothing when a named answer is missing (its step was skipped or
// refused).
std::optional<nlohmann::json> resolve_refs(const nlohmann::json& args,
                                           const std::map<std::string, nlohmann::json>& answers);

// Forks a writer process that runs `steps` from index `from` on the plan
// file `db_path` and ends. It appends "ready" to the log at `log_path` once
// started, then "INDEX ok" or "INDEX rejected TEXT" after each settled
// call, written out before the next command. With `start_file` it first
// waits until that file exists, so that two writers begin together. The
// calling process must run no other thread.
std::expected<pid_t, std::string> start_writer(const std::string& db_path, const std::vector<Step>& steps,
                                               const std::string& log_path, std::size_t from,
                                               const std::string& start_file = "");

// One line of a writer's log.
struct LogLine {
  std::size_t index = 0;
  bool ok = false;
  std::string rejection;
};
std::vector<LogLine> read_log(const std::string& path);

}  // namespace robust
