#include "platform/debug_sink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/machine_hooks.h"
#include "platform/text.h"

namespace platform::debug {
namespace {

bool EchoFromEnvironment() {
  const char* value = std::getenv("FLASHWRIGHT_DEBUG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// FLASHWRIGHT_DEBUG_COPY names a file that gets this process's records as
// well: the processes it starts inherit the setting, while a program
// started elsewhere on the machine does not, so whoever set it (the main
// job) reads the output of its own programs alone, where the machine's
// debug.log holds every program's.
std::filesystem::path CopyFromEnvironment() {
  const char* value = std::getenv("FLASHWRIGHT_DEBUG_COPY");
  return value != nullptr && *value != '\0' ? std::filesystem::path(value)
                                            : std::filesystem::path();
}

struct Sink {
  std::mutex mutex;
  std::deque<Record> records;
  bool echo = EchoFromEnvironment();
  std::ofstream capture;
  std::filesystem::path capturePath;
  std::ofstream copy{CopyFromEnvironment(), std::ios::binary | std::ios::app};
  // Shared, so that a record takes it without copying the function.
  std::shared_ptr<const std::function<void(std::wstring_view)>> listener;
};

// Every entry point applies the machine's settings (capture file) first, so
// that none of them is overridden later by the first load.
Sink& TheSink() {
  EnsureMachineLoaded();
  static Sink* sink = new Sink;  // Outlives static destructors: late traces still land.
  return *sink;
}

}  // namespace

void Emit(std::wstring_view text, const char* file, int line) {
  Record record{std::wstring(text), file != nullptr ? std::string(file) : std::string(),
                file != nullptr ? line : 0};
  Sink& sink = TheSink();
  std::unique_lock lock(sink.mutex);
  if (sink.echo || sink.capture.is_open() || sink.copy.is_open()) {
    const std::string utf8 = ToUtf8(text);
    if (sink.echo) {
      std::fwrite(utf8.data(), 1, utf8.size(), stderr);
      std::fflush(stderr);
    }
    for (std::ofstream* written : {&sink.capture, &sink.copy}) {
      if (!written->is_open()) continue;
      written->write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
      written->flush();
    }
  }
  sink.records.push_back(std::move(record));
  if (sink.records.size() > kMaxCapturedRecords) sink.records.pop_front();
  const auto listener = sink.listener;
  lock.unlock();
  if (listener) (*listener)(text);
}

void SetListener(std::function<void(std::wstring_view)> listener) {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  sink.listener =
      listener ? std::make_shared<const std::function<void(std::wstring_view)>>(std::move(listener))
               : nullptr;
}

std::vector<Record> Captured() {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  return std::vector<Record>(sink.records.begin(), sink.records.end());
}

void ClearCaptured() {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  sink.records.clear();
}

void SetEchoToStderr(bool echo) {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  sink.echo = echo;
}

bool EchoToStderr() {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  return sink.echo;
}

void SetCaptureFile(std::filesystem::path path) {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  sink.capture.close();
  sink.capture.clear();
  sink.capturePath = std::move(path);
  if (sink.capturePath.empty()) return;
  sink.capture.open(sink.capturePath, std::ios::binary | std::ios::app);
}

std::filesystem::path CaptureFile() {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  return sink.capturePath;
}

}  // namespace platform::debug
