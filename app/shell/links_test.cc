/*
 * Checks the text of the release link and the starting of a detached child. The link cases form a
 * table that holds either the exact link or the start of the error. The child tests start real
 * processes: a shell that writes its argument to a temporary file, and a path that does not exist.
 */
#include "app/shell/links.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;

TEST(Links, DownloadLinkForReleaseVersionsOnly) {
  struct Case {
    std::string_view version;
    std::string expected;  // the link, or the start of the error
    bool ok;
  } cases[] = {
      {"1.4.0", "https://site.test/releases/1.4.0/Merivane_1.4.0_x64.dmg", true},
      {"10.0.12", "https://site.test/releases/10.0.12/Merivane_10.0.12_x64.dmg", true},
      {" 1.4.0", "bad version: ", false},
      {"1.4", "bad version: ", false},
      {"", "bad version: ", false},
      {"1.4.0-rc.1", "not a release version: 1.4.0-rc.1", false},
      {"1.4.0+7", "not a release version: 1.4.0+7", false},
  };
  for (const Case& c : cases) {
    auto link = download_link("https://site.test", c.version);
    ASSERT_EQ(link.has_value(), c.ok) << c.version;
    if (c.ok) {
      EXPECT_EQ(*link, c.expected);
    } else {
      EXPECT_TRUE(link.error().starts_with(c.expected)) << link.error();
    }
  }
}

// Also true for a zombie, which keeps its /proc entry until its parent waits for it.
bool process_exists(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

// The opener gets the address as its one argument, and the child does not
// stay behind as a zombie once it has ended.
TEST(Links, StartedChildGetsTheAddressAndIsReaped) {
  fs::path out = fs::temp_directory_path() / ("merivane-link-" + std::to_string(::getpid()));
  // The space, the semicolon and the $( ) would change the text if a shell parsed it, so equal
  // text shows it was passed whole.
  std::string url = "https://site.test/a b;$(echo no)";
  auto pid = start_detached({"/bin/sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", url, out.string()});
  ASSERT_TRUE(pid) << pid.error();
  // Waits at most 100 times 20 ms, about 2 s, and ends early once the entry is gone.
  for (int i = 0; i < 100 && process_exists(*pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(process_exists(*pid)) << "the ended child was not reaped";
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), url);
  fs::remove(out);
}

TEST(Links, MissingProgramIsReported) {
  auto pid = start_detached({"/nonexistent/merivane-opener", "x"});
  ASSERT_FALSE(pid);
  EXPECT_FALSE(pid.error().empty());
}

}  // namespace
}  // namespace app
