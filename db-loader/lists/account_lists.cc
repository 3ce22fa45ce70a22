// The list statements of the account views.
#include "db-loader/db_loader.h"

namespace loader {

LoadResult<nlohmann::json> list_open_accounts(sqlite::Connection& conn) {
  // Every column; names sort byte by byte (upper case first) within one sort
  // order. A card's or credit line's paying account, and the amount of a
  // fixed payment, are what its payment bill pays: the writers keep the two
  // together, and a file written before they did shows what the forecast
  // pays rather than the older value the account kept.
  return query_rows_json(
      conn,
      "SELECT a.id, a.name, a.type, a.current_balance, a.credit_limit, a.balance_updated_at, a.is_active, "
      "a.sort_order, a.notes, a.cc_closing_day, a.cc_payment_day, CASE WHEN b.id IS NULL THEN "
      "a.cc_payment_account_id ELSE b.pay_from_account_id END AS cc_payment_account_id, a.cc_is_autopay, "
      "a.cc_payment_type, CASE WHEN b.id IS NOT NULL AND ((a.type = 'credit_card' AND a.cc_payment_type = 'fixed') "
      "OR (a.type = 'line_of_credit' AND a.loc_payment_type = 'fixed')) THEN b.default_amount ELSE a.cc_fixed_amount "
      "END AS cc_fixed_amount, a.loc_payment_type, a.created_at, a.updated_at, a.interest_rate, "
      "a.cc_monthly_payment FROM accounts a LEFT JOIN bills b ON b.id = " +
          payment_bill_of("a.id") + " WHERE a.is_active = 1 ORDER BY a.sort_order, a.name",
      {});
}

}  // namespace loader
