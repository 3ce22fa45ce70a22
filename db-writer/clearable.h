// A field of an update that may also clear its column: std::nullopt keeps
// the stored value, an empty inner value stores NULL, a value stores it.
#pragma once

#include <optional>

namespace db {

template <typename T>
using Clearable = std::optional<std::optional<T>>;

}  // namespace db
