// Every row of the tables the account, card and payoff-plan commands write,
// as text, to show that a refused command left the plan file as it was.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "sqlite/sqlite.h"

namespace app::testing_support {

inline std::vector<std::string> plan_table_rows(const std::string& path) {
  std::vector<std::string> out;
  auto conn = sqlite::Connection::open(path, sqlite::OpenMode::ReadOnly);
  if (!conn) return {"cannot open: " + conn.error().message};
  for (const char* table :
       {"accounts", "bills", "amount_changes", "event_completions", "balance_history", "strategy_config"}) {
    auto stmt = conn->prepare(fmt::format("SELECT * FROM {} ORDER BY rowid", table));
    if (!stmt) {
      out.push_back(fmt::format("{}: {}", table, stmt.error().message));
      continue;
    }
    while (stmt->step().value_or(false)) {
      std::string row = table;
      for (int i = 0; i < stmt->column_count(); ++i) {
        auto text = stmt->get_optional_text(i);
        auto num = stmt->get_optional_float(i);
        row += "|";
        if (text && *text) {
          row += **text;
        } else if (num && *num) {
          row += fmt::format("{}", **num);
        } else {
          row += "NULL";
        }
      }
      out.push_back(std::move(row));
    }
  }
  return out;
}

}  // namespace app::testing_support
