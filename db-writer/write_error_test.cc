// A constraint of the schema that fires although the writers check first is
// answered as a sentence, never in the database's words.
#include "db-writer/write_error.h"

#include <gtest/gtest.h>

#include "db-writer/db_test_support.h"

namespace db {
namespace {

TEST(WriteError, AConstraintThatFiresIsASentence) {
  auto conn = testing::open_plain(":memory:");
  testing::exec_ok(conn,
                   "PRAGMA foreign_keys = ON;"
                   "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                   "CREATE TABLE t (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES parent (id), "
                   "name TEXT NOT NULL UNIQUE, n INTEGER CHECK (n > 0));"
                   "CREATE TRIGGER frozen BEFORE DELETE ON t BEGIN SELECT RAISE(ABORT, 'frozen'); END;"
                   "INSERT INTO t (id, name, n) VALUES (1, 'a', 1);");
  struct Case {
    const char* sql;
    const char* text;
  };
  const Case cases[] = {
      {"INSERT INTO t (pid, name) VALUES (9, 'b')", "invalid: something this change names no longer exists"},
      {"INSERT INTO t (name) VALUES ('a')", "invalid: this is already there; change the one there instead"},
      {"INSERT INTO t (id, name) VALUES (1, 'c')", "invalid: this is already there; change the one there instead"},
      {"INSERT INTO t (name, n) VALUES ('d', 0)", "invalid: a value is not one this field takes"},
      {"INSERT INTO t (name) VALUES (NULL)", "invalid: a value this change needs is missing"},
      // Not a constraint of the plan: the layer's own text stays.
      {"DELETE FROM t", "sqlite: frozen"},
      {"SELECT * FROM nowhere", "sqlite: no such table: nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto r = from_sqlite(conn.exec(c.sql));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.text);
  }
}

}  // namespace
}  // namespace db
