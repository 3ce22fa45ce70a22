// The bill commands: bills, their amount changes over time, seasonal amounts,
// spending, the amount-change preview, and the lists of the Bills view.
//
// Every command decodes its arguments, opens the file (the writing ones for
// writing, which also upgrades an older file) and only then reads its body,
// so a missing field is answered after the open. Body messages go back bare,
// because the page matches them word for word; a writer's failure goes back
// behind the command's name.
#include <fmt/format.h>

#include <limits>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "app/body_fields.h"
#include "app/command_error.h"
#include "app/commands/handler_shapes.h"
#include "app/db_steps.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

using nlohmann::json;
using Answer = std::expected<json, std::string>;

template <typename T>
std::optional<std::optional<T>> clearable(const ThreeState<T>& field) {
  if (field.is_keep()) return std::nullopt;
  if (field.is_clear()) return std::optional<T>{};
  return std::optional<T>{field.value};
}

std::expected<bills::NewBill, std::string> read_new_bill(const json& body) {
  bills::NewBill bill;
  auto label = body_text(body, "label");
  if (!label) return std::unexpected("label required");
  bill.label = std::move(*label);
  bill.category = body_text(body, "category");
  auto amount = body_number(body, "default_amount");
  if (!amount) return std::unexpected("default_amount required");
  bill.default_amount = *amount;
  bill.frequency = body_text(body, "frequency").value_or("monthly");
  auto start = body_text(body, "start_month");
  if (!start) return std::unexpected("start_month required");
  bill.start_month = std::move(*start);
  bill.end_month = body_text(body, "end_month");
  bill.is_seasonal = body_integer(body, "is_seasonal").value_or(0);
  bill.pay_from_account_id = body_integer(body, "pay_from_account_id");
  bill.pay_to_account_id = body_integer(body, "pay_to_account_id");
  bill.is_active = body_integer(body, "is_active").value_or(1);
  bill.sort_order = body_integer(body, "sort_order").value_or(0);
  bill.loan_is_amortized = body_integer(body, "loan_is_amortized").value_or(0);
  bill.loan_original_principal = body_number(body, "loan_original_principal");
  bill.loan_annual_rate = body_number(body, "loan_annual_rate");
  bill.loan_term_months = body_integer(body, "loan_term_months");
  bill.loan_origination_date = body_text(body, "loan_origination_date");
  bill.escalation_rate = body_number(body, "escalation_rate");
  bill.raise_month = body_integer(body, "raise_month");
  bill.is_envelope = body_integer(body, "is_envelope").value_or(0);
  bill.notes = body_text(body, "notes");
  bill.pay_anchor_date = body_text(body, "pay_anchor_date");
  return bill;
}

bills::BillPatch read_bill_patch(const json& body) {
  bills::BillPatch p;
  p.label = body_text(body, "label");
  p.category = body_text(body, "category");
  p.default_amount = body_number(body, "default_amount");
  p.frequency = body_text(body, "frequency");
  p.start_month = body_text(body, "start_month");
  p.end_month = clearable(body_text_three_state(body, "end_month"));
  p.is_seasonal = body_integer(body, "is_seasonal");
  p.pay_from_account_id = body_integer(body, "pay_from_account_id");
  p.pay_to_account_id = body_integer(body, "pay_to_account_id");
  p.is_active = body_integer(body, "is_active");
  p.sort_order = body_integer(body, "sort_order");
  p.loan_is_amortized = body_integer(body, "loan_is_amortized");
  p.loan_original_principal = body_number(body, "loan_original_principal");
  p.loan_annual_rate = body_number(body, "loan_annual_rate");
  p.loan_term_months = body_integer(body, "loan_term_months");
  p.loan_origination_date = body_text(body, "loan_origination_date");
  p.escalation_rate = clearable(body_number_three_state(body, "escalation_rate"));
  p.raise_month = clearable(body_integer_three_state(body, "raise_month"));
  p.is_envelope = body_integer(body, "is_envelope");
  p.notes = body_text(body, "notes");
  p.pay_anchor_date = clearable(body_text_three_state(body, "pay_anchor_date"));
  return p;
}

// The bill and month that the month-amount commands and the preview share.
struct BillMonth {
  std::int64_t bill_id = 0;
  std::string month;
};

std::expected<BillMonth, std::string> read_bill_month(const json& body) {
  auto bill_id = body_integer(body, "bill_id");
  if (!bill_id) return std::unexpected("bill_id required");
  auto month = body_text(body, "effective_month");
  if (!month) return std::unexpected("effective_month required");
  return BillMonth{*bill_id, std::move(*month)};
}

// Any JSON integer from 0 up to 2^64 - 1; anything else previews two months
// after the first.
std::uint64_t preview_count(const json& body) {
  constexpr std::uint64_t kDefault = 2;
  if (!body.is_object()) return kDefault;
  auto it = body.find("count");
  if (it == body.end()) return kDefault;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return kDefault;
}

// `amount` of a new schedule entry: a number, or null for a return to the
// bill's own amount; the key itself is required.
std::expected<std::optional<double>, std::string> schedule_amount(const json& body) {
  if (!body.is_object() || !body.contains("amount")) return std::unexpected("amount required (null = terminator)");
  const json& v = body["amount"];
  if (v.is_null()) return std::optional<double>{};
  if (v.is_number()) return std::optional<double>{v.get<double>()};
  return std::unexpected("amount must be a number or null");
}

// Adds a command whose only arguments are decoded before its work runs.
template <typename Decode, typename Work>
void add_command(CommandTable& table, const char* name, bool writing, Decode decode, Work work) {
  table.emplace(name, [name, writing, decode, work](Host& host, const json& args, Responder respond) {
    auto decoded = decode(name, args);
    if (!decoded) return reject_args(respond, decoded.error());
    auto run = writing ? run_writing_command : run_reading_command;
    run(host, respond, [&](sqlite::Connection& conn) { return work(conn, *decoded); });
  });
}

struct NoArgs {};
struct BodyArgs {
  json body;
};
struct IdArgs {
  std::int64_t id = 0;
};
struct IdBodyArgs {
  std::int64_t id = 0;
  json body;
};
struct TwoIdArgs {
  std::int64_t first = 0;
  std::int64_t second = 0;
};
struct TwoIdBodyArgs {
  std::int64_t first = 0;
  std::int64_t second = 0;
  json body;
};
struct IdTextArgs {
  std::int64_t id = 0;
  std::string text;
};

auto no_args() {
  return [](std::string_view, const json&) -> ArgResult<NoArgs> { return NoArgs{}; };
}

auto body_args() {
  return [](std::string_view command, const json& args) -> ArgResult<BodyArgs> {
    auto body = decode_json_arg(command, "body", args);
    if (!body) return std::unexpected(body.error());
    return BodyArgs{std::move(*body)};
  };
}

auto id_args(const char* key) {
  return [key](std::string_view command, const json& args) -> ArgResult<IdArgs> {
    auto id = decode_id_arg(command, key, args);
    if (!id) return std::unexpected(id.error());
    return IdArgs{*id};
  };
}

auto id_body_args(const char* key) {
  return [key](std::string_view command, const json& args) -> ArgResult<IdBodyArgs> {
    auto id = decode_id_arg(command, key, args);
    if (!id) return std::unexpected(id.error());
    auto body = decode_json_arg(command, "body", args);
    if (!body) return std::unexpected(body.error());
    return IdBodyArgs{*id, std::move(*body)};
  };
}

auto two_id_args(const char* first, const char* second) {
  return [first, second](std::string_view command, const json& args) -> ArgResult<TwoIdArgs> {
    auto a = decode_id_arg(command, first, args);
    if (!a) return std::unexpected(a.error());
    auto b = decode_id_arg(command, second, args);
    if (!b) return std::unexpected(b.error());
    return TwoIdArgs{*a, *b};
  };
}

auto two_id_body_args(const char* first, const char* second) {
  return [first, second](std::string_view command, const json& args) -> ArgResult<TwoIdBodyArgs> {
    auto ids = two_id_args(first, second)(command, args);
    if (!ids) return std::unexpected(ids.error());
    auto body = decode_json_arg(command, "body", args);
    if (!body) return std::unexpected(body.error());
    return TwoIdBodyArgs{ids->first, ids->second, std::move(*body)};
  };
}

auto id_text_args(const char* id_key, const char* text_key) {
  return [id_key, text_key](std::string_view command, const json& args) -> ArgResult<IdTextArgs> {
    auto id = decode_id_arg(command, id_key, args);
    if (!id) return std::unexpected(id.error());
    auto text = decode_text_arg(command, text_key, args);
    if (!text) return std::unexpected(text.error());
    return IdTextArgs{*id, std::move(*text)};
  };
}

constexpr bool kWrite = true;
constexpr bool kRead = false;

void add_bill_writer_commands(CommandTable& t) {
  add_command(t, "create_bill", kWrite, body_args(), [](sqlite::Connection& conn, const BodyArgs& a) -> Answer {
    auto bill = read_new_bill(a.body);
    if (!bill) return std::unexpected(bill.error());
    return writer_answer("create_bill", bills::create_bill(conn, *bill));
  });
  add_command(t, "update_bill", kWrite, id_body_args("billId"),
              [](sqlite::Connection& conn, const IdBodyArgs& a) -> Answer {
                return writer_answer("update_bill", bills::update_bill(conn, a.id, read_bill_patch(a.body)));
              });
  add_command(t, "delete_bill", kWrite, id_args("billId"), [](sqlite::Connection& conn, const IdArgs& a) -> Answer {
    return writer_answer("delete_bill", bills::delete_bill(conn, a.id));
  });
  add_command(t, "create_spending", kWrite, id_body_args("billId"),
              [](sqlite::Connection& conn, const IdBodyArgs& a) -> Answer {
                auto month = body_text(a.body, "month");
                if (!month) return std::unexpected("month required");
                auto amount = body_number(a.body, "amount");
                if (!amount) return std::unexpected("amount required");
                auto label = body_text(a.body, "label");
                return writer_answer("create_spending", bills::create_spending(conn, a.id, *month, label, *amount));
              });
  add_command(t, "delete_spending", kWrite, two_id_args("billId", "entryId"),
              [](sqlite::Connection& conn, const TwoIdArgs& a) -> Answer {
                return writer_answer("delete_spending", bills::delete_spending(conn, a.first, a.second));
              });
  add_command(t, "upsert_bill_override", kWrite, two_id_body_args("billId", "monthNumber"),
              [](sqlite::Connection& conn, const TwoIdBodyArgs& a) -> Answer {
                auto amount = body_number(a.body, "amount");
                if (!amount) return std::unexpected("amount required");
                auto notes = body_text(a.body, "notes");
                return writer_answer("upsert_bill_override",
                                     bills::upsert_bill_override(conn, a.first, a.second, notes, *amount));
              });
  add_command(t, "delete_bill_override", kWrite, two_id_args("billId", "monthNumber"),
              [](sqlite::Connection& conn, const TwoIdArgs& a) -> Answer {
                return writer_answer("delete_bill_override", bills::delete_bill_override(conn, a.first, a.second));
              });
}

void add_bill_schedule_commands(CommandTable& t) {
  add_command(t, "preview_bill_change", kWrite, body_args(), [](sqlite::Connection& conn, const BodyArgs& a) -> Answer {
    auto target = read_bill_month(a.body);
    if (!target) return std::unexpected(target.error());
    auto amount = body_number(a.body, "amount");
    if (!amount) return std::unexpected("amount must be a number");
    return writer_answer("preview_bill_change", bill_schedule::preview_bill_change(conn, target->bill_id, target->month,
                                                                                   preview_count(a.body), *amount));
  });
  add_command(
      t, "create_bill_schedule", kWrite, body_args(), [](sqlite::Connection& conn, const BodyArgs& a) -> Answer {
        auto amount = schedule_amount(a.body);
        if (!amount) return std::unexpected(amount.error());
        auto target = read_bill_month(a.body);
        if (!target) return std::unexpected(target.error());
        auto label = body_text(a.body, "label");
        return writer_answer("create_bill_schedule",
                             bill_schedule::create_bill_schedule(conn, target->bill_id, target->month, *amount, label));
      });
  add_command(t, "update_bill_schedule", kWrite, id_body_args("entryId"),
              [](sqlite::Connection& conn, const IdBodyArgs& a) -> Answer {
                return writer_answer("update_bill_schedule",
                                     bill_schedule::update_bill_schedule(conn, a.id, body_number(a.body, "amount"),
                                                                         body_text(a.body, "label"),
                                                                         body_text(a.body, "effective_month")));
              });
  add_command(t, "delete_bill_schedule", kWrite, id_args("entryId"),
              [](sqlite::Connection& conn, const IdArgs& a) -> Answer {
                return writer_answer("delete_bill_schedule", bill_schedule::delete_bill_schedule(conn, a.id));
              });
  add_command(t, "set_month_override", kWrite, body_args(), [](sqlite::Connection& conn, const BodyArgs& a) -> Answer {
    auto target = read_bill_month(a.body);
    if (!target) return std::unexpected(target.error());
    auto amount = body_number(a.body, "amount");
    if (!amount) return std::unexpected("amount must be a number");
    auto label = body_text(a.body, "label");
    return writer_answer("set_month_override",
                         bill_schedule::set_month_override(conn, target->bill_id, target->month, *amount, label));
  });
  add_command(
      t, "set_bill_usual_amount", kWrite, body_args(), [](sqlite::Connection& conn, const BodyArgs& a) -> Answer {
        auto target = read_bill_month(a.body);
        if (!target) return std::unexpected(target.error());
        auto amount = body_number(a.body, "amount");
        if (!amount) return std::unexpected("amount must be a number");
        return writer_answer("set_bill_usual_amount",
                             bill_schedule::set_bill_usual_amount(conn, target->bill_id, target->month, *amount));
      });
}

void add_bill_list_commands(CommandTable& t) {
  add_command(t, "list_bills", kRead, no_args(), [](sqlite::Connection& conn, const NoArgs&) -> Answer {
    return list_answer("list_bills", loader::list_bills(conn));
  });
  add_command(t, "list_spending", kRead, id_text_args("billId", "month"),
              [](sqlite::Connection& conn, const IdTextArgs& a) -> Answer {
                return list_answer("list_spending", loader::list_spending(conn, a.id, a.text));
              });
  add_command(t, "list_overrides", kRead, id_args("billId"), [](sqlite::Connection& conn, const IdArgs& a) -> Answer {
    return list_answer("list_overrides", loader::list_overrides(conn, a.id));
  });
  add_command(t, "get_all_bill_schedules", kRead, no_args(), [](sqlite::Connection& conn, const NoArgs&) -> Answer {
    return list_answer("get_all_bill_schedules", loader::get_all_bill_schedules(conn));
  });
}

}  // namespace

void add_bill_commands(CommandTable& table) {
  add_bill_writer_commands(table);
  add_bill_schedule_commands(table);
  add_bill_list_commands(table);
}

}  // namespace app
