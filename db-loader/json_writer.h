// A streaming JSON writer for the answers. Answers are large (a projection
// over decades of months) and must come out with object keys in ascending
// byte order; building a tree of objects and sorting it costs more than the
// projection itself. Callers therefore emit keys already in order, and the
// writer checks that they do (a wrong order is a programming error).
// Private to the loader.
#pragma once

#ifndef MERIVANE_DB_LOADER_INSIDE
#error "db-loader's own header: outside the module include db-loader/db_loader.h"
#endif

#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace loader {

class JsonWriter {
 public:
  JsonWriter() = default;
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // Room for about this many bytes, so a large answer grows its buffer once.
  void reserve(std::size_t bytes);
  // The text written so far; the writer is empty afterwards.
  std::string take();

  // Hands the text to `sink` in pieces of about `chunk` bytes (a few
  // kilobytes at least) as it is written instead of keeping it whole, so a
  // large answer never sits in memory at once; `finish` hands over the rest.
  void stream_to(std::function<void(std::string_view)> sink, std::size_t chunk = std::size_t{64} << 10);
  void finish();

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();

  // The next key of the current object; must sort after the previous one.
  // Keys are the answers' own names, id texts and month texts, none of
  // which needs escaping, so they are written as they are.
  // Inline: an answer writes hundreds of thousands of keys.
  JsonWriter& key(std::string_view k) {
    next_key(k);
    char* p = room(k.size() + 3);
    *p++ = '"';
    std::memcpy(p, k.data(), k.size());
    p += k.size();
    *p++ = '"';
    *p++ = ':';
    cur_ = p;
    return *this;
  }
  // An id's decimal text as the next key.
  JsonWriter& key_id(engine::Id id);
  // The next key given as its whole text, quotes and colon included
  // ("\"12\":"), as IdKeyOrder keeps it.
  JsonWriter& key_text(std::string_view quoted) {
    next_key(quoted.substr(1, quoted.size() - 3));
    put(quoted);
    return *this;
  }

  void null();
  void boolean(bool b);
  void integer(std::int64_t v);
  // A number as it is; null when not finite. Always written with a
  // fractional part or an exponent, so it reads back as a float; -0.0 is
  // written as 0.0.
  void number(double v);
  // Rounded to cents; null when the result is not finite. No cents are
  // "0.0", never "-0.0".
  void money(double v);
  void string(std::string_view s);

  void optional_money(const std::optional<double>& v);
  void optional_integer(const std::optional<std::int64_t>& v);
  void optional_string(const std::optional<std::string>& s);
  void month(engine::Date d);  // "YYYY-MM-01"
  void date(engine::Date d);   // "YYYY-MM-DD"

 private:
  void before_value() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!levels_.empty()) next_array_item();
  }
  void next_array_item();
  void quoted(std::string_view s);
  void next_key(std::string_view k) {
    assert(!levels_.empty() && levels_.back().is_object && !after_key_);
    Level& level = levels_.back();
    // Keys must come in ascending byte order, as every answer promises.
    assert((level.first || std::string_view(level.last_key) < k) && "object keys out of order");
#ifndef NDEBUG
    level.last_key.assign(k);
#else
    (void)k;
#endif
    if (!level.first) put(',');
    level.first = false;
    after_key_ = true;
  }

  struct Level {
    bool is_object = false;
    bool first = true;
    std::string last_key;
  };

  // The text goes into buf_ through a cursor: appending to a std::string
  // checks its capacity and rewrites its length and terminator on every
  // piece, which is most of the cost of an answer of millions of pieces.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cur_) < n) grow(n);
    return cur_;
  }
  void grow(std::size_t n);
  std::size_t used() const;
  void put(char c) {
    *room(1) = c;
    ++cur_;
  }
  void put(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    cur_ += s.size();
  }

  // The texts of money values written so far, by the value's bits: a
  // projection writes the same amounts month after month (a bill's charge, a
  // transfer's floor), and copying a text back costs far less than making
  // it. Direct-mapped; a slot keeps the last value that fell into it.
  struct MoneyText {
    std::uint64_t bits = 0;
    char text[23] = {};
    std::uint8_t size = 0;  // 0: the slot is empty
  };
  static constexpr int kMoneySlotBits = 12;
  std::vector<MoneyText> money_texts_;

  std::string buf_;
  std::function<void(std::string_view)> sink_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// True when id a's decimal text sorts before id b's ("10" before "9",
// "-5" before "0"), worked out on the numbers without making the texts.
bool id_text_less(engine::Id a, engine::Id b);

// The positions of `ids` (ascending) in the text order of their decimal
// texts. A projection writes maps over nearly the same ids month after month
// (the bills due differ), so the text rank and the key text of every id seen
// are kept, and a new key set is ordered by walking those ranks, without
// sorting or formatting again.
class IdKeyOrder {
 public:
  struct Key {
    std::size_t pos;        // in the key set
    std::string_view text;  // "\"id\":", valid until the next call
  };
  const std::vector<Key>& order(const std::vector<engine::Id>& ids);

 private:
  void add_to_universe(const std::vector<engine::Id>& ids);

  std::vector<engine::Id> ids_;       // the last key set
  std::vector<Key> keys_;             // its order
  std::vector<engine::Id> universe_;  // every id seen, ascending
  std::vector<std::size_t> rank_;     // text rank of universe_[k]
  std::vector<std::string> text_;     // key text of universe_[k]
  std::vector<std::ptrdiff_t> slot_;  // by rank: universe index of a key in the set, or -1
  std::vector<std::size_t> pos_;      // by universe index: position in the key set
  bool valid_ = false;
};

// Writes an id-keyed map as an object whose keys are the ids' decimal texts
// in text order.
template <typename Map, typename WriteValue>
void write_id_map(JsonWriter& w, IdKeyOrder& order, std::vector<engine::Id>& scratch, const Map& map,
                  WriteValue&& write_value) {
  scratch.clear();
  for (const auto& entry : map) scratch.push_back(entry.first);
  const auto& keys = order.order(scratch);
  w.begin_object();
  if constexpr (std::random_access_iterator<typename Map::const_iterator>) {
    const auto first = map.begin();
    for (const auto& k : keys) {
      w.key_text(k.text);
      write_value(first[static_cast<std::ptrdiff_t>(k.pos)].second);
    }
  } else {
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    for (const auto& k : keys) {
      w.key_text(k.text);
      write_value(entries[k.pos]->second);
    }
  }
  w.end_object();
}

}  // namespace loader
