// The schema texts of the plan file: the SQL of db-writer/schema/*.sql,
// compiled in, and the builders that fill their table-name and list slots.
// The texts create what stored files hold; changing one is a schema change.
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <span>
#include <string>
#include <string_view>

namespace db::schema_sql {

// Verbatim file contents; "{table}", "{frequencies}" and "{event_types}" are
// slots filled by the builders below.
extern const std::string_view fresh_install;
extern const std::string_view income_streams_table;
extern const std::string_view income_streams_index;
extern const std::string_view bills_table;
extern const std::string_view bills_indexes;
extern const std::string_view completions_v7_table;
extern const std::string_view completions_v8_table;
extern const std::string_view completions_indexes;
extern const std::string_view amount_changes;
extern const std::string_view amount_changes_triggers;
extern const std::string_view transfers_table;
extern const std::string_view transfer_changes_table;
extern const std::string_view transfers_indexes;

}  // namespace db::schema_sql

namespace db::schema {

// The frequencies the version-7 tables were built with, kept as they were:
// the upgrade to version 7 builds what version 7 had whatever the engine
// learns later. A new plan file's tables take the engine's lists
// (engine::kIncomeFrequencies, engine::kBillFrequencies); a frequency added
// there needs an upgrade step that rebuilds the tables of older files.
inline constexpr std::string_view kIncomeFrequenciesV7[] = {"weekly",     "every_2_weeks",  "twice_a_month",
                                                            "monthly",    "every_2_months", "quarterly",
                                                            "semiannual", "annual",         "when_planned"};
inline constexpr std::string_view kBillFrequenciesV7[] = {"every_2_weeks", "monthly",    "every_2_months",
                                                          "quarterly",     "semiannual", "annual"};
inline constexpr std::string_view kCompletionTypesV8[] = {"bill", "income", "one_time_income", "one_time_expense",
                                                          "transfer"};

// "'a', 'b', 'c'": each name in single quotes, joined with ", ". Only fixed
// names of the schema are passed.
std::string quoted_list(std::span<const std::string_view> names);

// The tables with their frequency CHECK listing `frequencies`.
std::string income_streams_table(std::string_view table, std::span<const std::string_view> frequencies);
std::string bills_table(std::string_view table, std::span<const std::string_view> frequencies);
std::string completions_v7_table(std::string_view table);
std::string completions_v8_table(std::string_view table, std::span<const std::string_view> event_types);
std::string transfers_table(std::string_view table);
std::string transfer_changes_table(std::string_view table);

// The whole version-7 build of a new file as one batch, from "BEGIN;" to
// "COMMIT;", ending with user_version 7; its frequency lists are the
// engine's.
std::string fresh_build_batch();

}  // namespace db::schema
