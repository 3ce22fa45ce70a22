// The system's process list as the start-up gate needs it, read from /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct ProcessEntry {
  std::uint32_t pid = 0;
  uid_t uid = 0;                 // real user id
  char state = '?';              // 'Z' for a zombie
  std::uint64_t start_time = 0;  // clock ticks after boot; tells a reused id apart
  // What /proc/PID/exe resolves to ("(deleted)" dropped); empty when it cannot
  // be read (another user's process, a kernel thread, a zombie).
  std::filesystem::path exe;
};

// A fresh snapshot of every process that could be read.
std::vector<ProcessEntry> list_processes();

// One process, or nothing when it has gone or cannot be read.
std::optional<ProcessEntry> read_process(std::uint32_t pid);

// The running program's own executable, or empty when it cannot be had.
std::filesystem::path own_executable();

// Whether the process holds the file (device and inode) open; false when its
// open files cannot be read.
bool has_file_open(std::uint32_t pid, dev_t device, ino_t inode);

}  // namespace app
