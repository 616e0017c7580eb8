// The host-side cost of work that sends requests to the simulated PC, as
// the benchmarks report it: per iteration the work, then (untimed) the
// harness's own clean-up after it, then one memcpy of the bytes the work
// moves. The counters give the work's time as a ratio to the memcpy's,
// whole ("total_ratio") and without the time spent in the simulated PC
// ("host_ratio": every call to the machine, device requests, registry,
// trace records and file searches among them, machine_time.h), and per
// device request the simulated PC's time in serving it ("sim_us") and the
// host's ("host_us").
//
// The memcpy is like for like with the work: neither is flushed from the
// cache. The work reads an image that the iterations before it left in the
// cache, and the memcpy's buffers stay there too (the label says so).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "machine_time.h"
#include "sim/io_dispatch.h"

namespace bench_support {

inline constexpr char kMemcpyLabel[] = "memcpy and work both warm in the cache";

// Runs `work` (returning false on failure) once per iteration, then
// `settle` outside the timed work (draining what the work left for the
// harness); `bytes` is the size the work moves. Stops with an error when
// the work fails, or when the machine's services are not timed (the host
// share would hold the machine's work).
template <typename Work, typename Settle>
void MeasureAgainstMemcpy(benchmark::State& state, std::size_t bytes, Work&& work,
                          Settle&& settle) {
  using Clock = std::chrono::steady_clock;
  const std::vector<unsigned char> source(bytes, 0x5A);
  std::vector<unsigned char> copy(bytes, 0);
  std::memcpy(copy.data(), source.data(), bytes);  // both in the cache, as the work's image
  double workSeconds = 0;
  double machineSeconds = 0;
  double dispatchSeconds = 0;
  double copySeconds = 0;
  std::uint64_t requests = 0;
  std::uint64_t machineCalls = 0;
  for (auto _ : state) {
    const auto machineBefore = TimeInMachine();
    const auto dispatchBefore = sim::TimeInDispatch();
    const std::uint64_t requestsBefore = sim::RequestsDispatched();
    const std::uint64_t callsBefore = MachineCalls();
    const auto start = Clock::now();
    const bool done = work();
    const auto end = Clock::now();
    const auto machineAfter = TimeInMachine();
    const auto dispatchAfter = sim::TimeInDispatch();
    requests += sim::RequestsDispatched() - requestsBefore;
    machineCalls += MachineCalls() - callsBefore;
    state.PauseTiming();
    settle();
    const auto copyStart = Clock::now();
    std::memcpy(copy.data(), source.data(), bytes);
    benchmark::ClobberMemory();
    const auto copyEnd = Clock::now();
    state.ResumeTiming();
    if (!done) {
      state.SkipWithError("the work failed");
      return;
    }
    workSeconds += std::chrono::duration<double>(end - start).count();
    machineSeconds += std::chrono::duration<double>(machineAfter - machineBefore).count();
    dispatchSeconds += std::chrono::duration<double>(dispatchAfter - dispatchBefore).count();
    copySeconds += std::chrono::duration<double>(copyEnd - copyStart).count();
  }
  if (!ServicesTimed()) {
    state.SkipWithError("the machine's services are not timed (machine_time.h)");
    return;
  }
  state.SetLabel(kMemcpyLabel);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["machine_calls"] = static_cast<double>(machineCalls) / iterations;
  if (copySeconds <= 0) return;
  state.counters["host_ratio"] = (workSeconds - machineSeconds) / copySeconds;
  state.counters["total_ratio"] = workSeconds / copySeconds;
  if (requests == 0) return;
  const double perRequest = 1e6 / static_cast<double>(requests);
  state.counters["requests"] = static_cast<double>(requests) / iterations;
  state.counters["sim_us"] = dispatchSeconds * perRequest;
  state.counters["host_us"] = (workSeconds - machineSeconds) * perRequest;
}

template <typename Work>
void MeasureAgainstMemcpy(benchmark::State& state, std::size_t bytes, Work&& work) {
  MeasureAgainstMemcpy(state, bytes, std::forward<Work>(work), [] {});
}

}  // namespace bench_support
