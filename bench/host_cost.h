// The host-side cost of work that sends requests to the simulated PC, as
// the benchmarks report it: per iteration the work, then one memcpy of the
// bytes the work moves; the counters give the work's time as a ratio to the
// memcpy's, whole ("total_ratio") and without the time the simulated PC
// spent serving the requests ("host_ratio").
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/io_dispatch.h"

namespace bench_support {

// Runs `work` (returning false on failure) once per iteration; `bytes` is
// the size the work moves. Stops with an error when the work fails.
template <typename Work>
void MeasureAgainstMemcpy(benchmark::State& state, std::size_t bytes, Work&& work) {
  using Clock = std::chrono::steady_clock;
  const std::vector<unsigned char> source(bytes, 0x5A);
  std::vector<unsigned char> copy(bytes);
  double workSeconds = 0;
  double dispatchSeconds = 0;
  double copySeconds = 0;
  for (auto _ : state) {
    const auto dispatchBefore = sim::TimeInDispatch();
    const auto start = Clock::now();
    const bool done = work();
    const auto middle = Clock::now();
    const auto dispatchAfter = sim::TimeInDispatch();
    std::memcpy(copy.data(), source.data(), bytes);
    benchmark::ClobberMemory();
    const auto end = Clock::now();
    if (!done) {
      state.SkipWithError("the work failed");
      return;
    }
    workSeconds += std::chrono::duration<double>(middle - start).count();
    dispatchSeconds += std::chrono::duration<double>(dispatchAfter - dispatchBefore).count();
    copySeconds += std::chrono::duration<double>(end - middle).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  if (copySeconds <= 0) return;
  state.counters["host_ratio"] = (workSeconds - dispatchSeconds) / copySeconds;
  state.counters["total_ratio"] = workSeconds / copySeconds;
}

}  // namespace bench_support
