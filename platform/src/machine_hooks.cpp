#include "platform/machine_hooks.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {
namespace {

std::atomic<MachineLoader> g_loader{nullptr};
std::once_flag g_once;
std::atomic<std::thread::id> g_loadingThread{};

}  // namespace

void SetMachineLoader(MachineLoader loader) { g_loader.store(loader); }

void EnsureMachineLoaded() {
  MachineLoader loader = g_loader.load();
  if (loader == nullptr) return;
  // The loader itself uses platform functions that ask again; let them through.
  if (g_loadingThread.load() == std::this_thread::get_id()) return;
  std::call_once(g_once, [loader] {
    g_loadingThread.store(std::this_thread::get_id());
    loader();
    g_loadingThread.store(std::thread::id{});
  });
}

}  // namespace platform
