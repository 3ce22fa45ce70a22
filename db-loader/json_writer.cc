#include "db-loader/json_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <iterator>

#include "db-loader/db_loader.h"

namespace loader {

std::string id_text(std::int64_t id) { return fmt::format("{}", id); }

std::size_t JsonWriter::used() const { return cur_ == nullptr ? 0 : static_cast<std::size_t>(cur_ - buf_.data()); }

void JsonWriter::reserve(std::size_t bytes) {
  if (bytes > used()) room(bytes - used());
}

void JsonWriter::stream_to(std::function<void(std::string_view)> sink, std::size_t chunk) {
  sink_ = std::move(sink);
  reserve(chunk);
}

void JsonWriter::finish() {
  if (!sink_ || used() == 0) return;
  sink_(std::string_view(buf_.data(), used()));
  cur_ = buf_.data();
}

void JsonWriter::grow(std::size_t n) {
  if (sink_ && used() > 0) {
    // A streaming writer empties its buffer rather than growing it.
    finish();
    if (static_cast<std::size_t>(end_ - cur_) >= n) return;
  }
  std::size_t used = this->used();
  std::size_t size = std::max(buf_.size() * 2, used + n + 4096);
  // The bytes past `used` are written before they are read; no need to
  // clear them first.
  buf_.resize_and_overwrite(size, [](char*, std::size_t k) { return k; });
  cur_ = buf_.data() + used;
  end_ = buf_.data() + buf_.size();
}

std::string JsonWriter::take() {
  buf_.resize(used());
  cur_ = end_ = nullptr;
  return std::exchange(buf_, std::string());
}

void JsonWriter::next_array_item() {
  assert(!levels_.back().is_object && "a value inside an object needs a key");
  if (!levels_.back().first) put(',');
  levels_.back().first = false;
}

void JsonWriter::begin_object() {
  before_value();
  put('{');
  levels_.push_back(Level{true, true, {}});
}

void JsonWriter::end_object() {
  assert(!levels_.empty() && levels_.back().is_object && !after_key_);
  levels_.pop_back();
  put('}');
}

void JsonWriter::begin_array() {
  before_value();
  put('[');
  levels_.push_back(Level{false, true, {}});
}

void JsonWriter::end_array() {
  assert(!levels_.empty() && !levels_.back().is_object);
  levels_.pop_back();
  put(']');
}

JsonWriter& JsonWriter::key_id(engine::Id id) {
  char buf[32];
  buf[0] = '"';
  char* p = std::to_chars(buf + 1, buf + sizeof buf, id).ptr;
  next_key(std::string_view(buf + 1, p));
  *p++ = '"';
  *p++ = ':';
  put(std::string_view(buf, p));
  return *this;
}

void JsonWriter::null() {
  before_value();
  put("null");
}

void JsonWriter::boolean(bool b) {
  before_value();
  put(b ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::integer(std::int64_t v) {
  before_value();
  char* p = room(24);
  cur_ = std::to_chars(p, p + 24, v).ptr;
}

void JsonWriter::number(double v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  before_value();
  // Zero is never negative: -0.0 is written as 0.0.
  if (v == 0) v = 0.0;
  // The shortest text that reads back as the same double; a project answer
  // writes hundreds of thousands of these, so no formatting library here.
  char* p = room(40);
  char* e = std::to_chars(p, p + 40, v).ptr;
  if (std::find_if(p, e, [](char c) { return c == '.' || c == 'e'; }) == e) {
    *e++ = '.';
    *e++ = '0';
  }
  cur_ = e;
}

namespace {

// "00" to "99", two characters each.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

void JsonWriter::money(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  if (money_texts_.empty()) money_texts_.resize(std::size_t{1} << kMoneySlotBits);
  MoneyText& memo = money_texts_[(bits * 0x9e3779b97f4a7c15ull) >> (64 - kMoneySlotBits)];
  if (memo.size != 0 && memo.bits == bits) {
    before_value();
    char* p = room(sizeof memo.text);
    std::memcpy(p, memo.text, sizeof memo.text);
    cur_ = p + memo.size;
    return;
  }
  // round2 is cents / 100 with cents = round(v * 100). Writing the cents as a
  // decimal gives a text that reads back as exactly that double (both are the
  // double nearest to cents / 100) at a fraction of the cost of a
  // shortest-form conversion.
  double scaled = v * 100.0;
  if (!(std::fabs(scaled) < 9007199254740992.0)) {  // NaN, infinite, or cents past 2^53
    number(engine::round2(v));
    return;
  }
  // round() half away from zero, worked out inline: below 2^53 the truncated
  // value is exact and so is the fraction left over.
  auto whole = static_cast<std::int64_t>(scaled);
  double fraction = scaled - static_cast<double>(whole);
  if (fraction >= 0.5) {
    ++whole;
  } else if (fraction <= -0.5) {
    --whole;
  }
  before_value();
  auto n = static_cast<std::uint64_t>(whole < 0 ? -whole : whole);
  // The text is "units.c" or "units.cc" (one cent digit when the last is 0).
  // Its length is known first, so the digits go straight into place, two
  // at a time from the right: a money value is written a few hundred
  // thousand times per answer.
  const auto cents = static_cast<unsigned>(n % 100);
  std::uint64_t units = n / 100;
  int digits = 1;
  for (std::uint64_t bound = 10; units >= bound && digits < 19; bound *= 10) ++digits;
  char* const start = room(32);
  char* p = start;
  // Zero is never negative: a value that rounds to no cents is "0.0",
  // whatever its sign.
  if (whole < 0) *p++ = '-';
  char* const point = p + digits;
  char* d = point;
  while (units >= 100) {
    d -= 2;
    std::memcpy(d, kDigitPairs + 2 * (units % 100), 2);
    units /= 100;
  }
  if (units >= 10) {
    d -= 2;
    std::memcpy(d, kDigitPairs + 2 * units, 2);
  } else {
    *--d = static_cast<char>('0' + units);
  }
  *point = '.';
  if (cents % 10 != 0) {
    std::memcpy(point + 1, kDigitPairs + 2 * cents, 2);
    cur_ = point + 3;
  } else {
    point[1] = static_cast<char>('0' + cents / 10);
    cur_ = point + 2;
  }
  // At most 18 bytes were written; the whole slot is copied from the room
  // taken, so the copy back is one fixed-size move.
  memo.bits = bits;
  memo.size = static_cast<std::uint8_t>(cur_ - start);
  std::memcpy(memo.text, start, sizeof memo.text);
}

void JsonWriter::string(std::string_view s) {
  before_value();
  quoted(s);
}

void JsonWriter::quoted(std::string_view s) {
  bool plain = std::none_of(s.begin(), s.end(),
                            [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
  if (plain) {
    char* p = room(s.size() + 2);
    *p++ = '"';
    std::memcpy(p, s.data(), s.size());
    p += s.size();
    *p++ = '"';
    cur_ = p;
    return;
  }
  put('"');
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': put("\\\""); break;
      case '\\': put("\\\\"); break;
      case '\n': put("\\n"); break;
      case '\r': put("\\r"); break;
      case '\t': put("\\t"); break;
      case '\b': put("\\b"); break;
      case '\f': put("\\f"); break;
      default:
        if (u < 0x20) {
          put(fmt::format("\\u{:04x}", u));
        } else {
          put(c);
        }
    }
  }
  put('"');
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
  text_.clear();
  text_.reserve(universe_.size());
  for (engine::Id id : universe_) {
    char buf[32];
    buf[0] = '"';
    char* p = std::to_chars(buf + 1, buf + sizeof buf, id).ptr;
    *p++ = '"';
    *p++ = ':';
    text_.emplace_back(buf, p);
  }
  slot_.assign(universe_.size(), -1);
  pos_.assign(universe_.size(), 0);
}

const std::vector<IdKeyOrder::Key>& IdKeyOrder::order(const std::vector<engine::Id>& ids) {
  if (valid_ && ids == ids_) return keys_;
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
      slot_[rank_[k]] = static_cast<std::ptrdiff_t>(k);
      pos_[k] = i;
    }
    if (all_found) break;
    std::fill(slot_.begin(), slot_.end(), -1);
    add_to_universe(ids);
  }
  keys_.clear();
  for (auto& s : slot_) {
    if (s >= 0) {
      const auto k = static_cast<std::size_t>(s);
      keys_.push_back(Key{pos_[k], text_[k]});
      s = -1;
    }
  }
  valid_ = true;
  return keys_;
}

}  // namespace loader
