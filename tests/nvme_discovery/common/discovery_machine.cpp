/*
 * Lets the discovery tests find devices by key in the current simulated machine, and read what the
 * library traced and logged since a mark. The trace window is shared state: each MarkTrace
 * replaces it, and TraceSinceMark returns nothing until the first mark.
 */
#include "discovery_machine.h"

#include <optional>

#include "platform/debug_sink.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "sim/trace.h"
#include "test_machine.h"
#include "trace_records.h"

namespace discovery_test {
namespace {

using nlohmann::json;

std::optional<test_support::TraceWindow> g_trace;

}  // namespace

bool PrepareMachine(const std::function<void(json&)>& mutate) {
  return !test_support::SelectMachine("discovery", mutate, "fw-discovery-tests").empty();
}

DEVINST Node(const std::string& deviceKey) {
  sim::DeviceTree& tree = sim::Machine::Current().Devices();
  for (DWORD devInst : tree.PresentInOrder()) {
    // Only present devices are searched, in tree order, so a device that was removed gives 0.
    if (tree.Find(devInst)->deviceKey == deviceKey) return devInst;
  }
  return 0;
}

void MarkTrace() { g_trace.emplace(); }

std::vector<json> TraceSinceMark() { return g_trace ? g_trace->Records() : std::vector<json>{}; }

void ClearLog() { platform::debug::ClearCaptured(); }

std::vector<std::string> LogLines() { return test_support::DebugLines(); }

int CountLines(const std::string& text) {
  int count = 0;
  // A line counts only when it matches the whole text exactly, including any newline it carries.
  for (const std::string& line : LogLines()) count += line == text ? 1 : 0;
  return count;
}

}  // namespace discovery_test
