/*
 * Decides, each time a waiting test asks, whether a run must stop. It compares the run's process
 * tree and the sizes of its trace and debugger files with the previous look. It then measures, on
 * the machine's clock, the time since the start and since the last change.
 */
#include "run_watch.h"

#include <system_error>

#include "road_clock.h"

namespace road_test {
namespace {

std::uintmax_t Bytes(const std::filesystem::path& file) {
  std::error_code absent;
  const std::uintmax_t bytes = std::filesystem::file_size(file, absent);
  // A missing file reads as 0 bytes.
  return absent ? 0 : bytes;
}

}  // namespace

// Members initialize in declaration order, so root_ and machine_ are set before Look fills last_,
// which the first Verdict compares against.
RunWatch::RunWatch(pid_t root, const RoadMachine& machine, const RunWait& wait)
    : root_(root),
      machine_(machine),
      wait_(wait),
      last_(Look()),
      start_(MachineTimeNow(machine.Folder())),
      lastLife_(start_) {}

RunWatch::Signs RunWatch::Look() const {
  return {LookAtTree(root_), Bytes(machine_.TraceFile()), Bytes(machine_.DebugFile())};
}

std::string RunWatch::Verdict() {
  const Signs signs = Look();
  // The files count too: a process outside the run (a run the test started
  // meanwhile) may be what the run waits for.
  const bool rested = RestedBetween(last_.tree, signs.tree) &&
                      signs.traceBytes == last_.traceBytes && signs.debugBytes == last_.debugBytes;
  last_ = signs;
  // Any change clears the last sign of life, so it is set to the current machine time below.
  if (!rested) lastLife_.reset();
  const auto now = MachineTimeNow(machine_.Folder());
  // While the clock cannot be read, the run goes on.
  if (!now) return {};
  if (!start_) start_ = now;
  if (!lastLife_) lastLife_ = now;
  // The bound is checked first, so it is what gets reported when both limits are passed.
  if (wait_.within.count() > 0 && *now - *start_ >= wait_.within) {
    return "its machine time passed the " + MachineSpan(wait_.within) + " the test gave it";
  }
  if (*now - *lastLife_ >= wait_.quiet) {
    return "it showed no sign of life for " + MachineSpan(*now - *lastLife_) +
           " of machine time (no thread of it ran, nothing new in the debugger output or the "
           "trace): it waits for the person, or for something that does not come by itself";
  }
  return {};
}

}  // namespace road_test
