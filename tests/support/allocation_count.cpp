/*
 * Replaces the global operator new and delete forms so every allocation goes through Allocate,
 * which bumps one shared counter when the requested size falls in the range the latest
 * AllocationCount set. AllocationCount notes the counter when made, and Calls subtracts that note.
 * Memory comes from malloc and goes back through free.
 */
#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace test_support {
namespace {

// The range counted (empty until a count is made) and its calls.
std::atomic<std::size_t> g_low{1};
std::atomic<std::size_t> g_high{0};
std::atomic<std::size_t> g_calls{0};

void* Allocate(std::size_t bytes) {
  if (bytes >= g_low.load() && bytes <= g_high.load()) ++g_calls;
  // A zero-byte request asks malloc for one byte, so it still gets a usable non-null block rather
  // than whatever malloc(0) gives.
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  throw std::bad_alloc();
}

// The nothrow forms reuse Allocate and turn its bad_alloc into nullptr.
void* AllocateNoThrow(std::size_t bytes) noexcept {
  try {
    return Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

AllocationCount::AllocationCount(std::size_t low, std::size_t high) : start_(g_calls.load()) {
  g_high.store(0);  // nothing counts while the range changes
  g_low.store(low);
  g_high.store(high);
}

// g_calls is shared, so calls counted under a later AllocationCount's range also show up in this
// difference.
std::size_t AllocationCount::Calls() const { return g_calls.load() - start_; }

}  // namespace test_support

void* operator new(std::size_t bytes) { return test_support::Allocate(bytes); }
void* operator new[](std::size_t bytes) { return test_support::Allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return test_support::AllocateNoThrow(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return test_support::AllocateNoThrow(bytes);
}
// Every delete form calls free, matching the malloc in Allocate.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
