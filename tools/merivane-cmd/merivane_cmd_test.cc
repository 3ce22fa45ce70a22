// Runs the built merivane-cmd on databases in a temporary folder and checks
// its contract: JSON on stdout, exit 0 / 1 / 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "sqlite/sqlite.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct CmdRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class MerivaneCmd : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/merivane-cmd-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    db_ = dir_ / "plan.db";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the binary with MERIVANE_DB set to this test's file and the
  // application data folder inside the temporary folder.
  CmdRun run(const std::vector<std::string>& args) {
    std::vector<std::string> env_text = {"MERIVANE_DB=" + db_.string(), "XDG_DATA_HOME=" + (dir_ / "data").string(),
                                         "HOME=" + dir_.string(), "TZ=UTC"};
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text = {MERIVANE_CMD};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    auto out_path = dir_ / "stdout";
    auto err_path = dir_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    CmdRun r;
    int rc = posix_spawn(&pid, MERIVANE_CMD, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
  }

  nlohmann::json out_json(const CmdRun& r) {
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out;
    return j;
  }

  fs::path dir_;
  fs::path db_;
};

TEST_F(MerivaneCmd, HelpListsTheTableAndExitsZero) {
  auto r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  project\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  mark_complete\n"), std::string::npos) << r.out;
}

TEST_F(MerivaneCmd, BadUsageExitsTwoWithUsageOnStderr) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--no-startup"}, {"project", "{not json"}, {"project", "{}", "extra"}, {"--frobnicate", "project"}}) {
    auto r = run(args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("usage: merivane-cmd"), std::string::npos) << r.err;
  }
}

TEST_F(MerivaneCmd, UnknownCommandIsRejectedAsAPlainString) {
  auto r = run({"--no-startup", "List_bills"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(out_json(r), "Command List_bills not found");
}

TEST_F(MerivaneCmd, ProjectAnswersOnAFreshDatabase) {
  auto r = run({"project", R"({"req":{}})"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto j = out_json(r);
  EXPECT_TRUE(j.is_object()) << r.out.substr(0, 200);
  EXPECT_TRUE(fs::exists(db_));
}

TEST_F(MerivaneCmd, ArgsDefaultToAnEmptyObject) {
  // `project` needs its `req` key, so a call without ARGS_JSON is an argument
  // rejection, not a usage error.
  auto r = run({"project"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(out_json(r), "invalid args `req` for command `project`: command project missing required key req");
}

TEST_F(MerivaneCmd, ProjectOnANewerSchemaRejectsWithTheLoaderText) {
  {
    auto conn = sqlite::Connection::open(db_.string(), sqlite::OpenMode::Create);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec("CREATE TABLE t (x); PRAGMA user_version = 9;"));
  }
  // The plan load refuses the version; without an end month the settings
  // read comes first and meets the same gate.
  auto r = run({"project", R"({"req":{"end_month":"2040-01"}})"});
  EXPECT_EQ(r.status, 1) << r.out;
  auto j = out_json(r);
  EXPECT_EQ(j["code"], "error");
  EXPECT_TRUE(j["detail"].get<std::string>().starts_with("load projection: ")) << r.out;
  EXPECT_NE(j["detail"].get<std::string>().find("v9"), std::string::npos) << r.out;

  r = run({"project", R"({"req":{}})"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(out_json(r)["detail"].get<std::string>().starts_with("settings: ")) << r.out;
}

TEST_F(MerivaneCmd, CompletionRoundTripThroughTheRunner) {
  ASSERT_EQ(run({"project", R"({"req":{}})"}).status, 0);
  auto r = run({"--no-startup", "mark_complete", R"({"eventType":"bill","eventId":4,"month":"2031-03"})"});
  ASSERT_EQ(r.status, 0) << r.out;
  auto row = out_json(r);
  EXPECT_EQ(row["month"], "2031-03-01");
  EXPECT_EQ(row["event_id"], 4);

  r = run({"--no-startup", "mark_complete", R"({"eventType":"bill","eventId":4,"month":"2031-13"})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(out_json(r)["detail"], "bad month: input is out of range");

  r = run({"--no-startup", "mark_incomplete", R"({"eventType":"bill","eventId":4,"month":"2031-03-01"})"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(out_json(r), nullptr);
}

TEST_F(MerivaneCmd, IncomeCommandsRunOnARealFile) {
  ASSERT_EQ(run({"project", R"({"req":{}})"}).status, 0);
  {
    auto conn = sqlite::Connection::open(db_.string(), sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec("INSERT INTO accounts (id, name, type, is_active) VALUES (1, 'Checking', 'checking', 1)"));
  }
  auto ok = [&](const std::string& command, const std::string& args) {
    auto r = run({"--no-startup", command, args});
    EXPECT_EQ(r.status, 0) << command << " " << r.out << r.err;
    return out_json(r);
  };
  auto help = run({"--help"}).out;
  for (const char* name :
       {"create_income_stream", "update_income_stream", "delete_income_stream", "create_income_adjustment",
        "update_income_adjustment", "delete_income_adjustment", "preview_income_change", "list_income_streams",
        "list_scenario_income_streams", "list_adjustments"}) {
    EXPECT_NE(help.find(std::string("  ") + name + "\n"), std::string::npos) << name;
  }

  auto stream =
      ok("create_income_stream", R"({"body":{"scenario_id":1,"label":"Salary","amount":3000,"start_month":"2031-01",)"
                                 R"("deposit_account_id":1}})");
  const auto id = std::to_string(stream["id"].get<int>());
  EXPECT_EQ(ok("update_income_stream", R"({"streamId":)" + id + R"(,"body":{"amount":3100}})")["amount"], 3100.0);
  auto adj = ok("create_income_adjustment",
                R"({"body":{"income_stream_id":)" + id + R"(,"effective_month":"2031-09","percent":3}})");
  const auto adj_id = std::to_string(adj["id"].get<int>());
  EXPECT_EQ(ok("update_income_adjustment", R"({"adjId":)" + adj_id + R"(,"body":{"percent":4}})")["percent"], 4.0);
  auto preview = ok("preview_income_change", R"({"body":{"income_stream_id":)" + id +
                                                 R"(,"effective_month":"2031-09","new_amount":3500,"count":1}})");
  EXPECT_EQ(preview["onward"].size(), 2u) << preview.dump();
  EXPECT_EQ(ok("list_income_streams", "{}").size(), 1u);
  EXPECT_EQ(ok("list_scenario_income_streams", R"({"scenarioId":1})").size(), 1u);
  EXPECT_EQ(ok("list_adjustments", R"({"streamId":)" + id + "}").size(), 1u);
  EXPECT_EQ(ok("delete_income_adjustment", R"({"adjId":)" + adj_id + "}"), nullptr);
  EXPECT_EQ(ok("delete_income_stream", R"({"streamId":)" + id + "}"), nullptr);

  auto r = run({"--no-startup", "create_income_adjustment",
                R"({"body":{"income_stream_id":)" + id + R"(,"effective_month":"2031-9","new_amount":1}})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(out_json(r)["detail"], "create_income_adjustment: invalid: bad month: 2031-9");
}

// Every what-if command once, in the order the page would send them, on a
// real file through the runner.
TEST_F(MerivaneCmd, SandboxCommandsThroughTheRunner) {
  ASSERT_EQ(run({"project", R"({"req":{}})"}).status, 0);
  {
    auto conn = sqlite::Connection::open(db_.string(), sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(
        conn->exec("INSERT INTO accounts (id, name, type, current_balance) VALUES (1, 'Checking', 'checking', 0);"
                   "INSERT INTO income_streams (id, scenario_id, label, amount, start_month) VALUES "
                   "(1, 1, 'Pay', 100, '2026-01-01');"
                   "INSERT INTO bills (id, label, default_amount, start_month) VALUES (1, 'Rent', 50, '2026-01-01')"));
  }
  auto ok = [&](const std::vector<std::string>& args) {
    std::vector<std::string> full = {"--no-startup"};
    full.insert(full.end(), args.begin(), args.end());
    auto r = run(full);
    EXPECT_EQ(r.status, 0) << args[0] << " " << r.out << r.err;
    return out_json(r);
  };
  const auto s = ok({"create_sandbox", R"({"body":{"label":"Try"}})"})["id"].dump();
  EXPECT_EQ(ok({"update_sandbox", R"({"sandboxId":)" + s + R"(,"body":{"color":"teal"}})"})["color"], "teal");
  const auto stream = ok({"create_sandbox_stream",
                          R"({"sandboxId":)" + s + R"(,"body":{"label":"Side","amount":10,"start_month":"2031-07"}})"});
  EXPECT_EQ(stream["start_month"], "2031-07-01");
  const auto st = stream["id"].dump();
  EXPECT_EQ(
      ok({"update_sandbox_stream", R"({"sandboxId":)" + s + R"(,"streamId":)" + st +
                                       R"(,"body":{"label":"Side","amount":20,"start_month":"2031-07"}})"})["amount"],
      20.0);
  const auto bill = ok({"create_sandbox_bill",
                        R"({"sandboxId":)" + s + R"(,"body":{"label":"Gym","amount":5,"start_month":"2031-07-01"}})"});
  const auto b = bill["id"].dump();
  EXPECT_EQ(ok({"update_sandbox_bill",
                R"({"sandboxId":)" + s + R"(,"billId":)" + b +
                    R"(,"body":{"label":"Gym","amount":6,"start_month":"2031-07"}})"})["default_amount"],
            6.0);
  EXPECT_EQ(
      ok({"create_sandbox_cutoff",
          R"({"sandboxId":)" + s + R"(,"body":{"income_stream_id":1,"cutoff_month":"2031-09"}})"})["cutoff_month"],
      "2031-09-01");
  EXPECT_EQ(ok({"create_sandbox_bill_stop",
                R"({"sandboxId":)" + s + R"(,"body":{"bill_id":1,"stop_month":"2031-10"}})"})["stop_month"],
            "2031-10-01");
  EXPECT_EQ(ok({"list_sandboxes"}).size(), 1u);
  for (std::string list :
       {"list_sandbox_streams", "list_sandbox_bills", "list_sandbox_cutoffs", "list_sandbox_bill_stops"}) {
    EXPECT_EQ(ok({list, R"({"sandboxId":)" + s + "}"}).size(), 1u) << list;
  }
  const auto copy = ok({"duplicate_sandbox", R"({"sandboxId":)" + s + R"(,"body":{"label":"Copy"}})"})["id"].dump();
  EXPECT_EQ(ok({"list_sandbox_cutoffs", R"({"sandboxId":)" + copy + "}"}).size(), 1u);
  EXPECT_EQ(ok({"delete_sandbox_cutoff", R"({"sandboxId":)" + s + R"(,"streamId":1})"}), nullptr);
  EXPECT_EQ(ok({"delete_sandbox_bill_stop", R"({"sandboxId":)" + s + R"(,"billId":1})"}), nullptr);
  EXPECT_EQ(ok({"delete_sandbox_stream", R"({"sandboxId":)" + s + R"(,"streamId":)" + st + "}"}), nullptr);
  EXPECT_EQ(ok({"delete_sandbox_bill", R"({"sandboxId":)" + s + R"(,"billId":)" + b + "}"}), nullptr);
  for (std::string list :
       {"list_sandbox_streams", "list_sandbox_bills", "list_sandbox_cutoffs", "list_sandbox_bill_stops"}) {
    EXPECT_EQ(ok({list, R"({"sandboxId":)" + s + "}"}).size(), 0u) << list;
  }
  EXPECT_EQ(ok({"delete_sandbox", R"({"sandboxId":)" + s + "}"}), nullptr);

  auto r = run({"--no-startup", "update_sandbox", R"({"sandboxId":)" + s + R"(,"body":{}})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(out_json(r)["detail"], "update_sandbox: invalid: sandbox_session " + s + " not found");
}

}  // namespace
