// The account record that the account and card commands answer, the one
// balance rule they apply before storing a balance, and the card's days.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "db-writer/write_error.h"
#include "sqlite/sqlite.h"

namespace accounts {

// The account row as the twenty-key record {id, name, type, current_balance,
// ...}, one key per column. Money columns come out as numbers (an integer
// stored in a REAL column included) or null when not finite; flags stay 0/1.
// Opens no transaction, so callers read it before their COMMIT. Any failure
// of the read is Invalid "account {} not found".
db::WriteResult<nlohmann::json> get_account(sqlite::Connection& conn, std::int64_t account_id);

// A card's balance is what is owed, so a credit card cannot hold a balance
// below zero: Invalid "Merivane can't show a credit on a card yet. Please
// enter 0.". Every other type passes, lines of credit included, and so does
// a balance that is not a number.
db::WriteResult<void> check_card_balance(std::string_view account_type, double balance);

// A card's closing and payment days are days of a month, 1 to 31. A given
// day outside them is Invalid "cc_closing_day must be 1-31, got {}" / "cc_payment_day must be
// 1-31, got {}", the closing day first.
db::WriteResult<void> check_card_days(std::optional<std::int64_t> closing_day, std::optional<std::int64_t> payment_day);

}  // namespace accounts
