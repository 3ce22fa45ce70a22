// Changes of a transfer for one month or from a month on: a different
// amount or floor, a pause, or (in a sandbox session) an end.

#include "db-writer/helpers.h"
#include "db-writer/write_frame.h"
#include "db-writer/writers/transfer_fields.h"
#include "db-writer/writers/transfers.h"

namespace transfers {
namespace {

using db::RefusalFields;
using db::WriteError;
using db::WriteResult;

WriteError invalid(std::string_view message, RefusalFields about = {}) {
  return WriteError::invalid(std::string(message), std::move(about));
}

// What a refusal of a transfer's change is about: its rule and the field it
// stands under, the transfer being the record it speaks of.
RefusalFields about_change(std::string_view rule, std::string_view field) {
  return {std::string(rule), std::string(field), "transfer"};
}

// A change of a month before `current_month` ("YYYY-MM-01"), set or cleared:
// the transfer form's sentence, about the month sent under `field`.
WriteError past_month(std::string_view month, std::string_view current_month, std::string_view field) {
  return invalid("Past months can't be changed.",
                 {"month_past",
                  std::string(field),
                  "",
                  {{"month", std::string(month)}, {"earliest", std::string(current_month)}}});
}

// The span and value a kind stores, after its own rule.
struct CheckedChange {
  std::optional<double> value;
  bool one_month = false;
};

WriteResult<CheckedChange> check_kind(const TransferChangeInput& c, bool once, bool fixed_monthly) {
  if (c.kind == "keep") {
    if (once) {
      return std::unexpected(
          invalid("A one-time transfer always moves its full amount.", about_change("one_time_moves_all", "kind")));
    }
    if (!c.value || !(*c.value >= 0)) {
      return std::unexpected(invalid("Type the amount to keep ($0 or more).", about_change("negative", "value")));
    }
    if (auto ok = check_transfer_amounts({{"value", c.value}}); !ok) return std::unexpected(ok.error());
    return CheckedChange{c.value, c.one_month};
  }
  if (c.kind == "pause") {
    if (once && !c.sandbox_session_id) {
      return std::unexpected(invalid("To skip a one-time transfer, delete it.", about_change("one_time_skip", "kind")));
    }
    return CheckedChange{std::nullopt, true};
  }
  if (c.kind == "ends") {
    // In the live plan a transfer ends through its own End month.
    if (!c.sandbox_session_id) {
      return std::unexpected(
          invalid("To stop a transfer, set its End month.", about_change("stop_by_end_month", "kind")));
    }
    return CheckedChange{std::nullopt, false};
  }
  if (c.kind == "amount") {
    if (!fixed_monthly) {
      return std::unexpected(
          invalid("This transfer has no set amount to change.", about_change("no_set_amount", "kind")));
    }
    if (!c.value || !(*c.value > 0)) {
      return std::unexpected(invalid("Type an amount (more than $0).", about_change("above_zero", "value")));
    }
    if (auto ok = check_transfer_amounts({{"value", c.value}}); !ok) return std::unexpected(ok.error());
    return CheckedChange{c.value, c.one_month};
  }
  return std::unexpected(invalid("unknown change kind", about_change("choice", "kind")));
}

}  // namespace

WriteResult<TransferChangeInput> read_transfer_change_input(const nlohmann::json& body) {
  if (!body.is_object()) return std::unexpected(WriteError::required("transfer_id"));
  TransferChangeInput c;
  auto id = fields::int_field(body, "transfer_id");
  if (!id) return std::unexpected(WriteError::required("transfer_id"));
  c.transfer_id = *id;
  auto month = fields::string_field(body, "effective_month");
  if (!month) return std::unexpected(invalid("Choose a month.", {"required", "effective_month"}));
  c.effective_month = std::move(*month);
  c.kind = fields::string_field(body, "kind").value_or("");
  c.value = fields::number_field(body, "value");
  // true or 1 means "this month only", as every flag of the command layer
  // reads.
  const auto* one = fields::field(body, "one_month");
  c.one_month = one != nullptr && ((one->is_boolean() && one->get<bool>()) || (one->is_number_integer() && *one == 1));
  c.sandbox_session_id = fields::int_field(body, "sandbox_session_id");
  return c;
}

WriteResult<nlohmann::json> set_transfer_change(sqlite::Connection& conn, const TransferChangeInput& input,
                                                std::string_view current_month) {
  auto stmt = conn.prepare("SELECT frequency, amount_mode FROM transfers WHERE id = ?1");
  std::string frequency;
  std::string mode;
  {
    auto found = [&]() -> bool {
      if (!stmt || !stmt->bind_all({input.transfer_id})) return false;
      auto more = stmt->step();
      if (!more || !*more) return false;
      auto f = stmt->get_text(0);
      auto m = stmt->get_text(1);
      if (!f || !m) return false;
      frequency = std::move(*f);
      mode = std::move(*m);
      return true;
    }();
    if (!found) return std::unexpected(db::not_found(db::RowKind::Transfer, input.transfer_id));
  }
  const bool once = frequency == "once";
  const bool fixed_monthly = frequency == "monthly" && mode == "fixed";

  // The month is tried before the kind, so a past month is refused whatever
  // else the change says.
  auto month = db::parse_month(input.effective_month, "effective_month");
  if (!month) return std::unexpected(month.error());
  if (*month < current_month) return std::unexpected(past_month(*month, current_month, "effective_month"));

  auto checked = check_kind(input, once, fixed_monthly);
  if (!checked) return std::unexpected(checked.error());
  const std::int64_t one_month = checked->one_month ? 1 : 0;
  const sqlite::Value session = sqlite::optional_int(input.sandbox_session_id);
  if (auto ok = db::check_references(conn, db::RowKind::SandboxSession, {input.sandbox_session_id}); !ok) {
    return std::unexpected(ok.error());
  }

  // "IS ?5" so that a live change (NULL) replaces only a live one.
  if (auto r = db::from_sqlite(
          conn.execute("DELETE FROM transfer_changes WHERE transfer_id = ?1 AND effective_month = ?2 AND kind = ?3 AND "
                       "one_month = ?4 AND sandbox_session_id IS ?5",
                       {input.transfer_id, *month, input.kind, one_month, session}));
      !r) {
    return std::unexpected(r.error());
  }
  // A month is either paused or has its own amount and floor, never both.
  if (checked->one_month) {
    const char* sql =
        input.kind == "pause"
            ? "DELETE FROM transfer_changes WHERE transfer_id = ?1 AND effective_month = ?2 AND one_month = 1 AND "
              "sandbox_session_id IS ?3 AND kind IN ('amount', 'keep')"
            : "DELETE FROM transfer_changes WHERE transfer_id = ?1 AND effective_month = ?2 AND one_month = 1 AND "
              "sandbox_session_id IS ?3 AND kind = 'pause'";
    if (auto r = db::from_sqlite(conn.execute(sql, {input.transfer_id, *month, session})); !r) {
      return std::unexpected(r.error());
    }
  }
  if (auto r = db::from_sqlite(conn.execute(
          "INSERT INTO transfer_changes (transfer_id, effective_month, kind, value, one_month, "
          "sandbox_session_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          {input.transfer_id, *month, input.kind, sqlite::optional_float(checked->value), one_month, session}));
      !r) {
    return std::unexpected(r.error());
  }

  // The stored change read back; `one_month` answers as a JSON boolean.
  using loader::ColumnRead;
  return db::read_present_row(conn,
                              "SELECT id, transfer_id, effective_month, kind, value, one_month, "
                              "sandbox_session_id FROM transfer_changes WHERE id = ?1",
                              {conn.last_insert_rowid()},
                              {{"id", ColumnRead::Int},
                               {"transfer_id", ColumnRead::Int},
                               {"effective_month", ColumnRead::Text},
                               {"kind", ColumnRead::Text},
                               {"value", ColumnRead::OptionalNumber},
                               {"one_month", ColumnRead::Flag},
                               {"sandbox_session_id", ColumnRead::OptionalInt}});
}

WriteResult<nlohmann::json> store_transfer_change(sqlite::Connection& conn, const TransferChangeInput& input,
                                                  engine::Date today) {
  const std::string month = db::current_month_text(today);
  return db::in_write_transaction(
      conn, [&]() -> WriteResult<nlohmann::json> { return set_transfer_change(conn, input, month); });
}

WriteResult<void> delete_transfer_change(sqlite::Connection& conn, std::int64_t change_id) {
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    return db::delete_named_row(conn, "DELETE FROM transfer_changes WHERE id = ?1", {change_id},
                                db::RowKind::TransferChange, change_id);
  });
}

WriteResult<void> clear_transfer_month(sqlite::Connection& conn, std::int64_t transfer_id, std::string_view month,
                                       engine::Date today) {
  auto parsed = db::parse_month(month, "month");
  if (!parsed) return std::unexpected(parsed.error());
  // A past month's own amount is kept as it was set, as a change of it would be.
  const std::string current_month = db::current_month_text(today);
  if (*parsed < current_month) return std::unexpected(past_month(*parsed, current_month, "month"));
  // Only live one-month changes: standing changes and those of sandbox
  // sessions stay. A month of the transfer without one has nothing to clear
  // and succeeds, so a page drawn before the change went away is not refused.
  return db::in_transaction(conn, [&]() -> WriteResult<void> {
    if (auto found = db::check_references(conn, db::RowKind::Transfer, {transfer_id}); !found) return found;
    return db::from_sqlite(conn.execute(
        "DELETE FROM transfer_changes WHERE transfer_id = ?1 AND effective_month = ?2 AND one_month = 1 AND "
        "sandbox_session_id IS ?3",
        {transfer_id, *parsed, sqlite::null_value()}));
  });
}

}  // namespace transfers
