#include "db-loader/json_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <iterator>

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

void JsonWriter::next_key(std::string_view k) {
  assert(!levels_.empty() && levels_.back().is_object && !after_key_);
  Level& level = levels_.back();
  // Keys must come in ascending byte order, as every answer promises.
  assert((level.first || std::string_view(level.last_key) < k) && "object keys out of order");
#ifndef NDEBUG
  level.last_key.assign(k);
#else
  (void)k;
#endif
  if (!level.first) out_.push_back(',');
  level.first = false;
  after_key_ = true;
}

JsonWriter& JsonWriter::key(std::string_view k) {
  next_key(k);
  out_.push_back('"');
  out_.append(k);
  out_.append("\":");
  return *this;
}

JsonWriter& JsonWriter::key_id(engine::Id id) {
  char buf[32];
  buf[0] = '"';
  char* p = std::to_chars(buf + 1, buf + sizeof buf, id).ptr;
  next_key(std::string_view(buf + 1, p));
  *p++ = '"';
  *p++ = ':';
  out_.append(buf, p);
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
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void JsonWriter::number(double v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  before_value();
  // The shortest text that reads back as the same double; a project answer
  // writes hundreds of thousands of these, so no formatting library here.
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
  if (std::find_if(buf, r.ptr, [](char c) { return c == '.' || c == 'e'; }) == r.ptr) out_.append(".0");
}

void JsonWriter::money(double v) {
  // round2 is cents / 100 with cents = round(v * 100). Writing the cents as a
  // decimal gives a text that reads back as exactly that double (both are the
  // double nearest to cents / 100) at a fraction of the cost of a
  // shortest-form conversion.
  double cents = std::round(v * 100.0);
  if (!std::isfinite(cents) || std::fabs(cents) >= 9007199254740992.0) {
    number(engine::round2(v));
    return;
  }
  before_value();
  auto n = static_cast<std::uint64_t>(std::fabs(cents));
  char buf[32];
  char* p = buf;
  if (std::signbit(cents)) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, n / 100).ptr;
  *p++ = '.';
  *p++ = static_cast<char>('0' + n % 100 / 10);
  if (n % 10 != 0) *p++ = static_cast<char>('0' + n % 10);
  out_.append(buf, p);
}

void JsonWriter::string(std::string_view s) {
  before_value();
  quoted(s);
}

void JsonWriter::quoted(std::string_view s) {
  out_.push_back('"');
  bool plain = std::none_of(s.begin(), s.end(),
                            [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
  if (plain) {
    out_.append(s);
    out_.push_back('"');
    return;
  }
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

namespace {

// The digits of |v| and their count, for any int64 (the minimum included).
std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
}

int digit_count(std::uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

}  // namespace

bool id_text_less(engine::Id a, engine::Id b) {
  // "-" sorts before every digit, so negative ids come first; within a sign,
  // compare the digit strings: pad the shorter with zeros on the right (in
  // 128 bits, as 20 digits do not fit in 64) and on a tie the shorter text,
  // a prefix of the other, sorts first.
  if ((a < 0) != (b < 0)) return a < 0;
  std::uint64_t ma = magnitude(a), mb = magnitude(b);
  int da = digit_count(ma), db = digit_count(mb);
  unsigned __int128 pa = ma, pb = mb;
  for (int i = da; i < db; ++i) pa *= 10;
  for (int i = db; i < da; ++i) pb *= 10;
  if (pa != pb) return pa < pb;
  return da < db;
}

void IdKeyOrder::add_to_universe(const std::vector<engine::Id>& ids) {
  std::vector<engine::Id> merged;
  merged.reserve(universe_.size() + ids.size());
  std::set_union(universe_.begin(), universe_.end(), ids.begin(), ids.end(), std::back_inserter(merged));
  universe_ = std::move(merged);
  std::vector<std::size_t> by_text(universe_.size());
  for (std::size_t k = 0; k < by_text.size(); ++k) by_text[k] = k;
  std::sort(by_text.begin(), by_text.end(),
            [this](std::size_t a, std::size_t b) { return id_text_less(universe_[a], universe_[b]); });
  rank_.assign(universe_.size(), 0);
  for (std::size_t r = 0; r < by_text.size(); ++r) rank_[by_text[r]] = r;
  slot_.assign(universe_.size(), -1);
}

const std::vector<std::size_t>& IdKeyOrder::order(const std::vector<engine::Id>& ids) {
  if (valid_ && ids == ids_) return perm_;
  ids_ = ids;
  // Both lists ascend, so one walk finds every id's rank; an id not seen
  // before widens the universe first.
  for (int pass = 0; pass < 2; ++pass) {
    bool all_found = true;
    std::size_t k = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      while (k < universe_.size() && universe_[k] < ids[i]) ++k;
      if (k == universe_.size() || universe_[k] != ids[i]) {
        all_found = false;
        break;
      }
      slot_[rank_[k]] = static_cast<std::ptrdiff_t>(i);
    }
    if (all_found) break;
    std::fill(slot_.begin(), slot_.end(), -1);
    add_to_universe(ids);
  }
  perm_.clear();
  for (auto& s : slot_) {
    if (s >= 0) {
      perm_.push_back(static_cast<std::size_t>(s));
      s = -1;
    }
  }
  valid_ = true;
  return perm_;
}

}  // namespace loader
