// A fresh plan file opened for writing with today fixed at 15 June 2026 (the
// current month 2026-06-01), for the writer and preview tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db-writer/db_test_support.h"
#include "db-writer/db_writer.h"

namespace db::testing {

class WriterTest : public FreshPlanFile {
 protected:
  void exec(std::string_view sql) { exec_ok(conn_, sql); }
  std::vector<std::string> rows(std::string_view sql) { return rows_of(conn_, sql); }
  std::int64_t count(std::string_view sql) { return int_of(conn_, sql); }

  // The day the writers are given.
  engine::Date today_ = kToday;
};

}  // namespace db::testing
