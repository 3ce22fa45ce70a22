// The reader of a command's `body` object, shared by every command group
// that takes a body: one reading rule per kind of field, so a command cannot
// store a value of the wrong kind by forgetting a check of its own.
//
// What each read finds under the key:
//
//   body not an object   -> refused: "body must be an object" (or the name
//                           of the argument it came under; never read
//                           as "change nothing" or as a record of defaults);
//                           every field reads as not given.
//   key missing or null  -> not given (std::nullopt); the caller answers its
//                           "{field} required" message or takes its default.
//                           A reader of a change (Reading::Change) refuses
//                           a null under a plain read instead: "{key}
//                           required". An update takes null only for a field
//                           it can clear (the clearable reads below), so a
//                           null is never taken as "no change" with success.
//   a value of the kind  -> the value.
//   anything else        -> refused: the read answers std::nullopt and the
//                           reader keeps the refusal (the first one, in the
//                           order the fields were read), which the command
//                           answers instead of writing.
//
// The clearable reads (db::Clearable) of the three-state fields tell "key
// missing" (std::nullopt: an update leaves the column alone) from "key
// present with null" (an empty inner value: an update stores NULL). Any other
// value is read by the kind's own rule above, so a value of the wrong type is
// refused in the same words as everywhere else, never taken for a clear.
//
// Kinds, and the refusal of each (answered bare at every door, with what it
// is about, which the page reads; stored files and the page rely on the limits):
//   text     a JSON string without NUL, at most kShortTextLimit characters
//            (names, labels, categories, choices such as a type):
//            "{key} must be text", "{key} must not contain a NUL character",
//            "{key} must be at most 200 characters long".
//   note     as text, at most kNoteLimit characters (notes, descriptions).
//   date     a text naming a day of the calendar within the plan's years,
//            read by the one day reader db::parse_day (white space around
//            it dropped, "2027-1-8" taken) and answered as "YYYY-MM-DD":
//            "{key} must be a date (YYYY-MM-DD)", blanks included.
//   number   any finite JSON number (a string of digits is no number):
//            "{key} must be a number".
//   integer  a JSON integer within ±kLargestInteger (3.0, 2.5 and "3" are
//            none): "{key} must be a whole number".
//   flag     0, 1, false or true: "{key} must be true or false".
//   list     a JSON array, whose elements the command reads by its own rule:
//            "{key} must be a list".
//
// A body holds the fields its command reads and no others: once a command has
// read every field it takes, finish() refuses the first key of the body that
// no read asked for, as "unknown field: {key}" (the key as sent). A misspelt
// or misplaced key is thereby never taken as "not given" with success. A
// value a command checks by a rule of its own (a value that may be null or a
// number) is read through any(), so that its key counts as read.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_error.h"
#include "db-writer/db_writer.h"

namespace app {

// The longest name, label or other short text, and the longest note, in
// characters (code points). Far beyond what anyone types; a text of megabytes
// would otherwise be stored and sent back with every list.
inline constexpr std::size_t kShortTextLimit = 200;
inline constexpr std::size_t kNoteLimit = 10'000;

// The kinds of field a body holds, as the reads above name them.
enum class FieldKind { Text, Note, Date, Number, Integer, Flag, List };

// The refusal of a value of another kind under `key`, as the list above
// words it ("{key} must be a whole number"): one sentence for a body's
// fields and for a command's own arguments (args.h).
std::string wrong_kind_text(std::string_view key, FieldKind kind);
// The same refusal with what it is about: the rule ("not_text", "not_date",
// "not_number", "not_whole_number", "not_flag", "not_list") and the key.
CommandError wrong_kind_refusal(std::string_view key, FieldKind kind);

// One read of a body field: its key, its kind, whether the read was a
// clearable one (null clears) or a plain one (null is as if not given), and
// the object it was read from (the body, or an object inside it).
struct FieldRead {
  std::string key;
  FieldKind kind;
  bool clearable = false;
  nlohmann::json object;
};

// Records, while it lives, every field read by any BodyReader of this thread
// in the order read: what a command reads is thereby its declaration of the
// fields it takes, which the tests that walk the command table follow. At
// most one log per thread is alive at a time.
class FieldLog {
 public:
  FieldLog();
  ~FieldLog();
  FieldLog(const FieldLog&) = delete;
  FieldLog& operator=(const FieldLog&) = delete;

  std::vector<FieldRead> reads;
};

// The refusal of a key that no argument of a command and no read of its
// body takes: "{command}: unknown field: {key}" (the key as sent), one form
// for every command, whether the key came among the call's arguments or in
// an object inside them.
std::string unknown_field_text(std::string_view command, std::string_view key);
// The same refusal with what it is about (rule "unknown_field", the key).
CommandError unknown_field_refusal(std::string_view command, std::string_view key);

// Keeps, while it lives, the first key that finish() of any BodyReader of
// this thread refused as unknown, so that the command row answers that
// refusal in unknown_field_text's one form whatever prefix its command puts
// before its other refusals. One watch per thread is alive at a time.
class UnknownFieldWatch {
 public:
  UnknownFieldWatch();
  ~UnknownFieldWatch();
  UnknownFieldWatch(const UnknownFieldWatch&) = delete;
  UnknownFieldWatch& operator=(const UnknownFieldWatch&) = delete;

  // The key, shared so that an answer settled after the watch is gone (a
  // task's) can still look at it.
  const std::shared_ptr<std::optional<std::string>> key = std::make_shared<std::optional<std::string>>();

 private:
  UnknownFieldWatch* outer_;
};

// Whether a body creates a record (a null is as if the key were missing) or
// changes one (a null under a plain read is refused).
enum class Reading { New, Change };

class BodyReader {
 public:
  // `name` is the argument the object came under, as a refusal of an object
  // of another kind names it: the key of an object inside a body, or
  // entry_name() of an object in a list.
  explicit BodyReader(const nlohmann::json& body, Reading reading = Reading::New, std::string name = "body")
      : body_(body), reading_(reading), name_(std::move(name)) {}

  // The name of the entry at `index` of the list under `key` ("series[0]"),
  // which a refusal of that entry names.
  static std::string entry_name(std::string_view key, std::size_t index);
  // The reader of that entry: a refusal of one of its fields names the field
  // with its entry ("series[0].source_id must be a whole number"), as the
  // entry itself is named when it is no object.
  static BodyReader entry(const nlohmann::json& value, std::string_view key, std::size_t index,
                          Reading reading = Reading::New);

  std::optional<std::string> text(std::string_view key);
  std::optional<std::string> note(std::string_view key);
  std::optional<std::string> date(std::string_view key);
  std::optional<double> number(std::string_view key);
  std::optional<std::int64_t> integer(std::string_view key);
  // A flag stored as the integer 0 or 1, and one the command takes as a yes
  // or no; both read the same values.
  std::optional<std::int64_t> flag(std::string_view key);
  std::optional<bool> yes_no(std::string_view key);
  // The array under `key`, or nullptr when it is not given or refused.
  const nlohmann::json* list(std::string_view key);

  db::Clearable<std::string> text_clearable(std::string_view key);
  db::Clearable<std::string> note_clearable(std::string_view key);
  db::Clearable<std::string> date_clearable(std::string_view key);
  db::Clearable<double> number_clearable(std::string_view key);
  db::Clearable<std::int64_t> integer_clearable(std::string_view key);

  // The value under `key` as sent (null included), or nullptr when the key
  // is missing or the body is no object; the caller checks it by its own
  // rule. The key counts as read.
  const nlohmann::json* any(std::string_view key);

  // Whether the body is an object; refuses it when not (a command that
  // reads no field of its body still takes no other kind).
  bool body_is_object();

  // The first refusal, or nothing while every field read so far was sound.
  // It carries what it is about (the rule, the field's key as refusals name
  // it, the figures), set by the read that made it.
  const std::optional<CommandError>& refusal() const { return refusal_; }
  // The last step of every reading: the first refusal, else "unknown field:
  // {key}" for the first key of the body (in the order of the keys' text)
  // that no read asked for (which the command row answers as
  // unknown_field_text), else nothing. Call it once every field the command takes was
  // read; a field read after it is not counted.
  const std::optional<CommandError>& finish();
  // The first refusal, else "{key} required" about `key` (required_refusal):
  // the answer of a command that stops at a required field that is not
  // given (it may have been refused).
  CommandError missing(std::string_view key) const;
  // The first refusal, else `otherwise`.
  CommandError refusal_or(CommandError otherwise) const;

 private:
  const nlohmann::json* field(std::string_view key) const;
  std::optional<std::string> text_within(std::string_view key, std::size_t limit);
  // The value under `key` as `convert` reads it; a value it reads as none is
  // refused as wrong_kind_text(key, kind).
  template <typename T, typename Convert>
  std::optional<T> read_as(std::string_view key, Convert convert, FieldKind kind);
  // A three-state field: missing is none, null is the clearing value, and
  // any other value is read by `read` (which refuses a wrong type).
  template <typename T, typename Read>
  db::Clearable<T> clearable(std::string_view key, FieldKind kind, Read read);
  void note_read(std::string_view key, FieldKind kind);
  void refuse(std::string text, db::RefusalFields about);
  // `key` as a refusal names it: bare, or under its entry's name.
  std::string field_name(std::string_view key) const;

  const nlohmann::json& body_;
  Reading reading_;
  std::string name_;
  // Set for an entry of a list, whose refusals name their fields under it.
  bool names_fields_ = false;
  std::optional<CommandError> refusal_;
  // Every key read so far, for finish().
  std::vector<std::string> read_keys_;
  // Set while a clearable read runs its plain read, so the log records one
  // clearable read rather than a plain one.
  bool in_clearable_ = false;
};

// How many months after the first a change preview shows: any JSON integer
// from 0 to 2^64 - 1 under `count`; none (a missing key, null, or a body that
// is no object) is the page's default of two. Any other value is refused
// like the reader's whole numbers: "count must be a whole number", and a
// negative one "count must be non-negative".
std::expected<std::uint64_t, CommandError> preview_count(BodyReader& in);

}  // namespace app
