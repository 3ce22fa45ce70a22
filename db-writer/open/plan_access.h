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
#include <string_view>

namespace db {

// The program's own folder in the user's data folder; the plan lives in its
// "data" folder unless the user points elsewhere.
inline constexpr std::string_view kAppFolderName = "com.merivane";

// Takes the group's and others' bits off the plan at `path` (with any
// journal beside it), and, when the plan lies in the program's own folder
// (kAppFolderName), off its folder and the program's folders above it (as
// make_private_folders): files at most 0600, folders at most 0700. A plan
// kept elsewhere has only its own files made private; its folder is the
// user's. Only bits are taken away, never added: a plan or folder the user
// made read-only stays read-only (0444 becomes 0400, 0555 becomes 0500);
// setuid, setgid and sticky bits are kept. Each only when this process's
// user owns it; a sticky folder (shared by every user, like /tmp) is left
// alone. Files made by an earlier release under a lax umask are made
// private this way on their first write-open. Says so once on standard
// error when it changed anything, and, once in the process, when the plan is
// another user's and others may read it (it cannot change that).
void make_plan_private(const std::string& path);

// Whether make_private_folders also makes what is already below the folder
// private (the web view's data, which its own processes write).
enum class Below { Untouched, Private };

// The one routine every writer of the program's folder calls before it
// writes there (the preferences, the plan's first build, the start-up lock,
// the window's web data): makes the folders of `folder` that do not exist
// yet, each readable by its owner only (0700 whatever the umask), and takes
// the group's and others' bits off the folders already there, from `folder`
// up to the program's own folder (kAppFolderName) when `folder` lies in it,
// so what an earlier release left 0755 is private from the first start on.
// With Below::Private every file (at most 0600) and folder below `folder`
// too. Only bits are taken away, only from what this user owns, and never
// from a folder outside the program's own. Says so on standard error when
// it changed a folder that was there. The error is the system's number.
std::expected<void, int> make_private_folders(const std::filesystem::path& folder, Below below = Below::Untouched);

// What the file system says about a plan this process could not open for
// writing, or opened read-only (or about the settings file it could not
// save).
struct PlanAccess {
  bool exists = true;
  bool is_folder = false;      // a folder stands where the plan should be
  bool is_other_kind = false;  // ... or a pipe, a device or a socket
  bool folder_exists = true;   // the folder that should hold the plan is there
  // ... or, missing, could be made: the nearest folder above it that is
  // there may be written (a start-up step would have made it).
  bool folder_makeable = false;
  bool owned_by_other = false;  // the file belongs to another user
  bool readable = true;         // this process may read the file
  bool writable = true;         // ... and write it
  bool folder_writable = true;  // ... and make its journal beside it
  bool folder_owned_by_other = false;
  bool folder_enterable = true;  // ... and reach what is in its folder
  // A folder above the plan's that this user may not enter (so neither the
  // plan nor its folder can be seen): the nearest one that can be seen,
  // empty when every folder on the way may be entered.
  std::string closed_above;
  // Something other than a folder (a file, say) where the plan's folder or
  // one above it should be, so no folder can be made there: the nearest
  // such, empty when there is none.
  std::string file_above;
  bool disk_full = false;       // the file system holding it has no room left
  bool read_only_disk = false;  // ... or is mounted read-only
  // The safety copy an upgrade makes first cannot be moved into place at
  // safety_copy_path: a folder stands there, or a file of another user in a
  // folder every user shares (sticky, like /tmp).
  bool safety_copy_blocked = false;
};

// Reads the facts about `path` from the file system. Whether the plan and
// its folder may be written is decided by their write bits as well as by
// what the system lets this process do: root may write anything, yet a plan
// or folder whose owner took its write bit away (chmod u-w) is read-only to
// it too, and is refused rather than written.
PlanAccess plan_access_of(const std::string& path);

// The one mapping from a plan that failed to open (or to be used) to the
// sentence the user is shown: from the facts and from the database
// library's result code of the failure (0 when there was none: a file it
// opened read-only, a folder it could not write); nullopt when nothing here
// explains the failure (the caller keeps its own text). A full disk, a file
// that is no database or is damaged, a folder where the plan should be, a
// missing folder and a plan that is not there yet in a folder where it
// cannot be made (the first start could not build it), a disk mounted
// read-only for a plan not there yet, are named for reading and writing
// alike; what stops only a write (a disk mounted read-only, a read-only
// file or folder, another user's) for writing only, and for a read that
// failed because it had to write (to roll back a write a crash left in a
// journal).
std::optional<std::string> plan_refusal_text(const std::string& path, const PlanAccess& access, int failure_code);
std::optional<std::string> plan_read_refusal_text(const std::string& path, const PlanAccess& access, int failure_code);
// A plan the first-run build could not make (with the library's result code
// of the failure, 0 when there was none): what stops making a file in its
// folder, as the commands name it for that folder; nullopt when nothing here
// explains it.
std::optional<std::string> plan_create_refusal_text(const std::string& path, const PlanAccess& access,
                                                    int failure_code);
// A plan of an earlier version reaches a reader when the write-open could
// not bring it up to date: what stopped that write, as the write-open names
// it (its safety copy that could not be written among them); or when none
// ran (the runner without its start-up step): that it has not been brought
// up to date yet and how it will be.
std::optional<std::string> old_plan_read_refusal_text(const std::string& path, const PlanAccess& access);
// The same mapping for the settings file at `path` (the preferences, saved
// as a new file moved over the old one) that could not be read or saved with
// the system's error `error`: a folder, a pipe, a device or a socket in its
// place, or what stops making a file in its folder, named for the settings;
// nullopt when nothing here explains it.
std::optional<std::string> settings_refusal_text(const std::string& path, const PlanAccess& access, int error);

// The sentences, word for word as the page shows them.
std::string disk_full_text();
// On a disk mounted read-only: the plan there, and no plan yet in its folder.
std::string read_only_disk_text(const std::string& path);
std::string cannot_create_on_read_only_disk_text(const std::string& path);
std::string owned_by_other_text(const std::string& path);
std::string read_only_text(const std::string& path);
std::string folder_owned_by_other_text(const std::string& path);
std::string read_only_folder_text(const std::string& path);
// A plan this user may not read: its own (its bits let nobody read it), and
// another user's.
std::string unreadable_text(const std::string& path);
std::string unreadable_of_other_text(const std::string& path);
std::string damaged_text(const std::string& path);
std::string not_updated_text(const std::string& path);
// The safety copy of the older plan at `path` could not be written, so the
// plan is not brought up to date.
std::string safety_copy_text(const std::string& path);
std::string folder_in_place_text(const std::string& path);
// A pipe, a device or a socket where the plan should be.
std::string not_a_plan_file_text(const std::string& path);
// No plan yet where one could be made: no start-up step has run to make it
// (the runner started without it).
std::string no_plan_yet_text(const std::string& path);
std::string missing_folder_text(const std::string& path);
// A folder above the plan's (`above`) that this user may not enter: the
// plan cannot be reached, whether it is there or not.
std::string closed_above_text(const std::string& path, const std::string& above);
std::string settings_closed_above_text(const std::string& path, const std::string& above);
// A file (`above`) where the folder of the plan at `path`, or one above it,
// should be.
std::string file_above_text(const std::string& path, const std::string& above);
std::string settings_file_above_text(const std::string& path, const std::string& above);
// The folder of the plan at `path` is named: one this user may not enter
// (whether the plan is in it cannot be told), and, with no plan in it yet,
// one this user may only read or does not own and may not write.
std::string closed_folder_text(const std::string& path);
std::string cannot_create_in_read_only_folder_text(const std::string& path);
std::string cannot_create_in_folder_of_other_text(const std::string& path);
// The settings file at `path`: on a full disk, a folder, a pipe, a device or
// a socket in its place, its folder closed to this user, missing, read-only
// or another user's, on a disk mounted read-only.
std::string settings_disk_full_text();
std::string settings_read_only_disk_text(const std::string& path);
std::string settings_folder_in_place_text(const std::string& path);
std::string settings_not_a_file_text(const std::string& path);
std::string settings_closed_folder_text(const std::string& path);
std::string settings_missing_folder_text(const std::string& path);
std::string settings_read_only_folder_text(const std::string& path);
std::string settings_folder_of_other_text(const std::string& path);

}  // namespace db
