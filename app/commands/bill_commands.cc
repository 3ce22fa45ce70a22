// The bill commands: bills, their amount changes over time, seasonal amounts,
// spending, the amount-change preview, and the lists of the Bills view.
//
// Every command decodes its arguments, opens the file (the writing ones for
// writing, which also upgrades an older file) and only then reads its body,
// so a missing field is answered after the open. Body messages go back bare,
// as at every door; a writer's failure goes back behind the command's name.
#include <optional>
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "app/commands/command_rows.h"
#include "app/commands/item_bodies.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using nlohmann::json;
using Answer = WorkAnswer;

// The bill and month that the month-amount commands and the preview share.
struct BillMonth {
  // Both members are filled together by read_bill_month, which returns either a complete pair or
  // an error, so the 0 and the empty month never reach a writer.
  std::int64_t bill_id = 0;
  std::string month;
};

// Reads the bill first and the month second, and stops at the first one absent: a body with
// neither is answered for bill_id. The reader is taken by reference because the caller goes on to
// read its own fields from it and to call finish(), which is not done here. The month is passed on
// as text, unparsed.
std::expected<BillMonth, CommandError> read_bill_month(BodyReader& in) {
  auto bill_id = in.integer("bill_id");
  if (!bill_id) return std::unexpected(in.missing("bill_id"));
  auto month = in.text("effective_month");
  if (!month) return std::unexpected(in.missing("effective_month"));
  return BillMonth{*bill_id, std::move(*month)};
}

// `amount` of a new schedule entry: a number, or null for a return to the
// bill's own amount; the key itself is required.
std::expected<std::optional<double>, CommandError> schedule_amount(BodyReader& in) {
  // any() gives a pointer, which keeps two cases apart: a null pointer means the key is absent,
  // while a pointer to a JSON null means the caller sent null on purpose.
  const json* v = in.any("amount");
  if (v == nullptr) return std::unexpected(in.missing("amount"));
  // The result has two layers. {"amount": null} gives a successful expected holding an empty
  // optional, {"amount": 12} gives one holding 12.0, and a body without the key gives an error. A
  // caller's `!amount` therefore tests only for the error, not for the null.
  if (v->is_null()) return std::optional<double>{};
  if (v->is_number()) return std::optional<double>{v->get<double>()};
  // Strings and booleans end up here too: "12" in quotes is refused, not converted.
  return std::unexpected(CommandError("amount must be a number or null", db::RefusalFields{"not_number", "amount"}));
}

// The body is decoded in full before the writer is called, so a refused body writes nothing. Its
// error is returned as it stands, while the writer's result goes through writer_answer with the
// command's name.
Answer create_bill(sqlite::Connection& conn, const json& body) {
  auto bill = read_new_bill(body, "default_amount");
  if (!bill) return std::unexpected(bill.error());
  return writer_answer("create_bill", bills::create_bill(conn, *bill));
}

// The id comes from the command's arguments and not from the body, which holds only the patch.
Answer update_bill(sqlite::Connection& conn, engine::Date today, std::int64_t id, const json& body) {
  auto patch = read_bill_patch(body, "default_amount");
  if (!patch) return std::unexpected(patch.error());
  return writer_answer("update_bill", bills::update_bill(conn, id, *patch, today));
}

// The month and the amount are required and end the command at once when absent. The label is
// optional: it is passed on as read, possibly empty.
Answer create_spending(sqlite::Connection& conn, std::int64_t bill_id, const json& body) {
  BodyReader in(body);
  auto month = in.text("month");
  if (!month) return std::unexpected(in.missing("month"));
  auto amount = in.number("amount");
  if (!amount) return std::unexpected(in.missing("amount"));
  auto label = in.text("label");
  // Asked once, after the last read and before the writer. The label has no check of its own, so
  // this is the last point at which the reader can refuse the body before anything is written.
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("create_spending", bills::create_spending(conn, bill_id, *month, label, *amount));
}

// bill_id and month_number have the same type, so swapping them would still compile. Their order
// here has to match the order of the ids in the command's row.
Answer upsert_bill_override(sqlite::Connection& conn, std::int64_t bill_id, std::int64_t month_number,
                            const json& body) {
  BodyReader in(body);
  auto amount = in.number("amount");
  if (!amount) return std::unexpected(in.missing("amount"));
  auto notes = in.note("notes");
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("upsert_bill_override",
                       bills::upsert_bill_override(conn, bill_id, month_number, notes, *amount));
}

// Takes the same bill, month and amount as the writing commands, plus a count from preview_count,
// whose own error is passed on unchanged. The count is read after the amount but handed over
// before it.
Answer preview_bill_change(sqlite::Connection& conn, engine::Date today, const json& body) {
  BodyReader in(body);
  auto target = read_bill_month(in);
  if (!target) return std::unexpected(target.error());
  auto amount = in.number("amount");
  if (!amount) return std::unexpected(in.missing("amount"));
  auto count = preview_count(in);
  if (!count) return std::unexpected(std::move(count.error()));
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("preview_bill_change", bill_schedule::preview_bill_change(conn, target->bill_id, target->month,
                                                                                 *count, *amount, today));
}

// The amount is read ahead of the bill and month, unlike in the other month-amount commands, so a
// body lacking everything is answered for the amount.
Answer create_bill_schedule(sqlite::Connection& conn, engine::Date today, const json& body) {
  BodyReader in(body);
  auto amount = schedule_amount(in);
  if (!amount) return std::unexpected(amount.error());
  auto target = read_bill_month(in);
  if (!target) return std::unexpected(target.error());
  auto label = in.text("label");
  if (in.finish()) return std::unexpected(*in.refusal());
  // *amount is itself an optional: an empty one carries the null, the return to the bill's own
  // amount, through to the writer.
  return writer_answer("create_bill_schedule", bill_schedule::create_bill_schedule(conn, target->bill_id, target->month,
                                                                                   *amount, label, today));
}

// No field is required: each is passed on as read, with no missing() check, and the reader is
// opened with Reading::Change. The month may be left out, so read_bill_month, which insists on
// both bill and month, does not fit here.
Answer update_bill_schedule(sqlite::Connection& conn, engine::Date today, std::int64_t entry_id, const json& body) {
  BodyReader in(body, Reading::Change);
  auto amount = in.number("amount");
  auto label = in.text_clearable("label");
  auto month = in.text("effective_month");
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("update_bill_schedule",
                       bill_schedule::update_bill_schedule(conn, entry_id, amount, label, month, today));
}

// Here the amount must be a number; the null that schedule_amount accepts for a new schedule entry
// is not an option.
Answer set_month_override(sqlite::Connection& conn, engine::Date today, const json& body) {
  BodyReader in(body);
  auto target = read_bill_month(in);
  if (!target) return std::unexpected(target.error());
  auto amount = in.number("amount");
  if (!amount) return std::unexpected(in.missing("amount"));
  auto label = in.text("label");
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("set_month_override",
                       bill_schedule::set_month_override(conn, target->bill_id, target->month, *amount, label, today));
}

// Reads the same fields as set_month_override except the label.
Answer set_bill_usual_amount(sqlite::Connection& conn, engine::Date today, const json& body) {
  BodyReader in(body);
  auto target = read_bill_month(in);
  if (!target) return std::unexpected(target.error());
  auto amount = in.number("amount");
  if (!amount) return std::unexpected(in.missing("amount"));
  if (in.finish()) return std::unexpected(*in.refusal());
  return writer_answer("set_bill_usual_amount",
                       bill_schedule::set_bill_usual_amount(conn, target->bill_id, target->month, *amount, today));
}

// A bill's spending entries of a month, the month read by the writers' rule:
// "2026-12" and "2026-12-01" are the month the entries were stored under.
Answer list_spending(sqlite::Connection& conn, std::int64_t bill_id, const std::string& month) {
  // Parsed before the query, so a month that cannot be read is answered under the command's name
  // and the loader is not called.
  auto first_of_month = db::parse_month(month, "month");
  if (!first_of_month) return writer_failure("list_spending", first_of_month.error());
  return list_answer("list_spending", loader::list_spending(conn, bill_id, *first_of_month));
}

}  // namespace

// Each row ties a command name to a function, an access kind and the arguments to decode. The
// arg:: entries follow the order of the function's parameters after the connection and, where
// taken, today, neither of which is listed. Two ids in a row, such as billId and entryId, must
// keep that order. Functions that need no body or month decoding are bound directly, without a
// wrapper above.
CommandRows bill_commands() {
  constexpr auto kWrite = Access::Write;
  constexpr auto kRead = Access::Read;
  return {
      command<create_bill>("create_bill", kWrite, arg::body),
      command<update_bill>("update_bill", kWrite, arg::id("billId"), arg::body),
      command<bills::delete_bill>("delete_bill", kWrite, arg::id("billId")),
      command<create_spending>("create_spending", kWrite, arg::id("billId"), arg::body),
      command<bills::delete_spending>("delete_spending", kWrite, arg::id("billId"), arg::id("entryId")),
      command<upsert_bill_override>("upsert_bill_override", kWrite, arg::id("billId"), arg::id("monthNumber"),
                                    arg::body),
      command<bills::delete_bill_override>("delete_bill_override", kWrite, arg::id("billId"), arg::id("monthNumber")),

      command<preview_bill_change>("preview_bill_change", Access::Preview, arg::body),
      command<create_bill_schedule>("create_bill_schedule", kWrite, arg::body),
      command<update_bill_schedule>("update_bill_schedule", kWrite, arg::id("entryId"), arg::body),
      command<bill_schedule::delete_bill_schedule>("delete_bill_schedule", kWrite, arg::id("entryId")),
      command<set_month_override>("set_month_override", kWrite, arg::body),
      command<set_bill_usual_amount>("set_bill_usual_amount", kWrite, arg::body),

      command<loader::list_bills>("list_bills", kRead),
      command<list_spending>("list_spending", kRead, arg::record_id("billId", db::RowKind::Bill), arg::text("month")),
      command<loader::list_overrides>("list_overrides", kRead, arg::record_id("billId", db::RowKind::Bill)),
      command<loader::get_all_bill_schedules>("get_all_bill_schedules", kRead),
  };
}

}  // namespace app
