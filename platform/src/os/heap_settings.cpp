// The C library's heap in a process of the platform. By default glibc gives
// the top of its heap back to the kernel whenever more than 128 KiB lie free
// there, and serves blocks of 128 KiB and more with a mapping of their own
// that it unmaps when they are freed; a process that builds and drops large
// lists per call (the device sets of a scan, a firmware image per update)
// then pays page faults for the same memory on every call. The Windows heap
// keeps such memory for the process, and so does this one.
#include <malloc.h>

namespace {

constexpr int kTrimThreshold = 256 << 20;
constexpr int kMmapThreshold = 32 << 20;  // glibc's largest

const bool g_heapSettings = [] {
  (void)::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  (void)::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  return true;
}();

}  // namespace
