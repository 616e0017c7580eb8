#include "sim/io_dispatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "common/names.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/trace.h"
#include "winerror.h"

namespace sim {
namespace {

// The path folded for the device tree's look-up; a handle sends many
// requests, so the last path's folded form serves again.
const std::wstring& FoldedPath(const std::wstring& path) {
  thread_local std::wstring lastPath;
  thread_local std::wstring lastFolded;
  if (path != lastPath || lastFolded.empty()) {
    lastPath = path;
    lastFolded = FoldedName(path);
  }
  return lastFolded;
}

// Whether the endpoint belongs to a device that has left: a dropped key, or
// an interface of a node that is no longer present.
bool DeviceGone(Machine& machine, const std::wstring& path, const std::string& device) {
  if (machine.GetFaults().IsDropped(device)) return true;
  const DevNode* node = machine.Devices().NodeForFoldedPath(FoldedPath(path));
  return node != nullptr && !node->present;
}

// Whether the answer can overwrite the request's bytes before the trace
// takes them: the two buffers share memory.
bool Overlap(const IoRequest& request) {
  if (request.in == nullptr || request.out == nullptr) return false;
  const auto in = reinterpret_cast<std::uintptr_t>(request.in);
  const auto out = reinterpret_cast<std::uintptr_t>(request.out);
  return in < out + request.outSize && out < in + request.inSize;
}

std::atomic<std::int64_t> g_nanosecondsInDispatch{0};
std::atomic<std::uint64_t> g_requestsDispatched{0};

// Adds the time from its construction to its destruction to the process's
// time in dispatch.
class DispatchTimer {
 public:
  DispatchTimer() = default;
  DispatchTimer(const DispatchTimer&) = delete;
  DispatchTimer& operator=(const DispatchTimer&) = delete;
  ~DispatchTimer() {
    const auto spent = std::chrono::steady_clock::now() - start_;
    g_nanosecondsInDispatch.fetch_add(
        std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count(),
        std::memory_order_relaxed);
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

std::chrono::nanoseconds TimeInDispatch() {
  return std::chrono::nanoseconds(g_nanosecondsInDispatch.load(std::memory_order_relaxed));
}

std::uint64_t RequestsDispatched() { return g_requestsDispatched.load(std::memory_order_relaxed); }

IoResult Dispatch(Machine& machine, Endpoint& endpoint, const std::wstring& path,
                  const IoRequest& request) {
  const DispatchTimer timer;
  g_requestsDispatched.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(machine.Lock());
  const std::string device = endpoint.TraceName();
  // The request as it was sent: a request whose answer comes back in the
  // same buffer would otherwise be traced with the answer in it.
  IoRequest traced = request;
  std::array<BYTE, Trace::kMaxDataBytes> sent;  // only the traced bytes are copied
  if (Overlap(request)) {
    std::memcpy(sent.data(), request.in, std::min(request.inSize, Trace::kMaxDataBytes));
    traced.in = sent.data();
  }
  IoResult result;
  if (DeviceGone(machine, path, device)) {
    result.error = ERROR_DEVICE_NOT_CONNECTED;
  } else if (auto early = machine.GetFaults().BeforeRequest(device, request)) {
    result.error = *early;  // failed on the way: the device never sees it
  } else {
    try {
      result = endpoint.Handle(request);
    } catch (const DeviceLost&) {
      result = IoResult{};
      result.error = ERROR_DEVICE_NOT_CONNECTED;  // it went away during the request
      result.decoded = R"({"lost":"power"})";
      result.decodedIsJson = true;
    } catch (...) {
      result = IoResult{};
      result.error = ERROR_GEN_FAILURE;  // a device fault never crosses into the caller
    }
    if (auto error = machine.GetFaults().AfterRequest(device, request, result.decoded)) {
      // The device saw the request; the caller sees the injected failure.
      result.ok = FALSE;
      result.bytesReturned = 0;
      result.error = *error;
    }
  }
  if (!result.ok && result.error == 0) result.error = ERROR_GEN_FAILURE;
  if (result.ok) result.error = 0;
  if (result.bytesReturned > request.outSize && request.kind != IoRequest::Kind::Write) {
    result.bytesReturned = request.outSize;
  }
  machine.GetTrace().DeviceRequest(device, path, traced, result);
  return result;
}

IoResult Dispatch(Endpoint& endpoint, const std::wstring& path, const IoRequest& request) {
  return Dispatch(Machine::Current(), endpoint, path, request);
}

}  // namespace sim
