// Which bill is a card's or credit line's payment bill, written once: the
// statement pieces the lists and the writers build on, the look-ups by
// account, and the flag the bill reader sets for the projection.
#include <fmt/format.h>

#include "db-loader/db_loader.h"
#include "db-loader/read_util.h"
#include "db-loader/readers.h"

namespace loader {

std::string payment_bill_of(std::string_view account) {
  // `pb` names the inner row apart from whatever alias the caller's
  // statement gives its own bills.
  return fmt::format(
      "(SELECT MIN(pb.id) FROM bills pb WHERE pb.pay_to_account_id = {0} AND pb.parent_account_id = {0} AND "
      "pb.sandbox_session_id IS NULL)",
      account);
}

std::string is_payment_bill_of(std::string_view bill, std::string_view account) {
  // COALESCE: an account that is NULL, or one without a payment bill,
  // compares as NULL, which NOT would keep as NULL too.
  return fmt::format("COALESCE({}.id = {}, 0)", bill, payment_bill_of(account));
}

std::string payment_bill_flag(sqlite::Connection& conn) {
  // Hand-made tables without the parent link have no payment bills.
  if (probe_column(conn, "bills", "parent_account_id") == "NULL") return "0";
  return is_payment_bill_of("bills", "bills.pay_to_account_id");
}

sqlite::Result<std::optional<std::int64_t>> find_payment_bill(sqlite::Connection& conn, std::int64_t account_id) {
  auto st = conn.prepare(fmt::format("SELECT {}", payment_bill_of("?1")));
  if (!st) return std::unexpected(st.error());
  if (auto b = st->bind_all({account_id}); !b) return std::unexpected(b.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::int64_t>{};
  return st->get_optional_int(0);
}

sqlite::Result<std::map<std::int64_t, std::int64_t>> find_payment_bills(sqlite::Connection& conn) {
  auto st = conn.prepare(fmt::format("SELECT a.id, {} AS bill FROM accounts a WHERE bill IS NOT NULL ORDER BY a.id",
                                     payment_bill_of("a.id")));
  if (!st) return std::unexpected(st.error());
  std::map<std::int64_t, std::int64_t> out;
  while (true) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return out;
    auto account = st->get_int(0);
    if (!account) return std::unexpected(account.error());
    auto bill = st->get_int(1);
    if (!bill) return std::unexpected(bill.error());
    out.emplace(*account, *bill);
  }
}

std::optional<engine::Id> payment_bill_in(const engine::Plan& plan, engine::Id account_id) {
  for (const engine::Bill& bill : plan.bills) {
    if (bill.is_payment_bill && bill.pay_to_account_id == account_id) return bill.id;
  }
  return std::nullopt;
}

}  // namespace loader
