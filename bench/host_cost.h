// The host-side cost of work that sends requests to the simulated PC, as
// the benchmarks report it, against a baseline copy of the bytes the work
// moves.
//
// The baseline has the work's shape: it copies the work's own source (the
// image the download reads) piece by piece into one reused request buffer
// of the work's piece size, as the download path fills its request for
// each piece. It is interleaved with the work in the same cache state: in
// each iteration, after the harness's clean-up of the previous run, the
// copy runs twice and the second is timed, then the work runs, so that the
// timed copy and the work both find the source as the same copy left it.
//
// Counters, per run of the work: its time ("work_us"), its time without the
// simulated PC's ("host_work_us": every call to the machine, device
// requests, registry, trace records and file searches among them,
// machine_time.h) and the baseline's ("copy_us"); the ratios of the two
// times to the baseline's ("total_ratio", "host_ratio"); and per device
// request the simulated PC's time in serving it ("sim_us") and the host's
// ("host_us").
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "machine_time.h"
#include "sim/io_dispatch.h"

namespace bench_support {

inline constexpr char kBaselineLabel[] =
    "baseline: the work's pieces copied into one reused buffer, in the work's cache state";

// What the work copies: `bytes` from `source`, `pieceBytes` at a time into
// one request buffer (`pieceBytes` = `bytes` for a work that copies its
// bytes in one go).
struct CopyShape {
  const unsigned char* source;
  std::size_t bytes;
  std::size_t pieceBytes;
};

// The baseline copy of a shape, into a request buffer of its own.
class PieceCopy {
 public:
  explicit PieceCopy(const CopyShape& shape)
      : shape_(shape), request_(std::min(shape.pieceBytes, shape.bytes)) {}

  void Run() {
    for (std::size_t at = 0; at < shape_.bytes; at += shape_.pieceBytes) {
      std::memcpy(request_.data(), shape_.source + at,
                  std::min(shape_.pieceBytes, shape_.bytes - at));
      // Each piece reaches the buffer, as each request is sent before the next fills it.
      benchmark::DoNotOptimize(request_.data());
      benchmark::ClobberMemory();
    }
  }

 private:
  CopyShape shape_;
  std::vector<unsigned char> request_;
};

// Runs `work` (returning false on failure) once per iteration, after the
// baseline copy of `shape` (see above) and before `settle`, the harness's
// clean-up outside the timed work (draining what the work left for it).
// Stops with an error when the work fails, or when the machine's services
// are not timed (the host share would hold the machine's work).
template <typename Work, typename Settle>
void MeasureAgainstCopy(benchmark::State& state, const CopyShape& shape, Work&& work,
                        Settle&& settle) {
  using Clock = std::chrono::steady_clock;
  PieceCopy baseline(shape);
  double workSeconds = 0;
  double machineSeconds = 0;
  double dispatchSeconds = 0;
  double copySeconds = 0;
  std::uint64_t requests = 0;
  std::uint64_t machineCalls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    baseline.Run();
    const auto copyStart = Clock::now();
    baseline.Run();
    const auto copyEnd = Clock::now();
    state.ResumeTiming();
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
  state.SetLabel(kBaselineLabel);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(shape.bytes));
  const auto iterations = static_cast<double>(state.iterations());
  const double hostSeconds = workSeconds - machineSeconds;
  state.counters["machine_calls"] = static_cast<double>(machineCalls) / iterations;
  state.counters["work_us"] = workSeconds * 1e6 / iterations;
  state.counters["host_work_us"] = hostSeconds * 1e6 / iterations;
  state.counters["copy_us"] = copySeconds * 1e6 / iterations;
  if (copySeconds <= 0) return;
  state.counters["host_ratio"] = hostSeconds / copySeconds;
  state.counters["total_ratio"] = workSeconds / copySeconds;
  if (requests == 0) return;
  const double perRequest = 1e6 / static_cast<double>(requests);
  state.counters["requests"] = static_cast<double>(requests) / iterations;
  state.counters["sim_us"] = dispatchSeconds * perRequest;
  state.counters["host_us"] = hostSeconds * perRequest;
}

template <typename Work>
void MeasureAgainstCopy(benchmark::State& state, const CopyShape& shape, Work&& work) {
  MeasureAgainstCopy(state, shape, std::forward<Work>(work), [] {});
}

}  // namespace bench_support
