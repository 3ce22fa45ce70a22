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
// The two-state readers answer std::nullopt for "not given"; the caller then
// answers its "{field} required" message or takes its default. The three-state
// readers tell "key missing" (Keep: an update leaves the column alone) from
// "key present with null or with a value of another kind" (Clear: an update
// stores NULL), and a value of the right kind (Set).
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

namespace app {

std::optional<std::string> body_text(const nlohmann::json& body, std::string_view key);
std::optional<double> body_number(const nlohmann::json& body, std::string_view key);
std::optional<std::int64_t> body_integer(const nlohmann::json& body, std::string_view key);
std::optional<bool> body_flag(const nlohmann::json& body, std::string_view key);

// A field of an update that can keep, clear or set its column.
template <typename T>
struct ThreeState {
  enum class State { Keep, Clear, Set };
  State state = State::Keep;
  T value{};  // meaningful only for Set

  static ThreeState keep() { return {}; }
  static ThreeState clear() { return {State::Clear, T{}}; }
  static ThreeState set(T v) { return {State::Set, std::move(v)}; }

  bool is_keep() const { return state == State::Keep; }
  bool is_clear() const { return state == State::Clear; }
  bool is_set() const { return state == State::Set; }
  bool operator==(const ThreeState&) const = default;
};

ThreeState<std::string> body_text_three_state(const nlohmann::json& body, std::string_view key);
ThreeState<double> body_number_three_state(const nlohmann::json& body, std::string_view key);
ThreeState<std::int64_t> body_integer_three_state(const nlohmann::json& body, std::string_view key);

}  // namespace app
