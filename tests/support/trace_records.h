// What tests read back from the process's machine: its trace records and
// the debugger lines the platform captured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/debug_sink.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "sim/trace.h"

namespace test_support {

// A window on a machine's trace (the process's machine by default): the
// records written since it opened or last moved to the end. It holds a
// position, never a copy of what came before.
class TraceWindow {
 public:
  TraceWindow() : TraceWindow(sim::Machine::Current().GetTrace()) {}
  explicit TraceWindow(sim::Trace& trace) : trace_(&trace), start_(trace.Position()) {}

  void MoveToEnd() { start_ = trace_->Position(); }
  [[nodiscard]] std::vector<nlohmann::json> Records() const { return trace_->Since(start_); }
  // The same, read back from the trace files (the rotated one first) when
  // the window holds more records than the process keeps in memory.
  [[nodiscard]] std::vector<nlohmann::json> RecordsFromFiles() const {
    std::vector<nlohmann::json> records = Records();
    if (records.empty() || records.front().value("seq", std::uint64_t{0}) <= start_) return records;
    return RecordsOfEveryProcess();
  }
  // The window's records of every process on the machine (a program the
  // test started writes its own), read back from the trace files.
  [[nodiscard]] std::vector<nlohmann::json> RecordsOfEveryProcess() const {
    std::vector<nlohmann::json> records;
    for (const auto& file : {sim::Trace::RotatedFile(trace_->File()), trace_->File()}) {
      for (nlohmann::json& record : sim::Trace::ReadFile(file)) {
        if (record.value("seq", std::uint64_t{0}) >= start_) records.push_back(std::move(record));
      }
    }
    return records;
  }

 private:
  sim::Trace* trace_;
  std::uint64_t start_;
};

// A little-endian field of a trace record's request bytes ("in", as hex);
// the bytes past the text are the zeros the trace leaves out.
[[nodiscard]] inline uint32_t InField(const nlohmann::json& record, std::size_t offset,
                                      std::size_t width) {
  const std::string hex = record.value("in", std::string());
  uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t at = 2 * (offset + i);
    if (at + 2 > hex.size()) break;
    value |= static_cast<uint32_t>(std::stoul(hex.substr(at, 2), nullptr, 16)) << (8 * i);
  }
  return value;
}

// The debugger lines captured since the last platform::debug::ClearCaptured, as UTF-8.
[[nodiscard]] inline std::vector<std::string> DebugLines() {
  std::vector<std::string> lines;
  for (const auto& record : platform::debug::Captured())
    lines.push_back(platform::ToUtf8(record.text));
  return lines;
}

}  // namespace test_support
