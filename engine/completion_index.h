// The plan's completions, regrouped once per run so that the month loop
// looks up the keys of one month only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/plan.h"

namespace engine {

class CompletionIndex {
 public:
  CompletionIndex() = default;
  // Only keys of months from `first` to `last` are kept: a run never asks
  // about other months, and the history of a plan is mostly older.
  CompletionIndex(const CompletionSet& completions, Date first, Date last);

  // Later lookups answer for this month (a first day) only.
  void select_month(Date month);

  bool contains(EventType type, Id id, std::uint8_t occurrence) const;

 private:
  struct Key {
    Id id;
    std::uint8_t type;
    std::uint8_t occurrence;
    auto operator<=>(const Key&) const = default;
  };

  std::unordered_map<long long, std::vector<Key>> by_month_;  // days since epoch -> sorted keys
  const std::vector<Key>* current_ = nullptr;
};

}  // namespace engine
