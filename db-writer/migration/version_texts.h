// The tables each upgrade step builds, as that step's version had them: the
// SQL of db-writer/migration/versions/*.sql (vN_ the texts of step N),
// compiled in. They are frozen with their step: today's tables are
// db-writer/schema's, which a new file is built with, so a later change of
// today's schema changes nothing an old step builds (it needs a step of its
// own that brings older files to it).
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <string>
#include <string_view>

namespace migrate::version_sql {

// Verbatim file contents; "{table}" is the slot of the table's name where a
// step builds the table under another name first.
extern const std::string_view v5_amount_changes;
extern const std::string_view v5_amount_changes_triggers;
extern const std::string_view v7_base;
extern const std::string_view v7_income_streams_table;
extern const std::string_view v7_income_streams_index;
extern const std::string_view v7_bills_table;
extern const std::string_view v7_bills_indexes;
extern const std::string_view v7_completions_table;
extern const std::string_view v7_completions_indexes;
extern const std::string_view v8_completions_table;
extern const std::string_view v8_completions_indexes;
extern const std::string_view v8_transfers_table;
extern const std::string_view v8_transfer_changes_table;
extern const std::string_view v8_transfers_indexes;
extern const std::string_view v8_rates_as_fractions;

}  // namespace migrate::version_sql

namespace migrate::versions {

// `text` with its "{table}" slot filled (`table` is a fixed name of the
// schema, never user text).
std::string named(std::string_view text, std::string_view table);

// A whole file as version 7 was built, from "BEGIN;" to "COMMIT;", ending
// with user_version 7: what the upgrade to version 8 starts from.
std::string version_7_file_batch();

}  // namespace migrate::versions
