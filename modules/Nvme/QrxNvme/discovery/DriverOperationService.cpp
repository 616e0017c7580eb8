// DriverOperation's service side: installing and starting the proxy driver's
// demand-start kernel service, and stopping and deleting it again.
#include <windows.h>

#include <vector>

#include "common/DeviceLog.h"
#include "discovery/DriverOperation.h"
#include "discovery/DriverOperationImage.h"

namespace {

int g_loaded = 0;

constexpr const wchar_t* kPathTooLong = L"The program's path is too long for the driver file!\n";

// How long an unload waits for the service to stop (machine time), asking
// every kStopPollMs.
constexpr DWORD kStopWaitMs = 5000;
constexpr DWORD kStopPollMs = 100;

class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
  ~ScHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  ScHandle& operator=(SC_HANDLE handle) {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
    handle_ = handle;
    return *this;
  }
  [[nodiscard]] SC_HANDLE get() const { return handle_; }
  [[nodiscard]] explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

// A service found under our name is ours only when it is a kernel driver
// whose binary is our file; anyone else's is left alone.
bool ServiceIsOurs(SC_HANDLE service, const CString& path) {
  DWORD needed = 0;
  (void)QueryServiceConfigW(service, nullptr, 0, &needed);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(QUERY_SERVICE_CONFIGW)) {
    return false;
  }
  std::vector<BYTE> buffer(needed, 0);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(service, config, needed, &needed)) return false;
  CString binary(config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : L"");
  if (binary.Left(4) == L"\\??\\") binary = binary.Mid(4);
  return config->dwServiceType == SERVICE_KERNEL_DRIVER && binary.CompareNoCase(path) == 0;
}

// The file beside the program holds the fitting image: an existing file is
// used only when it does, and is otherwise written anew.
bool PlaceSysFile(const CString& path) {
  if (DriverOperation::SysFileExists(path) && SysFileHoldsImage(path, FittingDriverImage())) {
    return true;
  }
  return DriverOperation::CreateSysFile(path) != FALSE;
}

// Creates the service, or opens the one that exists when it is ours.
SC_HANDLE CreateOrOpenService(SC_HANDLE manager, const CString& name, const CString& path) {
  SC_HANDLE service =
      CreateServiceW(manager, name.GetString(), name.GetString(), SERVICE_ALL_ACCESS,
                     SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                     path.GetString(), nullptr, nullptr, nullptr, nullptr, nullptr);
  if (service != nullptr) {
    QRX_LOG(L"CrateService() ok !\n");
    return service;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_IO_PENDING) {
    QRX_LOG(L"CrateService() Faild Service is ERROR_IO_PENDING!\n");
  } else if (error == ERROR_SERVICE_EXISTS) {
    QRX_LOG(L"CrateService() Faild Service is ERROR_SERVICE_EXISTS!\n");
  } else {
    QRX_LOG(L"CrateService() Faild, error code: %d !\n", error);
    return nullptr;
  }
  service = OpenServiceW(manager, name.GetString(), SERVICE_ALL_ACCESS);
  if (service == nullptr) {
    QRX_LOG(L"OpenService() Faild, error code: %d !\n", GetLastError());
    return nullptr;
  }
  QRX_LOG(L"OpenService() ok !\n");
  if (!ServiceIsOurs(service, path)) {
    QRX_LOG(L"The existing service is not the proxy driver of this program!\n");
    CloseServiceHandle(service);
    return nullptr;
  }
  return service;
}

// Waits, bounded by kStopWaitMs of the clock, for a stop to finish; the last
// state seen. The state is asked once more after the time has run out, so a
// stop that ends within the wait is always seen.
bool WaitForStop(SC_HANDLE service, SERVICE_STATUS& status) {
  const DWORD start = GetTickCount();
  for (;;) {
    const bool timeUp = GetTickCount() - start >= kStopWaitMs;
    if (!QueryServiceStatus(service, &status)) {
      QRX_LOG(L"QueryServiceStatus failed %d\n", GetLastError());
      return false;
    }
    if (status.dwCurrentState == SERVICE_STOPPED || timeUp) return true;
    Sleep(kStopPollMs);
  }
}

}  // namespace

int ProxyDriverLoaded() { return g_loaded; }

BOOL DriverOperation::LoadDriver(CString name) {
  if (g_loaded != 0) {
    QRX_LOG(L"-> Driver already load\n");
    return TRUE;
  }
  QRX_LOG(L"-> LoadDriver\n");
  CString path;
  if (!DriverFilePath(name, path)) {
    QRX_LOG(kPathTooLong);
    return FALSE;
  }
  if (!PlaceSysFile(path)) return FALSE;

  BOOL result = FALSE;
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    QRX_LOG(L"OpenSCManager() Faild, error code: %d !\n", GetLastError());
  } else {
    QRX_LOG(L"OpenSCManager() ok ! \n");
    ScHandle service(CreateOrOpenService(manager.get(), name, path));
    if (service) {
      if (StartServiceW(service.get(), 0, nullptr)) {
        QRX_LOG(L"StartService() ok !\n");
        g_loaded = 1;
        result = TRUE;
      } else {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_ALREADY_RUNNING) {
          QRX_LOG(L"StartService() Faild ERROR_SERVICE_ALREADY_RUNNING !\n");
          g_loaded = 1;
          result = TRUE;
        } else if (error == ERROR_IO_PENDING) {
          QRX_LOG(L"StartService() Faild ERROR_IO_PENDING !\n");
          g_loaded = 0;
        } else {
          QRX_LOG(L"StartService() Faild, error code: %d !\n", error);
        }
      }
    }
  }
  if (g_loaded == 0) DeleteSysFile(path);
  QRX_LOG(L"<- LoadDriver\n");
  return result;
}

namespace {

// Stops and deletes the service: the result of the unload; *removeFile
// tells whether the driver file goes too (not when no service of ours was
// there).
BOOL StopAndDeleteService(const CString& name, const CString& path, bool* removeFile) {
  *removeFile = false;
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    QRX_LOG(L"OpenSCManager() Faild, error code: %d !\n", GetLastError());
    return FALSE;
  }
  QRX_LOG(L"OpenSCManager() ok ! \n");
  ScHandle service(OpenServiceW(manager.get(), name.GetString(), SERVICE_ALL_ACCESS));
  if (!service) {
    const DWORD error = GetLastError();
    QRX_LOG(L"OpenService() Faild, error code: %d !\n", error);
    return error == ERROR_SERVICE_DOES_NOT_EXIST ? TRUE : FALSE;
  }
  QRX_LOG(L"OpenService() ok ! \n");
  if (!ServiceIsOurs(service.get(), path)) {
    QRX_LOG(L"The existing service is not the proxy driver of this program!\n");
    return TRUE;
  }
  SERVICE_STATUS status = {};
  if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    const DWORD error = GetLastError();
    QRX_LOG(L"ControlService() Faild, error code: %d !\n", error);
    if (error != ERROR_SERVICE_NOT_ACTIVE) return FALSE;
  }
  QRX_LOG(L"ControlService() ok !\n");
  if (!WaitForStop(service.get(), status)) return FALSE;
  // A service still stopping after the wait keeps its file in use: both stay,
  // and the unload reports that it did not finish.
  if (status.dwCurrentState != SERVICE_STOPPED) {
    QRX_LOG(L"The service has not stopped, it and the sys file stay!\n");
    return FALSE;
  }
  if (!DeleteService(service.get())) {
    QRX_LOG(L"DeleteSrevice() Faild, error code: %d !\n", GetLastError());
    return FALSE;
  }
  QRX_LOG(L"DeleleteSrevice() ok !\n");
  *removeFile = true;
  return TRUE;
}

}  // namespace

BOOL DriverOperation::UnloadDriver(CString name) {
  QRX_LOG(L"-> UnloadDriver\n");
  if (g_loaded == 0) QRX_LOG(L"No Driver to Unload!\n");
  CString path;
  BOOL result = FALSE;
  if (!DriverFilePath(name, path)) {
    QRX_LOG(kPathTooLong);
  } else {
    bool removeFile = false;
    result = StopAndDeleteService(name, path, &removeFile);
    if (removeFile) DeleteSysFile(path);
  }
  QRX_LOG(L"<- UnloadDriver\n");
  g_loaded = 0;
  return result;
}
