// The lists of the Bills view: active live bills with what the forecast
// charges each next, a bill's spending in a month, its seasonal amounts, and
// every live bill amount change.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "db-loader/db_loader.h"
#include "db-loader/read_util.h"
#include "engine/engine.h"

namespace loader {
namespace {

// The card and credit-line accounts, closed ones included: what the
// payment of each asks for at its stored balance, and which accounts are
// debts at all.
struct DebtAccounts {
  std::map<std::int64_t, double> balance_payment;     // accounts whose payment follows the balance
  std::map<std::int64_t, std::int64_t> payment_bill;  // account -> its payment bill
  std::set<std::int64_t> ids;
};

LoadResult<DebtAccounts> debt_accounts(sqlite::Connection& conn) {
  LOADER_TRY(st, conn.prepare("SELECT id, type, cc_payment_type, loc_payment_type, current_balance, "
                              "COALESCE(interest_rate, 0.0) FROM accounts "
                              "WHERE type IN ('credit_card', 'line_of_credit')"));
  DebtAccounts out;
  while (true) {
    LOADER_TRY(more, st.step());
    if (!more) break;
    LOADER_TRY(id, st.get_int(0));
    engine::Account account;
    LOADER_TRY(type, st.get_text(1));
    account.type = std::move(type);
    LOADER_TRY(cc_type, st.get_optional_text(2));
    account.cc_payment_type = std::move(cc_type);
    LOADER_TRY(loc_type, st.get_optional_text(3));
    account.loc_payment_type = std::move(loc_type);
    LOADER_TRY(balance, st.get_float(4));
    LOADER_TRY(rate, st.get_float(5));
    account.interest_rate = rate;
    out.ids.insert(id);
    // The projection starts a debt at -|balance| whatever its sign.
    const double debt = std::isfinite(balance) ? -std::abs(balance) : 0.0;
    if (auto payment = engine::balance_following_payment(account, debt)) out.balance_payment.emplace(id, *payment);
  }
  auto bills = find_payment_bills(conn);
  if (!bills) return std::unexpected(LoaderError::sqlite(bills.error()));
  for (const auto& [account, bill] : *bills) {
    if (out.ids.contains(account)) out.payment_bill.emplace(account, bill);
  }
  return out;
}

// What the forecast charges one bill in the first month from the current one
// in which it charges it.
struct FirstCharge {
  engine::Date month{};
  double amount = 0.0;
};

// The months in which each bill is looked for: from the current month or its
// start, whichever is later, through one whole year of its schedule (the
// longest cycle a bill pays on), never past its end or the forecast's end.
struct LookAhead {
  engine::Id id = 0;
  engine::Date last{};
  // The first month the forecast charges the bill 0, kept in case it never
  // charges more in the look-ahead.
  std::optional<FirstCharge> zero;
};

// What the projection of the live plan charges each bill in the first month
// from `month` on in which it charges it more than 0, else (a bill worked out
// to 0, an off-season month of 0) the first month in which it charges it 0,
// as if none of this month's bill payments were ticked yet, so a payment
// already made keeps showing its figure. A bill the forecast does not charge
// at all in its look-ahead has no entry. One run serves every bill and stops
// once each is found or past its look-ahead. A plan that cannot be loaded is
// the loader's error, as it is for the forecast itself.
LoadResult<std::map<engine::Id, FirstCharge>> first_charges(sqlite::Connection& conn, engine::Date month) {
  auto plan = load_plan_inputs(conn, month, std::nullopt);
  if (!plan) return std::unexpected(std::move(plan.error()));
  engine::Date forecast_end = engine::add_months(month, 12);
  if (auto year = read_projection_end_year(conn)) {
    if (auto last = default_projection_end(*year, month)) forecast_end = *last;
  }
  std::vector<engine::CompletionKey> kept;
  for (const engine::CompletionKey& key : plan->completions) {
    if (key.event_type != engine::EventType::Bill || key.month != month) kept.push_back(key);
  }
  plan->completions = engine::CompletionSet(std::move(kept));

  std::vector<LookAhead> waiting;
  engine::Date run_end = month;
  for (const engine::Bill& bill : plan->bills) {
    const engine::Date from = std::max(month, bill.start_month);
    engine::Date last = std::min(engine::add_months(from, 11), forecast_end);
    if (bill.end_month) last = std::min(last, engine::month_start(*bill.end_month));
    if (last < from) continue;
    waiting.push_back({bill.id, last, std::nullopt});
    run_end = std::max(run_end, last);
  }

  std::map<engine::Id, FirstCharge> found;
  if (waiting.empty()) return found;
  engine::run_projection_until(*plan, month, run_end, [&](const engine::ProjectionMonth& m) {
    std::erase_if(waiting, [&](LookAhead& bill) {
      auto it = m.bills_applied.find(bill.id);
      if (it != m.bills_applied.end()) {
        if (it->second != 0.0) {
          found.emplace(bill.id, FirstCharge{m.month, it->second});
          return true;
        }
        if (!bill.zero) bill.zero = FirstCharge{m.month, it->second};
      }
      if (m.month < bill.last) return false;
      if (bill.zero) found.emplace(bill.id, *bill.zero);
      return true;
    });
    return waiting.empty();
  });
  for (const LookAhead& bill : waiting) {
    if (bill.zero) found.emplace(bill.id, *bill.zero);
  }
  return found;
}

nlohmann::json number_or_null(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

std::optional<std::int64_t> int64_of(const nlohmann::json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  return std::nullopt;
}

}  // namespace

LoadResult<nlohmann::json> list_bills(sqlite::Connection& conn, engine::Date today) {
  auto debts = debt_accounts(conn);
  if (!debts) return std::unexpected(debts.error());
  auto rows = query_rows_json(
      conn, "SELECT * FROM bills WHERE is_active = 1 AND sandbox_session_id IS NULL ORDER BY sort_order, label", {});
  if (!rows) return std::unexpected(rows.error());

  auto pays_debt = [&](const nlohmann::json& row) -> std::optional<std::int64_t> {
    auto it = row.find("pay_to_account_id");
    if (it == row.end()) return std::nullopt;
    auto id = int64_of(*it);
    if (!id || !debts->ids.contains(*id)) return std::nullopt;
    return id;
  };
  // The amounts are the forecast's: a plan the forecast cannot load refuses
  // the list with the forecast's own error.
  auto charges = first_charges(conn, engine::month_start(today));
  if (!charges) return std::unexpected(std::move(charges.error()));

  for (auto& row : *rows) {
    const auto debt = pays_debt(row);
    // Only the account's payment bill follows its balance; any other bill
    // into it pays its own amount.
    std::optional<double> computed;
    const auto bill_id = row.find("id") != row.end() ? int64_of(row["id"]) : std::nullopt;
    const auto payment_bill = debt ? debts->payment_bill.find(*debt) : debts->payment_bill.end();
    const bool is_payment_bill = payment_bill != debts->payment_bill.end() && payment_bill->second == bill_id;
    if (is_payment_bill) {
      if (auto it = debts->balance_payment.find(*debt); it != debts->balance_payment.end()) computed = it->second;
    }
    if (computed) row["computed_payment"] = number_or_null(*computed);
    // Which bill is the account's payment, as the forecast takes it: the
    // views name that bill's amount as the card's payment and work out no
    // rule of their own for which bill it is.
    row["is_payment_bill"] = is_payment_bill;
    // Every bill shows what the forecast charges for it in the first month
    // from now on in which it pays, and that month: a changed or raised
    // amount, a seasonal month's, a month's payments together, or a card's
    // payment (a payoff plan's or statement's amount, the payment worked out
    // from the balance, at most what is owed). A bill the forecast does not
    // charge ahead (ended, paid off) shows 0 and no month.
    auto id = row.find("id") != row.end() ? int64_of(row["id"]) : std::nullopt;
    auto it = id ? charges->find(*id) : charges->end();
    if (it != charges->end()) {
      row["display_amount"] = number_or_null(it->second.amount);
      row["display_month"] = engine::month_text(it->second.month);
    } else {
      row["display_amount"] = 0.0;
      row["display_month"] = nullptr;
    }
  }
  return rows;
}

LoadResult<nlohmann::json> list_spending(sqlite::Connection& conn, std::int64_t bill_id, const std::string& month) {
  // The month is matched as stored: the command reads it into the writers'
  // "YYYY-MM-01" first.
  return query_rows_json(conn, "SELECT * FROM spending_entries WHERE bill_id = ?1 AND month = ?2 ORDER BY recorded_at",
                         {bill_id, month});
}

LoadResult<nlohmann::json> list_overrides(sqlite::Connection& conn, std::int64_t bill_id) {
  return query_rows_json(conn, "SELECT * FROM monthly_overrides WHERE bill_id = ?1 ORDER BY month_number", {bill_id});
}

LoadResult<nlohmann::json> get_all_bill_schedules(sqlite::Connection& conn) {
  return query_rows_json(
      conn,
      "SELECT id, item_id AS bill_id, effective_month, COALESCE(value, 0.0) AS amount, label, "
      "created_at, sandbox_session_id, CASE WHEN kind = 'resume' THEN 1 ELSE 0 END AS "
      "is_terminator, source, one_month FROM amount_changes WHERE item_type = 'bill' AND kind IN "
      "('set', 'resume') AND sandbox_session_id IS NULL ORDER BY item_id, effective_month, one_month",
      {});
}

}  // namespace loader
