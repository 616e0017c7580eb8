// The trace file as the processes of a machine append to it: opened once,
// each line written with one write call (O_APPEND keeps the lines of several
// processes whole), and moved aside to trace.1.jsonl when it reaches its
// size, so that it never grows without bound. A process counts the bytes it
// writes and looks at the file's size (a system call) only when its count
// reaches the size or every 16th of it (at most 1 MiB): the others' lines
// take the file at most that much past its size.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace sim {

class TraceSink {
 public:
  TraceSink(std::filesystem::path file, std::uint64_t rotateBytes);
  ~TraceSink();
  TraceSink(const TraceSink&) = delete;
  TraceSink& operator=(const TraceSink&) = delete;

  // Appends one line (ending in '\n'), on a line of its own.
  void Write(std::string_view line);

 private:
  void Open();
  void Close();
  // After a write that took the file to its size: the first process to see
  // it moves the file aside; every process then writes to the new one.
  void Rotate();

  std::filesystem::path file_;
  std::uint64_t rotateBytes_;
  std::uint64_t bytesBetweenLooks_;
  std::uint64_t sizeSeen_ = 0;          // at the last look
  std::uint64_t writtenSinceLook_ = 0;  // by this process
  off_t ownEnd_ = -1;                   // where this process's last line ended
  int fd_ = -1;
};

}  // namespace sim
