// The debugger output of the process: OutputDebugString and ATL trace both
// end here. Records are kept in memory for tests (the most recent
// kMaxCapturedRecords), echoed to stderr when FLASHWRIGHT_DEBUG=1 (or
// SetEchoToStderr), appended to a capture file when one is set, and to the
// file FLASHWRIGHT_DEBUG_COPY names (the processes this one starts inherit
// the setting). Texts are kept and written unchanged; the stderr echo and
// the files get UTF-8.
// Thread-safe; the machine's settings apply before the first use.
#pragma once

#include "platform/api.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::debug {

struct Record {
  std::wstring text;
  std::string file;  // source file of a trace; empty for plain debugger output
  int line = 0;
};

inline constexpr std::size_t kMaxCapturedRecords = 20000;

PLATFORM_API void Emit(std::wstring_view text, const char* file = nullptr, int line = 0);

// Called with each record's text after it is kept, on the thread that wrote
// it, outside the sink's lock; an empty function removes it. One listener
// (the scripted person of an unattended run).
PLATFORM_API void SetListener(std::function<void(std::wstring_view)> listener);

[[nodiscard]] PLATFORM_API std::vector<Record> Captured();
PLATFORM_API void ClearCaptured();

PLATFORM_API void SetEchoToStderr(bool echo);
[[nodiscard]] PLATFORM_API bool EchoToStderr();

// Appends every later record's text to `path` (created if missing); an empty
// path stops the capture. A file that cannot be opened captures nothing.
PLATFORM_API void SetCaptureFile(std::filesystem::path path);
[[nodiscard]] PLATFORM_API std::filesystem::path CaptureFile();

}  // namespace platform::debug
