// What a what-if session holds: its own income streams and bills, cut-offs
// of income and stops of bills. Streams and bills are twins (as are cut-offs
// and stops), so each pair is one template over a small description.
#include <expected>
#include <string>
#include <string_view>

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

using Answer = std::expected<nlohmann::json, std::string>;

// ---- Bodies ----
//
// The three required fields fail with their bare message in the order
// label, amount, start_month; a frequency that is not text is "monthly".

// `amount` names the input's own amount field.
template <typename Input>
std::expected<Input, std::string> read_common(const nlohmann::json& body, double Input::*amount_field) {
  Input in;
  // All three checks come before the moves below, so `in` is returned only when label, amount and
  // start_month are all present. A body with neither amount nor start_month is refused with
  // "amount required".
  auto label = body_text(body, "label");
  if (!label) return std::unexpected("label required");
  auto amount = body_number(body, "amount");
  if (!amount) return std::unexpected("amount required");
  in.frequency = body_text(body, "frequency").value_or("monthly");
  auto start = body_text(body, "start_month");
  if (!start) return std::unexpected("start_month required");
  in.label = std::move(*label);
  // The member pointer picks the target: `amount` for a stream, `default_amount` for a bill. The
  // refusal text above says "amount" for both.
  in.*amount_field = *amount;
  in.start_month = std::move(*start);
  // Stored unchecked: a body without an end month is accepted and the field stays empty.
  in.end_month = body_text(body, "end_month");
  return in;
}

// The description of a stream for `add_item_commands`, `add_delete` and `add_list`, which take
// every name and function from here. No base class ties it to `BillItem`, so a member the
// templates use must exist in both or the build fails.
struct StreamItem {
  using Input = sandboxes::SandboxStreamInput;
  static constexpr std::string_view kCreate = "create_sandbox_stream";
  static constexpr std::string_view kUpdate = "update_sandbox_stream";
  static constexpr std::string_view kDelete = "delete_sandbox_stream";
  static constexpr std::string_view kList = "list_sandbox_streams";
  static constexpr std::string_view kIdKey = "streamId";

  static std::expected<Input, std::string> read(const nlohmann::json& body) {
    auto in = read_common<Input>(body, &Input::amount);
    // A refusal from the common fields goes out unchanged, and the stream's own fields are then
    // not read. Those are stored as they come, present or not, so none of them can refuse the
    // body.
    if (!in) return in;
    in->deposit_account_id = body_integer(body, "deposit_account_id");
    in->escalation_rate = body_number(body, "escalation_rate");
    in->raise_month = body_integer(body, "raise_month");
    in->pay_anchor_date = body_text(body, "pay_anchor_date");
    return in;
  }
  // These are plain function pointers, so default arguments are lost and an overload would make
  // the address ambiguous. The signatures must fit the calls in the templates: connection,
  // session, then the item id and input where they apply.
  static constexpr auto create = &sandboxes::create_sandbox_stream;
  static constexpr auto update = &sandboxes::update_sandbox_stream;
  static constexpr auto remove = &sandboxes::delete_sandbox_stream;
  static constexpr auto list = &loader::list_sandbox_streams;
};

struct BillItem {
  using Input = sandboxes::SandboxBillInput;
  static constexpr std::string_view kCreate = "create_sandbox_bill";
  static constexpr std::string_view kUpdate = "update_sandbox_bill";
  static constexpr std::string_view kDelete = "delete_sandbox_bill";
  static constexpr std::string_view kList = "list_sandbox_bills";
  static constexpr std::string_view kIdKey = "billId";

  // The body says `amount`; the bill stores it as its `default_amount`.
  static std::expected<Input, std::string> read(const nlohmann::json& body) {
    auto in = read_common<Input>(body, &Input::default_amount);
    if (!in) return in;
    in->pay_from_account_id = body_integer(body, "pay_from_account_id");
    in->category = body_text(body, "category");
    in->pay_anchor_date = body_text(body, "pay_anchor_date");
    return in;
  }
  static constexpr auto create = &sandboxes::create_sandbox_bill;
  static constexpr auto update = &sandboxes::update_sandbox_bill;
  static constexpr auto remove = &sandboxes::delete_sandbox_bill;
  static constexpr auto list = &loader::list_sandbox_bills;
};

// A cut-off ends a stream, a stop ends a bill; the item id is read before
// the month.
struct CutoffEnd {
  // Each command name serves twice: as the key in the table and as the name given to the argument
  // decoding and the error texts.
  static constexpr std::string_view kCreate = "create_sandbox_cutoff";
  static constexpr std::string_view kDelete = "delete_sandbox_cutoff";
  static constexpr std::string_view kList = "list_sandbox_cutoffs";
  // The delete call names its cut-off by the stream: sandboxId 3 with streamId 7 becomes
  // `remove(conn, 3, 7)`. The create call takes the same id from its body instead, under
  // `kItemField`.
  static constexpr std::string_view kIdKey = "streamId";
  static constexpr std::string_view kItemField = "income_stream_id";
  static constexpr std::string_view kMonthField = "cutoff_month";
  // Adapts the separate item and month of `add_end_commands` to the writer's single input. The
  // braces fill that input by position, so the item has to stay first.
  static db::WriteResult<nlohmann::json> create(sqlite::Connection& conn, std::int64_t session, std::int64_t item,
                                                std::string month) {
    return sandboxes::create_sandbox_cutoff(conn, session, {item, std::move(month)});
  }
  static constexpr auto remove = &sandboxes::delete_sandbox_cutoff;
  static constexpr auto list = &loader::list_sandbox_cutoffs;
};

// Has the same members as `CutoffEnd`, because `add_end_commands` is built from either one.
struct BillStopEnd {
  static constexpr std::string_view kCreate = "create_sandbox_bill_stop";
  static constexpr std::string_view kDelete = "delete_sandbox_bill_stop";
  static constexpr std::string_view kList = "list_sandbox_bill_stops";
  static constexpr std::string_view kIdKey = "billId";
  static constexpr std::string_view kItemField = "bill_id";
  static constexpr std::string_view kMonthField = "stop_month";
  static db::WriteResult<nlohmann::json> create(sqlite::Connection& conn, std::int64_t session, std::int64_t item,
                                                std::string month) {
    return sandboxes::create_sandbox_bill_stop(conn, session, {item, std::move(month)});
  }
  static constexpr auto remove = &sandboxes::delete_sandbox_bill_stop;
  static constexpr auto list = &loader::list_sandbox_bill_stops;
};

// ---- The shared handlers ----

// The one list of the session's rows of a kind.
template <typename K>
void add_list(CommandTable& table) {
  table.emplace(std::string(K::kList), [](Host& host, const nlohmann::json& args, Responder respond) {
    // Decoded before any database work starts: a bad id is answered through `reject_args` and the
    // reading step is never entered.
    auto id = decode_id_arg(K::kList, "sandboxId", args);
    if (!id) return reject_args(respond, id.error());
    // The work refers to `id` by reference, so it has to run before this handler returns. The same
    // holds for the writing handlers below.
    run_reading_command(host, respond, [&](sqlite::Connection& conn) -> Answer {
      auto rows = K::list(conn, *id);
      // A loader failure is first turned into text and then wrapped with the command's name, since
      // `Answer` carries its error as a string.
      if (!rows) return std::unexpected(command_failure(K::kList, loader::loader_error_text(rows.error())));
      return std::move(*rows);
    });
  });
}

// Deletes take the session and the item's id and check nothing.
template <typename K>
void add_delete(CommandTable& table) {
  table.emplace(std::string(K::kDelete), [](Host& host, const nlohmann::json& args, Responder respond) {
    // Session first, then item: when both ids are bad, the answer is about sandboxId.
    auto session = decode_id_arg(K::kDelete, "sandboxId", args);
    if (!session) return reject_args(respond, session.error());
    auto item = decode_id_arg(K::kDelete, K::kIdKey, args);
    if (!item) return reject_args(respond, item.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) -> Answer {
      return writer_answer(K::kDelete, K::remove(conn, *session, *item));
    });
  });
}

// Registers create, update, delete and list for streams or bills. Create and update share
// `K::read`, so an update needs the full body: one that sends only a new amount is refused with
// "label required". Optional fields it leaves out reach the writer empty.
template <typename K>
void add_item_commands(CommandTable& table) {
  table.emplace(std::string(K::kCreate), [](Host& host, const nlohmann::json& args, Responder respond) {
    auto session = decode_id_arg(K::kCreate, "sandboxId", args);
    if (!session) return reject_args(respond, session.error());
    auto body = decode_json_arg(K::kCreate, "body", args);
    if (!body) return reject_args(respond, body.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) -> Answer {
      // Reading the fields belongs to the work, so a missing one comes back as the work's error
      // and not through `reject_args`. It happens before the writer is called, so a refused body
      // writes nothing.
      auto in = K::read(*body);
      if (!in) return std::unexpected(std::move(in.error()));
      return writer_answer(K::kCreate, K::create(conn, *session, *in));
    });
  });
  table.emplace(std::string(K::kUpdate), [](Host& host, const nlohmann::json& args, Responder respond) {
    auto session = decode_id_arg(K::kUpdate, "sandboxId", args);
    if (!session) return reject_args(respond, session.error());
    // The item id comes from the arguments, beside the body and not inside it. It is decoded
    // before the body, so a bad id is reported first.
    auto item = decode_id_arg(K::kUpdate, K::kIdKey, args);
    if (!item) return reject_args(respond, item.error());
    auto body = decode_json_arg(K::kUpdate, "body", args);
    if (!body) return reject_args(respond, body.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) -> Answer {
      auto in = K::read(*body);
      if (!in) return std::unexpected(std::move(in.error()));
      return writer_answer(K::kUpdate, K::update(conn, *session, *item, *in));
    });
  });
  add_delete<K>(table);
  add_list<K>(table);
}

// Registers create, delete and list for cut-offs or stops; there is no update. No input type is
// needed, as the body holds just two fields, read here by the names K gives.
template <typename K>
void add_end_commands(CommandTable& table) {
  table.emplace(std::string(K::kCreate), [](Host& host, const nlohmann::json& args, Responder respond) {
    auto session = decode_id_arg(K::kCreate, "sandboxId", args);
    if (!session) return reject_args(respond, session.error());
    auto body = decode_json_arg(K::kCreate, "body", args);
    if (!body) return reject_args(respond, body.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) -> Answer {
      // Both fields are required and checked in this order. For a stop, an empty body answers
      // "bill_id required", and a body with only bill_id 4 answers "stop_month required".
      auto item = body_integer(*body, K::kItemField);
      if (!item) return std::unexpected(std::string(K::kItemField) + " required");
      auto month = body_text(*body, K::kMonthField);
      if (!month) return std::unexpected(std::string(K::kMonthField) + " required");
      return writer_answer(K::kCreate, K::create(conn, *session, *item, std::move(*month)));
    });
  });
  add_delete<K>(table);
  add_list<K>(table);
}

}  // namespace

// Adds fourteen commands: four each for streams and bills, three each for cut-offs and stops.
// `StreamItem` and `CutoffEnd` share the key "streamId", as the bill pair shares "billId", so only
// the command names keep them apart.
void add_sandbox_item_commands(CommandTable& table) {
  add_item_commands<StreamItem>(table);
  add_item_commands<BillItem>(table);
  add_end_commands<CutoffEnd>(table);
  add_end_commands<BillStopEnd>(table);
}

}  // namespace app
