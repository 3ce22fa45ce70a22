// The fixture of the tests that knock at every command's door: a folder of
// its own, the start plan written there once (each case copies it to the
// live plan it runs on), and the example bodies of every command.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app.h"
#include "app/body_fields.h"
#include "robust/harness.h"

namespace robust {

// A value of another JSON type than a field of `kind` reads.
inline nlohmann::json wrong_type(app::FieldKind kind) {
  switch (kind) {
    case app::FieldKind::Text:
    case app::FieldKind::Note:
    case app::FieldKind::Date: return 5;
    case app::FieldKind::Number:
    case app::FieldKind::Integer: return "7";
    case app::FieldKind::Flag: return "yes";
    case app::FieldKind::List: return nlohmann::json::object({{"0", 1}});
  }
  return nlohmann::json::array();
}

// A folder of the test's own with the start plan written in it, and the
// path of the live plan a case runs on (`Base`: the test kind, plain or
// with a parameter).
template <class Base = ::testing::Test>
class StartPlanFixture : public Base {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/merivane-doors-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    start_ = (dir_ / "start.db").string();
    live_ = (dir_ / "plan.db").string();
    app::disable_instance_detection();
    auto written = make_start_plan(start_);
    ASSERT_TRUE(written) << written.error();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path dir_;
  std::string start_;
  std::string live_;
};

// The start plan, and the example bodies of every command.
class DoorFixture : public StartPlanFixture<> {
 protected:
  void SetUp() override {
    StartPlanFixture::SetUp();
    if (HasFatalFailure()) return;
    auto text = read_testdata("examples.json");
    ASSERT_TRUE(text) << text.error();
    const nlohmann::json all = nlohmann::json::parse(*text);
    for (const auto& [name, list] : all.items()) {
      if (!name.starts_with("_")) examples_[name] = list;
    }
  }

  // Each command's example bodies, by its name.
  std::map<std::string, nlohmann::json, std::less<>> examples_;
};

}  // namespace robust
