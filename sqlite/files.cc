/*
 * Opens regular files by path without waiting on a pipe: the open is non-blocking, the descriptor
 * is checked for its kind, and blocking is restored last, with the descriptor closed on each
 * failure after the open.
 */
#include "sqlite/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sqlite {
namespace {

FileKind kind_of(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return FileKind::File;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  return FileKind::Other;
}

}  // namespace

FileKind file_kind_at(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
  return kind_of(st);
}

std::expected<int, FileRefusal> open_file(const std::string& path, int flags, mode_t mode) {
  // c_str() ends at the first NUL, so "a\0b" would open "a"; kind stays Missing here, so
  // not_a_file() answers false.
  if (path.find('\0') != std::string::npos) return std::unexpected(FileRefusal{EINVAL});
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A pipe opened to write with no reader, a folder opened to write: the
    // open fails, and what stands there says why.
    const int err = errno;
    // The error was saved first because the stat in this call may overwrite errno.
    return std::unexpected(FileRefusal{err, file_kind_at(path)});
  }
  // Asks the descriptor, not the path, which may name something else by now.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(FileRefusal{err});
  }
  if (const FileKind kind = kind_of(st); kind != FileKind::File) {
    ::close(fd);
    return std::unexpected(FileRefusal{kind == FileKind::Folder ? EISDIR : ENXIO, kind});
  }
  // Clears just O_NONBLOCK, so other status flags from the caller, such as O_APPEND, stay set.
  if (const int fl = ::fcntl(fd, F_GETFL); fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(FileRefusal{err});
  }
  return fd;
}

}  // namespace sqlite
