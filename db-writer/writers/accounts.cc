#include "db-writer/writers/accounts.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <utility>

#include "db-writer/write_frame.h"

namespace accounts {
namespace {

nlohmann::json number_or_null(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

template <typename T>
nlohmann::json value_or_null(const std::optional<T>& v) {
  if (!v) return nullptr;
  return *v;
}

// Fills the record from the current row; the first column that cannot be
// read as its type fails the whole read.
sqlite::Result<nlohmann::json> account_record(const sqlite::Statement& row) {
  nlohmann::json out = nlohmann::json::object();
  auto put_int = [&](int i, const char* key) -> sqlite::Result<void> {
    auto v = row.get_int(i);
    if (!v) return std::unexpected(v.error());
    out[key] = *v;
    return {};
  };
  auto put_text = [&](int i, const char* key) -> sqlite::Result<void> {
    auto v = row.get_text(i);
    if (!v) return std::unexpected(v.error());
    out[key] = *v;
    return {};
  };
  auto put_float = [&](int i, const char* key) -> sqlite::Result<void> {
    auto v = row.get_optional_float(i);
    if (!v) return std::unexpected(v.error());
    out[key] = number_or_null(*v);
    return {};
  };
  auto put_opt_int = [&](int i, const char* key) -> sqlite::Result<void> {
    auto v = row.get_optional_int(i);
    if (!v) return std::unexpected(v.error());
    out[key] = value_or_null(*v);
    return {};
  };
  auto put_opt_text = [&](int i, const char* key) -> sqlite::Result<void> {
    auto v = row.get_optional_text(i);
    if (!v) return std::unexpected(v.error());
    out[key] = value_or_null(*v);
    return {};
  };
  // current_balance is NOT NULL in the schema: a NULL there is a bad row.
  auto balance = row.get_float(3);
  if (!balance) return std::unexpected(balance.error());
  out["current_balance"] = number_or_null(*balance);
  for (auto r :
       {put_int(0, "id"), put_text(1, "name"), put_text(2, "type"), put_float(4, "credit_limit"),
        put_float(5, "interest_rate"), put_float(6, "cc_monthly_payment"), put_int(7, "is_active"),
        put_int(8, "sort_order"), put_opt_text(9, "notes"), put_opt_int(10, "cc_closing_day"),
        put_opt_int(11, "cc_payment_day"), put_opt_int(12, "cc_payment_account_id"), put_int(13, "cc_is_autopay"),
        put_text(14, "cc_payment_type"), put_float(15, "cc_fixed_amount"), put_opt_text(16, "loc_payment_type"),
        put_text(17, "balance_updated_at"), put_text(18, "created_at"), put_text(19, "updated_at")}) {
    if (!r) return std::unexpected(r.error());
  }
  return out;
}

}  // namespace

db::WriteResult<nlohmann::json> get_account(sqlite::Connection& conn, std::int64_t account_id) {
  auto stmt = conn.prepare(
      "SELECT id, name, type, current_balance, credit_limit, interest_rate, cc_monthly_payment, is_active, "
      "sort_order, notes, cc_closing_day, cc_payment_day, cc_payment_account_id, cc_is_autopay, cc_payment_type, "
      "cc_fixed_amount, loc_payment_type, balance_updated_at, created_at, updated_at FROM accounts WHERE id = ?1");
  auto missing = [&] { return std::unexpected(db::not_found(db::RowKind::Account, account_id)); };
  if (!stmt || !stmt->bind_all({account_id})) return missing();
  auto row = stmt->step();
  if (!row || !*row) return missing();
  auto record = account_record(*stmt);
  if (!record) return missing();
  return std::move(*record);
}

db::WriteResult<void> check_card_balance(std::string_view account_type, double balance) {
  if (account_type == "credit_card" && balance < 0) {
    return std::unexpected(db::WriteError::invalid("Merivane can't show a credit on a card yet. Please enter 0."));
  }
  return {};
}

db::WriteResult<void> check_card_days(std::optional<std::int64_t> closing_day,
                                      std::optional<std::int64_t> payment_day) {
  const std::pair<std::string_view, std::optional<std::int64_t>> days[] = {{"cc_closing_day", closing_day},
                                                                           {"cc_payment_day", payment_day}};
  for (const auto& [name, day] : days) {
    if (day && (*day < 1 || *day > 31)) {
      return std::unexpected(db::WriteError::invalid(fmt::format("{} must be 1-31, got {}", name, *day)));
    }
  }
  return {};
}

}  // namespace accounts
