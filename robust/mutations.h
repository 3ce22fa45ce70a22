// Bad argument objects derived from a valid one: a key dropped or renamed,
// each value replaced by every other JSON kind, month and date texts that
// are not quite right, long, control-character and odd Unicode strings, ids
// of rows that do not exist or belong to a sandbox, and deep nesting.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace robust {

struct Case {
  std::string kind;  // "example", "args", "drop", "rename", "type", "month", "date", "text", "id", "number", "deep"
  std::string what;  // what was changed, for the replay message
  nlohmann::json args;
  // A 1 MB string is put in place (at this JSON pointer, repeating this
  // piece) only once the case is picked, so the cases not picked cost
  // nothing.
  std::string fill_at;
  std::string fill_piece;
};

// Every bad argument object derived from one valid example, grouped by kind.
std::map<std::string, std::vector<Case>> derive_cases(const nlohmann::json& example);

// The cases a run tries for one command: each example as it is, then up to
// `per_kind` cases of every kind drawn from all the examples' derived cases
// with `rng`.
std::vector<Case> pick_cases(const std::vector<nlohmann::json>& examples, std::size_t per_kind, std::mt19937_64& rng);

// A value nested `levels` deep in arrays (or objects under the key "a").
nlohmann::json nested(int levels, bool objects);

}  // namespace robust
