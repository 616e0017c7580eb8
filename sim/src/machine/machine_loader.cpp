// Installs the platform's machine loader: on first need, the current machine
// is loaded and its facts applied to the platform (drive letters, program
// path, code page, clock, debug capture, device namespace).
#include <cstdlib>

#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/machine_hooks.h"
#include "platform/path_map.h"
#include "platform/text.h"
#include "sim/device_namespace.h"
#include "sim/machine.h"
#include "sim/os_facts.h"

namespace sim {
namespace {

void ApplyMachine() {
  Machine& machine = Machine::Current();
  const OsFacts& os = machine.Os();
  for (const auto& [letter, host] : os.drives) platform::SetDriveMapping(letter, host);
  platform::SetModuleFileName(os.programFolder + os.programFile);
  if (!platform::SetAnsiCodePage(os.ansiCodePage)) platform::SetAnsiCodePage(1252);
  // FLASHWRIGHT_CLOCK_SCALE, when set, overrides the machine's own setting
  // for this run (the clock reads it itself).
  if (os.clockScale && std::getenv("FLASHWRIGHT_CLOCK_SCALE") == nullptr) {
    platform::clock::SetScale(*os.clockScale);
  }
  platform::clock::SetTimeZoneBias(os.timeZoneBias);
  if (machine.BootUtc() <= platform::clock::NowUtc()) {
    platform::clock::SetBootUtc(machine.BootUtc());
  }
  if (os.captureDebug) platform::debug::SetCaptureFile(machine.Folder() / "debug.log");
  InstallDeviceNamespace();
}

struct LoaderInstaller {
  LoaderInstaller() { platform::SetMachineLoader(&ApplyMachine); }
};
const LoaderInstaller g_installer;

}  // namespace
}  // namespace sim
