/*
 * Sorts completions into one vector per month, then answers lookups by binary search in the vector
 * select_month last chose.
 */
#include "engine/completion_index.h"

#include <algorithm>
#include <chrono>

namespace engine {

namespace {

long long day_number(Date d) { return std::chrono::sys_days{d}.time_since_epoch().count(); }

}  // namespace

CompletionIndex::CompletionIndex(const CompletionSet& completions, Date first, Date last) {
  for (const CompletionKey& k : completions) {
    // Both end months are kept.
    if (k.month < first || k.month > last) continue;
    by_month_[day_number(k.month)].push_back(Key{k.event_id, static_cast<std::uint8_t>(k.event_type), k.occurrence});
  }
  // The set is ordered by type first and a month's keys by id first.
  for (auto& [month, keys] : by_month_) std::sort(keys.begin(), keys.end());
}

void CompletionIndex::select_month(Date month) {
  auto it = by_month_.find(day_number(month));
  // Null marks a month without completions, for which every lookup answers false.
  current_ = it == by_month_.end() ? nullptr : &it->second;
}

bool CompletionIndex::contains(EventType type, Id id, std::uint8_t occurrence) const {
  if (current_ == nullptr) return false;
  // The search needs the same id, type, occurrence order that the constructor sorted by.
  return std::binary_search(current_->begin(), current_->end(), Key{id, static_cast<std::uint8_t>(type), occurrence});
}

}  // namespace engine
