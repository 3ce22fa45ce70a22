#include "db-loader/json_writer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "db-loader/db_loader.h"

namespace loader {

std::string id_text(std::int64_t id) { return fmt::format("{}", id); }

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!levels_.empty()) {
    assert(!levels_.back().is_object && "a value inside an object needs a key");
    if (!levels_.back().first) out_.push_back(',');
    levels_.back().first = false;
  }
}

void JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  levels_.push_back(Level{true, true, {}});
}

void JsonWriter::end_object() {
  assert(!levels_.empty() && levels_.back().is_object && !after_key_);
  levels_.pop_back();
  out_.push_back('}');
}

void JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  levels_.push_back(Level{false, true, {}});
}

void JsonWriter::end_array() {
  assert(!levels_.empty() && !levels_.back().is_object);
  levels_.pop_back();
  out_.push_back(']');
}

JsonWriter& JsonWriter::key(std::string_view k) {
  assert(!levels_.empty() && levels_.back().is_object && !after_key_);
  Level& level = levels_.back();
  // Keys must come in ascending byte order, as every answer promises.
  assert((level.first || std::string_view(level.last_key) < k) && "object keys out of order");
  if (!level.first) out_.push_back(',');
  level.first = false;
#ifndef NDEBUG
  level.last_key.assign(k);
#endif
  quoted(k);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

void JsonWriter::null() {
  before_value();
  out_.append("null");
}

void JsonWriter::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void JsonWriter::integer(std::int64_t v) {
  before_value();
  fmt::format_to(std::back_inserter(out_), "{}", v);
}

void JsonWriter::number(double v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  before_value();
  auto start = out_.size();
  fmt::format_to(std::back_inserter(out_), "{}", v);
  if (out_.find_first_of(".e", start) == std::string::npos) out_.append(".0");
}

void JsonWriter::money(double v) { number(engine::round2(v)); }

void JsonWriter::string(std::string_view s) {
  before_value();
  quoted(s);
}

void JsonWriter::quoted(std::string_view s) {
  out_.push_back('"');
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out_.append("\\\""); break;
      case '\\': out_.append("\\\\"); break;
      case '\n': out_.append("\\n"); break;
      case '\r': out_.append("\\r"); break;
      case '\t': out_.append("\\t"); break;
      case '\b': out_.append("\\b"); break;
      case '\f': out_.append("\\f"); break;
      default:
        if (u < 0x20) {
          fmt::format_to(std::back_inserter(out_), "\\u{:04x}", u);
        } else {
          out_.push_back(c);
        }
    }
  }
  out_.push_back('"');
}

void JsonWriter::optional_money(const std::optional<double>& v) {
  if (v) {
    money(*v);
  } else {
    null();
  }
}

void JsonWriter::optional_integer(const std::optional<std::int64_t>& v) {
  if (v) {
    integer(*v);
  } else {
    null();
  }
}

void JsonWriter::optional_string(const std::optional<std::string>& s) {
  if (s) {
    string(*s);
  } else {
    null();
  }
}

void JsonWriter::month(engine::Date d) { string(engine::month_text(d)); }
void JsonWriter::date(engine::Date d) { string(engine::date_text(d)); }

const std::vector<std::size_t>& IdKeyOrder::order(const std::vector<engine::Id>& ids) {
  if (valid_ && ids == ids_) return perm_;
  ids_ = ids;
  texts_.clear();
  texts_.reserve(ids.size());
  for (auto id : ids) texts_.push_back(id_text(id));
  perm_.resize(ids.size());
  for (std::size_t i = 0; i < perm_.size(); ++i) perm_[i] = i;
  std::sort(perm_.begin(), perm_.end(), [this](std::size_t a, std::size_t b) { return texts_[a] < texts_[b]; });
  valid_ = true;
  return perm_;
}

}  // namespace loader
