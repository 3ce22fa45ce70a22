// The platform services of the programs' hosts: the environment's folders and
// plan file, and the local clock.
#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "app/app.h"
#include "db-writer/db_writer.h"

namespace app {

namespace {

// The lead byte gives the length of each sequence, 1 to 4, and the bytes after it must look like
// 10xxxxxx. "\xff" fits no lead pattern, so n is 0 and the answer is false.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text is refused here, before the loop below would read
    // past it.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

void keep_new_files_private() { ::umask(077); }

std::expected<std::filesystem::path, std::string> user_app_data_dir() {
  // An empty or relative value is passed over, and HOME decides.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return std::filesystem::path(xdg) / db::kAppFolderName;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::unexpected(std::string("HOME is not set"));
  return std::filesystem::path(home) / ".local" / "share" / db::kAppFolderName;
}

std::expected<std::string, std::string> plan_path_from_environment(
    const std::expected<std::filesystem::path, std::string>& app_data_dir) {
  // A value that is set but empty counts as valid and is answered as it is, not replaced by the
  // default path.
  if (const char* env = std::getenv("MERIVANE_DB"); env != nullptr && valid_utf8(env)) return std::string(env);
  if (!app_data_dir) return std::unexpected(fmt::format("app_data_dir: {}", app_data_dir.error()));
  return (*app_data_dir / "data" / "merivane.db").string();
}

engine::Date system_today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: 126 and 5 mean June 2026.
  return engine::make_date(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                           static_cast<unsigned>(local.tm_mday));
}

}  // namespace app
