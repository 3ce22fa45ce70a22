#include "db-writer/schema/schema_texts.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/engine.h"

namespace db::schema {
namespace {

std::string fill_slots(std::string_view text, std::string_view table, std::string_view list = {}) {
  return fmt::format(fmt::runtime(text), fmt::arg("table", table), fmt::arg("frequencies", list),
                     fmt::arg("event_types", list));
}

}  // namespace

std::string quoted_list(std::span<const std::string_view> names) {
  std::string out;
  for (auto n : names) {
    if (!out.empty()) out += ", ";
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

std::string completions_v7_table(std::string_view table) { return fill_slots(schema_sql::completions_v7_table, table); }

std::string completions_v8_table(std::string_view table, std::span<const std::string_view> event_types) {
  return fill_slots(schema_sql::completions_v8_table, table, quoted_list(event_types));
}

std::string transfers_table(std::string_view table) { return fill_slots(schema_sql::transfers_table, table); }

std::string transfer_changes_table(std::string_view table) {
  return fill_slots(schema_sql::transfer_changes_table, table);
}

std::string fresh_build_batch() {
  const std::string v7_tables = fmt::format(
      "{}\n{}\n{}\n{}\n{}\n{}", income_streams_table("income_streams", engine::kIncomeFrequencies),
      schema_sql::income_streams_index, bills_table("bills", engine::kBillFrequencies), schema_sql::bills_indexes,
      completions_v7_table("event_completions"), schema_sql::completions_indexes);
  return fmt::format("BEGIN;\n{}\n{}\n{}\n{}\nPRAGMA user_version = 7;\nCOMMIT;", schema_sql::fresh_install, v7_tables,
                     schema_sql::amount_changes, schema_sql::amount_changes_triggers);
}

}  // namespace db::schema
