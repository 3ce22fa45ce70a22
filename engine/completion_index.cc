#include "engine/completion_index.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

namespace engine {

namespace {

long long day_number(Date d) { return std::chrono::sys_days{d}.time_since_epoch().count(); }

std::optional<EventType> event_type(std::string_view text) {
  if (text == "bill") return EventType::Bill;
  if (text == "income") return EventType::Income;
  if (text == "one_time_income") return EventType::OneTimeIncome;
  if (text == "one_time_expense") return EventType::OneTimeExpense;
  if (text == "transfer") return EventType::Transfer;
  return std::nullopt;
}

}  // namespace

CompletionIndex::CompletionIndex(const std::unordered_set<CompletionKey, CompletionKeyHash>& completions, Date first,
                                 Date last) {
  for (const CompletionKey& k : completions) {
    if (k.month < first || k.month > last) continue;
    // Keys of other event types can never match a lookup.
    const auto type = event_type(k.event_type);
    if (!type) continue;
    by_month_[day_number(k.month)].push_back(Key{k.event_id, static_cast<std::uint8_t>(*type), k.occurrence});
  }
  for (auto& [month, keys] : by_month_) std::sort(keys.begin(), keys.end());
}

void CompletionIndex::select_month(Date month) {
  auto it = by_month_.find(day_number(month));
  current_ = it == by_month_.end() ? nullptr : &it->second;
}

bool CompletionIndex::contains(EventType type, Id id, std::uint8_t occurrence) const {
  if (current_ == nullptr) return false;
  return std::binary_search(current_->begin(), current_->end(), Key{id, static_cast<std::uint8_t>(type), occurrence});
}

}  // namespace engine
