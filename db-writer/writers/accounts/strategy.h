// The card-debt payoff plan: every card keeps its minimum payment, the first
// card of the attack order gets the rest of the monthly budget, and a paid-off
// card's minimum cascades to the first card still owing. The plan is written
// as "prune" amount changes of the cards' payment bills and measured by the
// real projection, run on the loaded plan with those changes applied in
// memory: so a plan can be measured without being written (the cards'
// recommended order is ranked by the figures of the plans of its orders),
// and the plan written is the one measured.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db-writer/write_error.h"
#include "engine/engine.h"
#include "sqlite/sqlite.h"

namespace strategy {

// The stored attack order: exactly a JSON array of integers within 64 bits
// signed ("[12,7,30]"), white space around the items allowed; duplicates and
// the written order are kept. Anything else (7.0, 1e3, "7", null, a nested
// array, text after the "]") is none.
std::optional<std::vector<std::int64_t>> parse_attack_order(std::string_view text);

// "[3,7]": the ids without blanks, the form stored in strategy_config.
std::string attack_order_text(const std::vector<std::int64_t>& ids);

// One item of a request's `attack_order` array: a JSON integer within 64 bits
// signed, else none (the caller answers "attack_order must be integers").
std::optional<std::int64_t> attack_order_item(const nlohmann::json& item);

// Cents with a tie going to the even cent (10.125 -> 10.12), the rounding of
// every amount of the payoff plan.
double round_cents_even(double amount);

struct StrategyCard {
  std::string name;
  std::int64_t account_id = 0;
  double balance = 0.0;        // the amount owed
  double interest_rate = 0.0;  // yearly, as a fraction
  // What the plan counts the card paid each month at the least: its steered
  // bill's minimum and `other_payments`.
  double min_payment = 0.0;
  // The card's payment bill, which the plan writes its amounts to; 0 for a
  // card only listed (see `strategy_cards`).
  std::int64_t payment_bill_id = 0;
  // The most the forecast pays the card in a month of the plan's run through
  // its other bills, which pay their own amounts beside the plan (a bill that
  // starts later or pays only some months counted at its most).
  double other_payments = 0.0;
  // Whether the payment bill pays the card's minimum, which follows its balance.
  bool follows_balance = false;
};

struct StrategyEntry {
  std::string effective_month;  // "YYYY-MM-01"
  std::string label;
  std::int64_t bill_id = 0;
  double amount = 0.0;
};

// What the plan pays all its cards in one month, as the forecast pays it.
struct MonthPaid {
  std::string month;  // "YYYY-MM-01"
  double paid = 0.0;
};

struct PayoffPlan {
  std::vector<StrategyEntry> schedule_entries;        // in the order written
  std::map<std::int64_t, std::string> payoff_months;  // account id -> "YYYY-MM-01"
  std::map<std::int64_t, int> payoff_in_months;       // account id -> months from this one
  double total_interest = 0.0;
  // The months up to the last card's payoff in which the cards are paid less
  // than the budget: the attack payment is fixed while a card's minimum
  // follows its balance, a card's last payment is only what it owes, freed
  // money moves the month after a payoff, and a card's other bills that pay
  // only some months are counted at their most.
  std::vector<MonthPaid> months_below_budget;
};

// The cards of the attack order, in that order, or none when any id is not an
// active credit card paid by "minimum" or "fixed" whose payment bill
// (`loader::payment_bill_in`) is switched on: the plan writes to that bill
// only. The minimum is that bill's: worked out for "minimum" (1 % of the
// balance, at least 25, plus a month's interest, at most the balance plus
// that interest), the bill's amount for "fixed"; to it is added the most the
// forecast pays the card in one month, from the month of `today` to the end
// of the plan's run, through every other bill into it, which pays its own
// amount beside the plan: so the cards' minimums are what the forecast pays
// them, and no month of a plan pays more than its budget. Fails only when
// the plan cannot be loaded ("projection load: ...").
db::WriteResult<std::optional<std::vector<StrategyCard>>> load_card(sqlite::Connection& conn,
                                                                    const std::vector<std::int64_t>& ids,
                                                                    engine::Date today);

// How many live changes of the cards' payment bills dated `month` or later
// a plan run would delete that the plan machinery did not write itself: the
// user's and the statement window's rows of any kind (a user's "resume"
// too, since it ends an amount the user set), never "prune" or "system"
// rows. Read inside the caller's transaction before the plan runs.
db::WriteResult<std::int64_t> replaced_schedule_changes(sqlite::Connection& conn,
                                                        const std::vector<StrategyCard>& cards, std::string_view month);

// Works the plan out on `plan` from the month `first` on, as the forecast
// runs it: the attack payment, then a cascade payment the month after each
// card is paid off, each applied to `plan`'s bill changes as the standing
// "prune" change `plan_payoff` writes for it, so that the passes after it
// and the figures answered are the forecast's of the plan with its entries.
// `plan` is the plan as loaded after the reset of `plan_payoff` (no change of
// a card's payment bill from `first` on but the "resume" that ends an amount
// set before); the budget is at least the cards' minimums. Writes nothing.
PayoffPlan work_out_payoff(engine::Plan& plan, const std::vector<StrategyCard>& cards, double budget,
                           engine::Date first);

// Writes and measures the plan from the month of `today` on, inside the
// caller's open transaction (the entries `work_out_payoff` works out); the caller commits (apply) or rolls back
// (preview). A budget below the cards' combined minimums is Invalid "monthly
// budget $X is below the cards' combined minimum payments $Y". `cards` must
// not be empty.
db::WriteResult<PayoffPlan> plan_payoff(sqlite::Connection& conn, const std::vector<StrategyCard>& cards, double budget,
                                        engine::Date today);

// The first month (as "YYYY-MM-DD") in which each account's projected balance
// is 0 or above; accounts that never get there are left out.
std::map<std::int64_t, std::string> payoff_months(const std::vector<std::int64_t>& ids,
                                                  const engine::Projection& projection);

// The answer {attack_order, debt_free_month, monthly_budget,
// months_below_budget, schedule_entries, total_interest} of the strategy
// commands; each card of `attack_order` {acct_id, apr, balance, min_payment,
// name, payoff_in_months, payoff_month}, `min_payment` what the plan pays it
// at the least each month (its minimum and its other bills) and
// `payoff_in_months` the months from this one to its payoff month (null with
// it).
nlohmann::json plan_answer(const std::vector<StrategyCard>& cards, const PayoffPlan& plan, double budget);

// The latest payoff month of the plan (byte order), none when no card is
// paid off within the horizon.
std::optional<std::string> debt_free_month(const PayoffPlan& plan);

// Deletes the live "prune" changes dated `month` or later and, where a
// "prune" amount from before would carry on, ends it with a "system" resume
// at `month`. Runs inside the caller's transaction.
db::WriteResult<void> remove_strategy_changes(sqlite::Connection& conn, std::string_view month);

// Removes the applied plan from the month of `today` on (every change it
// wrote, on every card's bill) and the stored strategy, inside the caller's
// transaction. Earlier months keep what the plan paid. Whatever drops the
// plan calls this, so no card goes on paying a plan that is gone.
db::WriteResult<void> drop_plan(sqlite::Connection& conn, engine::Date today);

// `drop_plan` when the stored plan pays the account (its attack order names
// it), inside the caller's transaction: a change of how the card is paid (its
// payment mode, its payment bill deleted) leaves the plan's payments wrong,
// and a plan half kept would go on paying the other cards the plan's
// amounts. An order that cannot be read stays.
db::WriteResult<void> drop_plan_paying(sqlite::Connection& conn, std::int64_t account_id, engine::Date today);

// `drop_plan` in one transaction of its own. Works on any writable
// connection (the delete preview's copy too).
db::WriteResult<void> strategy_clear(sqlite::Connection& conn, engine::Date today);

// ---- The plan as the commands run it ----
//
// `attack_order` names the cards (not empty, each once); without a
// `monthly_budget` the budget is the cards' combined minimums. A card that
// `load_card` does not take refuses the whole order with Invalid "One or more
// account IDs are not valid Prune-eligible CCs (...)". The answer is
// `plan_answer` with `replaces_scheduled_payments`: how many of the user's
// and the statement window's scheduled changes the plan replaces.

// Works the plan out from the month of `today` in a transaction that is
// always rolled back.
db::WriteResult<nlohmann::json> preview_plan(sqlite::Connection& conn, const std::vector<std::int64_t>& attack_order,
                                             std::optional<double> monthly_budget, engine::Date today);

// Writes the plan from the month of `today` and stores the choice (dated
// `today`) in one transaction. A plan that replaces scheduled changes needs
// `confirm_replace_schedule`, else Invalid "confirm_required: {n} scheduled
// card payment change(s) will be replaced by this payoff plan" and nothing is
// kept.
db::WriteResult<nlohmann::json> apply_plan(sqlite::Connection& conn, const std::vector<std::int64_t>& attack_order,
                                           std::optional<double> monthly_budget, bool confirm_replace_schedule,
                                           engine::Date today);

// The cards owing more than 0 that bills pay, largest balance first, as the
// page shows them before any plan: {budget, cards, debt_free_month,
// recommended, searched}.
// Each card {acct_id, apr, balance, in_plan, min_payment, name, payment,
// payment_month, payment_month_only, payoff_in_months, payoff_month}: `in_plan` whether a plan
// can take it (`load_card`; a card paid in full is not listed, a card whose
// payment bill was deleted or switched off is listed with false), `payment`
// what the forecast of the live plan pays into the card (every bill into it)
// in the first month from this one in which it pays it anything, in
// `payment_month` (0 and null when it pays nothing in the year ahead),
// `payment_month_only` whether that payment is set for that month alone (a
// one-month amount of a bill into the card),
// `payoff_month` the first month the forecast has it owing nothing and
// `payoff_in_months` the months from this one to it (both null when that is
// not within 50 years). `budget` is the combined minimums of the cards a plan
// can take (the budget of a plan asked for with none). `recommended` is the
// order of those cards whose payoff plan, as `strategy_preview` answers it
// for that order and budget, is debt-free soonest (an order never debt-free
// last), then charged the least interest in cents, the first in the search's
// order of those alike, each {acct_id, reason}: every order is ranked up to
// 4 cards; with more, the few best of `engine::best_cascade_orders` and
// smallest balance first (with more than `engine::kMaxSearchCards`, that one
// alone). Nothing is written to the file: `plan_payoff`'s reset runs on a
// private in-memory copy of it, and each plan is worked out in memory
// (`work_out_payoff`) on the loaded plan with its bill changes read from
// that copy.
// `searched` whether the cascade search tried every order. `debt_free_month` is the last of
// the cards' payoff months, null while a card listed has none (or none is
// listed). `nothing_to_plan` is null while a plan can take a card, else why
// none: "paid_in_full" (every active card with a payment bill is paid in
// full each month), "nothing_owed" (each of them owes nothing),
// "paid_in_full_or_nothing_owed" (some of each), "no_payment_bill" (no
// active card has a payment bill) or "no_card" (there is no active card).
// The order is recommended for `monthly_budget` when one is given (a plan
// previewed at it), else for `budget`; below the cards' minimums the budget
// pays just their minimums.
db::WriteResult<nlohmann::json> strategy_cards(sqlite::Connection& conn, engine::Date today,
                                               std::optional<double> monthly_budget = std::nullopt);

// The stored choice {applied_at, attack_order, debt_free_month,
// monthly_budget}, or null when none is stored (or the file has no table for
// it). A stored order that is not JSON answers null in its place. Works
// read-only.
db::WriteResult<nlohmann::json> stored_plan(sqlite::Connection& conn);

}  // namespace strategy
