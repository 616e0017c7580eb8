// A machine's trace followed from a point on: the records appended after the
// point, each line read and parsed once however often they are asked for. A
// flow appends thousands of records per run and a test reads them after
// every step, so reading the whole file each time cost seconds per case.
// The records come without the bytes each request sent and took back (the
// top level's "in" and "out" are empty): the road's readers go by what the
// routes decoded, and the hex of a megabyte's pieces was most of the parse.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace road_test {

class TraceTail {
 public:
  // `file` is the machine's trace.jsonl; it moves aside to the rotated file
  // at its size and a new one begins.
  explicit TraceTail(std::filesystem::path file) : file_(std::move(file)) {}

  // From here on: what the file holds now is left out.
  void Restart();
  // The records appended since Restart whose sequence number follows the
  // last one the file held then (all of them when it held none), in file
  // order; valid until the next call.
  [[nodiscard]] const std::vector<nlohmann::json>& Records();

 private:
  // Reads whole lines of `file` from `*offset` on, parses them and moves
  // *offset past them (a line still being written waits for the next call).
  void ReadFrom(const std::filesystem::path& file, std::uint64_t* offset);
  // The file moved aside twice since the last read: the one the offset
  // counts in is gone, the rotated one is read whole (the new one follows).
  void ReadRotatedWhole();
  // Notes which file the offset counts in: its number and first bytes.
  void Identify();
  [[nodiscard]] bool IsFollowed(const std::filesystem::path& file) const;

  std::filesystem::path file_;
  ino_t inode_ = 0;   // the file the offset counts in: its number
  std::string head_;  // and its first bytes
  std::uint64_t offset_ = 0;
  std::optional<std::uint64_t> seq_;  // the last record before the point, if any
  std::vector<nlohmann::json> records_;
};

}  // namespace road_test
