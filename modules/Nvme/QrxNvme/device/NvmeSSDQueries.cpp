// NvmeSSD: the small queries (disk path and instance ID as 8-bit text, disk
// number, first drive letter, adapter maximum transfer length). Texts that
// do not fit the caller's 255 bytes are refused, not cut; a refused or
// unknown text leaves the caller an empty one.
#include <cstring>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "discovery/DeviceOperation.h"
#include "discovery/DiskOperation.h"

namespace {

// Copies the text with its NUL into a caller buffer of 255 bytes.
int CopyToCaller(const CString& text, char* out) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  const CStringA narrow(text);
  const auto bytes = static_cast<DWORD>(narrow.GetLength()) + 1;
  if (bytes > NvmeSSD::kCallerTextBytes) return 0;
  std::memcpy(out, narrow.GetString(), bytes);
  return 1;
}

}  // namespace

int NvmeSSD::GetDevName(char* out) {
  CString path;
  const bool found =
      DeviceOperation::GetDevPathForCreatefile(m_diskDevInst, &GUID_DEVINTERFACE_DISK, path);
  return CopyToCaller(path, out) != 0 && found ? 1 : 0;
}

int NvmeSSD::GetDevPath(char* out) {
  CString id;
  DeviceOperation::GetDeviceInstanceId(m_diskDevInst, id);
  return CopyToCaller(id, out);
}

int NvmeSSD::GetDiskNum(int* out) {
  const int number = DiskOperation::GetDiskNum(m_diskDevInst);
  if (number == -1 || out == nullptr) return 0;
  *out = number;
  return 1;
}

int NvmeSSD::GetPath(char* out) {
  const int diskNumber = DiskOperation::GetDiskNum(m_diskDevInst);
  const DWORD drives = GetLogicalDrives();
  char first = 0;
  for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
    if ((drives & (1u << (letter - L'A'))) == 0) continue;
    if (DiskOperation::GetDiskNum(letter) != diskNumber || diskNumber < 0) continue;
    QRX_LOG(L"Get volume(%c) in disk: %d\n", letter, diskNumber);
    if (first == 0) first = static_cast<char>(letter);
  }
  if (out != nullptr) *out = first;
  return first != 0 ? 1 : 0;
}

int NvmeSSD::GetMaxTxLen(DWORD* out) { return GetMaxTxLength(m_controllerHandle, out); }
