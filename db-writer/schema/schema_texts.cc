/*
 * Fills the table-name and frequency slots of the compiled-in SQL texts and joins them into one
 * transaction that builds a new file. The table builders take the name as an argument;
 * fresh_build_batch passes the final names and puts the index and trigger texts between them as
 * they are.
 */
#include "db-writer/schema/schema_texts.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/engine.h"

namespace db::schema {
namespace {

// The text itself is the format string: a literal brace in it must be doubled, and a slot with
// another name makes fmt throw. An argument without a slot is ignored, so `list` may stay empty.
std::string fill_slots(std::string_view text, std::string_view table, std::string_view list = {}) {
  return fmt::format(fmt::runtime(text), fmt::arg("table", table), fmt::arg("frequencies", list));
}

}  // namespace

std::string quoted_list(std::span<const std::string_view> names) {
  std::string out;
  for (auto n : names) {
    if (!out.empty()) out += ", ";
    // Names are not escaped; a quote inside one would end the SQL string early.
    out += fmt::format("'{}'", n);
  }
  return out;
}

std::string income_streams_table(std::string_view table, std::span<const std::string_view> frequencies) {
  return fill_slots(schema_sql::income_streams_table, table, quoted_list(frequencies));
}

std::string bills_table(std::string_view table, std::span<const std::string_view> frequencies) {
  return fill_slots(schema_sql::bills_table, table, quoted_list(frequencies));
}

std::string completions_table(std::string_view table) { return fill_slots(schema_sql::completions_table, table); }

std::string transfers_table(std::string_view table) { return fill_slots(schema_sql::transfers_table, table); }

std::string transfer_changes_table(std::string_view table) {
  return fill_slots(schema_sql::transfer_changes_table, table);
}

// user_version is set inside the transaction, so tables and version number take effect together at
// COMMIT or not at all.
std::string fresh_build_batch() {
  const std::string tables = fmt::format(
      "{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}", schema_sql::fresh_install,
      income_streams_table("income_streams", engine::kIncomeFrequencies), schema_sql::income_streams_index,
      bills_table("bills", engine::kBillFrequencies), schema_sql::bills_indexes, completions_table("event_completions"),
      schema_sql::completions_indexes, schema_sql::amount_changes, schema_sql::amount_changes_triggers,
      transfers_table("transfers"), transfer_changes_table("transfer_changes"), schema_sql::transfers_indexes);
  return fmt::format("BEGIN;\n{}\nPRAGMA user_version = {};\nCOMMIT;", tables, kVersion);
}

}  // namespace db::schema
