/*
 * Formats devcon and certutil command lines for switching an NVMe controller's driver; the
 * hardware id that DevconHardwareId builds gates the devcon commands, which return empty text when
 * that id is empty.
 */
#include "DriverSwitchCommands.h"

namespace {

bool IsFourHexDigits(const CString& text) {
  if (text.GetLength() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    const wchar_t ch = text[i];
    const bool hex =
        (ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f') || (ch >= L'A' && ch <= L'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace

CString DevconHardwareId(const CString& vendorId, const CString& deviceId) {
  if (!IsFourHexDigits(vendorId) || !IsFourHexDigits(deviceId)) return CString();
  CString id;
  // For the ids 8086 and 0953 this gives PCI\VEN_8086"&"DEV_0953, with the ampersand held between
  // quotes so a command shell keeps it inside the argument.
  id.Format(L"PCI\\VEN_%s\"&\"DEV_%s", vendorId.GetString(), deviceId.GetString());
  return id;
}

CString DevconUpdateCommand(const CString& devconPath, const CString& infPath,
                            const CString& hardwareId) {
  if (hardwareId.IsEmpty()) return CString();
  CString command;
  command.Format(L"\"%s\" update \"%s\" %s", devconPath.GetString(), infPath.GetString(),
                 hardwareId.GetString());
  return command;
}

CString DevconEnableCommand(const CString& devconPath, int action, const CString& hardwareId) {
  if (hardwareId.IsEmpty()) return CString();
  // Any action other than 0 or 1 leaves the verb empty.
  const wchar_t* verb = action == 0 ? L"disable" : action == 1 ? L"enable" : L"";
  CString command;
  command.Format(L"%s %s %s", devconPath.GetString(), verb, hardwareId.GetString());
  return command;
}

CString CertutilAddStoreCommand(const CString& driverFolder, const CString& certificate) {
  CString command;
  command.Format(L"certutil -addstore TrustedPublisher \"%s%s\"", driverFolder.GetString(),
                 certificate.GetString());
  return command;
}

DriverFiles DriverFilesFor(int kind, const CString& driverFolder, bool wow64) {
  DriverFiles files;
  files.devcon = driverFolder + (wow64 ? L"devcon_x64.exe" : L"devcon_x86.exe");
  // Any kind other than these two leaves inf empty and sets only devcon; wow64 selects the x64
  // devcon.
  if (kind == kInboxDriver) {
    // The inbox driver uses the system's own INF path rather than a file under the driver folder.
    files.inf = L"c:\\windows\\inf\\stornvme.inf";
  } else if (kind == kOfaDriver) {
    files.inf = driverFolder + (wow64 ? L"inf\\X64_Sign\\Windows10\\nvme.inf"
                                      : L"inf\\X86_Sign\\Windows10\\nvme.inf");
  }
  return files;
}
