#include "db-writer/write_error.h"

#include <sqlite3.h>

#include "db-writer/open/plan_access.h"

namespace db {

WriteError WriteError::sqlite(const sqlite::Error& e) {
  switch (e.code) {
    case SQLITE_CONSTRAINT_FOREIGNKEY: return invalid("something this change names no longer exists");
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: return invalid("this is already there; change the one there instead");
    case SQLITE_CONSTRAINT_CHECK: return invalid("a value is not one this field takes");
    case SQLITE_CONSTRAINT_NOTNULL: return invalid("a value this change needs is missing");
    // A write that ran out of room is no fault of the input: the user is told
    // what to do about the disk.
    case SQLITE_FULL: return refusal(disk_full_text());
    default: return WriteError{Kind::Sqlite, e.message, Ask::Nothing, e.code, system_failure_fields()};
  }
}

}  // namespace db
