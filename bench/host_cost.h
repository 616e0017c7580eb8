// The host-side cost of work that sends requests to the simulated PC, as
// the benchmarks report it: per iteration the work, then one memcpy of the
// bytes the work moves; the counters give the work's time as a ratio to the
// memcpy's, whole ("ratio_to_memcpy") and without the time the simulated
// PC spent serving the requests ("host_ratio_to_memcpy").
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
    const std::uint64_t dispatchBefore = sim::DispatchNanoseconds();
    const auto start = Clock::now();
    const bool done = work();
    const auto middle = Clock::now();
    const std::uint64_t dispatchAfter = sim::DispatchNanoseconds();
    std::memcpy(copy.data(), source.data(), bytes);
    benchmark::ClobberMemory();
    const auto end = Clock::now();
    if (!done) {
      state.SkipWithError("the work failed");
      return;
    }
    workSeconds += std::chrono::duration<double>(middle - start).count();
    dispatchSeconds += static_cast<double>(dispatchAfter - dispatchBefore) * 1e-9;
    copySeconds += std::chrono::duration<double>(end - middle).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  if (copySeconds <= 0) return;
  state.counters["ratio_to_memcpy"] = workSeconds / copySeconds;
  state.counters["host_ratio_to_memcpy"] = (workSeconds - dispatchSeconds) / copySeconds;
}

}  // namespace bench_support
