// A plan file in a temporary folder, a fixed "today" and a synchronous host,
// for tests that drive commands through the dispatcher.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "db-writer/db_writer.h"
#include "db-writer/plan_rows.h"
#include "sqlite/sqlite.h"

namespace app::testing_support {

// Answers from the test: its folder as the application data folder, its plan
// file and the day it sets; posted work runs at once.
class TestHost : public Host {
 public:
  TestHost(std::filesystem::path dir, std::string plan, engine::Date today)
      : dir_(std::move(dir)), plan_(std::move(plan)), today_(today) {}
  std::expected<std::filesystem::path, std::string> app_data_dir() override { return dir_; }
  std::expected<std::string, std::string> plan_path() override { return plan_; }
  engine::Date today() override { return today_; }
  void set_today(engine::Date today) { today_ = today; }
  std::string version() override { return MERIVANE_VERSION; }
  void request_exit(int) override {}
  void post_to_main(std::function<void()> fn) override { fn(); }

 private:
  std::filesystem::path dir_;
  std::string plan_;
  engine::Date today_;
};

// A call that must be refused with a CommandError carrying `detail` (the
// argument decoders' refusals among them).
struct Refusal {
  std::string command;
  nlohmann::json args;
  std::string detail;
};

// A rejection's code and detail alone: what the tests of a refusal's words
// compare (what it is about, `rule`, `field`, `kind` and `figures`, is held
// by app/refusal_fields_test.cc).
inline nlohmann::json code_and_detail(const nlohmann::json& rejection) {
  if (!rejection.is_object()) return rejection;
  nlohmann::json out = nlohmann::json::object();
  for (const char* key : {"code", "detail"}) {
    if (rejection.contains(key)) out[key] = rejection[key];
  }
  return out;
}

// Today is 15 June 2026 in every test unless it sets another day on the host,
// so the current month is 2026-06-01.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/merivane-commands-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "plan.db").string();
    host_ = std::make_unique<TestHost>(dir_, path_, engine::make_date(2026, 6, 15));
    ASSERT_TRUE(db::create_fresh_db(path_, host_->today())) << "fresh plan file";
  }

  void TearDown() override {
    host_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Runs a command and returns its settled reply; the handlers of these
  // commands settle before they return.
  Reply call(std::string_view name, const nlohmann::json& args) {
    int settled = 0;
    Reply out;
    dispatch(*host_, name, args, [&](Reply r) {
      ++settled;
      out = std::move(r);
    });
    EXPECT_EQ(settled, 1) << name;
    return out;
  }

  nlohmann::json answer(std::string_view name, const nlohmann::json& args) {
    auto r = call(name, args);
    EXPECT_TRUE(r.ok) << name << " " << args.dump() << " -> " << r.json;
    return nlohmann::json::parse(r.json);
  }

  // The plan file straight, outside any command (see db-writer/plan_rows.h):
  // a write opens the file for writing, a read opens it read-only.
  template <typename Step>
  auto on_file(sqlite::OpenMode mode, Step step) {
    auto conn = sqlite::Connection::open(path_, mode);
    EXPECT_TRUE(conn) << path_;
    if (!conn) return decltype(step(*conn))(std::unexpect, conn.error());
    auto r = step(*conn);
    EXPECT_TRUE(r) << r.error().message;
    return r;
  }
  void add_rows(std::string_view table, const nlohmann::json& rows) {
    on_file(sqlite::OpenMode::ReadWrite, [&](auto& c) { return db::plan_rows::insert(c, table, rows); });
  }
  void set_rows(std::string_view table, const nlohmann::json& values,
                const nlohmann::json& where = nlohmann::json::object()) {
    on_file(sqlite::OpenMode::ReadWrite, [&](auto& c) { return db::plan_rows::update(c, table, values, where); });
  }
  void remove_rows(std::string_view table, const nlohmann::json& where = nlohmann::json::object()) {
    on_file(sqlite::OpenMode::ReadWrite, [&](auto& c) { return db::plan_rows::erase(c, table, where); });
  }
  nlohmann::json stored_rows(std::string_view table, const std::vector<std::string>& columns = {},
                             const nlohmann::json& where = nlohmann::json::object(),
                             const std::vector<std::string>& order_by = {}) {
    return on_file(sqlite::OpenMode::ReadOnly,
                   [&](auto& c) { return db::plan_rows::rows(c, table, columns, where, order_by); })
        .value_or(nlohmann::json());
  }
  void run_script(std::string_view script) {
    on_file(sqlite::OpenMode::ReadWrite, [&](auto& c) { return db::plan_rows::run_script(c, script); });
  }
  // The plan file's bytes, to show that a refused call wrote nothing at all.
  std::string file_bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Runs a call that must be refused with `rejection` (its code and detail)
  // and leave the plan file byte for byte as it was.
  void expect_refused(std::string_view name, const nlohmann::json& args, const nlohmann::json& rejection) {
    const auto before = file_bytes();
    auto r = call(name, args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(code_and_detail(nlohmann::json::parse(r.json)), rejection);
    EXPECT_TRUE(file_bytes() == before) << name << ": the plan file changed";
  }
  // Runs each of `calls` as `expect_refused` does: the exact rejection, and
  // the plan file byte for byte as it was.
  void expect_refusals(const std::vector<Refusal>& calls) {
    for (const auto& c : calls) {
      SCOPED_TRACE(c.command + " " + c.args.dump());
      expect_refused(c.command, c.args, nlohmann::json{{"code", "error"}, {"detail", c.detail}});
    }
  }
  std::int64_t schema_version() {
    return on_file(sqlite::OpenMode::ReadOnly, [](auto& c) { return db::plan_rows::schema_version(c); }).value_or(-1);
  }
  void set_schema_version(std::int64_t version) {
    on_file(sqlite::OpenMode::ReadWrite, [&](auto& c) { return db::plan_rows::set_schema_version(c, version); });
  }
  void drop_table(std::string_view table) {
    on_file(sqlite::OpenMode::ReadWrite, [&](auto& c) { return db::plan_rows::drop_table(c, table); });
  }
  void refuse(std::string_view table, db::plan_rows::Change change, std::string_view message, bool after = false) {
    on_file(sqlite::OpenMode::ReadWrite,
            [&](auto& c) { return db::plan_rows::refuse(c, table, change, message, after); });
  }
  std::int64_t count_rows(std::string_view table, const nlohmann::json& where = nlohmann::json::object()) {
    return on_file(sqlite::OpenMode::ReadOnly, [&](auto& c) { return db::plan_rows::count(c, table, where); })
        .value_or(-1);
  }

  std::filesystem::path dir_;
  std::string path_;
  // The host of every call; a test may block it or set its day.
  std::unique_ptr<TestHost> host_;
};

}  // namespace app::testing_support
