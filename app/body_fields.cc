/*
 * Reads the fields of a JSON body one by one, converting each and remembering the first refusal. A
 * typed read records its key, looks the value up and converts it; a failed read gives no value,
 * just as an absent field does, so the caller learns the difference from `finish`. That call
 * belongs after the last read, since it refuses any key not read by then. Two thread-local
 * pointers let a log of reads and a watch for unknown fields listen in without being passed along.
 */
#include "app/body_fields.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/args.h"
#include "app/month_args.h"

namespace app {

std::string wrong_kind_text(std::string_view key, FieldKind kind) {
  // The page reads these word for word (frontend/src/api/errors.ts).
  switch (kind) {
    case FieldKind::Text:
    case FieldKind::Note: return fmt::format("{} must be text", key);
    case FieldKind::Date: return fmt::format("{} must be a date (YYYY-MM-DD)", key);
    case FieldKind::Number: return fmt::format("{} must be a number", key);
    case FieldKind::Integer: return fmt::format("{} must be a whole number", key);
    case FieldKind::Flag: return fmt::format("{} must be true or false", key);
    case FieldKind::List: return fmt::format("{} must be a list", key);
  }
  // Reached only by a kind that no case above handles.
  return fmt::format("{} must be a value of another kind", key);
}

// Pairs the sentence with a short rule name and the key, so that code can tell refusals apart
// without reading the sentence. The two switches must be extended together when a kind is added.
CommandError wrong_kind_refusal(std::string_view key, FieldKind kind) {
  std::string_view rule = "not_text";
  switch (kind) {
    case FieldKind::Text:
    case FieldKind::Note: rule = "not_text"; break;
    case FieldKind::Date: rule = "not_date"; break;
    case FieldKind::Number: rule = "not_number"; break;
    case FieldKind::Integer: rule = "not_whole_number"; break;
    case FieldKind::Flag: rule = "not_flag"; break;
    case FieldKind::List: rule = "not_list"; break;
  }
  return CommandError(wrong_kind_text(key, kind), db::RefusalFields{std::string(rule), std::string(key)});
}

namespace {

// Characters of a UTF-8 text (the parser has checked the encoding): every
// byte but the continuation bytes starts one.
std::size_t characters(std::string_view text) {
  // Continuation bytes have the top bits 10. "é" is C3 A9: A9 & C0 is 80 and is skipped, so the
  // two bytes count as one character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The text rule: the refusal of `v` under `key` with at most `limit`
// characters, or nothing when it is sound.
std::optional<CommandError> text_refusal(const nlohmann::json& v, std::string_view key, std::size_t limit) {
  // The kind is tested first because `get_ref` to a string needs a string. Of several faults, only
  // the first in this order is reported: kind, NUL, length.
  if (!v.is_string()) return wrong_kind_refusal(key, FieldKind::Text);
  const auto& s = v.get_ref<const std::string&>();
  // SQLite and the page both end a text at a NUL, so "a\0b" would be stored
  // and shown as "a".
  if (s.find('\0') != std::string::npos) {
    return CommandError(fmt::format("{} must not contain a NUL character", key),
                        db::RefusalFields{"nul_character", std::string(key)});
  }
  // A text of exactly `limit` characters passes. The limit also goes into the refusal as "most",
  // apart from the sentence.
  if (characters(s) > limit) {
    return CommandError(fmt::format("{} must be at most {} characters long", key, limit),
                        db::RefusalFields{"too_long", std::string(key), "", {{"most", limit}}});
  }
  return std::nullopt;
}

std::optional<double> as_number(const nlohmann::json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  // JSON text cannot spell NaN or infinity, but a value built in code can hold them.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<std::int64_t> as_flag(const nlohmann::json& v) {
  // true and 1 give 1, false and 0 give 0. 2 is refused, and so is 1.0, which is stored as a
  // float.
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (auto i = json_int64(v); i && (*i == 0 || *i == 1)) return i;
  return std::nullopt;
}

// Null while nobody listens. Being per thread, a log or watch sees only the reads made on the
// thread that created it.
thread_local FieldLog* t_field_log = nullptr;
thread_local UnknownFieldWatch* t_unknown_watch = nullptr;

}  // namespace

// Logs do not nest: the destructor clears the pointer and restores no earlier log, so keep one
// alive per thread at a time.
FieldLog::FieldLog() { t_field_log = this; }
FieldLog::~FieldLog() { t_field_log = nullptr; }

std::string unknown_field_text(std::string_view command, std::string_view key) {
  return fmt::format("{}: unknown field: {}", command, key);
}

CommandError unknown_field_refusal(std::string_view command, std::string_view key) {
  return CommandError(unknown_field_text(command, key), db::RefusalFields{"unknown_field", std::string(key)});
}

// Watches do nest: each remembers the one it covers and puts it back, so they must end in reverse
// order, as scoped objects do. Only the innermost is told of an unknown field.
UnknownFieldWatch::UnknownFieldWatch() : outer_(t_unknown_watch) { t_unknown_watch = this; }
UnknownFieldWatch::~UnknownFieldWatch() { t_unknown_watch = outer_; }

// The bookkeeping shared by the typed reads. It runs before the value is looked up, so an absent
// field counts as read too.
void BodyReader::note_read(std::string_view key, FieldKind kind) {
  // `clearable` has already recorded and logged the key; going on would log it a second time, as a
  // field that cannot be cleared.
  if (in_clearable_) return;
  read_keys_.emplace_back(key);
  if (t_field_log != nullptr) t_field_log->reads.push_back({std::string(key), kind, false, body_});
  if (!body_is_object()) return;
  // `field` treats null as absent, so in a change a null would pass for "leave as it is". It is
  // refused as "required" instead; fields that may be emptied are read through `clearable`.
  if (reading_ != Reading::Change) return;
  auto it = body_.find(key);
  if (it != body_.end() && it->is_null()) {
    auto refused = required_refusal(field_name(key));
    refuse(std::move(refused.detail), std::move(refused.about));
  }
}

// Absent and null both give a null pointer. This neither records the key nor refuses anything;
// that is left to the callers.
const nlohmann::json* BodyReader::field(std::string_view key) const {
  if (!body_.is_object()) return nullptr;
  auto it = body_.find(key);
  if (it == body_.end() || it->is_null()) return nullptr;
  return &*it;
}

// Unlike `field`, keeps the two cases apart: a null pointer for a missing key, a pointer to JSON
// null for a null one. The key counts as read but does not go into the field log.
const nlohmann::json* BodyReader::any(std::string_view key) {
  read_keys_.emplace_back(key);
  if (!body_is_object()) return nullptr;
  auto it = body_.find(key);
  return it == body_.end() ? nullptr : &*it;
}

const std::optional<CommandError>& BodyReader::finish() {
  // An earlier refusal stands, and a body that is not an object has no keys to go through.
  if (refusal_ || !body_.is_object()) return refusal_;
  // The library keeps an object's keys sorted, so of the unknown keys "b" and "a" it is "a" that
  // is reported, whatever their order in the text.
  for (const auto& [key, value] : body_.items()) {
    if (std::find(read_keys_.begin(), read_keys_.end(), key) == read_keys_.end()) {
      refuse(fmt::format("unknown field: {}", key), {"unknown_field", key});
      // Keeps the first key a watch is told of; later bodies do not overwrite it.
      if (t_unknown_watch != nullptr && !*t_unknown_watch->key) *t_unknown_watch->key = key;
      break;
    }
  }
  return refusal_;
}

std::string BodyReader::entry_name(std::string_view key, std::size_t index) {
  return fmt::format("{}[{}]", key, index);
}

// A reader for one element of a list. With the key "lines" and index 2 it is named "lines[2]", and
// a bad field in it is refused as "lines[2].amount must be a number" rather than by "amount"
// alone.
BodyReader BodyReader::entry(const nlohmann::json& value, std::string_view key, std::size_t index, Reading reading) {
  BodyReader in(value, reading, entry_name(key, index));
  in.names_fields_ = true;
  return in;
}

std::string BodyReader::field_name(std::string_view key) const {
  return names_fields_ ? fmt::format("{}.{}", name_, key) : std::string(key);
}

bool BodyReader::body_is_object() {
  // A body is a set of fields: one of another kind names none of them and
  // would otherwise be taken as "change nothing", or as a record of
  // defaults.
  if (body_.is_object()) return true;
  refuse(fmt::format("{} must be an object", name_), {"not_object", name_});
  return false;
}

void BodyReader::refuse(std::string text, db::RefusalFields about) {
  // The first refusal wins. Callers can therefore go on reading after a failure, and the order of
  // the reads decides which one is reported.
  if (!refusal_) refusal_ = CommandError(std::move(text), std::move(about));
}

// A field of the wrong kind also comes back without a value. The stored refusal goes first, or
// such a field would be reported as merely missing.
CommandError BodyReader::missing(std::string_view key) const { return refusal_ ? *refusal_ : required_refusal(key); }

CommandError BodyReader::refusal_or(CommandError otherwise) const { return refusal_ ? *refusal_ : otherwise; }

// Does no bookkeeping: `text` and `note` record the key under their own kind first, and differ
// otherwise only in the limit.
std::optional<std::string> BodyReader::text_within(std::string_view key, std::size_t limit) {
  const nlohmann::json* v = field(key);
  if (v == nullptr) return std::nullopt;
  if (auto bad = text_refusal(*v, field_name(key), limit)) {
    refuse(std::move(bad->detail), std::move(bad->about));
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<std::string> BodyReader::text(std::string_view key) {
  note_read(key, FieldKind::Text);
  return text_within(key, kShortTextLimit);
}

std::optional<std::string> BodyReader::note(std::string_view key) {
  note_read(key, FieldKind::Note);
  return text_within(key, kNoteLimit);
}

// `convert` returns nothing for a value it does not take, and that becomes the refusal. An absent
// or null field returns earlier, with no refusal.
template <typename T, typename Convert>
std::optional<T> BodyReader::read_as(std::string_view key, Convert convert, FieldKind kind) {
  const nlohmann::json* v = field(key);
  if (v == nullptr) return std::nullopt;
  std::optional<T> got = convert(*v);
  if (!got) {
    auto refused = wrong_kind_refusal(field_name(key), kind);
    refuse(std::move(refused.detail), std::move(refused.about));
  }
  return got;
}

std::optional<std::string> BodyReader::date(std::string_view key) {
  note_read(key, FieldKind::Date);
  return read_as<std::string>(
      key,
      [&](const nlohmann::json& v) -> std::optional<std::string> {
        if (!v.is_string()) return std::nullopt;
        // The parser's own error is dropped: `read_as` words every failure as "must be a date
        // (YYYY-MM-DD)".
        auto day = db::parse_day(v.get_ref<const std::string&>(), key);
        if (!day) return std::nullopt;
        return std::move(*day);
      },
      FieldKind::Date);
}

std::optional<double> BodyReader::number(std::string_view key) {
  note_read(key, FieldKind::Number);
  return read_as<double>(key, as_number, FieldKind::Number);
}

std::optional<std::int64_t> BodyReader::integer(std::string_view key) {
  note_read(key, FieldKind::Integer);
  return read_as<std::int64_t>(key, json_int64, FieldKind::Integer);
}

std::optional<std::int64_t> BodyReader::flag(std::string_view key) {
  note_read(key, FieldKind::Flag);
  return read_as<std::int64_t>(key, as_flag, FieldKind::Flag);
}

std::optional<bool> BodyReader::yes_no(std::string_view key) {
  auto f = flag(key);
  if (!f) return std::nullopt;
  // `flag` yields only 0 or 1, so this comparison loses nothing.
  return *f == 1;
}

// Gives a pointer into the body, not a copy. An empty list is a valid pointer, unlike an absent
// one, and the elements are not checked here.
const nlohmann::json* BodyReader::list(std::string_view key) {
  note_read(key, FieldKind::List);
  const nlohmann::json* v = field(key);
  if (v == nullptr) return nullptr;
  if (!v->is_array()) {
    auto refused = wrong_kind_refusal(field_name(key), FieldKind::List);
    refuse(std::move(refused.detail), std::move(refused.about));
    return nullptr;
  }
  return v;
}

// Tells three cases apart: a missing key gives nothing (leave it), null gives a present but empty
// value (clear it), and anything else is converted by the ordinary read passed in.
template <typename T, typename Read>
db::Clearable<T> BodyReader::clearable(std::string_view key, FieldKind kind, Read read) {
  // Logged before the key is looked for, so the log also shows fields the body does not hold.
  if (t_field_log != nullptr) t_field_log->reads.push_back({std::string(key), kind, true, body_});
  read_keys_.emplace_back(key);
  if (!body_is_object() || !body_.contains(key)) return std::nullopt;
  if (field(key) == nullptr) return db::Clearable<T>(std::in_place);
  // Silences `note_read` for the inner read only; it has to be reset before the next field, which
  // would otherwise go unrecorded and be refused as unknown.
  in_clearable_ = true;
  std::optional<T> got = (this->*read)(key);
  in_clearable_ = false;
  // Looks the same as a missing key, but the inner read has stored its refusal, so the caller must
  // check that before acting on the result.
  if (!got) return std::nullopt;
  return db::Clearable<T>(std::in_place, std::move(*got));
}

db::Clearable<std::string> BodyReader::text_clearable(std::string_view key) {
  return clearable<std::string>(key, FieldKind::Text, &BodyReader::text);
}

db::Clearable<std::string> BodyReader::note_clearable(std::string_view key) {
  return clearable<std::string>(key, FieldKind::Note, &BodyReader::note);
}

db::Clearable<std::string> BodyReader::date_clearable(std::string_view key) {
  return clearable<std::string>(key, FieldKind::Date, &BodyReader::date);
}

db::Clearable<double> BodyReader::number_clearable(std::string_view key) {
  return clearable<double>(key, FieldKind::Number, &BodyReader::number);
}

db::Clearable<std::int64_t> BodyReader::integer_clearable(std::string_view key) {
  return clearable<std::int64_t>(key, FieldKind::Integer, &BodyReader::integer);
}

// Reads "count" through `any`, because null is accepted here and means the default. Its own
// failures are returned rather than stored in the reader. A body that is not an object also yields
// the default, with the refusal left in the reader.
std::expected<std::uint64_t, CommandError> preview_count(BodyReader& in) {
  constexpr std::uint64_t kDefault = 2;
  const nlohmann::json* it = in.any("count");
  if (it == nullptr || it->is_null()) return kDefault;
  // The parser stores 3 as unsigned and -1 as signed, so ordinary counts leave here, without the
  // ±2^53 limit of `json_int64`.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (!it->is_number_integer()) return std::unexpected(wrong_kind_refusal("count", FieldKind::Integer));
  if (it->get<std::int64_t>() < 0) {
    return std::unexpected(CommandError("count must be non-negative", db::RefusalFields{"negative", "count"}));
  }
  // Reached by a signed value that is not negative, as one built from a C++ int can be; the check
  // above makes the cast exact.
  return static_cast<std::uint64_t>(it->get<std::int64_t>());
}

}  // namespace app
