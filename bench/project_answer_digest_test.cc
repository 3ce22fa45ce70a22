// The `project` answer of the heavy plan, byte for byte. The load, the
// projection, the JSON writer and the runner's output are tuned for speed;
// any such change must leave every byte of the answer as it was, and this
// digest of the whole text (taken before the tuning began) is what shows
// that it did.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/app.h"
#include "bench/answer_digest_fixture.h"
#include "bench/command_host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The answer of `project` from June 2026 to January 2069 on the heavy plan
// written around June 2026. Both ends are given, so neither the clock nor
// the settings row moves the months answered.
constexpr std::string_view kArgs = R"({"req":{"start_month":"2026-06","end_month":"2069-01"}})";
constexpr std::size_t kAnswerBytes = 3788289;
constexpr std::uint64_t kAnswerDigest = 12325329639814589365ull;

using bench::testing::fnv1a;

class HeavyPlanAnswer : public bench::testing::HeavyPlanTest {};

TEST_F(HeavyPlanAnswer, InProcessAnswerKeepsItsBytes) {
  bench::BenchHost host(db_path());
  app::Reply reply;
  app::dispatch(host, "project", nlohmann::json::parse(kArgs), [&](app::Reply r) { reply = std::move(r); });

  ASSERT_TRUE(reply.ok) << reply.json.substr(0, 500);
  EXPECT_EQ(reply.json.size(), kAnswerBytes);
  EXPECT_EQ(fnv1a(reply.json), kAnswerDigest);
}

// The runner prints the same text, followed by one newline.
TEST_F(HeavyPlanAnswer, RunnerPrintsTheSameBytes) {
  const fs::path out_path = *dir_ / "stdout";
  std::vector<std::string> env_text = {"MERIVANE_DB=" + db_path(), "XDG_DATA_HOME=" + (*dir_ / "data").string(),
                                       "HOME=" + dir_->string(), "TZ=UTC"};
  std::vector<std::string> argv_text = {MERIVANE_CMD, "--no-startup", "project", std::string(kArgs)};
  std::vector<char*> envp, argv;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, MERIVANE_CMD, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(rc, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::ifstream in(out_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string out = text.str();
  ASSERT_TRUE(out.ends_with('\n')) << out.substr(0, 500);
  out.pop_back();
  EXPECT_EQ(out.size(), kAnswerBytes);
  EXPECT_EQ(fnv1a(out), kAnswerDigest);
}

}  // namespace
