// A counter the processes of a machine share: eight bytes of a file mapped
// into each and advanced atomically, so that the trace numbers its records
// machine-wide without a lock or a system call per record.
#pragma once

#include <cstdint>
#include <filesystem>

namespace sim {

class SequenceCounter {
 public:
  // An empty path, or a file that cannot be mapped, counts in this process only.
  explicit SequenceCounter(const std::filesystem::path& file);
  ~SequenceCounter();
  SequenceCounter(const SequenceCounter&) = delete;
  SequenceCounter& operator=(const SequenceCounter&) = delete;

  // Takes the next number.
  [[nodiscard]] std::uint64_t Next();
  // The number Next() gives next.
  [[nodiscard]] std::uint64_t Peek() const;

 private:
  std::uint64_t* shared_ = nullptr;
  std::uint64_t local_ = 0;
};

}  // namespace sim
