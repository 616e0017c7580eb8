/*
 * Hands out marks from 1 upward, atomically, so 0 stays unused.
 */
#include "state/state_bytes.h"

#include <atomic>

namespace sim {

std::uint64_t NextChangeMark() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace sim
