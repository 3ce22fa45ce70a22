// Who may read the plan file, and what to tell the user when this process
// cannot write it. The plan is the household's money: the program keeps it,
// its journal and its copies readable by their owner only, and a plan it
// cannot open is refused with a sentence that names the cause and the way
// out rather than the database library's words.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace db {

// Makes the plan at `path` 0600 (with any journal beside it) and its folder
// 0700, each only when this process's user owns it; a sticky folder (shared
// by every user, like /tmp) is left alone. Files made by an earlier release
// under a lax umask are made private this way on their first write-open.
// Says so once on standard error when it changed anything.
void make_plan_private(const std::string& path);

// Makes the folders of `folder` that do not exist yet, each readable by its
// owner only (0700 whatever the umask); folders already there are left as
// they are. The error is the system's number.
std::expected<void, int> make_private_folders(const std::filesystem::path& folder);

// What the file system says about a plan this process could not open for
// writing, or opened read-only.
struct PlanAccess {
  bool exists = true;
  bool owned_by_other = false;  // the file belongs to another user
  bool readable = true;         // this process may read the file
  bool writable = true;         // ... and write it
  bool folder_writable = true;  // ... and make its journal beside it
  bool folder_owned_by_other = false;
  bool disk_full = false;  // the file system holding it has no room left
};

// Reads the facts about `path` from the file system.
PlanAccess plan_access_of(const std::string& path);

// The sentence for a plan that cannot be written, from the facts and from
// whether the failure itself was a full disk; nullopt when nothing here
// explains the failure (the caller keeps its own text).
std::optional<std::string> plan_refusal_text(const std::string& path, const PlanAccess& access, bool full_reported);

// The same for a plan that could not be opened for reading.
std::optional<std::string> plan_read_refusal_text(const std::string& path, const PlanAccess& access);

// The sentences, word for word as the page shows them.
std::string disk_full_text();
std::string owned_by_other_text(const std::string& path);
std::string read_only_text(const std::string& path);
std::string folder_owned_by_other_text(const std::string& path);
std::string read_only_folder_text(const std::string& path);

}  // namespace db
