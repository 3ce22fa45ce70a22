// Reading the fields of a transfer command's body: a field that is missing,
// null or of another JSON type counts as not given.
#pragma once

#ifndef MERIVANE_DB_WRITER_INSIDE
#error "db-writer's own header: outside the module include db-writer/db_writer.h"
#endif

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace transfers::fields {

inline const nlohmann::json* field(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

// A JSON integer within 64 bits signed; a fraction, a larger unsigned value
// or any other type is not one (a huge id is refused, never wrapped).
inline std::optional<std::int64_t> int_field(const nlohmann::json& body, const char* key) {
  const auto* v = field(body, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

inline std::optional<std::string> string_field(const nlohmann::json& body, const char* key) {
  const auto* v = field(body, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Any JSON number, integer or fraction.
inline std::optional<double> number_field(const nlohmann::json& body, const char* key) {
  const auto* v = field(body, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

}  // namespace transfers::fields
