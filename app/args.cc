/*
 * Turns one named key of a call's argument object into a typed value or a complete rejection. The
 * decoders find the value with `lookup`, then test its JSON kind themselves; the optional boolean
 * decoder settles absence on its own and leaves the rest to the required one. Nothing is kept
 * between calls, so the order in which a handler decodes its keys only decides which failure it
 * meets first. The integer rule, `json_int64`, stands outside the decoders because the body reader
 * applies it too.
 */
#include "app/args.h"

#include <fmt/format.h>

#include "app/body_fields.h"

namespace app {
namespace {

// A decoder's refusal, in the words of the body reader's rule of the same
// kind: "{command}: {key} must be a whole number", "{command}: {key}
// required".
CommandError wrong_kind(std::string_view command, std::string_view key, FieldKind kind) {
  // `behind` puts the command before the sentence: "f must be a whole number" becomes "cmd: f must
  // be a whole number", while the rule and the field stay as they were.
  return wrong_kind_refusal(key, kind).behind(command);
}

// Steps 1 and 2 of every decoder: the payload must be JSON and, for a
// required key, hold the key (a payload of bytes holds none). Returns the
// value, null for an absent optional key, or the failure text.
std::expected<const nlohmann::json*, CommandError> lookup(std::string_view command, std::string_view key,
                                                          const nlohmann::json& args, bool required) {
  // An array, a string or null has no keys, so it is handled below like an object without this
  // one.
  if (args.is_object()) {
    auto it = args.find(key);
    // Points into `args` and copies nothing: the result is good only while the caller's payload
    // lives.
    if (it != args.end()) return &*it;
  }
  // Bytes are refused even for an optional key; any other payload that is not an object simply
  // leaves an optional key without a value.
  if (required || args.is_binary()) return std::unexpected(required_refusal(key).behind(command));
  return nullptr;
}

}  // namespace

std::optional<std::int64_t> json_int64(const nlohmann::json& value) {
  // Must come before the signed test: the library's `is_number_integer` is true for unsigned
  // values as well, and 18446744073709551615 read as signed would come out as -1.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    // Compared as unsigned, before the cast, so that the cast can no longer change the value.
    if (u > static_cast<std::uint64_t>(kLargestInteger)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  // Both bounds are needed here: the parser stores only negative integers as signed, but a value
  // built from a C++ int is signed even when positive.
  if (value.is_number_integer()) {
    auto i = value.get<std::int64_t>();
    if (i > kLargestInteger || i < -kLargestInteger) return std::nullopt;
    return i;
  }
  // Floats end here too, whatever their value: 3.0 is refused by how it is stored.
  return std::nullopt;
}

ArgResult<nlohmann::json> decode_json_arg(std::string_view command, std::string_view key, const nlohmann::json& args) {
  auto v = lookup(command, key, args, true);
  if (!v) return std::unexpected(std::move(v.error()));
  // The first star opens the expected, the second follows the pointer, which is not null because a
  // required lookup fails instead. The value is copied, so it outlives `args`.
  return **v;
}

ArgResult<std::int64_t> decode_id_arg(std::string_view command, std::string_view key, const nlohmann::json& args) {
  auto v = lookup(command, key, args, true);
  if (!v) return std::unexpected(std::move(v.error()));
  if (auto id = json_int64(**v)) return *id;
  return std::unexpected(wrong_kind(command, key, FieldKind::Integer));
}

ArgResult<std::optional<std::int64_t>> decode_optional_id_arg(std::string_view command, std::string_view key,
                                                              const nlohmann::json& args) {
  auto v = lookup(command, key, args, false);
  if (!v) return std::unexpected(std::move(v.error()));
  // The pointer test has to stand first: null means the key is absent, and only a present key can
  // be asked whether it holds JSON null.
  if (*v == nullptr || (*v)->is_null()) return std::optional<std::int64_t>{};
  if (auto id = json_int64(**v)) return std::optional<std::int64_t>{*id};
  return std::unexpected(wrong_kind(command, key, FieldKind::Integer));
}

ArgResult<std::optional<double>> decode_optional_amount_arg(std::string_view command, std::string_view key,
                                                            const nlohmann::json& args) {
  auto v = lookup(command, key, args, false);
  if (!v) return std::unexpected(std::move(v.error()));
  if (*v == nullptr || (*v)->is_null()) return std::optional<double>{};
  // Integers pass as well, 12 becoming 12.0. No range is checked, so an integer beyond 2^53 may be
  // rounded.
  if ((*v)->is_number()) return std::optional<double>{(*v)->get<double>()};
  return std::unexpected(wrong_kind(command, key, FieldKind::Number));
}

ArgResult<std::string> decode_text_arg(std::string_view command, std::string_view key, const nlohmann::json& args) {
  auto v = lookup(command, key, args, true);
  if (!v) return std::unexpected(std::move(v.error()));
  if ((*v)->is_string()) return (*v)->get<std::string>();
  return std::unexpected(wrong_kind(command, key, FieldKind::Text));
}

ArgResult<std::optional<std::string>> decode_optional_text_arg(std::string_view command, std::string_view key,
                                                               const nlohmann::json& args) {
  auto v = lookup(command, key, args, false);
  if (!v) return std::unexpected(std::move(v.error()));
  if (*v == nullptr || (*v)->is_null()) return std::optional<std::string>{};
  if ((*v)->is_string()) return std::optional<std::string>{(*v)->get<std::string>()};
  return std::unexpected(wrong_kind(command, key, FieldKind::Text));
}

ArgResult<bool> decode_bool_arg(std::string_view command, std::string_view key, const nlohmann::json& args) {
  auto v = lookup(command, key, args, true);
  if (!v) return std::unexpected(std::move(v.error()));
  if ((*v)->is_boolean()) return (*v)->get<bool>();
  return std::unexpected(wrong_kind(command, key, FieldKind::Flag));
}

ArgResult<std::optional<bool>> decode_optional_bool_arg(std::string_view command, std::string_view key,
                                                        const nlohmann::json& args) {
  // The order of these tests matters: `contains` guards `at`, which throws on a missing key. A
  // payload of bytes skips the block on purpose and is refused as "required" by the call below.
  if (!args.is_binary() && (!args.is_object() || !args.contains(key) || args.at(key).is_null())) {
    return std::optional<bool>();
  }
  auto value = decode_bool_arg(command, key, args);
  if (!value) return std::unexpected(value.error());
  return std::optional<bool>(*value);
}

void reject_args(const Responder& respond, CommandError error) {
  respond_with_value(respond, reject(std::move(error)));
}

}  // namespace app
