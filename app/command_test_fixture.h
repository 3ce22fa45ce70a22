// A plan file in a temporary folder, a fixed "today" and a synchronous host,
// for tests that drive commands through the dispatcher.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app.h"
#include "db-writer/db_writer.h"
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

  // Changes the file directly, outside any command.
  void exec(const std::string& sql) {
    auto conn = sqlite::Connection::open(path_, sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(conn);
    auto r = conn->exec(sql);
    ASSERT_TRUE(r) << sql << ": " << r.error().message;
  }

  std::filesystem::path dir_;
  std::string path_;
  // The host of every call; a test may block it or set its day.
  std::unique_ptr<TestHost> host_;
};

}  // namespace app::testing_support
