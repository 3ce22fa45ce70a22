// Milestones: dated markers on the charts. No projection reads them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db-writer/clearable.h"
#include "db-writer/write_error.h"
#include "sqlite/sqlite.h"

namespace milestones {

struct NewMilestone {
  std::string label;
  std::string planned_month;                // any text parse_month accepts
  std::optional<std::string> planned_date;  // display only, stored as sent
  std::optional<std::int64_t> sandbox_session_id;
  std::optional<std::string> emoji;
  std::optional<std::string> notes;
};

// Absent fields keep their column; the optional ones can be cleared (a
// milestone can move back out of a sandbox session).
struct MilestoneUpdate {
  std::optional<std::string> label;
  std::optional<std::string> planned_month;
  db::Clearable<std::string> planned_date;
  db::Clearable<std::int64_t> sandbox_session_id;
  db::Clearable<std::string> emoji;
  db::Clearable<std::string> notes;
};

// {id, label, planned_month, planned_date, sandbox_session_id, emoji, notes,
// created_at}; any failure of the read is "milestone {} not found". No
// transaction of its own.
db::WriteResult<nlohmann::json> get_milestone(sqlite::Connection& conn, std::int64_t id);
db::WriteResult<nlohmann::json> create_milestone(sqlite::Connection& conn, const NewMilestone& in);
db::WriteResult<nlohmann::json> update_milestone(sqlite::Connection& conn, std::int64_t id, const MilestoneUpdate& in);
db::WriteResult<void> delete_milestone(sqlite::Connection& conn, std::int64_t id);

}  // namespace milestones
