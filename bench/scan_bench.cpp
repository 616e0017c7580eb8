// The device library's controller scan (NvmeScanController) on machines of
// 4, 32 and 128 NVMe controllers, with and without the check that leaves
// the system disk out, as time per controller ("seconds_per_controller"): a
// scan that grows linearly with the machine keeps the same figure.
//
// A process runs on one machine, so each machine's benchmarks run in a
// child process of their own, one after the other.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "exports/QrxNvmeExport.h"
#include "platform/machine_hooks.h"
#include "sim/template_parts.h"
#include "test_machine.h"

namespace {

using nlohmann::json;

constexpr int kControllerCounts[] = {4, 32, 128};

// The default machine (the system drive and one QC1200) with QC1200s up
// to `controllers` NVMe controllers in all.
void SelectMachineOf(int controllers) {
  (void)test_support::SelectMachine(
      "default",
      [controllers](json& machine) {
        for (int i = 2; i < controllers; ++i) {
          machine["pci"].push_back(sim::template_parts::Qc1200Controller(
              "nvme" + std::to_string(i), static_cast<DWORD>(8 + i), static_cast<DWORD>(i)));
        }
      },
      "fw-scan-bench");
}

void Scan(benchmark::State& state, int controllers, int skipSystemDisk) {
  platform::EnsureMachineLoaded();
  DEVINST list[128] = {};
  int count = 0;
  for (auto _ : state) {
    count = 0;
    if (!NvmeScanController(list, &count, skipSystemDisk, 0)) {
      state.SkipWithError("the scan failed");
      return;
    }
    benchmark::DoNotOptimize(list);
  }
  const int expected = skipSystemDisk ? controllers - 1 : controllers;
  if (count != expected) {
    state.SkipWithError(("found " + std::to_string(count) + " controllers").c_str());
    return;
  }
  // Seconds per controller: the console shows it with its SI prefix ("42us").
  state.counters["seconds_per_controller"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * controllers,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int RunFor(int controllers, int argc, char** argv) {
  SelectMachineOf(controllers);
  const std::string name = "Scan/controllers:" + std::to_string(controllers);
  benchmark::RegisterBenchmark((name + "/all").c_str(), Scan, controllers, 0)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((name + "/skip_system_disk").c_str(), Scan, controllers, 1)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  for (const int controllers : kControllerCounts) {
    const pid_t child = ::fork();
    if (child == 0) {
      const int status = RunFor(controllers, argc, argv);
      // _exit skips stdio's flush: the reports of a child whose output is a
      // file or a pipe would be lost.
      std::cout.flush();
      std::fflush(stdout);
      ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
