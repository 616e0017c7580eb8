// Loading the machine: the simulated PC's library, found beside the
// platform's own, hands out its services; the platform then applies the
// machine's facts to itself.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "gui/message_box_rules.h"
#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/machine/services.h"
#include "platform/machine_hooks.h"
#include "platform/path_map.h"
#include "platform/text.h"

namespace platform::machine {
namespace {

using EntryPoint = Services* (*)();

std::atomic<Services*> g_services{nullptr};
std::once_flag g_once;
std::atomic<std::thread::id> g_loadingThread{};

// The folder of the library that holds this code.
std::filesystem::path OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Current), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return std::filesystem::path(info.dli_fname).parent_path();
}

EntryPoint FindEntryPoint() {
  // A process that links the machine's library already has it.
  if (void* symbol = dlsym(RTLD_DEFAULT, kServicesEntryPoint)) {
    return reinterpret_cast<EntryPoint>(symbol);
  }
  const std::filesystem::path beside = OwnFolder() / kMachineLibrary;
  void* library = dlopen(beside.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) library = dlopen(kMachineLibrary, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) CannotLoad(dlerror());
  void* symbol = dlsym(library, kServicesEntryPoint);
  if (symbol == nullptr) CannotLoad(std::string(kMachineLibrary) + " has no services");
  return reinterpret_cast<EntryPoint>(symbol);
}

// The machine's settings, applied once; the program's own setters called
// later go over them.
void Apply(Services& services) {
  const OsFacts& os = services.Os();
  for (const auto& [letter, host] : os.drives) SetDriveMapping(letter, host);
  SetModuleFileName(os.programFolder + os.programFile);
  if (!SetAnsiCodePage(os.ansiCodePage)) SetAnsiCodePage(1252);
  clock::SetTimeZoneBias(os.timeZoneBias);
  clock::Adopt(services.Clock(), os.clockScale.value_or(1.0));
  if (const std::filesystem::path capture = services.DebugCaptureFile(); !capture.empty()) {
    debug::SetCaptureFile(capture);
  }
  if (std::string error; !gui::ApplyMachineAnswers(services, &error)) {
    CannotLoad("machine.json " + error);
  }
  if (const UserActions script = services.ScriptedUserActions(); !script.error.empty()) {
    CannotLoad("machine.json " + script.error);
  }
}

bool LoadingOnThisThread() { return g_loadingThread.load() == std::this_thread::get_id(); }

void Load() {
  g_loadingThread.store(std::this_thread::get_id());
  Services* services = FindEntryPoint()();
  if (services == nullptr) CannotLoad("the machine's library gave no services");
  g_services.store(services);
  if (std::string error; !services->Open(&error)) CannotLoad(error);
  Apply(*services);
  g_loadingThread.store(std::thread::id{});
}

}  // namespace

Services& Current() {
  if (Services* services = g_services.load()) {
    // While the load applies the facts, its own calls come back here; the
    // other threads wait for it below.
    if (!LoadingOnThisThread()) std::call_once(g_once, Load);
    return *services;
  }
  if (LoadingOnThisThread()) {
    CannotLoad("the machine's library asked for its own services while loading");
  }
  std::call_once(g_once, Load);
  return *g_services.load();
}

void CannotLoad(std::string_view what) {
  std::fprintf(stderr, "flashwright: cannot load the machine: %.*s\n",
               static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace platform::machine

void platform::EnsureMachineLoaded() {
  // The loading thread's own calls (the machine reads files and the clock
  // while it loads) go through without waiting for themselves.
  if (machine::LoadingOnThisThread()) return;
  (void)machine::Current();
}
