// The host-side cost of work that sends requests to the simulated PC, as
// the benchmarks report it: per iteration the work, then (untimed) the
// harness's own clean-up after it, then one memcpy of the bytes the work
// moves from and to buffers that are not in the cache. The counters give
// the work's time as a ratio to the memcpy's, whole ("total_ratio") and
// without the time the simulated PC spent serving the requests
// ("host_ratio"), and per request the simulated PC's time ("sim_us") and
// the host's ("host_us").
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "sim/io_dispatch.h"

namespace bench_support {

// Takes the bytes out of every cache level, so that the next access reads
// memory: the state a firmware image is in when the update starts.
inline void EvictFromCache(const void* data, std::size_t bytes) {
#if defined(__x86_64__) || defined(__i386__)
  const auto* at = static_cast<const char*>(data);
  for (std::size_t offset = 0; offset < bytes; offset += 64) _mm_clflush(at + offset);
  _mm_mfence();
#else
  // Elsewhere: writing more than the caches hold pushes the bytes out.
  static std::vector<unsigned char> sweep(std::size_t{64} << 20);
  for (std::size_t i = 0; i < sweep.size(); i += 64) sweep[i] += 1;
  benchmark::DoNotOptimize(sweep.data());
  (void)data;
  (void)bytes;
#endif
}

// Runs `work` (returning false on failure) once per iteration, then
// `settle` outside the timed work (draining what the work left for the
// harness); `bytes` is the size the work moves. Stops with an error when
// the work fails.
template <typename Work, typename Settle>
void MeasureAgainstMemcpy(benchmark::State& state, std::size_t bytes, Work&& work,
                          Settle&& settle) {
  using Clock = std::chrono::steady_clock;
  const std::vector<unsigned char> source(bytes, 0x5A);
  std::vector<unsigned char> copy(bytes, 0);
  double workSeconds = 0;
  double dispatchSeconds = 0;
  double copySeconds = 0;
  std::uint64_t requests = 0;
  for (auto _ : state) {
    const auto dispatchBefore = sim::TimeInDispatch();
    const std::uint64_t requestsBefore = sim::RequestsDispatched();
    const auto start = Clock::now();
    const bool done = work();
    const auto end = Clock::now();
    const auto dispatchAfter = sim::TimeInDispatch();
    requests += sim::RequestsDispatched() - requestsBefore;
    state.PauseTiming();
    settle();
    EvictFromCache(source.data(), bytes);
    EvictFromCache(copy.data(), bytes);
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
    dispatchSeconds += std::chrono::duration<double>(dispatchAfter - dispatchBefore).count();
    copySeconds += std::chrono::duration<double>(copyEnd - copyStart).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  if (copySeconds <= 0) return;
  state.counters["host_ratio"] = (workSeconds - dispatchSeconds) / copySeconds;
  state.counters["total_ratio"] = workSeconds / copySeconds;
  if (requests == 0) return;
  const double perRequest = 1e6 / static_cast<double>(requests);
  state.counters["requests"] =
      static_cast<double>(requests) / static_cast<double>(state.iterations());
  state.counters["sim_us"] = dispatchSeconds * perRequest;
  state.counters["host_us"] = (workSeconds - dispatchSeconds) * perRequest;
}

template <typename Work>
void MeasureAgainstMemcpy(benchmark::State& state, std::size_t bytes, Work&& work) {
  MeasureAgainstMemcpy(state, bytes, std::forward<Work>(work), [] {});
}

}  // namespace bench_support
