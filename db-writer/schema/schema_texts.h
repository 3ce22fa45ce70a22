// The schema texts of the plan file as this version builds a new one: the
// SQL of db-writer/schema/*.sql, compiled in, and the builders that fill their
// table-name and list slots. The texts create what stored files hold;
// changing one is a schema change, which needs an upgrade step of its own
// (the steps build from their own frozen texts, migration/version_texts.h).
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace db::schema_sql {

// Verbatim file contents; "{table}" and "{frequencies}" are slots filled by
// the builders below.
extern const std::string_view fresh_install;
extern const std::string_view income_streams_table;
extern const std::string_view income_streams_index;
extern const std::string_view bills_table;
extern const std::string_view bills_indexes;
extern const std::string_view completions_table;
extern const std::string_view completions_indexes;
extern const std::string_view amount_changes;
extern const std::string_view amount_changes_triggers;
extern const std::string_view transfers_table;
extern const std::string_view transfer_changes_table;
extern const std::string_view transfers_indexes;

}  // namespace db::schema_sql

namespace db::schema {

// The version of the file these texts build.
inline constexpr std::int64_t kVersion = 8;

// "'a', 'b', 'c'": each name in single quotes, joined with ", ". Only fixed
// names of the schema are passed.
std::string quoted_list(std::span<const std::string_view> names);

// The tables with their frequency CHECK listing `frequencies`.
std::string income_streams_table(std::string_view table, std::span<const std::string_view> frequencies);
std::string bills_table(std::string_view table, std::span<const std::string_view> frequencies);
std::string completions_table(std::string_view table);
std::string transfers_table(std::string_view table);
std::string transfer_changes_table(std::string_view table);

// The whole build of a new file as one batch, from "BEGIN;" to "COMMIT;",
// ending with user_version kVersion; its frequency lists are the engine's.
std::string fresh_build_batch();

}  // namespace db::schema
