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
db::Clearable<T> clearable(const nlohmann::json& body, std::string_view key, Read read) {
  const nlohmann::json* v = field(body, key);
  if (v == nullptr) return std::nullopt;
  return db::Clearable<T>(std::in_place, read(*v));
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

db::Clearable<std::string> body_text_clearable(const nlohmann::json& body, std::string_view key) {
  return clearable<std::string>(body, key, as_text);
}

db::Clearable<double> body_number_clearable(const nlohmann::json& body, std::string_view key) {
  return clearable<double>(body, key, as_number);
}

db::Clearable<std::int64_t> body_integer_clearable(const nlohmann::json& body, std::string_view key) {
  return clearable<std::int64_t>(body, key, [](const nlohmann::json& v) { return json_int64(v); });
}

std::uint64_t preview_count(const nlohmann::json& body) {
  constexpr std::uint64_t kDefault = 2;
  const nlohmann::json* v = field(body, "count");
  if (v == nullptr) return kDefault;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return kDefault;
}

}  // namespace app
