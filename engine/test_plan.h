// Small builders for plans held in memory, shared by the engine's tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/flat_map.h"
#include "engine/plan.h"

namespace engine::testing {

inline Date ym(int y, unsigned m) { return make_date(y, m, 1); }

// The name is derived from the id, so accounts with different ids can be told apart by name.
inline Account account(Id id, std::string type, double balance) {
  Account a;
  a.id = id;
  a.name = "account " + std::to_string(id);
  a.type = std::move(type);
  a.current_balance = balance;
  return a;
}

// The payment type goes into cc_payment_type, of which card_payment_type recognizes "minimum" and
// "full"; other values make the card one without a balance-following payment.
inline Account card(Id id, double balance, std::optional<double> rate, std::optional<std::string> payment_type) {
  Account a = account(id, "credit_card", balance);
  a.interest_rate = rate;
  a.cc_payment_type = std::move(payment_type);
  return a;
}

// Fills loc_payment_type instead of the card's field; only "interest_only" is recognized there.
inline Account credit_line(Id id, double balance, std::optional<double> rate, std::optional<std::string> payment_type) {
  Account a = account(id, "line_of_credit", balance);
  a.interest_rate = rate;
  a.loc_payment_type = std::move(payment_type);
  return a;
}

inline Bill bill(Id id, double amount, Date start, std::optional<Id> from = std::nullopt,
                 std::optional<Id> to = std::nullopt, std::string frequency = "monthly") {
  Bill b;
  b.id = id;
  b.label = "bill " + std::to_string(id);
  b.default_amount = amount;
  b.frequency = std::move(frequency);
  b.start_month = start;
  b.pay_from_account_id = from;
  b.pay_to_account_id = to;
  // A bill into an account is taken for its payment bill; a case about
  // another bill into it clears the flag.
  b.is_payment_bill = to.has_value();
  return b;
}

// pay_anchor_date is not set here; when it is empty, a weekly or two-weekly stream counts from the
// first Friday on or after `start`.
inline IncomeStream stream(Id id, Id scenario, double amount, std::string frequency, Date start,
                           std::optional<Id> deposit = std::nullopt) {
  IncomeStream s;
  s.id = id;
  s.scenario_id = scenario;
  s.amount = amount;
  s.frequency = std::move(frequency);
  s.start_month = start;
  s.deposit_account_id = deposit;
  return s;
}

// `keep` fills keep_at_least but does not set is_above, so a case about a transfer of everything
// above a floor has to set that flag itself.
inline Transfer transfer(Id id, Id from, Id to, Date start, std::optional<double> amount,
                         std::optional<double> keep = std::nullopt) {
  Transfer t;
  t.id = id;
  t.from_account_id = from;
  t.to_account_id = to;
  t.start_month = start;
  t.amount = amount;
  t.keep_at_least = keep;
  return t;
}

inline Plan plan_with(std::initializer_list<Account> accounts) {
  Plan p;
  // Accounts are keyed by their own id, so a repeated id leaves only the later account.
  for (const Account& a : accounts) p.accounts[a.id] = a;
  // Scenario 1 is both the only scenario and the baseline.
  p.scenarios[1] = Scenario{1, "Base", true};
  p.baseline_scenario_id = 1;
  return p;
}

// Copies into a std::map, so that a test can compare the whole content with a literal map.
template <class V>
std::map<Id, V> as_map(const FlatMap<Id, V>& m) {
  return std::map<Id, V>(m.begin(), m.end());
}

// Keeps the set's iteration order, so an expected vector has to be written in that order.
inline std::vector<Id> as_vector(const FlatSet<Id>& s) { return std::vector<Id>(s.begin(), s.end()); }

}  // namespace engine::testing
