// One rule, one form of sentence at every door: each body field a command
// reads (found from its body reader's reads, app::FieldLog, on the examples
// of testdata/examples.json) is left out and sent as a value of another
// kind (and a label or name sent blank), and every refusal answered is
// sorted by its rule and by how its sentence stands: bare ("label
// required"), behind "invalid: ", or behind the command's name
// ("update_bill: invalid: ..."). A rule answered in two
// of those forms fails, naming a door of each, so a group of commands that
// words its refusals its own way is found without being named here.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/app.h"
#include "app/body_fields.h"
#include "robust/door_fixture.h"
#include "robust/harness.h"

namespace robust::refusal_forms {

using nlohmann::json;

// How a refusal's sentence stands in its detail.
std::string form_of(std::string_view command, std::string_view detail) {
  if (detail.starts_with(std::string(command) + ": ")) return "behind the command's name";
  if (detail.starts_with("invalid: ")) return "behind \"invalid: \"";
  return "bare";
}

class RefusalForms : public DoorFixture {
 protected:
  Outcome run(std::string_view name, const json& args) {
    RecordingHost host(dir_, live_);
    return call(host, name, args);
  }
};

// The texts a user names an item with: a blank one is refused by the
// writers' check (db::check_label), where a missing one is refused by the
// body reader; both are the one rule "{key} required".
const std::set<std::string, std::less<>> kNames = {"label", "name"};

TEST_F(RefusalForms, EachRuleIsAnsweredInOneFormAtEveryDoor) {
  // rule -> form -> a door that answered it so.
  std::map<std::string, std::map<std::string, std::string>> forms;
  std::set<std::string> walked;
  std::set<std::string> blank_refused;
  for (const auto& [name, command] : app::command_table()) {
    const bool takes_body = std::find(command.keys.begin(), command.keys.end(), "body") != command.keys.end();
    auto it = examples_.find(name);
    if (!takes_body || acts_outside_the_plan(name) || it == examples_.end()) continue;
    for (const auto& example : it->second) {
      if (!example.contains("body") || !example.at("body").is_object()) continue;
      ASSERT_TRUE(copy_plan(start_, live_));
      app::FieldLog log;
      (void)run(name, example);
      std::set<std::string> keys;
      std::vector<std::pair<std::string, app::FieldKind>> reads;
      for (const auto& read : log.reads) {
        // Top-level fields of the body only.
        if (read.object != example.at("body") || !keys.insert(read.key).second) continue;
        reads.emplace_back(read.key, read.kind);
      }
      for (const auto& [key, kind] : reads) {
        enum class Send { LeftOut, WrongType, Blank };
        for (const Send send : {Send::LeftOut, Send::WrongType, Send::Blank}) {
          json args = example;
          if (send == Send::LeftOut) {
            if (!args["body"].contains(key)) continue;
            args["body"].erase(key);
          } else if (send == Send::WrongType) {
            args["body"][key] = wrong_type(kind);
          } else {
            if (kind != app::FieldKind::Text || !kNames.contains(key)) continue;
            args["body"][key] = "  ";
          }
          ASSERT_TRUE(copy_plan(start_, live_));
          const std::string before = file_bytes(live_);
          const Outcome out = run(name, args);
          if (out.reply.ok) continue;  // an optional field left out
          EXPECT_TRUE(same_bytes(live_, before)) << name << " " << args.dump() << " changed the file";
          const json rejection = json::parse(out.reply.json, nullptr, false);
          if (!rejection.is_object() || !rejection.contains("rule")) continue;
          walked.insert(name);
          if (send == Send::Blank) blank_refused.insert(name);
          const std::string rule = rejection.at("rule");
          forms[rule].emplace(form_of(name, rejection.value("detail", "")),
                              fmt::format("{} {} -> {}", name, args.at("body").dump(), rejection.value("detail", "")));
        }
      }
    }
  }
  for (const auto& [rule, seen] : forms) {
    if (seen.size() < 2) continue;
    std::string doors;
    for (const auto& [form, door] : seen) doors += fmt::format("\n  {}: {}", form, door);
    ADD_FAILURE() << "rule \"" << rule << "\" is answered in " << seen.size() << " forms:" << doors;
  }
  // The walk reached the groups that once answered in forms of their own.
  for (const char* name : {"create_bill", "update_income_stream", "create_transfer", "preview_delete", "cc_set_mode"}) {
    EXPECT_TRUE(walked.contains(name)) << "no refusal made at " << name;
  }
  // A blank label reached the writers' check at a create and an update.
  for (const char* name : {"create_bill", "update_income_stream"}) {
    EXPECT_TRUE(blank_refused.contains(name)) << "no blank label refused at " << name;
  }
}

}  // namespace robust::refusal_forms
