// What the answer digest tests share: the heavy plan written around June
// 2026 into a temporary folder once for each test suite, and the digest an
// answer is pinned by.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench/heavy_plan.h"
#include "engine/engine.h"

namespace bench::testing {

// FNV-1a over the whole text: not a secure hash, but any changed, missing or
// extra byte moves it.
inline std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

class HeavyPlanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/merivane-digest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = new std::filesystem::path(tmpl);
    auto r = write_heavy_plan(db_path(), engine::make_date(2026, 6, 1));
    ASSERT_TRUE(r) << r.error();
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }
  static std::string db_path() { return (*dir_ / "heavy.db").string(); }

  // The suite's folder, which holds the plan file.
  inline static std::filesystem::path* dir_ = nullptr;
};

}  // namespace bench::testing
