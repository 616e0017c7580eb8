// What the platform needs of the machine it runs on: the OS facts, the clock
// and debug capture it applies at load, the device namespace, the
// device-manager tree, the registry hive and the programs it runs. The
// simulated PC implements it in a library of its own, which the platform loads
// on first use; nothing else of the machine is visible to the platform or to
// the code above it.
#pragma once

#include "platform/api.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_object.h"
#include "platform/machine/clock_base.h"
#include "platform/machine/device_node.h"
#include "platform/machine/hardware.h"
#include "platform/machine/os_facts.h"
#include "platform/machine/programs.h"
#include "platform/machine/registry_store.h"
#include "platform/machine/service_records.h"
#include "win/types.h"

namespace platform::machine {

// How message boxes are answered in unattended runs (machine.json
// "message_boxes"; platform/gui_testing.h describes the format).
struct MessageBoxRule {
  std::wstring caption;  // a part of the caption; empty: any caption
  std::wstring text;     // a part of the text; empty: any text
  std::string answer;    // a button name, or "default_button"
};

struct MessageBoxAnswers {
  std::vector<MessageBoxRule> rules;  // the first that matches answers
  std::string fallback;               // answers the other boxes; empty: none
  std::string error;                  // a malformed setting, naming the field; empty when sound
};

// A person's action of an unattended run (machine.json "user_actions";
// platform/gui_testing.h describes the format).
struct UserAction {
  std::wstring afterDebugText = {};  // starts once a debugger output record holds this text,
  UINT afterMessage = 0;             // or once a posted message of this number was handled
  int comboId = 0;                   // the combo box whose entry is chosen first; 0: none
  int comboEntry = 0;
  int buttonId = 0;  // the button clicked then; 0: none
};

struct UserActions {
  std::vector<UserAction> actions;  // in the order they are taken
  std::string error;                // a malformed setting, naming the field; empty when sound
};

// A name of the machine's kernel-object namespace that this process holds
// (a named mutex): the machine keeps it while the object lives and drops it
// when the object is destroyed or the process ends, however it ends.
class PLATFORM_API ObjectNameClaim {
 public:
  virtual ~ObjectNameClaim() = default;
};

class PLATFORM_API Services {
 public:
  virtual ~Services() = default;

  // Loads the machine; false with the reason (the file and the field that
  // cannot be read) when it cannot. The platform calls it first, once.
  [[nodiscard]] virtual bool Open(std::string* error) = 0;

  [[nodiscard]] virtual const OsFacts& Os() = 0;
  // The machine's clock as its folder holds it (ClockBase::host 0 when it
  // has none yet).
  [[nodiscard]] virtual ClockBase Clock() = 0;
  // The platform moved the clock's anchor (a new scale) or set the wall
  // clock: the machine keeps the base for the processes after this one. The
  // power-on time stays the machine's own (it moves it at a power cycle).
  virtual void SetClock(const ClockBase& base) = 0;
  // Where the debugger output is also written, or empty.
  [[nodiscard]] virtual std::filesystem::path DebugCaptureFile() = 0;

  // Opens a name of the device namespace (\\.\NAME, \\?\NAME). On failure it
  // returns nullptr and puts the Windows error in *error.
  [[nodiscard]] virtual std::shared_ptr<IoObject> OpenDevice(const DeviceOpenRequest& request,
                                                             DWORD* error) = 0;
  [[nodiscard]] virtual std::unique_ptr<DeviceTreeSession> OpenDeviceTree() = 0;

  [[nodiscard]] virtual std::shared_ptr<RegistryStore> Registry() = 0;
  // A registry call and its result, for the machine's trace.
  virtual void RecordRegistryEvent(std::string_view operation, std::wstring_view keyPath,
                                   std::wstring_view valueName, LONG result) = 0;

  // A call of an outside library's export (the SATA library), its arguments
  // as a JSON array text and its result, for the machine's trace.
  virtual void RecordLibraryCall(std::string_view library, std::string_view function,
                                 std::string_view arguments, int result) = 0;

  [[nodiscard]] virtual MessageBoxAnswers MessageBoxes() = 0;
  [[nodiscard]] virtual UserActions ScriptedUserActions() = 0;

  // The programs the machine runs for CreateProcessW.
  [[nodiscard]] virtual Programs& ProgramRunner() = 0;

  // The service control manager's database.
  [[nodiscard]] virtual ServiceRecords& ServiceDatabase() = 0;
  // Physical memory and PCI configuration spaces, for the kernel surface.
  [[nodiscard]] virtual Hardware& MachineHardware() = 0;
  // A request that reached a driver's device (its IRP's result), for the
  // machine's trace: `device` names the driver's device, `path` the name the
  // caller opened; `out` holds `returned` valid bytes.
  struct DriverRequest {
    enum class Op { Ioctl, Read, Write } op = Op::Ioctl;
    std::string_view device;
    std::wstring_view path;
    DWORD code = 0;  // the control code of an Ioctl
    const void* in = nullptr;
    DWORD inSize = 0;
    const void* out = nullptr;
    DWORD outSize = 0;
    bool ok = false;
    DWORD returned = 0;
    DWORD error = 0;
  };
  virtual void RecordDriverRequest(const DriverRequest& request) = 0;
  // The session ends with the PC's power going off (ExitWindowsEx): the
  // machine records that it is off until its next power-on. False, with the
  // reason, when it cannot record it.
  [[nodiscard]] virtual bool PowerOff(std::string* error) = 0;
  // The host folder of the recycle bin, where deleted files that can be
  // restored go (created when missing); empty when the machine has none.
  [[nodiscard]] virtual std::filesystem::path RecycleBinFolder() = 0;

  // Another event of the machine for its trace (a service started, ...):
  // `fields` is a JSON object text.
  virtual void RecordEvent(std::string_view kind, std::string_view fields) = 0;

  // Claims a kernel-object name for this process. *heldElsewhere tells
  // whether another live process of the machine holds it too (names compare
  // case-sensitively, as Windows' do). nullptr, with the reason, when the
  // machine cannot keep the claim.
  [[nodiscard]] virtual std::unique_ptr<ObjectNameClaim> ClaimObjectName(std::wstring_view name,
                                                                         bool* heldElsewhere,
                                                                         std::string* error) = 0;
};

// The name under which the machine's library exports its services (the
// function declared below).
inline constexpr char kServicesEntryPoint[] = "FlashwrightMachineServices";
// The machine's library, looked for beside the platform's own library.
inline constexpr char kMachineLibrary[] = "libflashwright_sim.so";

// The machine of this process. The first call loads the machine's library and
// applies its facts to the platform (drive letters, program path, code page,
// clock, debug capture); a process that cannot load its machine stops with a
// message. Safe to call from any thread and again from inside the loading.
[[nodiscard]] PLATFORM_API Services& Current();

// Stops the process because its machine (or a part of it met later, such as
// a drive's state) cannot be loaded: the message names what, and the exit
// code is 1.
[[noreturn]] PLATFORM_API void CannotLoad(std::string_view what);

}  // namespace platform::machine

// Defined by the machine's library, never by the platform: the services of the
// machine that FLASHWRIGHT_MACHINE names (or the default machine).
extern "C" platform::machine::Services* FlashwrightMachineServices();
