// The refusals every door of a kind must make, walked over the whole command
// table from the valid example of each command (testdata/examples.json), so a
// command added later is walked without anyone remembering it:
// - a command that names a record by id, whether it writes, previews or
//   reads, refuses an id that names nothing ("{kind} {id} not found");
// - a command that names an account money would move through refuses a
//   closed one ("account {id} is closed");
// - a chart series of one record refuses a missing or null source.
// Each refusal leaves the plan file byte for byte as it was.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/app.h"
#include "db-writer/plan_rows.h"
#include "robust/door_fixture.h"
#include "robust/harness.h"

namespace robust {
namespace {

using nlohmann::json;

// Doors whose refusal of an account that is not there is a sentence the page
// shows as it stands rather than "account {id} not found": the transfer
// form speaks of the pair of accounts in words of its own.
const std::map<std::string, std::string, std::less<>> kOwnAccountNotFound = {
    {"create_transfer", "That account no longer exists. Choose another one."},
    {"update_transfer", "That account no longer exists. Choose another one."},
    {"preview_transfer", "That account no longer exists. Choose another one."},
};

// Accounts a command names without moving money through them: the account
// record itself (its name, its balance, its closing and reopening, its
// delete).
const std::set<std::string, std::less<>> kAccountItself = {
    "update_account:/accountId",      "update_balance:/accountId", "delete_account:/accountId",
    "close_account_check:/accountId", "close_account:/accountId",  "reopen_account:/accountId",
};

bool is_id_key(std::string_view key) { return key == "id" || key.ends_with("_id") || key.ends_with("Id"); }

bool is_account_key(std::string_view key) { return key == "accountId" || key.ends_with("account_id"); }

// The JSON pointers of the integer ids an argument object holds.
void id_pointers(const json& value, const std::string& path, std::vector<std::string>& out) {
  if (value.is_object()) {
    for (const auto& [key, v] : value.items()) {
      const std::string here = path + "/" + key;
      if (is_id_key(key) && v.is_number_integer()) {
        out.push_back(here);
      } else {
        id_pointers(v, here, out);
      }
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) id_pointers(value[i], path + "/" + std::to_string(i), out);
  }
}

std::string last_key(const std::string& pointer) { return pointer.substr(pointer.rfind('/') + 1); }

std::string detail_of(const app::Reply& reply) {
  const json value = json::parse(reply.json);
  return value.is_object() ? value.value("detail", "") : value.dump();
}

class DoorRefusals : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& row : json::parse(app::describe_command_table())) {
      if (row.at("access") != "read") writes_.insert(row.at("name").get<std::string>());
    }
    for (const auto& [name, handler] : app::command_table()) {
      auto it = examples_.find(name);
      if (it == examples_.end()) continue;
      for (const json& example : it->second) {
        std::vector<std::string> pointers;
        id_pointers(example, "", pointers);
        for (auto& pointer : pointers) ids_.push_back({name, example, std::move(pointer)});
      }
    }
  }

  // Runs `args` on a fresh copy of the start plan after `prepare` changed it.
  // Answers the reply and whether the file's bytes changed during the call.
  template <typename Prepare>
  std::pair<app::Reply, bool> run_fresh(const std::string& name, const json& args, Prepare prepare) {
    EXPECT_TRUE(copy_plan(start_, live_));
    prepare();
    const std::string before = file_bytes(live_);
    RecordingHost host(dir_, live_);
    Outcome outcome = call(host, name, args);
    EXPECT_EQ(outcome.settled, 1) << name;
    return {outcome.reply, !same_bytes(live_, before)};
  }

  // Each write command's examples with the id pointers they hold.
  template <typename Visit>
  void each_write_example_id(Visit visit) {
    for (const auto& id : ids_) {
      if (writes_.contains(id.command)) visit(id.command, id.example, id.pointer);
    }
  }

  // An id of one example of any command, read or write.
  struct ExampleId {
    std::string command;
    json example;
    std::string pointer;
  };
  std::vector<ExampleId> ids_;

  std::set<std::string, std::less<>> writes_;
};

TEST_F(DoorRefusals, ARecordThatDoesNotExistIsRefusedAtEveryDoor) {
  constexpr std::int64_t kNothing = 987654321;
  std::size_t walked = 0;
  for (const auto& [name, example, pointer] : ids_) {
    const std::string door = name + ":" + pointer;
    json args = example;
    args[json::json_pointer(pointer)] = kNothing;
    auto [reply, wrote] = run_fresh(name, args, [] {});
    ++walked;
    EXPECT_FALSE(reply.ok) << door << " took an id that names nothing: " << abbreviate(args) << " -> " << reply.json;
    EXPECT_FALSE(wrote) << door << ": the call changed the file";
    if (reply.ok) continue;
    const json error = json::parse(reply.json);
    EXPECT_EQ(error.value("code", ""), "error") << door << ": " << reply.json;
    // Usually the id itself; an update through a what-if session that does
    // not exist names the item it cannot find there.
    const std::string detail = detail_of(reply);
    const auto own = kOwnAccountNotFound.find(name);
    const bool own_sentence = own != kOwnAccountNotFound.end() && is_account_key(last_key(pointer)) &&
                              detail.find(own->second) != std::string::npos;
    EXPECT_TRUE(own_sentence || detail.find(" not found") != std::string::npos) << door << ": " << reply.json;
  }
  EXPECT_GT(walked, 0u);
}

TEST_F(DoorRefusals, AClosedAccountIsRefusedWhereMoneyWouldMoveThroughIt) {
  std::size_t walked = 0;
  each_write_example_id([&](const std::string& name, const json& example, const std::string& pointer) {
    const std::string door = name + ":" + pointer;
    if (!is_account_key(last_key(pointer)) || kAccountItself.contains(door)) return;
    const std::int64_t account = example[json::json_pointer(pointer)].get<std::int64_t>();
    // Only an example the open plan takes shows what closing the account
    // changes.
    auto [open_reply, open_wrote] = run_fresh(name, example, [] {});
    if (!open_reply.ok) return;
    auto [reply, wrote] = run_fresh(name, example, [&] {
      auto conn = sqlite::Connection::open(live_, sqlite::OpenMode::ReadWrite);
      ASSERT_TRUE(conn);
      ASSERT_TRUE(db::plan_rows::update(*conn, "accounts", {{"is_active", 0}}, {{"id", account}}));
    });
    ++walked;
    EXPECT_FALSE(reply.ok) << door << " took closed account " << account << ": " << reply.json;
    if (reply.ok) return;
    // The writers name the account; the transfer doors speak to the user in a
    // sentence of their own about the pair of accounts.
    const std::string detail = detail_of(reply);
    EXPECT_TRUE(detail.find(fmt::format("account {} is closed", account)) != std::string::npos ||
                detail.find("One of these accounts is closed. Choose an open account.") != std::string::npos)
        << door << ": " << reply.json;
    EXPECT_FALSE(wrote) << door << ": a refused call changed the file";
  });
  EXPECT_GT(walked, 0u);
}

// A series that draws one record (an account, a stream, a bill) draws
// nothing without it: wherever a series is written, a missing or null source
// is refused, never stored as none.
TEST_F(DoorRefusals, ASeriesOfOneRecordIsRefusedWithoutItsSource) {
  bool walked = false;
  each_write_example_id([&](const std::string& name, const json& example, const std::string& pointer) {
    if (last_key(pointer) != "source_id") return;
    walked = true;
    const json::json_pointer at(pointer);
    for (const bool as_null : {false, true}) {
      json args = example;
      if (as_null) {
        args[at] = nullptr;
      } else {
        args[at.parent_pointer()].erase("source_id");
      }
      SCOPED_TRACE(fmt::format("{} {}", name, args.dump()));
      auto [reply, changed] = run_fresh(name, args, [] {});
      EXPECT_FALSE(reply.ok) << reply.json;
      EXPECT_NE(detail_of(reply).find("source_id required"), std::string::npos) << reply.json;
      EXPECT_FALSE(changed) << "a refused call changed the file";
    }
  });
  EXPECT_TRUE(walked) << "no example in robust/testdata/examples.json names a series' source";
}

}  // namespace
}  // namespace robust
