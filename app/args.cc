#include "app/args.h"

#include <fmt/format.h>

namespace app {
namespace {

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Names the value's type (and the value itself where short) for the
// mismatch reason.
std::string describe(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null: return "null";
    case T::boolean: return fmt::format("boolean {}", v.get<bool>());
    case T::number_integer: return fmt::format("integer {}", v.get<std::int64_t>());
    case T::number_unsigned: return fmt::format("integer {}", v.get<std::uint64_t>());
    case T::number_float: return fmt::format("floating-point number {}", v.dump());
    case T::string: return fmt::format("string {}", v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    case T::array: return "array";
    case T::object: return "object";
    case T::binary: return "bytes";
    case T::discarded: break;
  }
  return "invalid value";
}

std::string mismatch(const nlohmann::json& v, std::string_view expected) {
  return fmt::format("expected {}, found {}", expected, describe(v));
}

// Steps 1 and 2 of every decoder: the payload must be JSON and, for a
// required key, hold the key. Returns the value, null for an absent
// optional key, or the failure text.
std::expected<const nlohmann::json*, std::string> lookup(std::string_view command, std::string_view key,
                                                         const nlohmann::json& args, bool required) {
  if (args.is_binary()) {
    return std::unexpected(invalid_args(
        command, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key)));
  }
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) return &*it;
  }
  if (required) {
    return std::unexpected(invalid_args(command, key, fmt::format("command {} missing required key {}", command, key)));
  }
  return nullptr;
}

constexpr std::string_view kIntegerKind = "a 64-bit signed integer";

// The reason an id decoder refuses `v`: an integer out of range is told
// apart from a value of another kind.
std::string integer_mismatch(const nlohmann::json& v) {
  if (v.is_number_integer()) {
    return mismatch(v, fmt::format("an integer from -{0} to {0}", kLargestInteger));
  }
  return mismatch(v, kIntegerKind);
}

}  // namespace

std::optional<std::int64_t> json_int64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kLargestInteger)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) {
    auto i = value.get<std::int64_t>();
    if (i > kLargestInteger || i < -kLargestInteger) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

ArgResult<nlohmann::json> decode_json_arg(std::string_view command, std::string_view key, const nlohmann::json& args) {
  auto v = lookup(command, key, args, true);
  if (!v) return std::unexpected(std::move(v.error()));
  return **v;
}

ArgResult<std::int64_t> decode_id_arg(std::string_view command, std::string_view key, const nlohmann::json& args) {
  auto v = lookup(command, key, args, true);
  if (!v) return std::unexpected(std::move(v.error()));
  if (auto id = json_int64(**v)) return *id;
  return std::unexpected(invalid_args(command, key, integer_mismatch(**v)));
}

ArgResult<std::optional<std::int64_t>> decode_optional_id_arg(std::string_view command, std::string_view key,
                                                              const nlohmann::json& args) {
  auto v = lookup(command, key, args, false);
  if (!v) return std::unexpected(std::move(v.error()));
  if (*v == nullptr || (*v)->is_null()) return std::optional<std::int64_t>{};
  if (auto id = json_int64(**v)) return std::optional<std::int64_t>{*id};
  return std::unexpected(invalid_args(command, key, integer_mismatch(**v)));
}

ArgResult<std::optional<double>> decode_optional_amount_arg(std::string_view command, std::string_view key,
                                                            const nlohmann::json& args) {
  auto v = lookup(command, key, args, false);
  if (!v) return std::unexpected(std::move(v.error()));
  if (*v == nullptr || (*v)->is_null()) return std::optional<double>{};
  if ((*v)->is_number()) return std::optional<double>{(*v)->get<double>()};
  return std::unexpected(invalid_args(command, key, mismatch(**v, "a number")));
}

ArgResult<std::string> decode_text_arg(std::string_view command, std::string_view key, const nlohmann::json& args) {
  auto v = lookup(command, key, args, true);
  if (!v) return std::unexpected(std::move(v.error()));
  if ((*v)->is_string()) return (*v)->get<std::string>();
  return std::unexpected(invalid_args(command, key, mismatch(**v, "a string")));
}

ArgResult<std::optional<std::string>> decode_optional_text_arg(std::string_view command, std::string_view key,
                                                               const nlohmann::json& args) {
  auto v = lookup(command, key, args, false);
  if (!v) return std::unexpected(std::move(v.error()));
  if (*v == nullptr || (*v)->is_null()) return std::optional<std::string>{};
  if ((*v)->is_string()) return std::optional<std::string>{(*v)->get<std::string>()};
  return std::unexpected(invalid_args(command, key, mismatch(**v, "a string")));
}

ArgResult<bool> decode_bool_arg(std::string_view command, std::string_view key, const nlohmann::json& args) {
  auto v = lookup(command, key, args, true);
  if (!v) return std::unexpected(std::move(v.error()));
  if ((*v)->is_boolean()) return (*v)->get<bool>();
  return std::unexpected(invalid_args(command, key, mismatch(**v, "a boolean")));
}

ArgResult<std::optional<bool>> decode_optional_bool_arg(std::string_view command, std::string_view key,
                                                        const nlohmann::json& args) {
  if (!args.is_binary() && (!args.is_object() || !args.contains(key) || args.at(key).is_null())) {
    return std::optional<bool>();
  }
  auto value = decode_bool_arg(command, key, args);
  if (!value) return std::unexpected(value.error());
  return std::optional<bool>(*value);
}

void reject_args(const Responder& respond, const std::string& text) {
  respond(Reply{false, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
}

}  // namespace app
