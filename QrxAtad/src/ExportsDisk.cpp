// Disks by Windows disk number, and hibernation.
#include <windows.h>

#include <string>

#include "CallTrace.h"
#include "DeviceSlots.h"
#include "QrxAtad.h"
#include "SlotCommands.h"

using namespace qrxatad;

namespace {

constexpr BYTE kAtaIdentifyDevice = 0xEC;
constexpr DWORD kHibernateWaitMs = 10 * 60 * 1000;

}  // namespace

int DiskOpen(int diskNumber, int slot) {
  // DiskOpen takes the disk number first and the slot second, the reverse of OpenDiskSlot's order.
  return Traced("DiskOpen", OpenDiskSlot(slot, diskNumber) ? 1 : 0, diskNumber, slot);
}

// The path the disk was opened by: its interface path, which names the
// disk's vendor and product.
int DiskGetDiskPath(CString& path, int slot) {
  const std::wstring opened = DiskSlotPath(slot);
  path = opened.c_str();
  // The text is assigned even when it is empty, so an unopened or invalid slot clears path and
  // returns 0.
  return Traced("DiskGetDiskPath", opened.empty() ? 0 : 1, Pointer{&path}, slot);
}

int DiskIdentify(int length, void* buffer, int slot) {
  int result = 0;
  const HANDLE handle = DiskSlotHandle(slot);
  // Only an exact 512-byte buffer is accepted. The command goes straight to the disk slot's
  // handle, not through the drive slots that AtaOnSlot uses.
  if (length == static_cast<int>(kBlockBytes) && buffer != nullptr &&
      handle != INVALID_HANDLE_VALUE) {
    AtaCommand command;
    command.command = kAtaIdentifyDevice;
    command.count = 1;
    command.phase = DataPhase::In;
    result = SendAta(handle, command, buffer, kBlockBytes) ? 1 : 0;
  }
  return Traced("DiskIdentify", result, length, Bytes{buffer, static_cast<std::uint64_t>(length)},
                slot);
}

int DiskClose(int slot) { return Traced("DiskClose", CloseDiskSlot(slot) ? 1 : 0, slot); }

// One hibernation cycle (S4, resumed after ten seconds) through the
// system's power test tool.
int DiskHibernate(int force, int wakeEvents) {
  WCHAR system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  int result = 0;
  // A zero length means the call failed, and a length of MAX_PATH or more means the buffer was too
  // small; either case skips the launch.
  if (length != 0 && length < MAX_PATH) {
    const std::wstring program = std::wstring(system) + L"\\pwrtest.exe";
    std::wstring commandLine = L"\"" + program + L"\" /sleep /c:1 /s:4 /d:1 /p:10";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
      DWORD exitCode = 1;
      // Success needs the tool to exit within ten minutes with code 0. On a timeout the result
      // stays 0 and only the handles are closed.
      if (WaitForSingleObject(process.hProcess, kHibernateWaitMs) == WAIT_OBJECT_0 &&
          GetExitCodeProcess(process.hProcess, &exitCode) && exitCode == 0)
        result = 1;
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  // force and wakeEvents are only traced.
  return Traced("DiskHibernate", result, force, wakeEvents);
}
