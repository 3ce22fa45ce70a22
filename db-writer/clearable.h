// A field of an update that may also clear its column: std::nullopt keeps
// the stored value, an empty inner value stores NULL, a value stores it.
//
// An UPDATE takes such a field as two parameters,
//   column = CASE WHEN ?n THEN ?m ELSE column END
// with `sent(field)` for ?n and `given(field)` for ?m.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace db {

template <typename T>
using Clearable = std::optional<std::optional<T>>;

// A field an update sets when given and keeps when not, never clearing it.
// (Assigning a std::optional<T> to a Clearable<T> directly would store an
// absent value as a clear.)
template <typename T>
Clearable<T> set_if_given(std::optional<T> value) {
  if (!value) return std::nullopt;
  return Clearable<T>{std::in_place, std::move(*value)};
}

// 1 when the field is sent (a clear included), else 0.
template <typename T>
std::int64_t sent(const Clearable<T>& field) {
  return field.has_value() ? 1 : 0;
}

// The value a Clearable field stores: none when it is absent or cleared.
template <typename T>
std::optional<T> given(const Clearable<T>& field) {
  return field.value_or(std::nullopt);
}

}  // namespace db
