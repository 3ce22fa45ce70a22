// The lists of the Bills view: active live bills with the payment a card or
// credit line is expected to need, a bill's spending in a month, its seasonal
// amounts, and every live bill amount change.
#include <cmath>
#include <map>

#include "db-loader/db_loader.h"
#include "db-loader/read_util.h"
#include "engine/plan.h"

namespace loader {
namespace {

// How a card or credit line is paid, as far as the expected payment needs it.
struct PaymentTerms {
  std::string mode;  // "minimum", "full" or "interest_only"
  double balance = 0;
  double rate = 0;  // yearly, a fraction
};

LoadResult<std::map<std::int64_t, PaymentTerms>> card_payment_terms(sqlite::Connection& conn) {
  LOADER_TRY(st, conn.prepare("SELECT id, type, cc_payment_type, loc_payment_type, current_balance, "
                              "COALESCE(interest_rate, 0.0) FROM accounts "
                              "WHERE type IN ('credit_card', 'line_of_credit')"));
  std::map<std::int64_t, PaymentTerms> terms;
  while (true) {
    LOADER_TRY(more, st.step());
    if (!more) break;
    LOADER_TRY(id, st.get_int(0));
    LOADER_TRY(type, st.get_text(1));
    LOADER_TRY(cc_type, st.get_optional_text(2));
    LOADER_TRY(loc_type, st.get_optional_text(3));
    LOADER_TRY(balance, st.get_float(4));
    LOADER_TRY(rate, st.get_float(5));
    std::string mode;
    if (type == "line_of_credit" && loc_type == "interest_only") mode = "interest_only";
    if (type == "credit_card" && (cc_type == "minimum" || cc_type == "full")) mode = *cc_type;
    if (mode.empty()) continue;
    // The projection starts a debt at -|balance| whatever its sign, and a
    // credit line may be stored negative: the payment follows the same debt.
    const double debt = std::isfinite(balance) ? std::abs(balance) : 0.0;
    terms.emplace(id, PaymentTerms{std::move(mode), debt, rate});
  }
  return terms;
}

double expected_payment(const PaymentTerms& t) {
  const double interest = t.rate / 12.0 * t.balance;
  if (t.mode == "minimum") return std::min(std::max(t.balance * 0.01, 25.0) + interest, t.balance + interest);
  if (t.mode == "full") return t.balance;
  return interest;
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

LoadResult<nlohmann::json> list_bills(sqlite::Connection& conn) {
  auto terms = card_payment_terms(conn);
  if (!terms) return std::unexpected(terms.error());
  auto rows = query_rows_json(
      conn, "SELECT * FROM bills WHERE is_active = 1 AND sandbox_session_id IS NULL ORDER BY sort_order, label", {});
  if (!rows) return std::unexpected(rows.error());
  for (auto& row : *rows) {
    std::optional<std::int64_t> pay_to;
    if (auto it = row.find("pay_to_account_id"); it != row.end()) pay_to = int64_of(*it);
    auto card = pay_to ? terms->find(*pay_to) : terms->end();
    if (card != terms->end()) {
      const double payment = engine::round2(expected_payment(card->second));
      row["computed_payment"] = number_or_null(payment);
      row["display_amount"] = number_or_null(payment);
      continue;
    }
    double usual = 0;
    if (auto it = row.find("default_amount"); it != row.end() && it->is_number()) usual = it->get<double>();
    row["display_amount"] = number_or_null(usual);
  }
  return rows;
}

LoadResult<nlohmann::json> list_spending(sqlite::Connection& conn, std::int64_t bill_id, const std::string& month) {
  // The month is matched as stored: "2026-05" and "2026-05-01" are different months here.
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
