// Every row of the tables the account, card and payoff-plan commands write,
// as text, to show that a refused command left the plan file as it was.
#pragma once

#include <string>
#include <vector>

#include "db-writer/plan_rows.h"
#include "sqlite/sqlite.h"

namespace app::testing_support {

inline std::vector<std::string> plan_table_rows(const std::string& path) {
  std::vector<std::string> out;
  auto conn = sqlite::Connection::open(path, sqlite::OpenMode::ReadOnly);
  if (!conn) return {"cannot open: " + conn.error().message};
  for (const char* table :
       {"accounts", "bills", "amount_changes", "event_completions", "balance_history", "strategy_config"}) {
    auto rows = db::plan_rows::rows(*conn, table);
    if (!rows) {
      out.push_back(std::string(table) + ": " + rows.error().message);
      continue;
    }
    for (const auto& row : *rows) out.push_back(std::string(table) + "|" + row.dump());
  }
  return out;
}

}  // namespace app::testing_support
