// A field of an update that may also clear its column: std::nullopt keeps
// the stored value, an empty inner value stores NULL, a value stores it.
#pragma once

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

}  // namespace db
