#include "engine/plan.h"

#include <cmath>

namespace engine {

std::size_t CompletionKeyHash::operator()(const CompletionKey& k) const noexcept {
  std::size_t h = std::hash<std::string>{}(k.event_type);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<Id>{}(k.event_id));
  mix(static_cast<std::size_t>(std::chrono::sys_days{k.month}.time_since_epoch().count()));
  mix(k.occurrence);
  return h;
}

double round2(double x) {
  if (!std::isfinite(x)) return x;
  // std::round rounds halves away from zero, on the product as computed.
  return std::round(x * 100.0) / 100.0;
}

std::optional<Id> account_or_default(std::optional<Id> reference, std::optional<Id> default_account) {
  if (reference && *reference != 0) return reference;
  return default_account;
}

std::optional<Id> resolve_default_account(const Plan& plan) {
  if (plan.default_account_id && plan.accounts.contains(*plan.default_account_id)) {
    return plan.default_account_id;
  }
  for (const auto& [id, account] : plan.accounts) {
    if (account.type == "checking") return id;
  }
  if (!plan.accounts.empty()) return plan.accounts.begin()->first;
  return std::nullopt;
}

bool is_debt_type(const std::string& type) { return type == "credit_card" || type == "line_of_credit"; }

}  // namespace engine
