/*
 * Turns stored texts into event types, keeps completion keys in one sorted vector, and settles
 * which account and which yearly rate count. Both constructors and insert leave that vector
 * ascending with no repeats, which the binary search in contains relies on. A reference that is
 * absent or 0 gives way to the default account passed in, and resolve_default_account picks such a
 * default from the plan's active accounts.
 */
#include "engine/plan.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::optional<EventType> event_type_of(std::string_view text) {
  if (text == "bill") return EventType::Bill;
  if (text == "income") return EventType::Income;
  if (text == "one_time_expense") return EventType::OneTimeExpense;
  if (text == "one_time_income") return EventType::OneTimeIncome;
  if (text == "transfer") return EventType::Transfer;
  return std::nullopt;
}

CompletionSet::CompletionSet(std::initializer_list<CompletionKey> keys)
    : CompletionSet(std::vector<CompletionKey>(keys)) {}

CompletionSet::CompletionSet(std::vector<CompletionKey> keys) : keys_(std::move(keys)) {
  // Keys already in order cost one checking pass and no sort. Order must come before the erase,
  // since unique drops only neighbouring repeats.
  if (!std::is_sorted(keys_.begin(), keys_.end())) std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

void CompletionSet::insert(const CompletionKey& key) {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (it == keys_.end() || *it != key) keys_.insert(it, key);
}

bool CompletionSet::contains(const CompletionKey& key) const {
  return std::binary_search(keys_.begin(), keys_.end(), key);
}

std::optional<Id> account_or_default(std::optional<Id> reference, std::optional<Id> default_account) {
  if (reference && *reference != 0) return reference;
  return default_account;
}

std::optional<Id> resolve_default_account(const Plan& plan) {
  if (plan.default_account_id && plan.accounts.contains(*plan.default_account_id)) {
    return plan.default_account_id;
  }
  // The map runs in ascending id, so the checking account with the lowest id wins.
  for (const auto& [id, account] : plan.accounts) {
    if (account.type == "checking") return id;
  }
  // Never a card or credit line: its payment bill would pay it from itself,
  // and every bill naming no payer would be charged to a debt.
  for (const auto& [id, account] : plan.accounts) {
    if (!is_debt_type(account.type)) return id;
  }
  return std::nullopt;
}

bool is_debt_type(const std::string& type) { return type == "credit_card" || type == "line_of_credit"; }

double accruing_rate(const Account& account) {
  // The type is tested too: a credit line still grows by its rate, whatever its payment type.
  if (account.type == "credit_card" && account.cc_payment_type == "full") return 0.0;
  return account.interest_rate.value_or(0.0);
}

}  // namespace engine
