// Opening the web site and download links in the user's browser.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Starts `argv` without a shell and without waiting for it; a thread of its
// own reaps the child when it ends, so no zombie is left. Answers the child's
// id, or the system's description of why it could not start.
std::expected<pid_t, std::string> start_detached(const std::vector<std::string>& argv);

// Opens the address with the desktop's opener (xdg-open).
std::expected<void, std::string> open_url(std::string_view url);

// "{site}/releases/{v}/Merivane_{v}_x64.dmg" for a release version text, or
// "bad version: {}" / "not a release version: {}".
std::expected<std::string, std::string> download_link(std::string_view site, std::string_view version);

}  // namespace app
