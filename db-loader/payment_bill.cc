// Which bill is a card's or credit line's payment bill, written once for the
// writers that look it up and for the reader that marks it for the
// projection.
#include <fmt/format.h>

#include "db-loader/read_util.h"
#include "db-loader/readers.h"

namespace loader {

namespace {

// A bill row (table name `bills`) that is the payment bill of the account it
// pays into: a live bill paying to and belonging to the account, the lowest
// id of such bills, an inactive one included.
// COALESCE: a bill with no parent account compares as NULL, and the flag is
// read as an integer.
constexpr std::string_view kIsPaymentBill =
    "COALESCE((bills.sandbox_session_id IS NULL AND bills.pay_to_account_id IS NOT NULL AND bills.parent_account_id = "
    "bills.pay_to_account_id AND bills.id = (SELECT MIN(p.id) FROM bills p WHERE p.pay_to_account_id = "
    "bills.pay_to_account_id AND p.parent_account_id = bills.pay_to_account_id AND p.sandbox_session_id IS NULL)), 0)";

}  // namespace

std::string payment_bill_flag(sqlite::Connection& conn) {
  // Hand-made tables without the parent link have no payment bills.
  if (probe_column(conn, "bills", "parent_account_id") == "NULL") return "0";
  return std::string(kIsPaymentBill);
}

sqlite::Result<std::optional<std::int64_t>> find_payment_bill(sqlite::Connection& conn, std::int64_t account_id) {
  auto st = conn.prepare(fmt::format("SELECT id FROM bills WHERE pay_to_account_id = ?1 AND {}", kIsPaymentBill));
  if (!st) return std::unexpected(st.error());
  if (auto b = st->bind_all({account_id}); !b) return std::unexpected(b.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::int64_t>{};
  auto id = st->get_int(0);
  if (!id) return std::unexpected(id.error());
  return std::optional<std::int64_t>{*id};
}

}  // namespace loader
