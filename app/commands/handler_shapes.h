// The shapes shared by the command handlers whose work is one writer or list
// call: arguments decoded in their order (the id before `body`), then the
// common steps of a writing command with the body read inside the work.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/args.h"
#include "app/db_steps.h"
#include "db-loader/db_loader.h"
#include "db-writer/write_error.h"

namespace app {

// The writer's record (null for a writer that answers nothing), or
// "{command}: " followed by the write error's text.
template <typename T>
std::expected<nlohmann::json, std::string> writer_answer(std::string_view command, db::WriteResult<T> result) {
  if (!result) return std::unexpected(command_failure(command, result.error().text()));
  if constexpr (std::is_void_v<T>) {
    return nlohmann::json(nullptr);
  } else {
    return nlohmann::json(std::move(*result));
  }
}

// The rows, or "{command}: " followed by the loader error's text.
inline std::expected<nlohmann::json, std::string> list_answer(std::string_view command,
                                                              loader::LoadResult<nlohmann::json> result) {
  if (!result) return std::unexpected(command_failure(command, loader::loader_error_text(result.error())));
  return std::move(*result);
}

// A command of one `body` argument.
template <auto Fn>
Handler body_command(std::string_view name) {
  return [name](Host& host, const nlohmann::json& args, Responder respond) {
    auto body = decode_json_arg(name, "body", args);
    if (!body) return reject_args(respond, body.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) { return Fn(conn, *body); });
  };
}

// A command of an id argument and then `body`.
template <auto Fn>
Handler id_body_command(std::string_view name, std::string_view id_key) {
  return [name, id_key](Host& host, const nlohmann::json& args, Responder respond) {
    auto id = decode_id_arg(name, id_key, args);
    if (!id) return reject_args(respond, id.error());
    auto body = decode_json_arg(name, "body", args);
    if (!body) return reject_args(respond, body.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) { return Fn(conn, *id, *body); });
  };
}

// A delete of one id argument.
template <auto Fn>
Handler delete_command(std::string_view name, std::string_view id_key) {
  return [name, id_key](Host& host, const nlohmann::json& args, Responder respond) {
    auto id = decode_id_arg(name, id_key, args);
    if (!id) return reject_args(respond, id.error());
    run_writing_command(host, respond, [&](sqlite::Connection& conn) { return writer_answer(name, Fn(conn, *id)); });
  };
}

// A read-only list without arguments.
template <auto List>
Handler list_command(std::string_view name) {
  return [name](Host& host, const nlohmann::json&, Responder respond) {
    run_reading_command(host, respond, [&](sqlite::Connection& conn) { return list_answer(name, List(conn)); });
  };
}

// A read-only list of the live rows, with those of the session named by the
// optional `sandboxId` (absent or null: live rows only).
template <auto List>
Handler sandbox_list_command(std::string_view name) {
  return [name](Host& host, const nlohmann::json& args, Responder respond) {
    auto sandbox = decode_optional_id_arg(name, "sandboxId", args);
    if (!sandbox) return reject_args(respond, sandbox.error());
    run_reading_command(host, respond,
                        [&](sqlite::Connection& conn) { return list_answer(name, List(conn, *sandbox)); });
  };
}

}  // namespace app
