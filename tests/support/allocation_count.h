// Counts the process's operator new calls by size, for tests that show a
// path allocates no buffer of a given size (a request kept between calls).
// The counting operators are defined in allocation_count.cpp, which a test
// program links to use this.
#pragma once

#include <cstddef>

namespace test_support {

// The number of operator new calls for `low` to `high` bytes since the
// object was made (every thread counts). One count at a time: a new one
// takes over the range.
class AllocationCount {
 public:
  AllocationCount(std::size_t low, std::size_t high);
  [[nodiscard]] std::size_t Calls() const;

 private:
  std::size_t start_;
};

}  // namespace test_support
