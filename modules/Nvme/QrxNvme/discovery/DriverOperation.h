// DriverOperation: writes out, installs, starts, stops and removes the proxy
// driver QrxPpx, whose two images the library carries. No data members;
// every operation is static. The loaded flag and the driver's name are
// process-wide.
#pragma once

#include <afxstr.h>
#include <windows.h>

class DriverOperation {
 public:
  DriverOperation() = default;
  ~DriverOperation() = default;

  // The service runs (installed and started when needed).
  static BOOL LoadDriver(CString name);
  // The service is gone or stopped and the file removed.
  static BOOL UnloadDriver(CString name);
  // The whole fitting image was written to `path`.
  static BOOL CreateSysFile(CString path);
  static void DeleteSysFile(CString path);
  static BOOL SysFileExists(CString path);
  static BOOL IsWow64();
};

// The proxy driver's name: the service name, its display name, the base of
// the file name and the name of the device link (one of the objects the
// library creates when it is loaded).
[[nodiscard]] const CString& ProxyDriverName();
// Whether this process has the driver started.
[[nodiscard]] int ProxyDriverLoaded();
