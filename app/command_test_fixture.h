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

class FixedToday : public db::Today {
 public:
  explicit FixedToday(engine::Date d) : d_(d) {}
  engine::Date local_today() const override { return d_; }

 private:
  engine::Date d_;
};

// Answers from the test: its folder as the application data folder and its
// plan file; posted work runs at once.
class TestHost : public Host {
 public:
  TestHost(std::filesystem::path dir, std::string plan) : dir_(std::move(dir)), plan_(std::move(plan)) {}
  std::expected<std::filesystem::path, std::string> app_data_dir() override { return dir_; }
  std::expected<std::string, std::string> plan_path() override { return plan_; }
  std::string version() override { return MERIVANE_VERSION; }
  void request_exit(int) override {}
  void post_to_main(std::function<void()> fn) override { fn(); }

 private:
  std::filesystem::path dir_;
  std::string plan_;
};

// Today is 15 June 2026 in every test, so the current month is 2026-06-01.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/merivane-commands-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "plan.db").string();
    host_ = std::make_unique<TestHost>(dir_, path_);
    db::set_today_source(&today_);
    ASSERT_TRUE(db::create_fresh_db(path_)) << "fresh plan file";
  }

  void TearDown() override {
    host_.reset();
    db::set_today_source(nullptr);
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
  // The host of every call; a test may block it.
  std::unique_ptr<TestHost> host_;
  FixedToday today_{engine::make_date(2026, 6, 15)};
};

}  // namespace app::testing_support
