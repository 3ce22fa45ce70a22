#include "app/body_fields.h"

#include "app/args.h"

namespace app {
namespace {

// The value under `key`, or nullptr when the body is no object or lacks it.
const nlohmann::json* field(const nlohmann::json& body, std::string_view key) {
  if (!body.is_object()) return nullptr;
  auto it = body.find(key);
  if (it == body.end()) return nullptr;
  return &*it;
}

template <typename T, typename Read>
ThreeState<T> three_state(const nlohmann::json& body, std::string_view key, Read read) {
  const nlohmann::json* v = field(body, key);
  if (v == nullptr) return ThreeState<T>::keep();
  std::optional<T> value = read(*v);
  if (!value) return ThreeState<T>::clear();
  return ThreeState<T>::set(std::move(*value));
}

std::optional<std::string> as_text(const nlohmann::json& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::optional<double> as_number(const nlohmann::json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

}  // namespace

std::optional<std::string> body_text(const nlohmann::json& body, std::string_view key) {
  const nlohmann::json* v = field(body, key);
  return v ? as_text(*v) : std::nullopt;
}

std::optional<double> body_number(const nlohmann::json& body, std::string_view key) {
  const nlohmann::json* v = field(body, key);
  return v ? as_number(*v) : std::nullopt;
}

std::optional<std::int64_t> body_integer(const nlohmann::json& body, std::string_view key) {
  const nlohmann::json* v = field(body, key);
  return v ? json_int64(*v) : std::nullopt;
}

std::optional<bool> body_flag(const nlohmann::json& body, std::string_view key) {
  const nlohmann::json* v = field(body, key);
  if (v == nullptr || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

ThreeState<std::string> body_text_three_state(const nlohmann::json& body, std::string_view key) {
  return three_state<std::string>(body, key, as_text);
}

ThreeState<double> body_number_three_state(const nlohmann::json& body, std::string_view key) {
  return three_state<double>(body, key, as_number);
}

ThreeState<std::int64_t> body_integer_three_state(const nlohmann::json& body, std::string_view key) {
  return three_state<std::int64_t>(body, key, [](const nlohmann::json& v) { return json_int64(v); });
}

}  // namespace app
