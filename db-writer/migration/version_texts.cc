/*
 * Fills table names into stored SQL texts and joins them into one transaction that builds a
 * version 7 file.
 */
#include "db-writer/migration/version_texts.h"

#include <fmt/format.h>

namespace migrate::versions {

// The text is parsed as a format string at run time, so any other single brace in it makes fmt
// throw.
std::string named(std::string_view text, std::string_view table) {
  return fmt::format(fmt::runtime(text), fmt::arg("table", table));
}

std::string version_7_file_batch() {
  // Inserted texts are not parsed again, so a "{table}" slot must be filled by named() first;
  // user_version is set before COMMIT, so it lands together with the tables or not at all.
  return fmt::format("BEGIN;\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\nPRAGMA user_version = 7;\nCOMMIT;",
                     version_sql::v7_base, named(version_sql::v7_income_streams_table, "income_streams"),
                     version_sql::v7_income_streams_index, named(version_sql::v7_bills_table, "bills"),
                     version_sql::v7_bills_indexes, named(version_sql::v7_completions_table, "event_completions"),
                     version_sql::v7_completions_indexes, version_sql::v5_amount_changes,
                     version_sql::v5_amount_changes_triggers);
}

}  // namespace migrate::versions
