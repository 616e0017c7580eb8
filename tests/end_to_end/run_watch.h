// Watches a run on a road machine while a test waits for it, and says when
// to give up, on the machine's clock: when the run has shown no sign of life
// for the wait's quiet stretch (it waits for the person), or when its
// machine time passes the wait's bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "process_tree.h"
#include "road_machine.h"
#include "run_wait.h"

namespace road_test {

class RunWatch {
 public:
  // `root` is the process the test started for the run.
  RunWatch(pid_t root, const RoadMachine& machine, const RunWait& wait);

  // Looks at the run again: why it must stop now, or empty while it may go on.
  [[nodiscard]] std::string Verdict();

 private:
  struct Signs {
    TreeLook tree;
    std::uintmax_t traceBytes = 0;
    std::uintmax_t debugBytes = 0;
  };
  [[nodiscard]] Signs Look() const;

  pid_t root_;
  const RoadMachine& machine_;
  RunWait wait_;
  Signs last_;
  // Machine times of the run's start and of its last sign of life; none
  // until the machine's clock can be read (a sign of life meanwhile counts
  // at the first time read).
  std::optional<std::chrono::milliseconds> start_;
  std::optional<std::chrono::milliseconds> lastLife_;
};

}  // namespace road_test
