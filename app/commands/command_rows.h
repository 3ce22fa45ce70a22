// How a command joins the table: one row of its name, whether it may change
// what is stored (app.h `Access`), the arguments it takes and its work.
//
//   command<bills::delete_bill>("delete_bill", Access::Write, arg::id("billId"))
//
// The arguments are decoded in the listed order before anything else runs;
// the first that fails rejects the call with the decoder's text (args.h).
// The work gets the decoded values in the same order and is one of two
// kinds:
//
//   plan work  (sqlite::Connection&, values...) -> its result
//       The row resolves the plan file, opens it read-only (Access::Read) or
//       for writing (Access::Write and Access::Preview, which upgrade an
//       older file first),
//       runs the work, closes the file, then settles the call. A `body` is
//       therefore read inside the work, after the open. A work that counts
//       from today (the current month, a date it stores) takes the host's
//       day right after the connection: (sqlite::Connection&, engine::Date
//       today, values...). The result is
//       - WorkAnswer (std::expected<json, CommandError>): the answer, or the
//         rejection (a bare text is a plain error's whole detail);
//       - std::expected<json, std::string>: the answer, or the whole detail
//         of a plain error;
//       - a writer's db::WriteResult<T>: its record (null for void), or
//         "{command}: " and the write error's text, with its code;
//       - a loader's loader::LoadResult<json>: the rows, or "{command}: "
//         and the loader error's text.
//   host work  (Host&, Responder, values...): settles the call itself (the
//       projection answers, the checklist ticks, the application shell).
//
// Either kind may take the command's name first (std::string_view): a work
// shared by several commands, or one that puts the name before a failure it
// builds itself.
//
// Each file of this folder answers one group's rows (the list at the end);
// the table (command_table.cc) gathers the groups.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/args.h"
#include "app/body_fields.h"
#include "app/command_error.h"
#include "app/startup/db_steps.h"
#include "db-loader/db_loader.h"
#include "db-writer/db_writer.h"

namespace app {

// A writer's refusal as the command's: "{command}: " followed by the write
// error's text, with the code the writer set.
inline std::unexpected<CommandError> writer_failure(std::string_view command, const db::WriteError& error) {
  return std::unexpected(command_error_of(error, command_failure(command, error.text())));
}

// The writer's record (null for a writer that answers nothing), or its
// refusal (writer_failure).
template <typename T>
WorkAnswer writer_answer(std::string_view command, db::WriteResult<T> result) {
  if (!result) return writer_failure(command, result.error());
  if constexpr (std::is_void_v<T>) {
    return nlohmann::json(nullptr);
  } else {
    return nlohmann::json(std::move(*result));
  }
}

// The rows, or "{command}: " followed by the loader error's text, a failure
// of the system.
inline WorkAnswer list_answer(std::string_view command, loader::LoadResult<nlohmann::json> result) {
  if (!result) return std::unexpected(load_failure(command_failure(command, ""), result.error()));
  return std::move(*result);
}

// The arguments a row can take: each names its key and decodes it with one
// of the decoders of args.h.
namespace arg {

template <typename T, ArgResult<T> (*Decode)(std::string_view, std::string_view, const nlohmann::json&)>
struct Arg {
  using Value = T;
  std::string_view key;
  // The kind of record an id names, when the row checks that it exists.
  std::optional<db::RowKind> names = std::nullopt;
  ArgResult<T> decode(std::string_view command, const nlohmann::json& args) const { return Decode(command, key, args); }
};

// Any JSON value, null included; only a missing key fails.
constexpr Arg<nlohmann::json, decode_json_arg> value(std::string_view key) { return {key}; }
// The `body` object of a create or update, read by the work.
inline constexpr Arg<nlohmann::json, decode_json_arg> body{"body"};
constexpr Arg<std::int64_t, decode_id_arg> id(std::string_view key) { return {key}; }
constexpr Arg<std::optional<std::int64_t>, decode_optional_id_arg> optional_id(std::string_view key) { return {key}; }
// The id of a record a reading command lists or reads from: once the plan is
// open, an id that names no record of the kind is refused as the writers
// refuse it, "{command}: invalid: {kind} {id} not found"
// (db::check_references), never answered as an empty list. A writing
// command's writer checks the records it names inside its own transaction.
constexpr Arg<std::int64_t, decode_id_arg> record_id(std::string_view key, db::RowKind kind) { return {key, kind}; }
constexpr Arg<std::optional<std::int64_t>, decode_optional_id_arg> optional_record_id(std::string_view key,
                                                                                      db::RowKind kind) {
  return {key, kind};
}
constexpr Arg<std::optional<double>, decode_optional_amount_arg> optional_amount(std::string_view key) { return {key}; }
constexpr Arg<std::string, decode_text_arg> text(std::string_view key) { return {key}; }
constexpr Arg<std::optional<std::string>, decode_optional_text_arg> optional_text(std::string_view key) {
  return {key};
}
constexpr Arg<bool, decode_bool_arg> flag(std::string_view key) { return {key}; }
constexpr Arg<std::optional<bool>, decode_optional_bool_arg> optional_flag(std::string_view key) { return {key}; }

}  // namespace arg

// A command of the table under its name.
struct CommandRow {
  std::string_view name;
  Command command;
};
using CommandRows = std::vector<CommandRow>;

namespace rows_detail {

// Decodes the arguments from the I-th on into `values`; the first failure,
// or nothing.
template <std::size_t I = 0, typename Specs, typename Values>
std::optional<CommandError> decode_from(std::string_view command, const nlohmann::json& args, const Specs& specs,
                                        Values& values) {
  if constexpr (I == std::tuple_size_v<Specs>) {
    return std::nullopt;
  } else {
    auto decoded = std::get<I>(specs).decode(command, args);
    if (!decoded) return std::move(decoded.error());
    std::get<I>(values) = std::move(*decoded);
    return decode_from<I + 1>(command, args, specs, values);
  }
}

// The first key of the call (in key order) that no argument of
// the row takes: a call is read whole, so a key the row does not take (a
// typo, a field meant for the body) is refused rather than dropped.
template <typename Specs>
std::optional<std::string> unread_key(const nlohmann::json& args, const Specs& specs) {
  if (!args.is_object()) return std::nullopt;
  for (const auto& [key, value] : args.items()) {
    const bool taken = std::apply([&](const auto&... spec) { return ((spec.key == key) || ...); }, specs);
    if (!taken) return key;
  }
  return std::nullopt;
}

// The refusal of a call whose `body` is no object, made here for every row
// that takes one, in the body reader's words, before any work runs: one
// fault, one answer, whatever prefix a work puts before its own refusals.
template <typename Specs>
std::optional<CommandError> body_not_object(const nlohmann::json& args, const Specs& specs) {
  const bool takes_body = std::apply([](const auto&... spec) { return ((spec.key == arg::body.key) || ...); }, specs);
  if (!takes_body || !args.is_object()) return std::nullopt;
  auto it = args.find(arg::body.key);
  if (it == args.end() || it->is_object()) return std::nullopt;
  BodyReader in(*it);
  in.body_is_object();
  return in.refusal();
}

// Whether every record the decoded ids name exists (arg::record_id), in the
// listed order; the first refusal.
template <std::size_t I = 0, typename Specs, typename Values>
db::WriteResult<void> check_named_records(sqlite::Connection& conn, const Specs& specs, const Values& values) {
  if constexpr (I == std::tuple_size_v<Specs>) {
    return {};
  } else {
    using Value = std::tuple_element_t<I, Values>;
    if constexpr (std::is_same_v<Value, std::int64_t> || std::is_same_v<Value, std::optional<std::int64_t>>) {
      if (const auto& kind = std::get<I>(specs).names) {
        if (auto found = db::check_references(conn, *kind, {std::get<I>(values)}); !found) return found;
      }
    }
    return check_named_records<I + 1>(conn, specs, values);
  }
}

template <auto Work, typename Front, typename Values>
struct Takes;
template <auto Work, typename... Front, typename... Values>
struct Takes<Work, std::tuple<Front...>, std::tuple<Values...>> {
  static constexpr bool named = std::is_invocable_v<decltype(Work), std::string_view, Front..., Values&...>;
  static constexpr bool plain = std::is_invocable_v<decltype(Work), Front..., Values&...>;
};

// Runs the work on `front` and the decoded values, with the command's name
// first when the work takes it.
template <auto Work, typename... Front, typename... Values>
decltype(auto) invoke_work(std::string_view command, std::tuple<Values...>& values, Front&&... front) {
  return std::apply(
      [&](Values&... v) -> decltype(auto) {
        if constexpr (Takes<Work, std::tuple<Front...>, std::tuple<Values...>>::named) {
          return std::invoke(Work, command, std::forward<Front>(front)..., v...);
        } else {
          return std::invoke(Work, std::forward<Front>(front)..., v...);
        }
      },
      values);
}

template <typename>
inline constexpr bool kUnknownResult = false;

// A plan work's result as the answer or the whole detail of the rejection.
template <typename Result>
WorkAnswer finish(std::string_view command, Result result) {
  using Error = typename Result::error_type;
  if constexpr (std::is_same_v<Error, CommandError>) {
    return result;
  } else if constexpr (std::is_same_v<Error, std::string>) {
    if (!result) return std::unexpected(CommandError(std::move(result.error())));
    return std::move(*result);
  } else if constexpr (std::is_same_v<Error, db::WriteError>) {
    return writer_answer(command, std::move(result));
  } else if constexpr (std::is_same_v<Error, loader::LoaderError>) {
    return list_answer(command, std::move(result));
  } else {
    static_assert(kUnknownResult<Result>,
                  "a plan work answers json or a CommandError or a string, a WriteResult or a LoadResult");
  }
}

}  // namespace rows_detail

// The row of one command; see the top of this file.
template <auto Work, typename... Args>
CommandRow command(std::string_view name, Access access, Args... args) {
  using Values = std::tuple<typename Args::Value...>;
  using HostWork = rows_detail::Takes<Work, std::tuple<Host&, Responder>, Values>;
  using PlanWork = rows_detail::Takes<Work, std::tuple<sqlite::Connection&>, Values>;
  using DatedPlanWork = rows_detail::Takes<Work, std::tuple<sqlite::Connection&, engine::Date>, Values>;
  static_assert(HostWork::named || HostWork::plain || PlanWork::named || PlanWork::plain || DatedPlanWork::named ||
                    DatedPlanWork::plain,
                "the work does not take the row's arguments in their order");
  Handler run = [name, access, specs = std::tuple<Args...>(args...)](Host& host, const nlohmann::json& call_args,
                                                                     Responder respond) {
    Values values;
    if (auto failed = rows_detail::decode_from(name, call_args, specs, values)) {
      return reject_args(respond, std::move(*failed));
    }
    if (auto unread = rows_detail::unread_key(call_args, specs)) {
      return respond_with_value(respond, reject(unknown_field_refusal(name, *unread)));
    }
    if (auto refused = rows_detail::body_not_object(call_args, specs)) {
      return respond_with_value(respond, reject(std::move(*refused)));
    }
    // A key of a body that no read took is refused in the same one form,
    // whatever prefix the work puts before its other refusals.
    UnknownFieldWatch unknown;
    if constexpr (HostWork::named || HostWork::plain) {
      rows_detail::invoke_work<Work>(name, values, host, Responder([key = unknown.key, name, respond](Reply reply) {
                                       if (!reply.ok && *key)
                                         return respond_with_value(respond, reject(unknown_field_refusal(name, **key)));
                                       respond(std::move(reply));
                                     }));
    } else {
      auto run_work = opens_for_writing(access) ? run_writing_command : run_reading_command;
      run_work(host, respond, [&](sqlite::Connection& conn) -> WorkAnswer {
        if (auto named = rows_detail::check_named_records(conn, specs, values); !named) {
          return writer_failure(name, named.error());
        }
        WorkAnswer answer;
        if constexpr (DatedPlanWork::named || DatedPlanWork::plain) {
          answer = rows_detail::finish(name, rows_detail::invoke_work<Work>(name, values, conn, host.today()));
        } else {
          answer = rows_detail::finish(name, rows_detail::invoke_work<Work>(name, values, conn));
        }
        if (!answer && *unknown.key) return std::unexpected(unknown_field_refusal(name, **unknown.key));
        return answer;
      });
    }
  };
  return {name, Command{std::move(run), access, {std::string(args.key)...}}};
}

// The groups of the table, one file of this folder each.
CommandRows projection_commands();  // project, this_month, explain_amount
CommandRows completion_commands();  // mark_complete, mark_incomplete
CommandRows shell_commands();       // preferences, update check, links, quit, start-up gate
// income streams and their changes: create/update/delete_income_stream,
// create/update/delete_income_adjustment, preview_income_change,
// list_income_streams, list_scenario_income_streams, list_adjustments
CommandRows income_commands();
// create/update/delete_account, update_balance, list_accounts, list_closed_accounts,
// close_account_check, close_account, reopen_account
CommandRows account_commands();
// ccpif_setup, toggle_bill_lock, set/get_statement_window, cc_set_mode
CommandRows card_commands();
// strategy_preview, strategy_apply, strategy_clear, get_strategy_config
CommandRows strategy_commands();
CommandRows scenario_commands();   // scenarios, scenario switches and their lists
CommandRows one_time_commands();   // one-time income and expenses and their lists
CommandRows settings_commands();   // get_settings, update_settings
CommandRows milestone_commands();  // milestones and their list
CommandRows chart_commands();      // saved charts and their series
// create_transfer, update_transfer, delete_transfer, set_transfer_change,
// delete_transfer_change, clear_transfer_month, preview_transfer,
// list_transfers
CommandRows transfer_commands();
// create/update/delete_bill, preview_bill_change, the bill schedule, seasonal
// amount and spending commands, and the Bills view's four lists
CommandRows bill_commands();
// What-if sessions: create, update, delete, duplicate, list_sandboxes.
CommandRows sandbox_commands();
// A session's own streams and bills, its cut-offs and stops, and their lists.
CommandRows sandbox_item_commands();
// preview_delete: what deleting an item would change in the forecast.
CommandRows delete_preview_commands();

}  // namespace app
