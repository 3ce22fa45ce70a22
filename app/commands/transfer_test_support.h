// Test support for the transfer commands: a small household and a snapshot
// of the whole file, to show that a refused or previewed change leaves no
// trace behind.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/command_test_fixture.h"
#include "db-loader/db_loader.h"
#include "sqlite/sqlite.h"

namespace app::testing_support {

class TransferTest : public CommandTest {
 protected:
  // Every row of every table, `sqlite_sequence` included, keyed by table.
  nlohmann::json whole_file() {
    return on_file(sqlite::OpenMode::ReadOnly, [](auto& c) { return db::plan_rows::whole_file(c, true); })
        .value_or(nlohmann::json());
  }

  // The rejection value of a call that must fail.
  nlohmann::json rejection(std::string_view name, const nlohmann::json& args) {
    auto r = call(name, args);
    EXPECT_FALSE(r.ok) << name << " " << args.dump() << " -> " << r.json;
    return code_and_detail(nlohmann::json::parse(r.json));
  }

  static nlohmann::json error(const std::string& detail) { return {{"code", "error"}, {"detail", detail}}; }
};

}  // namespace app::testing_support
