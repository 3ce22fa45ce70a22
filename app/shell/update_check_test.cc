/*
 * Exercises the update check from the pure decision on a response body up to whole runs against a
 * local HTTPS server. The UpdateOutcome tests need no network. The UpdateSite fixture starts one
 * server and one proxy for the whole suite; a test picks a response by the path in its
 * FetchSettings and keeps its preferences in a folder of its own. Tests of whole runs look at what
 * is left on disk, not just at the value returned.
 */
#include "app/shell/update_check.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "app/shell/prefs.h"
#include "app/startup/test_child.h"
#include "db-writer/db_writer.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The running version the bodies are compared with: 1.2.9 and 1.3.8 count as newest, 1.4.0 and
// 1.10.0 as available.
SemVer own_version() { return *parse_semver("1.3.8"); }

// The skipped version is matched as exact text against the rewritten number, so " 1.4.0" with a
// leading blank hides nothing, and skipping 1.4.0 does not hide 1.4.1. An offer that is not above
// the own version is newest even when it is also the skipped one, because that comparison comes
// first. White space is trimmed around the version but not inside it.
TEST(UpdateOutcome, DecidesFromTheSiteAnswer) {
  struct Case {
    std::string body;
    std::optional<std::string> skipped;
    UpdateKind kind;
    std::string version;
    std::vector<std::string> highlights;
  } cases[] = {
      {R"({"version":"1.4.0","highlights":["Faster charts"]})", {}, UpdateKind::available, "1.4.0", {"Faster charts"}},
      {"{\"version\":\"  \\n1.4.0 \\t\"}", {}, UpdateKind::available, "1.4.0", {}},
      {"{\"version\":\"\\u3000\\u00a01.4.0\\u2029\"}", {}, UpdateKind::available, "1.4.0", {}},
      {R"({"version":"1.3.8","highlights":["x"]})", {}, UpdateKind::newest, "1.3.8", {}},
      {R"({"version":"1.2.9"})", {}, UpdateKind::newest, "1.2.9", {}},
      {R"({"version":"1.10.0"})", {}, UpdateKind::available, "1.10.0", {}},
      {R"({"version":"1.4.0"})", "1.4.0", UpdateKind::skipped, "1.4.0", {}},
      {R"({"version":"1.4.1"})", "1.4.0", UpdateKind::available, "1.4.1", {}},
      {R"({"version":"1.4.0"})", " 1.4.0", UpdateKind::available, "1.4.0", {}},
      {R"({"version":"1.3.8"})", "1.3.8", UpdateKind::newest, "1.3.8", {}},
      {R"({"version":"1.4.0","highlights":null})", {}, UpdateKind::available, "1.4.0", {}},
      {R"({"version":"1.4.0","highlights":{"a":"b"}})", {}, UpdateKind::available, "1.4.0", {}},
      // no usable answer
      {R"({"version":"v1.4.0"})", {}, UpdateKind::no_answer, "", {}},
      {R"({"version":"1.4"})", {}, UpdateKind::no_answer, "", {}},
      {R"({"version":"1.4.0-beta.1"})", {}, UpdateKind::no_answer, "", {}},
      {R"({"version":"1.4.0+5"})", {}, UpdateKind::no_answer, "", {}},
      {R"({"version":"1. 4.0"})", {}, UpdateKind::no_answer, "", {}},
      {R"({"version":140})", {}, UpdateKind::no_answer, "", {}},
      {R"({"highlights":["a"]})", {}, UpdateKind::no_answer, "", {}},
      {R"(["1.4.0"])", {}, UpdateKind::no_answer, "", {}},
      {R"({"version":"1.4.0"} trailing)", {}, UpdateKind::no_answer, "", {}},
      {"", {}, UpdateKind::no_answer, "", {}},
  };
  for (const Case& c : cases) {
    UpdateOutcome o = decide_update_outcome(c.body, own_version(), c.skipped);
    EXPECT_EQ(o.kind, c.kind) << c.body;
    EXPECT_EQ(o.version, c.version) << c.body;
    EXPECT_EQ(o.highlights, c.highlights) << c.body;
  }
}

TEST(UpdateOutcome, HighlightsSkipWhatIsNotANoteAndStopAtFive) {
  // The first entry cleans to "a b"; the number is not a string, and the empty text and the lone
  // control character clean to nothing. None of these three uses up a place, so c, d, e and f fill
  // the five and g is left out.
  json entries = json::parse(R"(["  a\tb  ", 5, "", "\u0007", "c", "d", "e", "f", "g"])");
  EXPECT_EQ(collect_highlights(entries), (std::vector<std::string>{"a b", "c", "d", "e", "f"}));
}

// The limits count characters, not bytes: 200 stay whole, while 201 emoji of four bytes each are
// cut after 199, at byte 796 and so between two of them. With 198 letters and " word" the 199th
// character is the blank, so the ellipsis follows a blank.
TEST(UpdateOutcome, NotesAreCleanedAndCutByCharacters) {
  std::string two_hundred(200, 'x');
  std::string long_note(250, 'y');
  std::string astral;  // 201 characters, each of four bytes
  for (int i = 0; i < 201; ++i) astral += "\U0001F600";
  std::string astral_cut;
  for (int i = 0; i < 199; ++i) astral_cut += "\U0001F600";
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"Faster charts", "Faster charts"},
      {"  a \t\n b\u00a0\u2003c  ", "a b c"},
      {"line\x01one\x7f"
       "two",
       "line one two"},
      {"\xc2\x85x\xc2\x9fy", "x y"},
      {"", std::nullopt},
      {" \t\u3000", std::nullopt},
      {"\x07", std::nullopt},
      {two_hundred, two_hundred},
      {long_note, std::string(199, 'y') + "\u2026"},
      {std::string(198, 'z') + " word", std::string(198, 'z') + " \u2026"},
      {astral, astral_cut + "\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_note_text(c.in), c.out) << c.in;
}

// A local HTTPS site with a throw-away certificate, one path per case.
class UpdateSite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / fmt::format("merivane-update-{}", ::getpid()));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_);
    const std::string cert = (*dir_ / "cert.pem").string(), key = (*dir_ / "key.pem").string();
    testing::TestChild openssl({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                                "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(openssl.started());
    ASSERT_EQ(openssl.wait(), 0);

    std::string exact = R"({"version":"1.4.0","pad":")";
    // The 2 accounts for the closing quote and brace, which makes the body exactly 16384 bytes,
    // the default body_limit. One blank more, as in over_unstated, is over it.
    std::string exact_body = exact + std::string(16384 - exact.size() - 2, 'p') + "\"}";
    json cases = {
        {"available", {{"body", R"({"version":"1.4.0","highlights":["Faster charts"]})"}}},
        {"newest", {{"body", R"({"version":"1.3.8"})"}}},
        {"agent", {{"body", R"({"version":"1.4.0"})"}, {"require_agent", "Merivane"}}},
        {"moved", {{"status", 301}, {"headers", {{"Location", "/available/version.php"}}}, {"body", ""}}},
        {"missing", {{"status", 404}, {"body", R"({"version":"1.4.0"})"}}},
        {"empty", {{"body", ""}}},
        {"stated_too_long", {{"body", std::string(16385, ' ')}, {"length", 16385}}},
        {"exact_unstated", {{"body", exact_body}, {"length", nullptr}}},
        {"over_unstated", {{"body", exact_body + " "}, {"length", nullptr}}},
        {"slow", {{"body", R"({"version":"1.4.0"})"}, {"delay", 30}}},
        {"slow_ok", {{"body", R"({"version":"1.4.0"})"}, {"delay", 0.1}}},
        {"held",
         {{"body", R"({"version":"1.4.0"})"},
          {"arrived", (*dir_ / "held.arrived").string()},
          {"release", (*dir_ / "held.release").string()}}},
        {"early_hints", {{"informational", 103}, {"body", R"({"version":"1.4.0"})"}}},
        {"hints_then_missing", {{"informational", 103}, {"status", 404}, {"body", R"({"version":"1.4.0"})"}}},
    };
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server is started with its path.
    std::ofstream(*dir_ / "cases.json") << cases.dump();
    server_ = new testing::TestChild({"/usr/bin/python3", MERIVANE_SOURCE_DIR "/app/testdata/update_site.py", cert, key,
                                      (*dir_ / "cases.json").string()},
                                     true);
    // The ports arrive as two lines, the site's first and the proxy's second; the reads must keep
    // that order.
    auto port = server_->read_line();
    ASSERT_TRUE(port) << "the test site did not start";
    base_ = new std::string("https://127.0.0.1:" + *port);
    auto proxy_port = server_->read_line();
    ASSERT_TRUE(proxy_port) << "the test proxy did not start";
    proxy_ = new std::string("http://127.0.0.1:" + *proxy_port);
  }
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*dir_);
    delete dir_;
    delete base_;
    delete proxy_;
  }
  // The site answers at once (or after the delay of its case), however busy
  // the machine: the check's limits are set far above that, so only a hang
  // reaches them. The case that is to run out of time sets its own.
  static FetchSettings site(std::string_view name) {
    FetchSettings s;
    // fetch_version_body appends "/version.php", so the case name becomes the first part of the
    // path.
    s.site = *base_ + "/" + std::string(name);
    s.ca_file = (*dir_ / "cert.pem").string();
    s.connect_timeout = std::chrono::seconds(60);
    s.total_timeout = std::chrono::seconds(60);
    return s;
  }
  void SetUp() override {
    // A failed assertion in SetUpTestSuite returns from that function alone; this stops a test
    // from dereferencing an address that was not set.
    ASSERT_NE(base_, nullptr);
    data_ = *dir_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(data_);
  }

  static inline fs::path* dir_ = nullptr;
  static inline testing::TestChild* server_ = nullptr;
  static inline std::string* base_ = nullptr;
  static inline std::string* proxy_ = nullptr;
  fs::path data_;
};

// The missing case sends valid JSON with status 404, so only the status can refuse it, and moved
// points at a path that would answer but is not followed. An empty body with status 200 is still
// an answer here; judging it is left to decide_update_outcome. The two unstated cases give no
// length, which leaves the limit to the count of bytes received.
TEST_F(UpdateSite, FetchTakesOnlyAWholeAcceptableAnswer) {
  struct Case {
    std::string name;
    bool answered;
  } cases[] = {
      {"available", true},
      {"agent", true},
      {"empty", true},
      {"exact_unstated", true},
      {"slow_ok", true},
      {"moved", false},
      {"missing", false},
      {"stated_too_long", false},
      {"over_unstated", false},
      {"slow", false},
      {"no_such_case", false},
      // An informational answer comes before the site's real one.
      {"early_hints", true},
      {"hints_then_missing", false},
  };
  for (const Case& c : cases) {
    FetchSettings s = site(c.name);
    // The slow site answers half a minute after the check has given up.
    if (c.name == "slow") s.total_timeout = std::chrono::milliseconds(1000);
    auto body = fetch_version_body(s);
    EXPECT_EQ(body.has_value(), c.answered) << c.name;
  }
  EXPECT_EQ(fetch_version_body(site("exact_unstated"))->size(), 16384u);
}

// Behind a proxy the site is reached through a CONNECT tunnel, whose own
// answer ("200 Connection established") is not the site's answer.
TEST_F(UpdateSite, ProxyTunnelReachesTheSite) {
  struct Case {
    std::string name;
    bool answered;
  } cases[] = {{"available", true}, {"exact_unstated", true}, {"missing", false}, {"stated_too_long", false}};
  // The tunnel's 200 must not hide the site's own status or its stated length, so both refusals
  // have to hold through the proxy as well.
  for (const Case& c : cases) {
    FetchSettings s = site(c.name);
    s.proxy = *proxy_;
    EXPECT_EQ(fetch_version_body(s).has_value(), c.answered) << c.name;
  }
  FetchSettings s = site("available");
  s.proxy = *proxy_;
  EXPECT_EQ(fetch_version_body(s), R"({"version":"1.4.0","highlights":["Faster charts"]})");
}

TEST_F(UpdateSite, CertificateIsVerified) {
  FetchSettings s = site("available");
  s.ca_file = MERIVANE_SOURCE_DIR "/app/testdata/update_site.py";  // not the site's certificate
  EXPECT_FALSE(fetch_version_body(s));
  s = site("available");
  s.site = "http://127.0.0.1:1/available";  // plain HTTP is never used
  EXPECT_FALSE(fetch_version_body(s));
}

TEST_F(UpdateSite, CheckIsGatedByManualOrTheSetting) {
  // Not manual and no consent: nothing is asked and the file is not written.
  EXPECT_EQ(run_update_check(data_, "1.3.8", false, site("available")), nullptr);
  EXPECT_FALSE(fs::exists(prefs_path(data_)));
  ASSERT_TRUE(save_prefs(data_, Prefs{false, {}, {}}));
  EXPECT_EQ(run_update_check(data_, "1.3.8", false, site("available")), nullptr);
  EXPECT_EQ(load_prefs(data_), (Prefs{false, {}, {}}));

  // Manual with the setting off: the check runs and the setting stays off.
  json answer = run_update_check(data_, "1.3.8", true, site("available")).value();
  // The JSON object keeps its keys sorted, so highlights comes first although run_update_check
  // names version first.
  EXPECT_EQ(answer.dump(), R"({"highlights":["Faster charts"],"version":"1.4.0"})");
  Prefs p = load_prefs(data_).value();
  EXPECT_EQ(p.update_check, false);
  ASSERT_TRUE(p.last_check);
  EXPECT_EQ(p.last_check->result, "available");
  EXPECT_EQ(p.last_check->version, "1.4.0");
  EXPECT_EQ(p.last_check->date.size(), 10u);

  // Automatic with consent.
  ASSERT_TRUE(save_prefs(data_, Prefs{true, {}, {}}));
  // null is also the answer when a check did run and found nothing to offer; the record read back
  // next tells this from a gated check.
  EXPECT_EQ(run_update_check(data_, "1.3.8", false, site("newest")), nullptr);
  EXPECT_EQ(load_prefs(data_)->last_check->result, "newest");
  EXPECT_EQ(load_prefs(data_)->last_check->version, "1.3.8");
}

// A pipe where the settings file should be: the check, manual or not,
// refuses at once with the sentence that names it.
TEST_F(UpdateSite, APipeInTheSettingsPlaceIsRefusedAtOnce) {
  const std::string prefs = prefs_path(data_).string();
  fs::create_directories(data_);
  // Opening a pipe to read normally blocks until a writer appears, and none does here, so a plain
  // open would hang the check.
  ASSERT_EQ(::mkfifo(prefs.c_str(), 0600), 0);
  // Both values give the same refusal because the preferences are loaded before manual is looked
  // at.
  for (const bool manual : {false, true}) {
    auto got = run_update_check(data_, "1.3.8", manual, site("available"));
    ASSERT_FALSE(got) << manual;
    EXPECT_EQ(got.error(), db::settings_not_a_file_text(prefs)) << manual;
  }
  EXPECT_TRUE(fs::is_fifo(prefs));
}

TEST_F(UpdateSite, EveryOutcomeIsRecorded) {
  struct Case {
    std::string name;
    std::optional<std::string> skipped;
    std::string result;
    std::optional<std::string> version;
  } cases[] = {
      {"available", {}, "available", "1.4.0"}, {"available", "1.4.0", "skipped", "1.4.0"},
      {"newest", {}, "newest", "1.3.8"},       {"moved", {}, "no_answer", {}},
      {"empty", {}, "no_answer", {}},
  };
  for (const Case& c : cases) {
    // Saving a fresh record clears last_check, so each case is judged on what its own run wrote.
    ASSERT_TRUE(save_prefs(data_, Prefs{true, c.skipped, {}}));
    json answer = run_update_check(data_, "1.3.8", false, site(c.name)).value();
    EXPECT_EQ(answer.is_null(), c.result != "available") << c.name;
    Prefs p = load_prefs(data_).value();
    ASSERT_TRUE(p.last_check) << c.name;
    EXPECT_EQ(p.last_check->result, c.result) << c.name;
    EXPECT_EQ(p.last_check->version, c.version) << c.name;
    EXPECT_EQ(p.skipped_version, c.skipped) << c.name;
  }
}

// A setting changed while the site is being asked survives the check's save.
TEST_F(UpdateSite, CheckChangesOnlyTheLastCheck) {
  ASSERT_TRUE(save_prefs(data_, Prefs{true, {}, {}}));
  // The site holds its answer until the preferences have changed under the
  // running check, whatever the machine's load.
  fs::remove(*dir_ / "held.arrived");
  fs::remove(*dir_ / "held.release");
  FetchSettings held = site("held");
  held.total_timeout = std::chrono::seconds(30);
  // The thread uses data_ and held by reference, so both must outlive the join.
  std::thread check([&] { run_update_check(data_, "1.3.8", false, held); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Once the request has arrived, the check has already loaded its preferences, so the change
  // below falls between its load and its save.
  while (!fs::exists(*dir_ / "held.arrived") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The result is kept and asserted only after the join: a failed ASSERT returns at once, and
  // destroying a thread that is still joinable ends the process.
  const bool changed = update_prefs(data_, [](Prefs& p) {
                         p.update_check = false;
                         p.skipped_version = "2.0.0";
                       }).has_value();
  std::ofstream(*dir_ / "held.release") << "go";
  check.join();
  ASSERT_TRUE(changed);
  Prefs p = load_prefs(data_).value();
  // A save of the copy loaded at the start would bring back true here and drop the skipped
  // version.
  EXPECT_EQ(p.update_check, false);
  EXPECT_EQ(p.skipped_version, "2.0.0");
  ASSERT_TRUE(p.last_check);
  EXPECT_EQ(p.last_check->result, "available");
}

// A check whose outcome cannot be recorded is refused with the settings'
// sentence, whatever the site answered: answering it would tell the page the
// check is done while the next start finds no record of it.
TEST_F(UpdateSite, PreferencesThatCannotBeSavedRefuseTheCheck) {
  std::ofstream(data_ / "blocker") << "x";
  // A regular file given as the data folder: no settings file can be created beneath it, so
  // recording has to fail.
  const fs::path not_a_folder = data_ / "blocker";
  for (const std::string_view outcome : {"available", "newest", "missing"}) {
    SCOPED_TRACE(outcome);
    // manual is true so that the stored setting cannot end the check early with null.
    const auto got = run_update_check(not_a_folder, "1.3.8", true, site(outcome));
    ASSERT_FALSE(got) << got->dump();
    EXPECT_EQ(got.error(), db::settings_file_above_text(prefs_path(not_a_folder).string(), not_a_folder.string()));
  }
  EXPECT_TRUE(fs::is_regular_file(not_a_folder));
}

}  // namespace
}  // namespace app
