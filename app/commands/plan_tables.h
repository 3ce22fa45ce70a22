// What the account, card and payoff-plan command tests share: every row of
// the tables those commands write, as text, to show that a refused command
// left the plan file as it was, and the stored changes of a bill's amount
// they start from.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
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

// A live change of a bill's amount from `month` on, as a row of
// amount_changes: `value` is null for an end or a resume.
struct BillChange {
  std::int64_t bill = 0;
  std::string month;
  std::string kind;
  nlohmann::json value = nullptr;
  int one_month = 0;
  std::string source = "user";
};

inline nlohmann::json bill_changes(std::initializer_list<BillChange> changes) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& c : changes) {
    rows.push_back({{"item_type", "bill"},
                    {"item_id", c.bill},
                    {"effective_month", c.month},
                    {"kind", c.kind},
                    {"value", c.value},
                    {"one_month", c.one_month},
                    {"source", c.source}});
  }
  return rows;
}

}  // namespace app::testing_support
