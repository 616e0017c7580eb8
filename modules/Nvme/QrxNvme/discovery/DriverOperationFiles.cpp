// DriverOperation's file side: which image fits the running Windows, and
// writing, finding and deleting the driver file beside the host program.
#include <afxfile.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "common/DeviceLog.h"
#include "discovery/DriverImages.h"
#include "discovery/DriverOperation.h"
#include "discovery/DriverOperationImage.h"

namespace {

using IsWow64ProcessFn = BOOL (*)(HANDLE, PBOOL);

}  // namespace

// The check looks up IsWow64Process in kernel32 at run time. When the function cannot be found,
// bIsWow64 stays FALSE and that is the answer. When the call itself fails, the result is FALSE
// without a log line.
BOOL DriverOperation::IsWow64() {
  BOOL bIsWow64 = FALSE;
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  FARPROC proc = kernel == nullptr ? nullptr : GetProcAddress(kernel, "IsWow64Process");
  if (proc != nullptr) {
    auto isWow64Process = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void (*)()>(proc));
    if (!isWow64Process(GetCurrentProcess(), &bIsWow64)) return FALSE;
  }
  QRX_LOG(L"bIsWow64: %d\n", bIsWow64);
  return bIsWow64;
}

// The choice rests on IsWow64 alone: TRUE picks the x64 image and marks it x64, and anything else
// picks the x86 image.
DriverImage FittingDriverImage() {
  if (DriverOperation::IsWow64()) return {kQrxPpxImageX64, kQrxPpxImageX64Size, true};
  return {kQrxPpxImageX86, kQrxPpxImageX86Size, false};
}

// The file is made anew, so that it holds the image and nothing after it.
BOOL DriverOperation::CreateSysFile(CString path) {
  QRX_LOG(L"-> CreateSysFile\n");
  HANDLE file = CreateFileW(path.GetString(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    QRX_LOG(L"CreateSysFile Error! \n");
    return FALSE;
  }
  const DriverImage image = FittingDriverImage();
  DWORD written = 0;
  const BOOL ok = WriteFile(file, image.bytes, image.size, &written, nullptr);
  // A short write counts as a failure. The handle is closed before the delete, because it was
  // opened without delete sharing, so no partial image stays behind for SysFileHoldsImage or the
  // service.
  if (!ok || written < image.size) {
    CloseHandle(file);
    DeleteFileW(path.GetString());
    QRX_LOG(image.x64 ? L"64WriteSysFileError! \n" : L"64WriteSysFileError!\n");
    return FALSE;
  }
  FlushFileBuffers(file);
  CloseHandle(file);
  QRX_LOG(L"<- CreateSysFile\n");
  return TRUE;
}

BOOL DriverOperation::SysFileExists(CString path) {
  // FindFile also accepts wildcards, so the loop returns TRUE at the first match that is neither a
  // directory nor a dot entry.
  path.Replace(L'/', L'\\');
  CFileFind finder;
  BOOL more = finder.FindFile(path.GetString());
  while (more) {
    more = finder.FindNextFile();
    if (!finder.IsDirectory() && !finder.IsDots()) return TRUE;
  }
  return FALSE;
}

void DriverOperation::DeleteSysFile(CString path) {
  if (DeleteFileW(path.GetString())) {
    QRX_LOG(L"The sys file delete succeeded!\n");
    return;
  }
  // Only not-found and access-denied are logged; any other failure passes silently, and the caller
  // learns nothing either way.
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) {
    QRX_LOG(L"No sys file!\n");
  } else if (error == ERROR_ACCESS_DENIED) {
    QRX_LOG(L"The sys file access denied!\n");
  }
}

bool SysFileHoldsImage(const CString& path, const DriverImage& image) {
  HANDLE file = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // One byte more than the image, to see a file that is longer.
  std::vector<BYTE> bytes(static_cast<size_t>(image.size) + 1, 0);
  DWORD read = 0;
  const BOOL ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  // For a 10-byte image, an 11-byte buffer is read. A 10-byte file gives read 10 and is compared.
  // A 12-byte file gives read 11 and a 9-byte file gives read 9, and both are refused.
  return ok && read == image.size && std::memcmp(bytes.data(), image.bytes, image.size) == 0;
}

bool DriverFilePath(const CString& name, CString& path) {
  WCHAR buffer[500] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 500);
  // A path that did not fit would name another folder.
  if (length == 0 || length >= 500) return false;
  CString folder(buffer);
  const int slash = folder.ReverseFind(L'\\');
  // Without a backslash the module path has no folder, and no relative name is built.
  if (slash < 0) return false;
  // Left(slash + 1) keeps the trailing backslash, so C:\Tools\app.exe with name N gives
  // C:\Tools\N.sys.
  path = folder.Left(slash + 1) + name + L".sys";
  return true;
}
