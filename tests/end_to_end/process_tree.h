// The processes of a run as Linux shows them (/proc): the one a test
// started and every process below it, and what their threads are doing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace road_test {

// The processes whose parent is `parent`.
[[nodiscard]] std::vector<pid_t> ChildrenOf(pid_t parent);
// `root` and every process below it, `root` first; none when it is gone.
[[nodiscard]] std::vector<pid_t> ProcessTree(pid_t root);

// A look at the threads of a process tree.
struct TreeLook {
  std::vector<pid_t> processes;  // ProcessTree's
  std::vector<pid_t> threads;    // of those processes, process by process
  // The processor time of those threads so far (a thread that ended takes
  // its share away): in nanoseconds where the kernel keeps them, and in
  // clock ticks, which every kernel keeps but which miss a short run.
  std::uint64_t ranNanoseconds = 0;
  std::uint64_t ranTicks = 0;
  // A thread runs or waits for a processor or for the disk: it is at work,
  // however slowly a loaded host lets it go.
  bool atWork = false;
};

[[nodiscard]] TreeLook LookAtTree(pid_t root);

// Whether no thread of the tree can have done anything between two looks:
// the same threads, none of them at work at either look, and none given
// processor time in between. A thread that woke up in between is at work
// until it has run, and then has run: it shows in either.
[[nodiscard]] bool RestedBetween(const TreeLook& before, const TreeLook& after);

}  // namespace road_test
