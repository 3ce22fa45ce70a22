// The rules of a kind of field, held at every door: each test walks the
// command table with the argument objects of testdata/examples.json on a copy
// of the start plan, and finds the fields a command takes from what its body
// reader reads (app::FieldLog), so a command or a field added later is walked
// without being named here.
//
// - a body field of the wrong type is refused in the reader's words and the
//   file stays byte for byte as it was;
// - a field an update may clear reads back as NULL after a null (or, where
//   the record cannot do without it, the null is refused), and keeps its
//   value when the key is missing; any other field of an update refuses a
//   null rather than keeping its value and answering success;
// - a month is "YYYY-MM" or its first day "YYYY-MM-01", and any other text
//   (another day, room around it, one digit) is refused as
//   "bad {key}: {text}", by the key it was sent under;
// - a refusal's code is the kind its writer gave it, whatever a text field
//   of the call says.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "app/app.h"
#include "app/body_fields.h"
#include "db-loader/db_loader.h"
#include "db-writer/plan_rows.h"
#include "robust/door_fixture.h"
#include "robust/harness.h"

namespace robust {
namespace {

using nlohmann::json;

// The columns filled from the clock, left out where two runs are compared.
const std::set<std::string, std::less<>> kStampKeys = {
    "created_at", "updated_at", "completed_at", "recorded_at", "balance_updated_at", "recorded_on", "applied_at"};

json without_stamps(json value) {
  if (value.is_object()) {
    json out = json::object();
    for (auto& [key, inner] : value.items()) {
      if (!kStampKeys.contains(key)) out[key] = without_stamps(inner);
    }
    return out;
  }
  if (value.is_array()) {
    for (auto& inner : value) inner = without_stamps(inner);
  }
  return value;
}

// How many rows of the plan hold NULL in a column named `column`, over every
// table that has one.
std::int64_t nulls_in(const std::string& path, const std::string& column) {
  auto conn = sqlite::Connection::open(path, sqlite::OpenMode::ReadOnly);
  if (!conn) return -1;
  auto tables = db::plan_rows::table_names(*conn);
  if (!tables) return -1;
  std::int64_t total = 0;
  for (const auto& table : *tables) {
    auto has = db::plan_rows::has_column(*conn, table, column);
    if (!has || !*has) continue;
    auto n = db::plan_rows::count(*conn, table, json{{column, nullptr}});
    if (!n) return -1;
    total += *n;
  }
  return total;
}

class FieldDoors : public DoorFixture {
 protected:
  void fresh() { ASSERT_TRUE(copy_plan(start_, live_)); }

  Outcome run(std::string_view name, const json& args) {
    RecordingHost host(dir_, live_);
    return call(host, name, args);
  }

  // The body fields `name` reads from `example`, run on a fresh copy, each
  // with where it sits in the arguments ("/body/{key}", or inside an object
  // of the body such as "/body/series/0/{key}").
  struct Field {
    std::string key;
    app::FieldKind kind;
    bool clearable;
    json::json_pointer at;
    bool top() const { return at.parent_pointer() == json::json_pointer("/body"); }
  };
  std::vector<Field> fields_read(const std::string& name, const json& example) {
    fresh();
    app::FieldLog log;
    (void)run(name, example);
    std::vector<Field> out;
    std::set<std::string> seen;
    for (auto& read : log.reads) {
      auto object = pointer_to(example, read.object, json::json_pointer());
      if (!object) continue;  // an object the command made itself
      json::json_pointer at = *object / read.key;
      if (seen.insert(at.to_string()).second) out.push_back({read.key, read.kind, read.clearable, at});
    }
    return out;
  }

  // Where `object` sits in `value`, the first place found.
  static std::optional<json::json_pointer> pointer_to(const json& value, const json& object, json::json_pointer at) {
    if (value.is_object() && value == object && !at.empty()) return at;
    if (value.is_structured()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        json::json_pointer inner =
            value.is_object() ? at / it.key() : at / static_cast<std::size_t>(std::distance(value.begin(), it));
        if (auto found = pointer_to(*it, object, inner)) return found;
      }
    }
    return std::nullopt;
  }

  // Every command of the table that works on the plan, with its examples.
  std::vector<std::pair<std::string, json>> doors() const {
    std::vector<std::pair<std::string, json>> out;
    for (const auto& [name, command] : app::command_table()) {
      if (acts_outside_the_plan(name)) continue;
      auto it = examples_.find(name);
      if (it == examples_.end()) continue;  // reported by RobustExamples
      for (const auto& example : it->second) out.emplace_back(name, example);
    }
    return out;
  }

  // Every write command of the table that takes a body, with its examples.
  std::vector<std::pair<std::string, json>> body_doors() const {
    std::vector<std::pair<std::string, json>> out;
    for (const auto& [name, command] : app::command_table()) {
      const bool takes_body = std::find(command.keys.begin(), command.keys.end(), "body") != command.keys.end();
      if (!takes_body || !app::opens_for_writing(command.access) || acts_outside_the_plan(name)) continue;
      auto it = examples_.find(name);
      if (it == examples_.end()) continue;  // reported by RobustExamples
      for (const auto& example : it->second) out.emplace_back(name, example);
    }
    return out;
  }
};

// Reading commands included: a field of the wrong type is never read as not
// given (a session id sent as text projecting the live plan).
TEST_F(FieldDoors, AFieldOfTheWrongTypeIsRefusedAndTheFileKept) {
  for (const auto& [name, example] : doors()) {
    const auto reads = fields_read(name, example);
    const bool record = name.starts_with("create_") || name.starts_with("update_");
    if (record && example.at("body").is_object() && !example.at("body").empty()) {
      EXPECT_FALSE(reads.empty()) << name << " reads no field of its body through the body reader";
    }
    fresh();
    const std::string before = file_bytes(live_);
    for (const auto& read : reads) {
      json args = example;
      args[read.at] = wrong_type(read.kind);
      SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
      const Outcome out = run(name, args);
      EXPECT_FALSE(out.reply.ok) << out.reply.json;
      if (out.reply.ok) {
        fresh();
        continue;
      }
      EXPECT_NE(out.reply.json.find(read.key), std::string::npos) << out.reply.json;
      EXPECT_TRUE(same_bytes(live_, before)) << "a refused call changed the file";
    }
  }
}

// Every argument of every command, decoded before its work runs, refuses a
// value of a kind no argument takes (a list) in a sentence that names it,
// in the body reader's words ("{key} must be ..."), never in the program's
// own; nothing is written, not even by a command that acts outside the
// plan, since the refusal comes first.
TEST_F(FieldDoors, AnArgumentOfTheWrongTypeIsRefusedByName) {
  std::set<std::string> walked;
  for (const auto& [name, command] : app::command_table()) {
    auto it = examples_.find(name);
    if (it == examples_.end() || it->second.empty()) continue;  // reported by RobustExamples
    const json& example = it->second.front();
    fresh();
    const std::string before = file_bytes(live_);
    for (const auto& key : command.keys) {
      walked.insert(name);
      json args = example;
      args[key] = json::array({1});
      SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
      const Outcome out = run(name, args);
      EXPECT_FALSE(out.reply.ok) << out.reply.json;
      EXPECT_NE(out.reply.json.find(key + " must be "), std::string::npos) << out.reply.json;
      EXPECT_TRUE(file_bytes(live_) == before) << "a refused call changed the file";
      if (out.reply.ok) fresh();
    }
  }
  EXPECT_TRUE(walked.contains("set_update_check") && walked.contains("mark_complete"))
      << "the walk found fewer commands with arguments than are known";
}

// A body is a set of fields: one of another kind is refused at every door
// that takes an object (a body, `project`'s request), instead of being read
// as "nothing to change" or as the defaults.
TEST_F(FieldDoors, ABodyThatIsNotAnObjectIsRefusedAndTheFileKept) {
  for (const auto& [name, example] : doors()) {
    for (const auto& [key, value] : example.items()) {
      if (!value.is_object()) continue;
      fresh();
      const std::string before = file_bytes(live_);
      for (const json& body : {json(-1), json("x"), json(true), json::array({1, 2}), json::array(), json(nullptr)}) {
        json args = example;
        args[key] = body;
        SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
        const Outcome out = run(name, args);
        EXPECT_FALSE(out.reply.ok) << out.reply.json;
        // One fault, one answer: the reader's own, whatever the command.
        EXPECT_EQ(
            json::parse(out.reply.json, nullptr, false),
            json({{"code", "error"}, {"detail", key + " must be an object"}, {"rule", "not_object"}, {"field", key}}));
        EXPECT_TRUE(same_bytes(live_, before)) << "the call changed the file";
        if (out.reply.ok) fresh();
      }
    }
  }
}

TEST_F(FieldDoors, NullClearsAClearableFieldAndAMissingKeyKeepsIt) {
  // The clearable fields of each command, and those an example gives a value
  // (so that there is something to clear).
  std::map<std::string, std::set<std::string>> read, given;
  for (const auto& [name, example] : body_doors()) {
    for (const auto& field : fields_read(name, example)) {
      if (!field.clearable || !field.top()) continue;
      read[name].insert(field.key);
      if (!example.at("body").contains(field.key) || example.at("body").at(field.key).is_null()) continue;
      given[name].insert(field.key);
      SCOPED_TRACE(fmt::format("{} {} in {}", name, field.key, example.dump()));
      fresh();
      const Outcome made = run(name, example);
      ASSERT_TRUE(made.reply.ok) << name << " refuses its example";
      const json sent_back = json::parse(made.reply.json, nullptr, false);
      const std::int64_t set = nulls_in(live_, field.key);

      json missing = example;
      missing["body"].erase(field.key);
      const Outcome kept = run(name, missing);
      ASSERT_TRUE(kept.reply.ok) << kept.reply.json;
      EXPECT_EQ(nulls_in(live_, field.key), set) << "a missing key changed " << field.key;

      // Null clears; where the record cannot do without the field (a
      // fortnightly bill's first payday), it is refused and nothing stored,
      // and where the writer makes the field up when none is given (a
      // transfer's label), it reads back as made up, not as sent before.
      json cleared = example;
      cleared["body"][field.key] = nullptr;
      const std::string before = file_bytes(live_);
      const Outcome out = run(name, cleared);
      if (out.reply.ok) {
        const json answer = json::parse(out.reply.json, nullptr, false);
        const bool made_up = answer.is_object() && answer.contains(field.key) && !answer.at(field.key).is_null() &&
                             sent_back.is_object() && answer.at(field.key) != sent_back.value(field.key, json());
        if (!made_up) {
          EXPECT_EQ(nulls_in(live_, field.key), set + 1) << "null did not clear " << field.key;
        }
      } else {
        EXPECT_TRUE(same_bytes(live_, before)) << "a refused call changed the file: " << out.reply.json;
      }
    }
  }
  for (const auto& [name, keys] : read) {
    for (const auto& key : keys) {
      EXPECT_TRUE(given[name].contains(key))
          << "no example of " << name << " in robust/testdata/examples.json gives " << key << " a value";
    }
  }
}

TEST_F(FieldDoors, AnUpdateRefusesNullForAFieldItCannotClear) {
  for (const auto& [name, example] : body_doors()) {
    if (!name.starts_with("update_")) continue;
    fresh();
    const std::string before = file_bytes(live_);
    for (const auto& read : fields_read(name, example)) {
      if (read.clearable || !read.top()) continue;
      fresh();
      json args = example;
      args["body"][read.key] = nullptr;
      SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
      const Outcome out = run(name, args);
      EXPECT_FALSE(out.reply.ok) << "null was taken as no change of " << read.key << ": " << out.reply.json;
      if (!out.reply.ok) {
        EXPECT_NE(out.reply.json.find(read.key), std::string::npos) << out.reply.json;
        EXPECT_TRUE(same_bytes(live_, before)) << "a refused call changed the file";
      }
    }
  }
}

// Every day a body carries is read by the one day reader, found by the
// reads themselves: a day with blanks around it and a one-digit month and
// day is taken, and blanks or a text that is no day are refused in the same
// words at every door, the file unchanged. A pay date is read so whatever the
// frequency: a bad one on a monthly item is refused, never stored as none.
TEST_F(FieldDoors, EveryDayIsReadByTheOneDayReader) {
  std::set<std::string> keys;
  for (const auto& [name, example] : body_doors()) {
    const auto reads = fields_read(name, example);
    const bool has_frequency =
        std::any_of(reads.begin(), reads.end(), [](const Field& f) { return f.top() && f.key == "frequency"; });
    for (const auto& read : reads) {
      if (!read.top() || read.kind != app::FieldKind::Date) continue;
      keys.insert(read.key);
      for (const json& text : {json("  "), json("2027-02-30")}) {
        fresh();
        const std::string before = file_bytes(live_);
        json args = example;
        if (has_frequency) args["body"]["frequency"] = "monthly";
        args["body"][read.key] = text;
        SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
        const Outcome out = run(name, args);
        EXPECT_FALSE(out.reply.ok) << out.reply.json;
        EXPECT_NE(out.reply.json.find(read.key + " must be a date (YYYY-MM-DD)"), std::string::npos) << out.reply.json;
        EXPECT_TRUE(same_bytes(live_, before)) << "a refused call changed the file";
      }
      fresh();
      json args = example;
      args["body"][read.key] = " 2027-1-8 ";
      SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
      const Outcome out = run(name, args);
      EXPECT_TRUE(out.reply.ok) << out.reply.json;
      EXPECT_EQ(out.reply.json.find("2027-1-8"), std::string::npos) << "stored as sent: " << out.reply.json;
    }
  }
  EXPECT_EQ(keys, (std::set<std::string>{"loan_origination_date", "pay_anchor_date", "planned_date"}));
}

// A card's or line's set payment goes one way whatever the mode the call
// asks for: a negative amount is refused at every door that reads one, never
// taken or dropped with success.
TEST_F(FieldDoors, ASetPaymentBelowZeroIsRefusedWhateverTheMode) {
  std::set<std::string> doors;
  for (const auto& [name, example] : body_doors()) {
    for (const auto& read : fields_read(name, example)) {
      if (!read.top() || !read.key.ends_with("fixed_amount")) continue;
      doors.insert(name);
      fresh();
      const std::string before = file_bytes(live_);
      json args = example;
      args["body"][read.key] = -5;
      SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
      const Outcome out = run(name, args);
      EXPECT_FALSE(out.reply.ok) << out.reply.json;
      EXPECT_NE(out.reply.json.find("must be non-negative"), std::string::npos) << out.reply.json;
      EXPECT_TRUE(same_bytes(live_, before)) << "a refused call changed the file";
    }
  }
  EXPECT_TRUE(doors.contains("cc_set_mode") && doors.contains("create_account") && doors.contains("update_account"))
      << "the walk found the set payment at fewer doors than it is known at";
}

// Money moves between two accounts: wherever a body names both the account
// a bill pays from and the one it pays to, or the account that pays the
// account of the call, one account named twice is refused in the same kind
// of sentence and nothing is stored.
TEST_F(FieldDoors, NoDoorLetsAnAccountPayItself) {
  std::set<std::string> doors;
  for (const auto& [name, example] : body_doors()) {
    std::map<std::string, std::set<std::string>> keys_in;  // object pointer -> keys read there
    for (const auto& read : fields_read(name, example)) keys_in[read.at.parent_pointer().to_string()].insert(read.key);
    for (const auto& [object, keys] : keys_in) {
      const json::json_pointer at(object);
      json args = example;
      if (keys.contains("pay_from_account_id") && keys.contains("pay_to_account_id")) {
        args[at / "pay_from_account_id"] = 1;
        args[at / "pay_to_account_id"] = 1;
      } else if (keys.contains("cc_payment_account_id") && example.contains("accountId") &&
                 example.at(at).contains("cc_payment_account_id")) {
        args[at / "cc_payment_account_id"] = example.at("accountId");
      } else {
        continue;
      }
      doors.insert(name);
      fresh();
      const std::string before = file_bytes(live_);
      SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
      const Outcome out = run(name, args);
      EXPECT_FALSE(out.reply.ok) << out.reply.json;
      EXPECT_NE(out.reply.json.find("must be two different accounts."), std::string::npos) << out.reply.json;
      EXPECT_TRUE(same_bytes(live_, before)) << "a refused call changed the file";
    }
  }
  for (const char* known :
       {"create_bill", "update_bill", "create_sandbox_bill", "update_sandbox_bill", "update_account"}) {
    EXPECT_TRUE(doors.contains(known)) << "the walk did not find " << known;
  }
}

// An object inside a body (a chart's series, the transfer preview's request)
// that is not an object is refused by the name it came under, the key of the
// object or "{key}[{index}]" of an entry of a list, never as if the body
// itself were at fault; a field of such an entry of a list is named under it
// ("{key}[{index}].{field}"); nothing is stored.
TEST_F(FieldDoors, AnObjectInsideABodyThatIsNotOneIsNamed) {
  // Every object below an argument of `value`, with the name a refusal of it
  // gives.
  std::vector<std::pair<json::json_pointer, std::string>> inner;
  std::function<void(const json&, const json::json_pointer&)> find = [&](const json& value,
                                                                         const json::json_pointer& at) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const bool list = value.is_array();
      const std::size_t index = list ? static_cast<std::size_t>(std::distance(value.begin(), it)) : 0;
      const json::json_pointer here = list ? at / index : at / it.key();
      if (it->is_object()) {
        inner.emplace_back(here, list ? app::BodyReader::entry_name(at.back(), index) : it.key());
      }
      if (it->is_structured()) find(*it, here);
    }
  };
  std::set<std::string> walked;
  for (const auto& [name, example] : doors()) {
    inner.clear();
    for (const auto& [key, value] : example.items()) {
      if (value.is_structured()) find(value, json::json_pointer() / key);
    }
    if (inner.empty()) continue;
    walked.insert(name);
    fresh();
    const std::string before = file_bytes(live_);
    for (const auto& [at, object_name] : inner) {
      for (const json& value : {json(1), json("x"), json::array()}) {
        json args = example;
        args[at] = value;
        SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
        const Outcome out = run(name, args);
        EXPECT_FALSE(out.reply.ok) << out.reply.json;
        EXPECT_NE(out.reply.json.find(object_name + " must be an object"), std::string::npos) << out.reply.json;
        EXPECT_EQ(out.reply.json.find("body must be an object"), std::string::npos) << out.reply.json;
        EXPECT_TRUE(file_bytes(live_) == before) << "a refused call changed the file";
        if (out.reply.ok) fresh();
      }
      // A field of an entry of a list that holds no value of its kind is
      // named with its entry, never as if the body's own field were at fault.
      if (object_name.ends_with(']')) {
        for (const auto& [field, value] : example[at].items()) {
          if (value.is_structured()) continue;
          json args = example;
          args[at][field] = json::object();
          SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
          const Outcome out = run(name, args);
          EXPECT_FALSE(out.reply.ok) << out.reply.json;
          EXPECT_NE(out.reply.json.find(fmt::format("\"{}.{} must be ", object_name, field)), std::string::npos)
              << out.reply.json;
          EXPECT_TRUE(file_bytes(live_) == before) << "a refused call changed the file";
          if (out.reply.ok) fresh();
        }
      }
    }
  }
  EXPECT_TRUE(walked.contains("create_chart") && walked.contains("preview_transfer"))
      << "the walk found objects inside fewer bodies than are known";
}

// The default account pays every bill that names no payer, a card's payment
// bill among them, and the account that pays a card or credit line pays its
// payment bill: wherever a body names either (the default account, the
// account's paying account, the payer of a card's payment bill), a card or a
// credit line is refused in one sentence and nothing is stored; an account
// bills are paid from is taken. Any other bill's payer (every object of a
// body that names both a bill's payer and its payee) may be a credit line,
// which the forecast draws on, but not a card, which the forecast would
// quietly replace by the default account. A payment bill sent to another
// payee in the same call is refused whatever its payer: it would pay that
// account in the card's name and leave the card paid by nothing.
TEST_F(FieldDoors, NoDoorMakesADebtTheDefaultAccount) {
  fresh();
  const Outcome listed = run("list_accounts", json::object());
  ASSERT_TRUE(listed.reply.ok) << listed.reply.json;
  std::map<std::string, std::vector<std::int64_t>> of_type;
  for (const auto& account : json::parse(listed.reply.json)) {
    of_type[account.at("type").get<std::string>()].push_back(account.at("id").get<std::int64_t>());
  }
  // The start plan's payment bills, by the loader's own rule, each with the
  // account it pays.
  std::map<std::int64_t, std::int64_t> payment_bills;
  {
    auto conn = sqlite::Connection::open(live_, sqlite::OpenMode::ReadOnly);
    ASSERT_TRUE(conn);
    for (const char* type : {"credit_card", "line_of_credit"}) {
      for (const std::int64_t id : of_type[type]) {
        auto bill = loader::find_payment_bill(*conn, id);
        ASSERT_TRUE(bill);
        if (*bill) payment_bills.emplace(**bill, id);
      }
    }
  }
  ASSERT_FALSE(payment_bills.empty()) << "the start plan holds no payment bill";
  const std::string default_rule =
      "The default account must be an account bills are paid from, not a credit card "
      "or a credit line.";
  const std::string payer_rule =
      "The account that pays a card or credit line must be an account bills are paid "
      "from, not a credit card or a credit line.";
  const std::string bill_rule =
      "The account a bill is paid from must be an account bills are paid from, not a "
      "credit card.";
  const std::string moved_rule = "and always pays it. To pay another account, add a bill.";
  const std::set<std::string> debts = {"credit_card", "line_of_credit"};
  const std::set<std::string> cards = {"credit_card"};
  const std::set<std::string> every_type = {"credit_card", "line_of_credit", "checking", "savings"};
  // A call as walked: the account it pays when that is one (never walked as
  // its own payer: that is the refusal of an account paying itself), the
  // sentence of its refusal and the types it refuses, and whether it sends
  // the bill to another payee (neither the account it pays nor the payer).
  struct Call {
    json args;
    std::optional<std::int64_t> paid;
    const std::string* rule;
    const std::set<std::string>* refused;
    bool moves_payee = false;
  };
  std::set<std::string> doors;
  for (const auto& [name, example] : body_doors()) {
    const auto reads = fields_read(name, example);
    for (const auto& read : reads) {
      std::vector<Call> calls;
      if (read.key == "default_account_id") {
        calls.push_back({example, std::nullopt, &default_rule, &debts});
      } else if (read.key == "cc_payment_account_id" && example.at(read.at.parent_pointer()).contains(read.key)) {
        calls.push_back(
            {example,
             example.contains("accountId") ? std::optional(example.at("accountId").get<std::int64_t>()) : std::nullopt,
             &payer_rule, &debts});
      } else if (read.key == "pay_from_account_id") {
        const auto payee = read.at.parent_pointer() / "pay_to_account_id";
        const bool names_payee = std::ranges::any_of(reads, [&](const Field& f) { return f.at == payee; });
        if (names_payee) {
          const json& given = example.value(payee, json());
          calls.push_back({example, given.is_number_integer() ? std::optional(given.get<std::int64_t>()) : std::nullopt,
                           &bill_rule, &cards});
        }
        if (read.top() && example.contains("billId") && !example.contains("sandboxId")) {
          for (const auto& [bill, account] : payment_bills) {
            calls.push_back({json{{"billId", bill}, {"body", json::object()}}, account, &payer_rule, &debts});
            calls.push_back(
                {json{{"billId", bill}, {"body", json::object()}}, account, &moved_rule, &every_type, true});
          }
        }
      }
      if (calls.empty()) continue;
      doors.insert(fmt::format("{}:{}", name, read.key));
      for (const auto& call : calls) {
        for (const char* type : {"credit_card", "line_of_credit", "checking", "savings"}) {
          const bool refused = call.refused->contains(type);
          const auto& ids = of_type[type];
          const auto other = std::ranges::find_if(ids, [&](std::int64_t id) { return id != call.paid; });
          ASSERT_NE(other, ids.end()) << "the start plan holds no other " << type << " account";
          fresh();
          const std::string before = file_bytes(live_);
          json args = call.args;
          args[read.at] = *other;
          if (call.moves_payee) {
            for (const auto& [_, of] : of_type) {
              for (const std::int64_t id : of) {
                if (id != call.paid && id != *other) args[read.at.parent_pointer() / "pay_to_account_id"] = id;
              }
            }
          }
          SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
          const Outcome out = run(name, args);
          EXPECT_EQ(out.reply.ok, !refused) << out.reply.json;
          if (!refused) continue;
          EXPECT_NE(out.reply.json.find(*call.rule), std::string::npos) << out.reply.json;
          EXPECT_TRUE(file_bytes(live_) == before) << "a refused call changed the file";
        }
      }
    }
  }
  for (const char* known :
       {"update_settings:default_account_id", "create_account:cc_payment_account_id",
        "update_account:cc_payment_account_id", "update_bill:pay_from_account_id", "create_bill:pay_from_account_id",
        "create_sandbox_bill:pay_from_account_id", "update_sandbox_bill:pay_from_account_id"}) {
    EXPECT_TRUE(doors.contains(known)) << "the walk did not find " << known;
  }
}

// A raise month left out of a create or cleared by an update is the start
// month's at every door that reads one, live or what-if: never stored as
// none, which the forecast would read as January.
TEST_F(FieldDoors, ARaiseMonthLeftOutOrClearedIsTheStartMonths) {
  std::set<std::string> doors;
  for (const auto& [name, example] : body_doors()) {
    for (const auto& read : fields_read(name, example)) {
      if (!read.top() || read.key != "raise_month") continue;
      doors.insert(name);
      // An update first gives the item the example's raise month, then
      // clears it; a create leaves it out.
      fresh();
      const bool update = name.starts_with("update_");
      const json& given = example.at("body").value("raise_month", json());
      if (update && !given.is_number()) continue;
      if (update) {
        ASSERT_TRUE(run(name, example).reply.ok) << name << " refuses its example";
      }
      const std::int64_t before = nulls_in(live_, "raise_month");
      json args = example;
      if (update) {
        args["body"]["raise_month"] = nullptr;
      } else {
        args["body"].erase("raise_month");
      }
      SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
      const Outcome out = run(name, args);
      ASSERT_TRUE(out.reply.ok) << out.reply.json;
      EXPECT_EQ(nulls_in(live_, "raise_month"), before) << "no raise month was stored";
    }
  }
  EXPECT_FALSE(doors.empty()) << "no example reads a raise month";
}

// The month fields of an argument object: every text under "month" or a key
// ending in "_month", at the top, in `body` or in `req`, as JSON pointers.
std::vector<std::string> month_fields(const json& args) {
  std::vector<std::string> out;
  auto walk = [&](const json& object, const std::string& at) {
    if (!object.is_object()) return;
    for (const auto& [key, value] : object.items()) {
      if (value.is_string() && (key == "month" || key.ends_with("_month")) && value.get<std::string>().size() >= 7) {
        out.push_back(at + "/" + key);
      }
    }
  };
  walk(args, "");
  for (const char* inner : {"body", "req"}) {
    if (args.contains(inner)) walk(args.at(inner), std::string("/") + inner);
  }
  return out;
}

TEST_F(FieldDoors, AMonthIsOneMonthWhicheverWayItIsWritten) {
  for (const auto& [name, command] : app::command_table()) {
    if (acts_outside_the_plan(name)) continue;
    auto it = examples_.find(name);
    if (it == examples_.end()) continue;
    for (const auto& example : it->second) {
      for (const auto& at : month_fields(example)) {
        const json::json_pointer pointer(at);
        const std::string month = example.at(pointer).get<std::string>().substr(0, 7);
        auto outcome = [&](const std::string& text) {
          fresh();
          json args = example;
          args[pointer] = text;
          Outcome out = run(name, args);
          auto digest = table_digest(live_, true);
          json answer = json::parse(out.reply.json, nullptr, false);
          return std::tuple(out.reply.ok, without_stamps(answer), digest ? *digest : Digest{});
        };
        SCOPED_TRACE(fmt::format("{} {} in {}", name, at, example.dump()));
        const auto base = outcome(month);
        // The form every answer gives a month back in is the same month.
        const auto first_day = outcome(month + "-01");
        EXPECT_EQ(std::get<0>(first_day), std::get<0>(base));
        EXPECT_EQ(std::get<1>(first_day), std::get<1>(base));
        EXPECT_TRUE(std::get<2>(first_day) == std::get<2>(base)) << "-01 stored another month";
        // Anything else is no month, refused by what was sent: a month of one
        // digit, room around it, another day of it.
        const std::string one_digit = month.substr(0, 5) + std::to_string(std::stoi(month.substr(5)) % 9 + 1);
        for (const std::string& bad : {one_digit, " " + month, month + " ", month + "-15", month + "-1"}) {
          fresh();
          json args = example;
          args[pointer] = bad;
          const std::string before = file_bytes(live_);
          const Outcome out = run(name, args);
          EXPECT_FALSE(out.reply.ok) << bad << ": " << out.reply.json;
          const std::string key = pointer.back();
          const std::string sentence = json(fmt::format("bad {}: {}", key, bad)).dump();
          EXPECT_NE(out.reply.json.find(sentence.substr(1, sentence.size() - 2)), std::string::npos) << out.reply.json;
          EXPECT_EQ(out.reply.json.find("input"), std::string::npos) << out.reply.json;
          EXPECT_TRUE(same_bytes(live_, before)) << "a refused call changed the file";
        }
      }
    }
  }
}

// A change of an amount from a month on is made from this month on, at every
// door that stores, moves or clears one, whether a preview stands before it
// or not. Which doors those are is found from the file, not from a list: a
// month a door is sent names a change when the example call changes the rows
// of that month in a table of changes (one with an `effective_month`
// column). Sent the month before this one, each such door refuses it in one
// refusal (rule "month_past", about the key sent, with the month sent and
// the earliest month taken) and leaves the file byte for byte as it was; and
// a door that moved a stored change to the month sent takes that change's
// own month, past or not, so that an edit of its other fields still saves.
TEST_F(FieldDoors, APastMonthOfAChangeIsRefusedAtEveryDoor) {
  fresh();
  std::vector<std::string> change_tables;
  {
    auto conn = sqlite::Connection::open(live_, sqlite::OpenMode::ReadOnly);
    ASSERT_TRUE(conn);
    auto tables = db::plan_rows::table_names(*conn);
    ASSERT_TRUE(tables);
    for (const auto& table : *tables) {
      auto has = db::plan_rows::has_column(*conn, table, "effective_month");
      if (has && *has) change_tables.push_back(table);
    }
  }
  ASSERT_FALSE(change_tables.empty());
  // The rows of the tables of changes in `month` ("YYYY-MM-01"), by table.
  auto rows_in = [&](const std::string& month) {
    json out = json::object();
    auto conn = sqlite::Connection::open(live_, sqlite::OpenMode::ReadOnly);
    if (!conn) return out;
    for (const auto& table : change_tables) {
      auto rows = db::plan_rows::rows(*conn, table, {}, json{{"effective_month", month}});
      out[table] = rows ? without_stamps(*rows) : json();
    }
    return out;
  };
  const std::string current = engine::month_text(today());
  const std::string past = engine::month_text(today() - std::chrono::months(1)).substr(0, 7);
  std::set<std::string> found;
  std::set<std::string> moved;
  for (const auto& [name, example] : doors()) {
    for (const auto& at : month_fields(example)) {
      const json::json_pointer pointer(at);
      const std::string month = example.at(pointer).get<std::string>().substr(0, 7) + "-01";
      fresh();
      const json before = rows_in(month);
      if (!run(name, example).reply.ok) continue;
      const json after = rows_in(month);
      if (after == before) continue;  // the month names no change
      found.insert(name);
      SCOPED_TRACE(fmt::format("{} {} in {}", name, at, example.dump()));

      fresh();
      json args = example;
      args[pointer] = past;
      const std::string bytes = file_bytes(live_);
      const Outcome out = run(name, args);
      ASSERT_FALSE(out.reply.ok) << "a past month was taken";
      const json rejection = json::parse(out.reply.json, nullptr, false);
      EXPECT_EQ(rejection.value("rule", ""), "month_past") << out.reply.json;
      EXPECT_EQ(rejection.value("field", ""), pointer.back()) << out.reply.json;
      EXPECT_EQ(rejection.value("figures", json()), json({{"earliest", current}, {"month", past + "-01"}}))
          << out.reply.json;
      EXPECT_TRUE(same_bytes(live_, bytes)) << "a refused call changed the file";

      // A row the call brought to the month from another one: stored in the
      // past month, it takes that month again.
      for (const auto& table : change_tables) {
        for (const auto& row : after[table]) {
          if (!row.contains("id") || std::ranges::any_of(before[table], [&](const json& b) { return b == row; })) {
            continue;
          }
          fresh();
          {
            auto conn = sqlite::Connection::open(live_, sqlite::OpenMode::ReadWrite);
            ASSERT_TRUE(conn);
            auto stored = db::plan_rows::rows(*conn, table, {"effective_month"}, {{"id", row["id"]}});
            ASSERT_TRUE(stored);
            // A row the call made, or one it changed in its own month.
            if (stored->empty() || (*stored)[0]["effective_month"] == month) continue;
            ASSERT_TRUE(db::plan_rows::update(*conn, table, {{"effective_month", past + "-01"}}, {{"id", row["id"]}}));
          }
          const Outcome kept = run(name, args);
          EXPECT_TRUE(kept.reply.ok) << "the month stored, sent again, was refused: " << kept.reply.json;
          moved.insert(name);
        }
      }
    }
  }
  // The walk found the doors of each kind of change, a clear of one included.
  for (const char* name : {"create_bill_schedule", "set_month_override", "create_income_adjustment",
                           "set_transfer_change", "clear_transfer_month", "create_sandbox_cutoff"}) {
    EXPECT_TRUE(found.contains(name)) << name << " was not found changing a month";
  }
  for (const char* name : {"update_bill_schedule", "update_income_adjustment"}) {
    EXPECT_TRUE(moved.contains(name)) << name << " was not found moving a change";
  }
}

TEST_F(FieldDoors, ATextThatReadsLikeACodeNeverSetsTheCode) {
  const std::string markers[] = {"confirm_required", "below the cards' combined minimum payments"};
  for (const auto& [name, command] : app::command_table()) {
    if (acts_outside_the_plan(name)) continue;
    auto it = examples_.find(name);
    if (it == examples_.end()) continue;
    for (const auto& example : it->second) {
      std::vector<std::string> texts;
      for (const auto& [key, value] : example.items()) {
        if (value.is_string()) texts.push_back("/" + key);
        if (value.is_object()) {
          for (const auto& [inner, v] : value.items()) {
            if (v.is_string()) texts.push_back("/" + key + "/" + inner);
          }
        }
      }
      fresh();
      for (const auto& at : texts) {
        for (const auto& marker : markers) {
          json args = example;
          args[json::json_pointer(at)] = marker;
          SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
          const Outcome out = run(name, args);
          if (out.reply.ok) {
            fresh();
            continue;
          }
          const json rejection = json::parse(out.reply.json, nullptr, false);
          if (rejection.is_object()) {
            EXPECT_EQ(rejection.value("code", ""), "error") << out.reply.json;
          }
        }
      }
    }
  }
}

// Every object a call sends below its arguments (a body, an object inside
// it such as a chart's series), as JSON pointers.
void objects_within(const json& value, const json::json_pointer& at, std::vector<json::json_pointer>& out) {
  if (value.is_object() && !at.empty()) out.push_back(at);
  if (value.is_object()) {
    for (const auto& [key, inner] : value.items()) objects_within(inner, at / key, out);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) objects_within(value[i], at / i, out);
  }
}

// A key a command does not read is refused, wherever the call sends an
// object (the argument object itself included), rather than dropped with
// success, in one form at every door; the example without it still
// succeeds.
TEST_F(FieldDoors, AKeyTheCommandDoesNotReadIsRefusedAndTheFileKept) {
  constexpr std::string_view kUnread = "amonut";
  bool walked = false;
  for (const auto& [name, command] : app::command_table()) {
    if (acts_outside_the_plan(name)) continue;
    auto it = examples_.find(name);
    if (it == examples_.end()) continue;  // reported by RobustExamples
    for (const auto& example : it->second) {
      std::vector<json::json_pointer> objects{json::json_pointer()};
      objects_within(example, json::json_pointer(), objects);
      walked = walked || objects.size() > 1;
      SCOPED_TRACE(fmt::format("{} {}", name, example.dump()));
      fresh();
      const Outcome as_given = run(name, example);
      EXPECT_TRUE(as_given.reply.ok) << "the example is refused: " << as_given.reply.json;
      for (const auto& at : objects) {
        fresh();
        const std::string before = file_bytes(live_);
        json args = example;
        args[at][std::string(kUnread)] = 5;
        SCOPED_TRACE(at.to_string());
        const Outcome out = run(name, args);
        EXPECT_FALSE(out.reply.ok) << out.reply.json;
        // One form at every door, wherever the key was sent.
        const json rejection = json::parse(out.reply.json, nullptr, false);
        EXPECT_EQ(rejection, json({{"code", "error"},
                                   {"detail", app::unknown_field_text(name, kUnread)},
                                   {"field", kUnread},
                                   {"rule", "unknown_field"}}));
        EXPECT_TRUE(same_bytes(live_, before)) << "a refused call changed the file";
      }
    }
  }
  EXPECT_TRUE(walked) << "no example sends an object";
}

}  // namespace
}  // namespace robust
