// The one way the program opens a file it reads or writes by path, and what
// it finds standing at a path.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

namespace sqlite {

// What stands at a path the program reads or writes by name.
enum class FileKind {
  Missing,  // nothing, or nothing this process may look at
  File,     // a regular file
  Folder,
  Other,  // a pipe, a device or a socket: it may never answer, or keep nothing
};

// What stands at `path` (links followed), found without opening it.
FileKind file_kind_at(const std::string& path);

// Why open_file gave no descriptor: the system's number of a failed open, or
// what stands at the path when that is no regular file (a folder, a pipe, a
// device or a socket).
struct FileRefusal {
  int error = 0;
  FileKind kind = FileKind::Missing;
  bool not_a_file() const { return kind == FileKind::Folder || kind == FileKind::Other; }
};

// The one way the program opens a file it reads or writes by path (the
// preferences, the plan's safety copy and first build, the start-up lock;
// SQLite opens the plan itself, after Connection::open asked file_kind_at):
// `flags` as for open(2). The open never waits (a pipe with no writer would
// hold it for good), and what it opened is looked at before anything is
// read: a folder, a pipe, a device or a socket is closed again and refused.
// The descriptor answered blocks as usual and closes on exec.
std::expected<int, FileRefusal> open_file(const std::string& path, int flags, mode_t mode = 0600);

}  // namespace sqlite
