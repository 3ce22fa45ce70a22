// The argument decoders of the command handlers. Each reads one named key of
// the call's argument object; a failure is the complete rejection, a
// sentence naming the key in the words of the body reader's rule of its kind
// ("{command}: {key} must be a whole number", "{command}: {key} required";
// `wrong_kind_text` of body_fields.h) with what it is about (the rule and
// the key), which the caller rejects with as every refusal is answered:
// {code, detail, rule, field}.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/command_error.h"

namespace app {

template <typename T>
using ArgResult = std::expected<T, CommandError>;

// Any JSON value, null included; only a missing key fails.
ArgResult<nlohmann::json> decode_json_arg(std::string_view command, std::string_view key, const nlohmann::json& args);
// A JSON integer within ±kLargestInteger: no fraction (3.0 too), no string.
ArgResult<std::int64_t> decode_id_arg(std::string_view command, std::string_view key, const nlohmann::json& args);
// As above; a missing key or null is no value.
ArgResult<std::optional<std::int64_t>> decode_optional_id_arg(std::string_view command, std::string_view key,
                                                              const nlohmann::json& args);
// Any JSON number as a 64-bit float; a missing key or null is no value.
ArgResult<std::optional<double>> decode_optional_amount_arg(std::string_view command, std::string_view key,
                                                            const nlohmann::json& args);
// A JSON string, unchanged (no trimming, the empty string included).
ArgResult<std::string> decode_text_arg(std::string_view command, std::string_view key, const nlohmann::json& args);
ArgResult<std::optional<std::string>> decode_optional_text_arg(std::string_view command, std::string_view key,
                                                               const nlohmann::json& args);
ArgResult<bool> decode_bool_arg(std::string_view command, std::string_view key, const nlohmann::json& args);
// As above; a missing key, null, or a payload that is not an object is no
// value.
ArgResult<std::optional<bool>> decode_optional_bool_arg(std::string_view command, std::string_view key,
                                                        const nlohmann::json& args);

// Rejects the call with a decoder's refusal.
void reject_args(const Responder& respond, CommandError error);

// The largest integer, either way, that a command takes: the page's numbers
// are doubles, which hold every integer up to here exactly and no larger one
// (2^53 + 1 reads back as 2^53), so an id beyond it could name another row on
// its way back.
inline constexpr std::int64_t kLargestInteger = (std::int64_t{1} << 53) - 1;

// The integer rule shared by the decoders and the body readers: a JSON
// integer within ±kLargestInteger, else nothing. A large unsigned value is
// refused rather than wrapped into a negative id.
std::optional<std::int64_t> json_int64(const nlohmann::json& value);

}  // namespace app
