// preview_delete: what a deletion would change in the forecast, asked by the
// delete confirmation dialog before the user confirms.
#include <fmt/format.h>

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/args.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "app/startup/db_steps.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using delete_preview::DeleteTarget;
using Kind = DeleteTarget::Kind;

// The fields of the target an id is read into.
enum class Field { Id, BillId, MonthNumber };

struct KindWord {
  std::string_view word;
  Kind kind;
  std::array<Field, 2> fields;
  int field_count;
};

// The page sends these words; they are matched byte for byte, case and all.
// Ids are read in the listed order, so "spending" reports a missing bill_id
// before it looks at id.
constexpr std::array<KindWord, 14> kWords = {{
    {"schedule_entry", Kind::ScheduleEntry, {Field::Id}, 1},
    {"bill", Kind::Bill, {Field::Id}, 1},
    {"spending", Kind::Spending, {Field::BillId, Field::Id}, 2},
    {"seasonal_amount", Kind::SeasonalAmount, {Field::BillId, Field::MonthNumber}, 2},
    {"income_stream", Kind::IncomeStream, {Field::Id}, 1},
    {"income_change", Kind::IncomeChange, {Field::Id}, 1},
    {"account", Kind::Account, {Field::Id}, 1},
    {"one_time_income", Kind::OneTimeIncome, {Field::Id}, 1},
    {"one_time_expense", Kind::OneTimeExpense, {Field::Id}, 1},
    {"transfer", Kind::Transfer, {Field::Id}, 1},
    {"one_time_transfer", Kind::Transfer, {Field::Id}, 1},
    {"scenario", Kind::Scenario, {Field::Id}, 1},
    {"scenario_switch", Kind::ScenarioSwitch, {Field::Id}, 1},
    {"prune_plan", Kind::PrunePlan, {}, 0},
}};

std::string_view key_of(Field f) {
  switch (f) {
    case Field::Id: return "id";
    case Field::BillId: return "bill_id";
    case Field::MonthNumber: return "month_number";
  }
  return "id";
}

// A whole number under `key` by the reader's rule: 5.0, "5" and 2^53 are
// refused as no whole number, a missing one as required.
std::expected<std::int64_t, CommandError> read_required_id(BodyReader& in, std::string_view key) {
  if (auto id = in.integer(key)) return *id;
  return std::unexpected(in.missing(key));
}

// The deletion named by the body: `what` and the ids of its kind, and no
// other field. A field refused or not given is answered bare, as at every
// door; a deletion of no kind the preview knows behind the command's name,
// as a choice refused by a writer.
std::expected<DeleteTarget, CommandError> read_target(const nlohmann::json& body) {
  BodyReader in(body);
  const auto what = in.text("what");
  if (!what) return std::unexpected(in.missing("what"));
  const std::string& word = *what;
  for (const auto& entry : kWords) {
    if (entry.word != word) continue;
    DeleteTarget target;
    target.kind = entry.kind;
    for (int i = 0; i < entry.field_count; ++i) {
      const Field f = entry.fields[static_cast<std::size_t>(i)];
      auto id = read_required_id(in, key_of(f));
      if (!id) return std::unexpected(id.error());
      switch (f) {
        case Field::Id: target.id = *id; break;
        case Field::BillId: target.bill_id = *id; break;
        case Field::MonthNumber: target.month_number = *id; break;
      }
    }
    if (in.finish()) return std::unexpected(*in.refusal());
    return target;
  }
  const auto unknown = db::WriteError::invalid(fmt::format("unknown deletion '{}'", word), {"choice", "what"});
  return std::unexpected(command_error_of(unknown, command_failure("preview_delete", unknown.text())));
}

WorkAnswer preview_delete(sqlite::Connection& conn, engine::Date today, const nlohmann::json& body) {
  auto target = read_target(body);
  if (!target) return std::unexpected(std::move(target.error()));
  // An account still in use cannot be deleted, so there is no deletion to
  // preview: the dialog gets the refusal the delete itself would answer.
  if (target->kind == Kind::Account) {
    const std::string month_key =
        fmt::format("{:04}-{:02}", static_cast<int>(today.year()), static_cast<unsigned>(today.month()));
    if (auto ok = close_account::check_can_delete(conn, target->id, month_key); !ok) {
      return writer_failure("preview_delete", ok.error());
    }
  }
  const engine::Date start = db::writer_month_start(today);
  return writer_answer("preview_delete", delete_preview::preview_delete(conn, *target, start));
}

}  // namespace

CommandRows delete_preview_commands() {
  // The body is read inside the work, after the open: a file that cannot be
  // opened is reported even when the body is also wrong.
  return {command<preview_delete>("preview_delete", Access::Preview, arg::body)};
}

}  // namespace app
