// Runs the built merivane-cmd on databases in a temporary folder and checks
// its contract: JSON on stdout, exit 0 / 1 / 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sqlite/sqlite.h"

// Starts the command-line program as a child process, as a shell would, and compares its exit
// status, standard output and standard error with fixed expectations. A test calls run(), which
// sets the environment and hands over to run_with(); that spawns the child, waits for it and reads
// the captured text back, and out_json() parses it. Calls in one test share no memory, only the
// database file in the test's folder, so their order matters: a command that runs the start-up
// step comes before those with --no-startup, and ids taken from one answer are spliced into the
// next request. Where a test needs rows at known ids, it writes them through its own connection,
// inside a block that ends before the next child starts.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The result of one child process. A status of -1 means that the spawn failed or that the child
// did not exit normally, for instance on a signal, so it can't be mistaken for 0, 1 or 2. When
// standard output was sent elsewhere, out stays empty and says nothing about what the command
// printed.
struct CmdRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Returns the bytes unchanged, because it compares database files as well as text. A file that
// can't be opened gives an empty string, the same as an empty file, so a caller that must tell
// them apart needs a separate fs::exists().
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// googletest builds a new fixture object for each test, so no folder, database or captured output
// carries over from one test to another.
class MerivaneCmd : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal. If it fails, the fatal assertion ends SetUp and googletest skips the
    // test body.
    char tmpl[] = "/tmp/merivane-cmd-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // This is only a name: no file exists here until a command or a test's own connection creates
    // it. Tests that open it with OpenMode::ReadWrite depend on an earlier command having done so.
    db_ = dir_ / "plan.db";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the binary with MERIVANE_DB set to this test's file and the
  // application data folder inside the temporary folder.
  // Standard output goes to `out_to` (default: a file of the test's folder).
  CmdRun run(const std::vector<std::string>& args, const fs::path& out_to = {}) {
    // Both folder variables point below dir_, so a command that keeps files beside the database
    // writes them where TearDown removes them. The fixed TZ keeps local time from depending on the
    // machine's zone. The empty cwd leaves the child in the test runner's own working folder.
    return run_with(
        {"MERIVANE_DB=" + db_.string(), "XDG_DATA_HOME=" + (dir_ / "data").string(), "HOME=" + dir_.string(), "TZ=UTC"},
        args, {}, out_to);
  }

  // Runs the binary with exactly `env_text` as its environment, in `cwd`
  // when one is given.
  CmdRun run_with(std::vector<std::string> env_text, const std::vector<std::string>& args, const fs::path& cwd = {},
                  const fs::path& out_to = {}) {
    // posix_spawn takes arrays of mutable char pointers, each ended by a null pointer. These
    // entries point into the strings of env_text and argv_text, so neither vector may grow or go
    // away between here and the spawn. Taking env_text by value gives strings this method may
    // expose through non-const data().
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The first entry fills argv[0], which main() steps over when it collects its arguments.
    // Without it, the first real argument would be lost.
    std::vector<std::string> argv_text = {MERIVANE_CMD};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The output goes to files rather than pipes because the parent waits for the child before it
    // reads. A projection larger than a pipe's buffer would otherwise block the child while the
    // parent was blocked in waitpid. Runs in one test reuse these two names, and O_TRUNC keeps the
    // text of an earlier, longer answer from showing behind a shorter one.
    auto out_path = out_to.empty() ? dir_ / "stdout" : out_to;
    auto err_path = dir_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions are carried out in the child in the order they were added, so this change of
    // folder happens after both output files are open.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    CmdRun r;
    // posix_spawn returns an error number instead of setting errno, and it does not search PATH.
    // On failure r goes back untouched, with status -1, so the caller's check of the exit status
    // reports it.
    int rc = posix_spawn(&pid, MERIVANE_CMD, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return r;
    int status = 0;
    // The wait has to come before the files are read, since the child flushes its last output only
    // as it finishes. WEXITSTATUS has a meaning only when WIFEXITED holds, hence the fallback to
    // -1.
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A target chosen by the caller is not read back. For /dev/full that matters: it supplies zero
    // bytes without end, so read_file would not return.
    if (out_to.empty()) r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
  }

  nlohmann::json out_json(const CmdRun& r) {
    // With exceptions turned off, a parse failure yields a discarded value, and the check below
    // can then print the raw text. Empty output counts as a failure too, so an answer of null
    // means that the program really printed null. The newline main() adds after an answer is plain
    // whitespace to the parser.
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.out;
    return j;
  }

  // A command on the plan that must be taken; answers its answer.
  nlohmann::json taken(const std::string& command, const nlohmann::json& args) {
    // The start-up step is skipped, so the caller must already have run a command that prepares
    // the file. The check below is an EXPECT because the fatal ASSERT forms can't be used in a
    // function that returns a value.
    auto r = run({"--no-startup", command, args.dump()});
    EXPECT_EQ(r.status, 0) << command << " " << r.out << r.err;
    return out_json(r);
  }

  // Hands back the id as an integer so that tests can put it in later requests as a JSON number,
  // or turn it into a string to look up a key in account_balances.
  std::int64_t new_account(const nlohmann::json& body) {
    return taken("create_account", {{"body", body}})["id"].get<std::int64_t>();
  }

  // The forecast to June 2027 of a what-if session and of its copy, which
  // must move the same money month by month.
  std::pair<nlohmann::json, nlohmann::json> session_and_copy_forecasts(std::int64_t session) {
    // The copy is made before either forecast, so both are computed from the same stored plan. Its
    // id stays a JSON value and goes straight into the next request without conversion.
    const auto copy = taken("duplicate_sandbox", {{"sandboxId", session}, {"body", {{"label", "Copy"}}}})["id"];
    nlohmann::json source = taken("project", {{"req", {{"end_month", "2027-06"}, {"sandbox_id", session}}}});
    nlohmann::json copied = taken("project", {{"req", {{"end_month", "2027-06"}, {"sandbox_id", copy}}}});
    // This guards the loop below: with no months in the answer the loop would compare nothing and
    // the test would still pass. In the loop, a month absent from the copy reads as null and so
    // fails the comparison.
    EXPECT_TRUE(source["months"].contains("2027-01-01")) << source.dump().substr(0, 300);
    for (const auto& [month, m] : source["months"].items()) {
      EXPECT_EQ(copied["months"][month]["account_balances"], m["account_balances"]) << month;
      EXPECT_EQ(copied["months"][month]["net_worth"], m["net_worth"]) << month;
    }
    return {std::move(source), std::move(copied)};
  }

  fs::path dir_;
  fs::path db_;
};

// Without HOME (and XDG_DATA_HOME) there is no app-data folder: the
// preferences can be neither read nor saved, and a file named like them in
// the working folder is left alone.
TEST_F(MerivaneCmd, PreferencesNeedTheAppDataFolder) {
  const fs::path work = dir_ / "work";
  fs::create_directories(work);
  // The planted values differ from what the commands below would store: update_check is true here
  // and set to false there, and skipped_version is 9.9.9 against 2.0.0. A write that reached this
  // file would therefore change its bytes.
  const std::string planted = R"({"update_check": true, "skipped_version": "9.9.9", "last_check": null})";
  std::ofstream(work / "app-prefs.json") << planted;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"get_app_prefs"},
                                             {"set_update_check", R"({"enabled": false})"},
                                             {"skip_update_version", R"({"version": "2.0.0"})"}}) {
    // The environment leaves out HOME and XDG_DATA_HOME, and the child runs in the folder with the
    // planted file. If the absent folder were treated as an empty path, the bare file name would
    // resolve to exactly that file, and these commands would answer 0 instead of 1.
    auto r = run_with({"MERIVANE_DB=" + db_.string(), "TZ=UTC"}, args, work);
    EXPECT_EQ(r.status, 1) << args[0] << ": " << r.out << r.err;
    EXPECT_EQ(out_json(r),
              nlohmann::json({{"code", "error"}, {"detail", "app_data_dir: HOME is not set"}, {"rule", "system"}}))
        << args[0];
  }
  EXPECT_EQ(read_file(work / "app-prefs.json"), planted);
  // A leftover temporary file would show that a save had begun in the working folder even though
  // the planted file kept its contents.
  EXPECT_FALSE(fs::exists(work / "app-prefs.json.tmp"));
}

TEST_F(MerivaneCmd, HelpListsTheTableAndExitsZero) {
  auto r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  // The two leading spaces and the newline match the way print_help() writes a command, so only a
  // complete entry counts. The usage text or a longer name such as project_x would not satisfy it.
  EXPECT_NE(r.out.find("  project\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  mark_complete\n"), std::string::npos) << r.out;
}

// The page's client test and the robustness walk read the table from
// tools/merivane-cmd/commands.json; it must say what the program says.
TEST_F(MerivaneCmd, CommandsPrintsTheTableAsTheCheckedInFileHoldsIt) {
  auto r = run({"--commands"});
  ASSERT_EQ(r.status, 0) << r.err;
  // This parse throws on bad JSON, which also fails the test. The array check after it is fatal
  // because the loop reads every row by key.
  const auto table = nlohmann::json::parse(r.out);
  ASSERT_TRUE(table.is_array());
  for (const auto& row : table) {
    EXPECT_TRUE(row.at("access") == "read" || row.at("access") == "write" || row.at("access") == "preview") << row;
    EXPECT_TRUE(row.at("args").is_array()) << row;
  }
  // The comparison is byte for byte, so spacing, key order and the final newline count as well as
  // the content. The loop above only looks at the shape of the rows, so a deliberate change to the
  // table fails here until the stored file is regenerated.
  EXPECT_EQ(r.out, read_file(fs::path(MERIVANE_SOURCE_DIR) / "tools/merivane-cmd/commands.json"))
      << "the command table changed: write it again with\n  build/tools/merivane-cmd --commands > "
         "tools/merivane-cmd/commands.json";
}

TEST_F(MerivaneCmd, BadUsageExitsTwoWithUsageOnStderr) {
  // The cases reach different checks in main(). No arguments and --no-startup alone both end as a
  // missing COMMAND, "{not json" fails in the parser, a third argument exceeds the limit of two,
  // --frobnicate is refused for its leading dash, and --commands accepts nothing after it.
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {"--no-startup"},
                                                                {"project", "{not json"},
                                                                {"project", "{}", "extra"},
                                                                {"--frobnicate", "project"},
                                                                {"--commands", "project"}}) {
    auto r = run(args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    // Scripts read stdout as the answer, so the usage text must go to stderr alone.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("usage: merivane-cmd"), std::string::npos) << r.err;
  }
}

// A name no command has is the caller's mistake: a failure of the system.
TEST_F(MerivaneCmd, UnknownCommandIsRejectedAsAFailureOfTheSystem) {
  // This differs from the real command list_bills only in its capital L, which shows that names
  // are matched exactly and not by ignoring case.
  auto r = run({"--no-startup", "List_bills"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(out_json(r),
            nlohmann::json({{"code", "error"}, {"detail", "Command List_bills not found"}, {"rule", "system"}}));
}

// Output that cannot be written is a failure whatever the command answered:
// a small answer fails at the last flush, the streamed projection while it is
// written, a rejection keeps its own exit status.
TEST_F(MerivaneCmd, AnAnswerThatCannotBeWrittenExitsOneWithAMessage) {
  // This first run creates the database and shows that the projection succeeds when its output can
  // be written. The failure of the same command below can then only come from the output.
  ASSERT_EQ(run({"project", R"({"req":{}})"}).status, 0);
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"startup_state"}}, {{"project", R"({"req":{}})"}}, {{"--no-startup", "no_such_command"}}};
  for (const Case& c : cases) {
    // Opening /dev/full succeeds and writes to it fail with ENOSPC, so the child starts normally
    // and meets the error through stdio. An unknown command exits 1 in any case, so the message on
    // stderr is what proves that the write failure was noticed.
    auto r = run(c.args, "/dev/full");
    EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args) << r.err;
    EXPECT_NE(r.err.find("merivane-cmd: could not write the answer: No space left on device"), std::string::npos)
        << r.err;
  }
}

TEST_F(MerivaneCmd, ProjectAnswersOnAFreshDatabase) {
  auto r = run({"project", R"({"req":{}})"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto j = out_json(r);
  EXPECT_TRUE(j.is_object()) << r.out.substr(0, 200);
  // SetUp only chose the path, so the file's presence shows that running the command without
  // --no-startup created it.
  EXPECT_TRUE(fs::exists(db_));
}

TEST_F(MerivaneCmd, ArgsDefaultToAnEmptyObject) {
  // `project` needs its `req` key, so a call without ARGS_JSON is an argument
  // rejection, not a usage error.
  auto r = run({"project"});
  EXPECT_EQ(r.status, 1);
  // Objects compare by content and not by key order. Comparing the whole object means that an
  // additional key in the rejection fails the test just as a wrong value would.
  EXPECT_EQ(
      out_json(r),
      nlohmann::json({{"code", "error"}, {"detail", "project: req required"}, {"rule", "required"}, {"field", "req"}}));
}

TEST_F(MerivaneCmd, ProjectOnANewerSchemaRejectsWithTheLoaderText) {
  {
    // Create mode is needed because no command has run yet. The block closes the connection before
    // the child opens the same file. Version 9 is one above the v8 named in the sentence below, so
    // raising the supported schema means changing this number and both numbers in the text.
    auto conn = sqlite::Connection::open(db_.string(), sqlite::OpenMode::Create);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec("CREATE TABLE t (x); PRAGMA user_version = 9;"));
  }
  // The plan load refuses the version; without an end month the settings
  // read comes first and meets the same gate. Either way the sentence alone.
  const std::string sentence =
      "This database (schema v9) is newer than this version of Merivane supports (schema v8) — update the app "
      "before opening it.";
  for (const char* args : {R"({"req":{"end_month":"2040-01"}})", R"({"req":{}})"}) {
    auto r = run({"project", args});
    EXPECT_EQ(r.status, 1) << r.out;
    auto j = out_json(r);
    EXPECT_EQ(j["code"], "error");
    EXPECT_EQ(j["detail"], sentence) << r.out;
  }
}

TEST_F(MerivaneCmd, CompletionRoundTripThroughTheRunner) {
  // Running without --no-startup creates the file and its tables, which the later commands rely on
  // because they skip that step. The file holds no bills yet, so id 4 below is unknown.
  ASSERT_EQ(run({"project", R"({"req":{}})"}).status, 0);
  // A tick names a bill that exists.
  auto r = run({"--no-startup", "mark_complete", R"({"eventType":"bill","eventId":4,"month":"2031-03"})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(out_json(r)["detail"], "mark_complete: invalid: bill 4 not found");
  r = run({"--no-startup", "create_bill", R"({"body":{"label":"Gym","default_amount":45,"start_month":"2026-07"}})"});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto bill_id = out_json(r)["id"].get<std::int64_t>();
  const std::string bill = std::to_string(bill_id);

  // The month is sent as 2031-03 and comes back as 2031-03-01, the first day of the month. The
  // mark_incomplete call further down sends the long form, so both spellings have to name the same
  // month.
  r = run({"--no-startup", "mark_complete", R"({"eventType":"bill","eventId":)" + bill + R"(,"month":"2031-03"})"});
  ASSERT_EQ(r.status, 0) << r.out;
  auto row = out_json(r);
  EXPECT_EQ(row["month"], "2031-03-01");
  EXPECT_EQ(row["event_id"], bill_id);

  // The bill exists by now, so the refusal comes from month 13 alone. Its text carries no command
  // name in front, unlike the one for the unknown bill, and callers that match on the text see
  // that difference.
  r = run({"--no-startup", "mark_complete", R"({"eventType":"bill","eventId":)" + bill + R"(,"month":"2031-13"})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(out_json(r)["detail"], "bad month: 2031-13");

  r = run(
      {"--no-startup", "mark_incomplete", R"({"eventType":"bill","eventId":)" + bill + R"(,"month":"2031-03-01"})"});
  EXPECT_EQ(r.status, 0);
  // A command with nothing to report answers JSON null, and nlohmann compares that equal to
  // nullptr.
  EXPECT_EQ(out_json(r), nullptr);
}

TEST_F(MerivaneCmd, IncomeCommandsRunOnARealFile) {
  ASSERT_EQ(run({"project", R"({"req":{}})"}).status, 0);
  {
    auto conn = sqlite::Connection::open(db_.string(), sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(conn);
    // The fixed id 1 lets the stream below name its deposit account in a literal. ReadWrite does
    // not create a file, so the project call has to come before this block.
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
  // The id becomes text because it is joined into raw JSON strings. The seams are easy to break:
  // each literal ends just before the number and the next one starts with the comma or brace after
  // it.
  const auto id = std::to_string(stream["id"].get<int>());
  EXPECT_EQ(ok("update_income_stream", R"({"streamId":)" + id + R"(,"body":{"amount":3100}})")["amount"], 3100.0);
  auto adj = ok("create_income_adjustment",
                R"({"body":{"income_stream_id":)" + id + R"(,"effective_month":"2031-09","percent":3}})");
  const auto adj_id = std::to_string(adj["id"].get<int>());
  EXPECT_EQ(ok("update_income_adjustment", R"({"adjId":)" + adj_id + R"(,"body":{"percent":4}})")["percent"], 4.0);
  // The previewed month already holds the stored adjustment. The preview must not save its
  // proposal: list_adjustments still returns one entry afterwards.
  auto preview = ok("preview_income_change", R"({"body":{"income_stream_id":)" + id +
                                                 R"(,"effective_month":"2031-09","new_amount":3500,"count":1}})");
  EXPECT_EQ(preview["onward"].size(), 2u) << preview.dump();
  EXPECT_EQ(ok("list_income_streams", "{}").size(), 1u);
  EXPECT_EQ(ok("list_scenario_income_streams", R"({"scenarioId":1})").size(), 1u);
  EXPECT_EQ(ok("list_adjustments", R"({"streamId":)" + id + "}").size(), 1u);
  // The adjustment is removed before the stream it belongs to, while its own id can still be
  // found.
  EXPECT_EQ(ok("delete_income_adjustment", R"({"adjId":)" + adj_id + "}"), nullptr);
  EXPECT_EQ(ok("delete_income_stream", R"({"streamId":)" + id + "}"), nullptr);

  // The stream named here was deleted just above, yet the rejection is about the month. So 2031-9,
  // with its one-digit month, is refused before the absent stream comes into play.
  auto r = run({"--no-startup", "create_income_adjustment",
                R"({"body":{"income_stream_id":)" + id + R"(,"effective_month":"2031-9","new_amount":1}})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(out_json(r)["detail"], "create_income_adjustment: invalid: bad effective_month: 2031-9");
}

TEST_F(MerivaneCmd, AccountCardAndPayoffCommandsAnswerOnARealFile) {
  // This helper leaves out --no-startup, so the start-up step runs before every command here. The
  // first call creates the file, and the later ones show that repeating the step keeps the data.
  auto ok = [&](const std::string& name, const std::string& args) {
    auto r = run({name, args});
    EXPECT_EQ(r.status, 0) << name << " " << args << " -> " << r.out << r.err;
    return out_json(r);
  };
  // The order of these two creations fixes the ids: Checking is 1 and Visa is 2, and the literals
  // in the rest of the test depend on it. An account created in between would shift them.
  EXPECT_EQ(ok("create_account", R"({"body": {"name": "Checking"}})")["id"], 1);
  auto card = ok("create_account", R"({"body": {"name": "Visa", "type": "credit_card", "current_balance": 500,
      "cc_payment_type": "minimum", "cc_payment_account_id": 1, "cc_is_autopay": 1}})");
  EXPECT_EQ(card["id"], 2);
  // A fixed amount for a card that pays its minimum would be stored and never paid.
  auto unpaid = run({"update_account", R"({"accountId": 2, "body": {"cc_fixed_amount": 40}})"});
  EXPECT_EQ(unpaid.status, 1);
  EXPECT_EQ(out_json(unpaid)["detail"],
            "update_account: invalid: This payment is worked out from the card's balance. Change the card's payment "
            "instead.");
  EXPECT_EQ(ok("update_account", R"({"accountId": 2, "body": {"cc_monthly_payment": 40}})")["cc_monthly_payment"],
            40.0);
  EXPECT_EQ(ok("update_balance", R"({"accountId": 2, "body": {"current_balance": 400}})")["current_balance"], 400.0);
  EXPECT_EQ(ok("list_accounts", "{}").size(), 2u);
  // The first bill id is kept because set_statement_window, further down, must answer with this
  // same bill and not with a new one, even after the change of mode.
  auto bill = ok("ccpif_setup", R"({"accountId": 2, "body": {}})")["bill_ids"][0].get<std::int64_t>();
  EXPECT_EQ(ok("toggle_bill_lock", R"({"billId": )" + std::to_string(bill) + "}")["is_locked"], true);
  EXPECT_EQ(ok("strategy_preview", R"({"body": {"attack_order": [2]}})")["attack_order"][0]["acct_id"], 2);
  EXPECT_EQ(ok("strategy_apply", R"({"body": {"attack_order": [2], "monthly_budget": 100}})")["monthly_budget"], 100.0);
  // Each call is a separate process, so reading the order back shows that strategy_apply stored it
  // in the file and did not merely echo its request.
  EXPECT_EQ(ok("get_strategy_config", "{}")["attack_order"], nlohmann::json::array({2}));
  EXPECT_EQ(ok("strategy_clear", "{}"), nullptr);
  EXPECT_EQ(ok("cc_set_mode",
               R"({"accountId": 2, "body": {"mode": "full", "confirm_wipe_schedule": true}})")["cc_payment_type"],
            "full");
  EXPECT_EQ(ok("set_statement_window", R"({"accountId": 2, "body": {"m1_amount": 100}})")["bill_id"], bill);
  EXPECT_EQ(ok("get_statement_window", R"({"accountId": 2})")["m1_amount"], 100.0);
  EXPECT_EQ(ok("close_account_check", R"({"accountId": 1})")["can_close"], false);
  // The card still owed 400 from the earlier update, so the balance goes to zero before the close.
  // The steps after it depend on each other: the account is listed as closed, reopened, and only
  // then deleted.
  ok("update_balance", R"({"accountId": 2, "body": {"current_balance": 0}})");
  EXPECT_EQ(ok("close_account", R"({"accountId": 2})")["can_close"], true);
  EXPECT_EQ(ok("list_closed_accounts", "{}"), nlohmann::json::parse(R"([{"id": 2, "name": "Visa",
      "type": "credit_card"}])"));
  EXPECT_EQ(ok("reopen_account", R"({"accountId": 2})"), nullptr);
  EXPECT_EQ(ok("delete_account", R"({"accountId": 2})"), nullptr);

  // Repeating the successful delete gives the not-found case without inventing an id. The kind and
  // the figures are checked along with the sentence, so a caller can find the account without
  // parsing the text.
  auto refused = run({"delete_account", R"({"accountId": 2})"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(out_json(refused), nlohmann::json::parse(R"({"code": "error",
      "detail": "delete_account: invalid: account 2 not found",
      "rule": "not_found", "kind": "account", "figures": {"id": 2}})"));
}

TEST_F(MerivaneCmd, PlanItemCommandsThroughTheRunner) {
  // The first call runs the start-up step, which creates the file.
  auto settings = run({"get_settings", "{}"});
  ASSERT_EQ(settings.status, 0) << settings.out << settings.err;
  EXPECT_TRUE(out_json(settings)["projection_end_year"].is_number_integer());

  // Runs one command on the file; its answer, or null after a failure.
  auto ok = [&](const std::string& name, const nlohmann::json& args) {
    auto r = run({"--no-startup", name, args.dump()});
    EXPECT_EQ(r.status, 0) << name << " " << r.out << r.err;
    return r.status == 0 ? out_json(r) : nlohmann::json(nullptr);
  };
  // An object without an id gives 0, so the next command that uses it is refused and reports the
  // failure.
  auto id_of = [](const nlohmann::json& record) { return record.value("id", std::int64_t{0}); };

  EXPECT_EQ(ok("update_settings", {{"body", {{"birth_year", 1985}}}})["birth_year"], 1985);

  auto scenario = id_of(ok("create_scenario", {{"body", {{"name", "Sabbatical"}}}}));
  EXPECT_EQ(ok("update_scenario", {{"scenarioId", scenario}, {"body", {{"description", "a year off"}}}})["description"],
            "a year off");
  auto sw =
      id_of(ok("create_scenario_switch", {{"body", {{"to_scenario_id", scenario}, {"switch_month", "2031-07"}}}}));
  EXPECT_EQ(ok("update_scenario_switch", {{"switchId", sw}, {"body", {{"notes", "n"}}}})["notes"], "n");
  EXPECT_EQ(ok("list_switches", nlohmann::json::object()).size(), 1u);
  // The count is two because a fresh file already holds the baseline scenario, the one with id 1
  // that the last step tries to delete. The switch is removed before the scenario it points to.
  EXPECT_EQ(ok("list_scenarios", nlohmann::json::object()).size(), 2u);
  EXPECT_EQ(ok("delete_scenario_switch", {{"switchId", sw}}), nullptr);
  EXPECT_EQ(ok("delete_scenario", {{"scenarioId", scenario}}), nullptr);

  for (std::string kind : {"income", "expense"}) {
    auto item = id_of(
        ok("create_one_time_" + kind, {{"body", {{"label", "x"}, {"amount", 12}, {"planned_month", "2031-07"}}}}));
    EXPECT_EQ(ok("update_one_time_" + kind, {{"itemId", item}, {"body", {{"amount", 13.5}}}})["amount"], 13.5);
    // The list names don't follow the pattern of the others: income stays singular and expenses is
    // plural, so this one can't be built from kind. The null sandboxId is sent as a key with a
    // null value and is not left out.
    EXPECT_EQ(ok(kind == "income" ? "list_one_time_income" : "list_one_time_expenses", {{"sandboxId", nullptr}}).size(),
              1u);
    EXPECT_EQ(ok("delete_one_time_" + kind, {{"itemId", item}}), nullptr);
  }

  auto milestone = id_of(ok("create_milestone", {{"body", {{"label", "Move"}, {"planned_month", "2031-06"}}}}));
  EXPECT_EQ(ok("update_milestone", {{"milestoneId", milestone}, {"body", {{"emoji", "x"}}}})["emoji"], "x");
  EXPECT_EQ(ok("list_milestones", nlohmann::json::object()).size(), 1u);
  EXPECT_EQ(ok("delete_milestone", {{"milestoneId", milestone}}), nullptr);

  auto chart = id_of(ok("create_chart", {{"body", {{"label", "Cash"}}}}));
  EXPECT_EQ(ok("update_chart", {{"chartId", chart}, {"body", {{"chart_type", "bar"}}}})["chart_type"], "bar");
  // A series is addressed by its chart's id together with its own, so it has to be deleted while
  // the chart is still there.
  auto series = id_of(ok("add_chart_series", {{"chartId", chart}, {"body", {{"series_type", "total_income"}}}}));
  EXPECT_EQ(ok("delete_chart_series", {{"chartId", chart}, {"seriesId", series}}), nullptr);
  EXPECT_EQ(ok("delete_chart", {{"chartId", chart}}), nullptr);

  // A refusal keeps the runner's contract: exit 1 with the CommandError.
  auto refused = run({"--no-startup", "delete_scenario", R"({"scenarioId":1})"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(out_json(refused)["detail"],
            "delete_scenario: invalid: Cannot delete the baseline scenario. Set another as baseline first.");
}

TEST_F(MerivaneCmd, TransferCommandsRoundTripThroughTheRunner) {
  ASSERT_EQ(run({"project", R"({"req":{}})"}).status, 0);
  {
    auto conn = sqlite::Connection::open(db_.string(), sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(
        conn->exec("INSERT INTO accounts (id, name, type, current_balance) VALUES "
                   "(1, 'Checking', 'checking', 900), (2, 'Savings', 'savings', 0)"));
  }
  auto r = run({"--no-startup", "create_transfer",
                R"({"body":{"from_account_id":1,"to_account_id":2,"frequency":"monthly","amount":100,)"
                R"("start_month":"2031-01"}})"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The request gave no label, so this one is built from the name of the receiving account,
  // Savings, seeded above.
  EXPECT_EQ(out_json(r)["label"], "To Savings");
  const std::string id = out_json(r)["id"].dump();

  r = run({"--no-startup", "update_transfer",
           R"({"itemId":)" + id +
               R"(,"body":{"from_account_id":1,"to_account_id":2,"frequency":"monthly","amount":120,)"
               R"("start_month":"2031-01","moved_so_far":40}})"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(out_json(r)["moved_so_far"], 40);

  // The pause is set for February only. The preview below asks about March, so this change does
  // not hide the effect of the previewed amount.
  r = run({"--no-startup", "set_transfer_change",
           R"({"body":{"transfer_id":)" + id + R"(,"effective_month":"2031-02","kind":"pause"}})"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(out_json(r)["one_month"], true);
  const std::string change = out_json(r)["id"].dump();

  r = run({"--no-startup", "list_transfers", "{}"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(out_json(r)[0]["changes"].size(), 1u);

  r = run(
      {"--no-startup", "preview_transfer",
       R"({"body":{"change":{"transfer_id":)" + id + R"(,"effective_month":"2031-03","kind":"amount","value":50}}})"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(out_json(r)["month"], "2031-03-01");
  // The stored transfer moves 120 by this point, so 50 shows that the preview used the proposed
  // amount.
  EXPECT_EQ(out_json(r)["this_month"]["moved"], 50);

  r = run({"--no-startup", "clear_transfer_month", R"({"transferId":)" + id + R"(,"month":"2031-13"})"});
  // This refused call must leave the pause in place, since the valid call after it is the one
  // meant to remove it. The figures repeat the rejected text, so a caller can show it without
  // cutting it out of the sentence.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(out_json(r), (nlohmann::json{{"code", "error"},
                                         {"detail", "invalid: bad month: 2031-13"},
                                         {"rule", "bad_month"},
                                         {"field", "month"},
                                         {"figures", {{"text", "2031-13"}}}}));
  r = run({"--no-startup", "clear_transfer_month", R"({"transferId":)" + id + R"(,"month":"2031-02"})"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Clearing the month took its change with it: there is none left to delete.
  r = run({"--no-startup", "delete_transfer_change", R"({"itemId":)" + change + "}"});
  EXPECT_EQ(r.status, 1) << r.out;
  // The id was kept as text for splicing into requests. It has to become a number again here,
  // because JSON 7 and "7" are not equal.
  EXPECT_EQ(out_json(r), (nlohmann::json{{"code", "error"},
                                         {"detail", "invalid: transfer_change " + change + " not found"},
                                         {"rule", "not_found"},
                                         {"kind", "transfer_change"},
                                         {"figures", {{"id", std::stoll(change)}}}}));

  r = run({"--no-startup", "delete_transfer", R"({"itemId":)" + id + "}"});
  EXPECT_EQ(r.status, 0) << r.out;
  r = run({"--no-startup", "delete_transfer", R"({"itemId":)" + id + "}"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(out_json(r)["detail"], "invalid: transfer " + id + " not found");
  EXPECT_EQ(out_json(run({"--no-startup", "list_transfers", "{}"})), nlohmann::json::array());
}

TEST_F(MerivaneCmd, BillCommandsThroughTheRunner) {
  auto help = run({"--help"});
  for (const char* name :
       {"create_bill", "update_bill", "delete_bill", "preview_bill_change", "create_bill_schedule",
        "update_bill_schedule", "delete_bill_schedule", "set_month_override", "set_bill_usual_amount",
        "create_spending", "delete_spending", "upsert_bill_override", "delete_bill_override", "list_bills",
        "list_spending", "list_overrides", "get_all_bill_schedules"}) {
    EXPECT_NE(help.out.find("  " + std::string(name) + "\n"), std::string::npos) << name;
  }

  ASSERT_EQ(run({"project", R"({"req":{}})"}).status, 0);
  auto ok = [&](const std::string& command, const std::string& args) {
    auto r = run({"--no-startup", command, args});
    EXPECT_EQ(r.status, 0) << command << " " << r.out << r.err;
    return r.status == 0 ? out_json(r) : nlohmann::json();
  };
  auto bill =
      ok("create_bill", R"({"body":{"label":"Heating","default_amount":80,"start_month":"2031-01","is_seasonal":1}})");
  // The bill is seasonal and has a default of 80. The steps below give March, April and May 2031
  // different amounts (90, 70 and 60), so an answer shows which stored value it came from.
  const std::string id = std::to_string(bill["id"].get<std::int64_t>());
  EXPECT_EQ(ok("update_bill", R"({"billId":)" + id + R"(,"body":{"category":"Home"}})")["category"], "Home");
  auto entry =
      ok("create_bill_schedule", R"({"body":{"amount":90,"bill_id":)" + id + R"(,"effective_month":"2031-03"}})");
  const std::string entry_id = std::to_string(entry["id"].get<std::int64_t>());
  EXPECT_EQ(ok("update_bill_schedule", R"({"entryId":)" + entry_id + R"(,"body":{"label":"winter"}})")["label"],
            "winter");
  EXPECT_EQ(ok("set_month_override",
               R"({"body":{"bill_id":)" + id + R"(,"effective_month":"2031-04","amount":70}})")["one_month"],
            true);
  EXPECT_EQ(ok("set_bill_usual_amount",
               R"({"body":{"bill_id":)" + id + R"(,"effective_month":"2031-05","amount":60}})")["month"],
            "2031-05-01");
  auto preview =
      ok("preview_bill_change", R"({"body":{"bill_id":)" + id + R"(,"effective_month":"2031-03","amount":150}})");
  // A fresh file has no account to pay from, so the rows stay empty; the change stored in that month shows.
  EXPECT_EQ(preview["month"], "2031-03-01");
  // The value is 90, from the March entry. It is neither the bill's default of 80 nor the proposed
  // 150, so this part of the answer describes what is stored already.
  EXPECT_EQ(preview["existing"]["onward"]["value"], 90.0) << preview.dump();
  // Three changes were sent above but only two are listed as schedules.
  EXPECT_EQ(ok("get_all_bill_schedules", "{}").size(), 2u);
  auto spent = ok("create_spending", R"({"billId":)" + id + R"(,"body":{"month":"2031-03-01","amount":12}})");
  EXPECT_EQ(ok("list_spending", R"({"billId":)" + id + R"(,"month":"2031-03-01"})").size(), 1u);
  EXPECT_EQ(ok("delete_spending",
               R"({"billId":)" + id + R"(,"entryId":)" + std::to_string(spent["id"].get<std::int64_t>()) + "}"),
            nullptr);
  EXPECT_EQ(ok("upsert_bill_override", R"({"billId":)" + id + R"(,"monthNumber":1,"body":{"amount":95}})")["amount"],
            95.0);
  // Only one override was upserted by name, for month number 1, so the other of the two was stored
  // by an earlier step. Creating the bill differently, for example without is_seasonal, may alter
  // this count and the one for schedules.
  EXPECT_EQ(ok("list_overrides", R"({"billId":)" + id + "}").size(), 2u);
  EXPECT_EQ(ok("delete_bill_override", R"({"billId":)" + id + R"(,"monthNumber":1})"), nullptr);
  EXPECT_EQ(ok("delete_bill_schedule", R"({"entryId":)" + entry_id + "}"), nullptr);
  EXPECT_EQ(ok("list_bills", "{}").size(), 1u);
  EXPECT_EQ(ok("delete_bill", R"({"billId":)" + id + "}"), nullptr);
  EXPECT_EQ(ok("list_bills", "{}"), nlohmann::json::array());

  auto refused = run({"--no-startup", "delete_bill", R"({"billId":)" + id + "}"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(out_json(refused)["detail"], "delete_bill: invalid: bill " + id + " not found");
}

// Every what-if command once, in the order the page would send them, on a
// real file through the runner.
TEST_F(MerivaneCmd, SandboxCommandsThroughTheRunner) {
  ASSERT_EQ(run({"project", R"({"req":{}})"}).status, 0);
  {
    auto conn = sqlite::Connection::open(db_.string(), sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(conn);
    // All three rows use id 1, which the cutoff and the bill stop below name in their literals.
    // They belong to the live plan, while the stream and the bill created through the sandbox
    // commands belong to the session.
    ASSERT_TRUE(
        conn->exec("INSERT INTO accounts (id, name, type, current_balance) VALUES (1, 'Checking', 'checking', 0);"
                   "INSERT INTO income_streams (id, scenario_id, label, amount, start_month) VALUES "
                   "(1, 1, 'Pay', 100, '2026-01-01');"
                   "INSERT INTO bills (id, label, default_amount, start_month) VALUES (1, 'Rent', 50, '2026-01-01')"));
  }
  // The helper takes the whole argument list and not a name with its JSON, because list_sandboxes
  // is run without ARGS_JSON and relies on the default of an empty object.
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
  // The request calls the figure amount, while the answer calls it default_amount. Months are
  // accepted both as 2031-07-01, in the creation above, and as 2031-07 here.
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
  // The copy is taken while the source still holds one item of each kind. Its own cutoff shows
  // that the contents were duplicated along with the session.
  const auto copy = ok({"duplicate_sandbox", R"({"sandboxId":)" + s + R"(,"body":{"label":"Copy"}})"})["id"].dump();
  EXPECT_EQ(ok({"list_sandbox_cutoffs", R"({"sandboxId":)" + copy + "}"}).size(), 1u);
  // A cutoff is removed by the id of the live stream it ends, and a bill stop by the id of the
  // live bill, here both 1. The session's own stream and bill are removed by the ids they were
  // given when created.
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

// A copy's items are all newer than the live plan's. A session whose own
// bill into a card is older than a live bill into the same card (bills into
// one card are capped at what it owes, in the order they run) must still be
// copied into a session that moves the same money: the live plan's bills run
// first in both.
TEST_F(MerivaneCmd, ACopyOfASessionOlderThanLiveBillsMovesTheSameMoney) {
  ASSERT_EQ(run({"startup_state"}).status, 0);
  using nlohmann::json;
  const auto checking = new_account({{"name", "Checking"}, {"type", "checking"}, {"current_balance", 6000}});
  const auto savings = new_account({{"name", "Savings"}, {"type", "savings"}, {"current_balance", 100}});
  const auto invest = new_account({{"name", "Invest"}, {"type", "investment"}, {"current_balance", 100}});
  // The card owes 600 and the two bills into it ask for 400 each, 800 together. Taken by
  // themselves, the first would pay 400 and the second only the remaining 200, so swapping them
  // changes what leaves savings and invest. Bills that fit within the debt would hide a wrong
  // order.
  const auto visa = new_account({{"name", "Visa"},
                                 {"type", "credit_card"},
                                 {"current_balance", 600},
                                 {"interest_rate", 0.2},
                                 {"cc_payment_type", "minimum"},
                                 {"cc_payment_account_id", checking}});
  const auto session = taken("create_sandbox", {{"body", {{"label", "Source"}}}})["id"].get<std::int64_t>();
  // The amount is left out because the two callers name it differently: a session's bill takes
  // amount and a live bill takes default_amount.
  auto into_visa = [&](const char* label, std::int64_t from) {
    return json{
        {"label", label}, {"start_month", "2027-01"}, {"pay_from_account_id", from}, {"pay_to_account_id", visa}};
  };
  json extra = into_visa("Extra", savings);
  extra["amount"] = 400;
  // This bill must be created before the live one so that it gets the older place. With the two
  // calls swapped, the source would have the same order as its copy and the test would prove
  // nothing.
  taken("create_sandbox_bill", {{"sandboxId", session}, {"body", extra}});
  json more = into_visa("More", invest);
  more["default_amount"] = 400;
  taken("create_bill", {{"body", more}});
  // The returned pair is not needed, because the helper itself compares balances and net worth for
  // every month of the source.
  session_and_copy_forecasts(session);
}

// The same for transfers, which the engine orders itself (by kind, then
// id): a session's sweep older than a live sweep from the same account must
// leave its copy's sweep running after the live one too, as the source's
// does, or the copy moves what is above the floor into the other account.
TEST_F(MerivaneCmd, ACopyOfASessionOlderThanLiveTransfersMovesTheSameMoney) {
  ASSERT_EQ(run({"startup_state"}).status, 0);
  using nlohmann::json;
  const auto checking = new_account({{"name", "Checking"}, {"type", "checking"}, {"current_balance", 6000}});
  const auto savings = new_account({{"name", "Savings"}, {"type", "savings"}, {"current_balance", 100}});
  const auto invest = new_account({{"name", "Invest"}, {"type", "investment"}, {"current_balance", 100}});
  const auto session = taken("create_sandbox", {{"body", {{"label", "Source"}}}})["id"].get<std::int64_t>();
  auto sweep = [&](const char* label, std::int64_t to, double keep) {
    return json{{"label", label},          {"from_account_id", checking}, {"to_account_id", to},
                {"frequency", "monthly"},  {"amount_mode", "above"},      {"keep_at_least", keep},
                {"start_month", "2027-01"}};
  };
  json save = sweep("Save", savings, 1000);
  // This key is what places the transfer in the session; the second sweep lacks it and is live.
  // With 6000 in checking, the live sweep running first moves 5500 and leaves 500, below this
  // one's floor of 1000. In the other order this one would move 5000 to savings, and the live one
  // only 500 to invest.
  save["sandbox_session_id"] = session;
  taken("create_transfer", {{"body", save}});
  taken("create_transfer", {{"body", sweep("Invest", invest, 500)}});
  // One-time expenses of a month are listed in the order they are paid.
  auto spend = [&](const char* label) {
    return json{{"label", label}, {"amount", 10}, {"planned_month", "2027-02"}, {"pay_from_account_id", checking}};
  };
  json mine = spend("Mine");
  mine["sandbox_session_id"] = session;
  // The session's expense is created before the live one, the same arrangement of ages as for the
  // sweeps. Both cost 10 and fall in one month, so the balances can't reveal their order and the
  // labels have to be compared.
  taken("create_one_time_expense", {{"body", mine}});
  taken("create_one_time_expense", {{"body", spend("Live")}});
  const auto [source, copied] = session_and_copy_forecasts(session);
  // The live sweep runs first in both: it keeps 500, so the session's sweep
  // (which keeps 1000) finds nothing above its floor.
  EXPECT_EQ(source["months"]["2027-01-01"]["account_balances"][std::to_string(savings)], 100.0);
  for (const auto& [month, m] : source["months"].items()) {
    std::vector<std::string> paid, paid_by_copy;
    for (const auto& e : m["one_time_expenses"]) paid.push_back(e["label"]);
    for (const auto& e : copied["months"][month]["one_time_expenses"]) paid_by_copy.push_back(e["label"]);
    EXPECT_EQ(paid_by_copy, paid) << month;
  }
  // This confirms that February really lists both expenses. Without it, the loop above would also
  // pass if it had compared empty lists.
  EXPECT_EQ(source["months"]["2027-02-01"]["one_time_expenses"].size(), 2U);
}

TEST_F(MerivaneCmd, DeletePreviewRunsOnARealFileAndLeavesItAsItWas) {
  auto help = run({"--help"});
  EXPECT_NE(help.out.find("  preview_delete\n"), std::string::npos) << help.out;

  ASSERT_EQ(run({"project", R"({"req":{}})"}).status, 0);
  ASSERT_EQ(run({"--no-startup", "create_account", R"({"body":{"name":"Checking","current_balance":5000}})"}).status,
            0);
  auto made =
      run({"--no-startup", "create_bill", R"({"body":{"label":"Rent","default_amount":900,"start_month":"2020-01"}})"});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  const std::string id = std::to_string(out_json(made)["id"].get<std::int64_t>());
  // The snapshot is taken after the last command that writes. Both preview calls run before it is
  // compared again, so the successful one and the refused one must each leave the file's bytes
  // alone.
  const std::string before = read_file(db_);

  auto r = run({"--no-startup", "preview_delete", R"({"body":{"what":"bill","id":)" + id + "}}"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto j = out_json(r);
  ASSERT_FALSE(j["items"].empty()) << r.out;
  EXPECT_EQ(j["items"][0]["label"], "Rent");
  // The bill started in 2020 and has no end month, so the preview reports its 900 as the amount
  // before the deletion and marks the item as open-ended.
  EXPECT_EQ(j["items"][0]["before"], 900.0);
  EXPECT_EQ(j["items"][0]["open_ended"], true);

  auto refused = run({"--no-startup", "preview_delete", R"({"body":{"what":"bill","id":999}})"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(out_json(refused)["detail"], "preview_delete: invalid: bill 999 not found");
  EXPECT_EQ(read_file(db_), before);
  // SQLite keeps a rollback journal beside the database during a write transaction. One left
  // behind would point to an unfinished write even where the main file is unchanged.
  EXPECT_FALSE(fs::exists(db_.string() + "-journal"));
}

}  // namespace
