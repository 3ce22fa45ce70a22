// Readers of the fields of a command's `body` object, shared by every command
// group that takes a body.
//
// How each reader treats what it finds under the key:
//
//   body not an object   -> every field reads as not given (the same as a
//                           missing key), for every reader below.
//   key missing          -> not given.
//   null                 -> not given.
//   a JSON value of another kind than the reader's -> not given.
//
// The plain readers answer std::nullopt for "not given"; the caller then
// answers its "{field} required" message or takes its default. The clearable
// readers (db::Clearable) tell "key missing" (std::nullopt: an update leaves
// the column alone) from "key present with null or with a value of another
// kind" (an empty inner value: an update stores NULL), and a value of the
// right kind.
//
// Kinds:
//   text     any JSON string, unchanged: no trimming, "" counts as given.
//   number   any JSON number, integer or fraction, as a 64-bit float
//            (a string of digits is not a number).
//   integer  a JSON integer that fits 64 bits signed (`json_int64`): 3.0,
//            "3" and 2^63 are not integers.
//   flag     a JSON boolean.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db-writer/db_writer.h"

namespace app {

std::optional<std::string> body_text(const nlohmann::json& body, std::string_view key);
std::optional<double> body_number(const nlohmann::json& body, std::string_view key);
std::optional<std::int64_t> body_integer(const nlohmann::json& body, std::string_view key);
std::optional<bool> body_flag(const nlohmann::json& body, std::string_view key);

db::Clearable<std::string> body_text_clearable(const nlohmann::json& body, std::string_view key);
db::Clearable<double> body_number_clearable(const nlohmann::json& body, std::string_view key);
db::Clearable<std::int64_t> body_integer_clearable(const nlohmann::json& body, std::string_view key);

// How many months after the first a change preview shows: any JSON integer
// from 0 to 2^64 - 1 under `count`; anything else, or none, is the page's
// default of two.
std::uint64_t preview_count(const nlohmann::json& body);

}  // namespace app
