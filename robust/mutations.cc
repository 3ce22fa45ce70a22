/*
 * Derives altered argument objects from example arguments, each labelled with its kind and the
 * change made. derive_cases first replaces the argument object as a whole, then takes the paths
 * that collect lists and, on a fresh copy of the example each time, removes, renames, retypes or
 * deepens the value there, adding special texts and numbers where they fit. pick_cases pools the
 * results of the examples by kind, shuffles each pool with the caller's generator and keeps a
 * limited number. Megabyte strings travel as a path and a piece until their case is picked.
 */
#include "robust/mutations.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <regex>

namespace robust {
namespace {

using nlohmann::json;

// Month texts that look almost right: out of range, short, full-width
// digits, a time of day, blanks, signs, other separators.
const std::vector<std::string> kMonthTexts = {
    "",
    "2031-13",
    "2031-00",
    "31-01",
    "2031-1",
    "\uff12\uff10\uff13\uff11-01",
    "2031-01-01T00:00",
    "2031-02-30",
    " 2031-01 ",
    "2031/01",
    "-001-01",
    "99999-01",
    "0000-01",
    "2031-01-01x",
    "2031-1-1",
    "9999-12",
    "1900-01",
    "2031-01-32",
    "2031-\u0661\u0662",
    "2031-01\n",
};

// Date texts that are not dates, or are at the edge of the calendar.
const std::vector<std::string> kDateTexts = {
    "2025-02-30", "2025-13-01",       "2025-00-10",  "2025-2-3",    "", "not a date", "2024-02-29", "9999-12-31",
    "0001-01-01", "2025-02-28T10:00", " 2025-03-04", "2025-03-04 ",
};

// Appends whole pieces, so a multi-byte character is never cut and the result may run slightly
// over: 1,048,576 bytes asked for in 10-byte pieces gives 1,048,580. The piece must not be empty,
// or the loop would not end for a positive size.
std::string repeat(std::string_view piece, std::size_t total_bytes) {
  std::string out;
  out.reserve(total_bytes + piece.size());
  while (out.size() < total_bytes) out += piece;
  return out;
}

// Strings as the page can send them: the bridge reads UTF-8 JSON text, in
// which a lone surrogate cannot survive parsing, so the odd ones here are
// valid UTF-8 that is unusual rather than broken.
std::vector<std::pair<std::string, std::string>> text_values() {
  // The explicit lengths matter for the embedded NUL: built from the bare literal, the string
  // would stop after "before".
  return {
      {"control characters", std::string("\x01\x02\x07\b\t\n\r\x1b\x1f", 9)},
      {"an embedded NUL", std::string("before\0after", 12)},
      {"a byte-order mark, a right-to-left override and a noncharacter", "\ufeff\u202e\uffff\U0001d11e"},
      {"the replacement character", "\ufffd\ufffd"},
      {"SQL text", "'); DROP TABLE bills; --"},
      {"only blanks", "   "},
      {"a format placeholder", "{} {0} %s %n"},
  };
}

// Offers one value of nearly every JSON kind, plus numbers at the edges; 2^63 is one more than a
// signed 64-bit integer holds, hence the unsigned shift.
std::vector<std::pair<std::string, json>> other_kinds(const json& original) {
  std::vector<std::pair<std::string, json>> all = {
      {"null", nullptr},
      {"true", true},
      {"false", false},
      {"a string", "text"},
      {"the empty string", ""},
      {"a fraction", 0.5},
      {"a negative number", -7},
      {"zero", 0},
      {"2^63", json(std::uint64_t{1} << 63)},
      {"1e308", 1e308},
      {"-1e308", -1e308},
      {"an empty array", json::array()},
      {"an array", json::array({1, "two", nullptr})},
      {"an empty object", json::object()},
      {"an object", json{{"a", 1}}},
  };
  std::vector<std::pair<std::string, json>> out;
  for (auto& [name, value] : all) {
    // Both tests are needed because the JSON library compares numbers across types: 0 equals 0.0,
    // yet replacing a fraction 0.0 by an integer 0 is still a change worth keeping.
    if (value != original || value.type() != original.type()) out.emplace_back(name, std::move(value));
  }
  return out;
}

// The suffixes are case-sensitive, so billId and bill_id match while paid does not.
bool id_like(std::string_view key) {
  return key == "id" || key.ends_with("Id") || key.ends_with("_id") || key == "monthNumber" || key == "month_number" ||
         key == "occurrence";
}

// Either the key or the whole value is enough, so startMonth is caught through a value such as
// "2031-01". A full date has the shape too and receives the month texts as well.
bool month_like(std::string_view key, const std::string& value) {
  static const std::regex shape(R"(\d{4}-\d{2}(-\d{2})?)");
  return key.find("month") != std::string_view::npos || std::regex_match(value, shape);
}

// A plain substring test: due_date matches, and so does updated.
bool date_like(std::string_view key) { return key.find("date") != std::string_view::npos; }

// "billId" <-> "bill_id"; a key without either form gets a capital.
std::string renamed(const std::string& key) {
  // The result always differs from the key: the first branch drops at least one underscore, the
  // second adds one, and the last falls back to a suffix. The casts to unsigned char are needed
  // because toupper and tolower are undefined for negative values.
  std::string out;
  if (key.find('_') != std::string::npos) {
    bool upper = false;
    for (char c : key) {
      if (c == '_') {
        upper = true;
      } else {
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
      }
    }
    return out;
  }
  bool camel = false;
  for (char c : key) {
    if (std::isupper(static_cast<unsigned char>(c))) {
      out += '_';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      camel = true;
    } else {
      out += c;
    }
  }
  if (camel) return out;
  out = key;
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  // A first character without a capital form, as in "7x", or an already empty key leaves the text
  // unchanged, so an underscore is appended.
  return out == key ? key + "_" : out;
}

// Every value of the example down to this depth, by JSON pointer: the
// top-level arguments, the body's fields, nested requests and list items.
void collect(const json& value, const json::json_pointer& at, int depth, std::vector<json::json_pointer>& out) {
  // The first call has depth 0 and lists the top-level values, so paths reach at most five steps
  // down. The root itself is not listed, which lets derive_cases rely on each path having a parent
  // and a last step.
  if (depth > 4) return;
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      out.push_back(at / key);
      collect(item, at / key, depth + 1, out);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      out.push_back(at / i);
      collect(value[i], at / i, depth + 1, out);
    }
  }
}

}  // namespace

// Builds from the inside out around the number 1: two levels give [[1]] or {"a":{"a":1}}, and zero
// levels give 1. Moving the inner value avoids copying the whole nest at each step.
json nested(int levels, bool objects) {
  json v = 1;
  for (int i = 0; i < levels; ++i) {
    if (objects) {
      json o = json::object();
      o["a"] = std::move(v);
      v = std::move(o);
    } else {
      json a = json::array();
      a.push_back(std::move(v));
      v = std::move(a);
    }
  }
  return v;
}

std::map<std::string, std::vector<Case>> derive_cases(const json& example) {
  std::map<std::string, std::vector<Case>> out;
  auto add = [&](std::string kind, std::string what, json args) {
    // The two empty fields say that args is complete and pick_cases has nothing to fill in. kind
    // is copied, not moved, since it is also the map key.
    out[kind].push_back(Case{kind, std::move(what), std::move(args), {}, {}});
  };

  // The whole argument object.
  for (auto& [name, value] :
       std::vector<std::pair<std::string, json>>{{"null", nullptr},
                                                 {"an empty array", json::array()},
                                                 {"a string", "args"},
                                                 {"a number", 42},
                                                 {"the example inside an array", json::array({example})},
                                                 {"an empty object", json::object()}}) {
    add("args", fmt::format("the argument object replaced by {}", name), value);
  }
  add("deep", "the argument object nested 1,000 arrays deep", nested(1000, false));

  std::vector<json::json_pointer> paths;
  collect(example, json::json_pointer(), 0, paths);
  for (const auto& path : paths) {
    const std::string where = path.to_string();
    // This refers into example, which stays untouched; each case changes its own copy, so the
    // reference remains valid through the loop.
    const json& original = example.at(path);
    const json::json_pointer parent = path.parent_pointer();
    const bool in_object = example.at(parent).is_object();
    // For a list item this is its index as text, such as "0", so the tests on key names do not
    // apply to it, though a month can still be recognised by its value.
    const std::string key = path.back();

    {
      json args = example;
      if (in_object) {
        args.at(parent).erase(key);
      } else {
        // Arrays erase by number, and the later items move up one place.
        args.at(parent).erase(static_cast<std::size_t>(std::stoul(key)));
      }
      add("drop", fmt::format("{} removed", where), std::move(args));
    }
    if (in_object) {
      json args = example;
      // Copied out before the erase, which would destroy it. Should the new name match a sibling,
      // the assignment below replaces that sibling's value.
      json moved = args.at(path);
      args.at(parent).erase(key);
      args.at(parent)[renamed(key)] = std::move(moved);
      add("rename", fmt::format("{} renamed to {}", where, renamed(key)), std::move(args));
    }
    for (auto& [name, value] : other_kinds(original)) {
      json args = example;
      args.at(path) = value;
      add("type", fmt::format("{} = {}", where, name), std::move(args));
    }
    for (bool objects : {false, true}) {
      json args = example;
      args.at(path) = nested(1000, objects);
      add("deep", fmt::format("{} nested 1,000 {} deep", where, objects ? "objects" : "arrays"), std::move(args));
    }
    if (original.is_string()) {
      const auto& text = original.get_ref<const std::string&>();
      // Not exclusive with the date test below: a date field can get both sets of texts.
      if (month_like(key, text)) {
        for (const auto& month : kMonthTexts) {
          json args = example;
          args.at(path) = month;
          add("month", fmt::format("{} = {}", where, json(month).dump()), std::move(args));
        }
      }
      if (date_like(key)) {
        for (const auto& date : kDateTexts) {
          json args = example;
          args.at(path) = date;
          add("date", fmt::format("{} = {}", where, json(date).dump()), std::move(args));
        }
      }
      for (std::string_view piece : {"abcdefghij", "\u20ac"}) {
        json args = example;
        args.at(path) = "";
        // Stored with an empty string and a note of where and what to fill, because a megabyte for
        // each text field of each example would be held in memory only to be mostly discarded. A
        // piece of three bytes is the euro sign.
        out["text"].push_back(Case{
            "text", fmt::format("{} = a string of 1 MB{}", where, piece.size() == 3 ? " of three-byte characters" : ""),
            std::move(args), where, std::string(piece)});
      }
      for (auto& [name, value] : text_values()) {
        json args = example;
        args.at(path) = value;
        add("text", fmt::format("{} = {}", where, name), std::move(args));
      }
    }
    // Integers whose key does not look like an id go to the number branch, as do fractions.
    if (original.is_number_integer() && id_like(key)) {
      // 9001 and 9002 name sandbox rows in most tables of the start plan
      // (and live rows in a few); 1 is a live row nearly everywhere.
      for (std::int64_t id :
           {std::int64_t{987654321}, std::int64_t{0}, std::int64_t{-1}, std::int64_t{1}, std::int64_t{9001},
            std::int64_t{9002}, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        // Leaves out the value that would reproduce the example unchanged.
        if (original == id) continue;
        json args = example;
        args.at(path) = id;
        add("id", fmt::format("{} = {}", where, id), std::move(args));
      }
    } else if (original.is_number()) {
      // Includes negative zero, a subnormal and magnitudes that strain rounding. They are stored
      // as doubles, so even -1.0 tests a fraction where an integer stood.
      for (double v : {-1.0, 0.0, -0.0, 1e-320, 1e15, -1e15, 123456789.123456789, 2.5e-7}) {
        json args = example;
        args.at(path) = v;
        add("number", fmt::format("{} = {}", where, json(v).dump()), std::move(args));
      }
      // Added as true integers, since a double cannot hold the largest 64-bit integer exactly.
      for (std::int64_t v : {std::int64_t{13}, std::int64_t{-2}, std::numeric_limits<std::int64_t>::max(),
                             std::numeric_limits<std::int64_t>::min()}) {
        json args = example;
        args.at(path) = v;
        add("number", fmt::format("{} = {}", where, v), std::move(args));
      }
    }
  }
  return out;
}

std::vector<Case> pick_cases(const std::vector<json>& examples, std::size_t per_kind, std::mt19937_64& rng) {
  std::vector<Case> out;
  std::map<std::string, std::vector<Case>> pooled;
  for (std::size_t i = 0; i < examples.size(); ++i) {
    // Each unaltered example is kept outside the limit, so the result has entries even when
    // per_kind is 0.
    out.push_back(Case{"example", fmt::format("example {} as it is", i + 1), examples[i], {}, {}});
    for (auto& [kind, cases] : derive_cases(examples[i])) {
      for (auto& c : cases) {
        c.what = fmt::format("example {}: {}", i + 1, c.what);
        pooled[kind].push_back(std::move(c));
      }
    }
  }
  for (auto& [kind, cases] : pooled) {
    // The map visits kinds in sorted order, so the generator is drawn on in the same sequence and
    // the same seed and examples pick the same cases with a given standard library.
    std::shuffle(cases.begin(), cases.end(), rng);
    // The limit applies to a kind across all examples together: two examples with per_kind 3 give
    // 2 cases plus at most 3 for each kind.
    const std::size_t n = std::min(per_kind, cases.size());
    for (std::size_t i = 0; i < n; ++i) {
      Case& c = cases[i];
      // Only picked cases pay for the megabyte. The path is certain to exist, because derive_cases
      // put an empty string there.
      if (!c.fill_at.empty()) c.args.at(json::json_pointer(c.fill_at)) = repeat(c.fill_piece, 1 << 20);
      out.push_back(std::move(c));
    }
  }
  return out;
}

}  // namespace robust
