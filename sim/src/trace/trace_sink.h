// The trace file as the processes of a machine append to it: opened once,
// each line written with one write call (O_APPEND keeps the lines of several
// processes whole), and moved aside to trace.1.jsonl when it reaches its
// size, so that it never grows without bound.
#pragma once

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

  // Appends one line (ending in '\n').
  void Write(std::string_view line);

 private:
  void Open();
  void Close();
  // After a write that took the file to its size: the first process to see
  // it moves the file aside; every process then writes to the new one.
  void Rotate();

  std::filesystem::path file_;
  std::uint64_t rotateBytes_;
  int fd_ = -1;
};

}  // namespace sim
