// The firmware family: Firmware Commit (FwActivate), Firmware Image
// Download from memory (FwDownload2) or a file (FwDownload), and the slot
// information (FwInfo). The Windows firmware requests take the inbox route
// on the inbox flag alone.
#include <algorithm>
#include <vector>

#include "command/NvmeRequest.h"
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"

namespace {

constexpr DWORD kInboxInfoRequest = 65588;
constexpr DWORD kIrstInfoRequest = 4152;

}  // namespace

int NvmeSSD::FwActivate(BYTE firmwareSlot, BYTE action) {
  if (GetUsbMode() != 0) return NvmeFirmwareActivateUsb(firmwareSlot, action);
  if (GetIrstMode() != 0) return IrstFwActivate(m_controllerHandle, firmwareSlot);
  if (m_inbox == 1) return MiniportFwActivate(m_controllerHandle, firmwareSlot);
  return OfaFwCommit(m_controllerHandle, action, firmwareSlot);
}

int NvmeSSD::FwDownload2(DWORD offset, DWORD length, const void* image) {
  if (GetUsbMode() != 0) return NvmeFirmwareDownloadUsb(offset, length, image);
  if (GetIrstMode() != 0) return IrstFwDownload(m_controllerHandle, offset, length, image);
  if (m_inbox == 1) return MiniportFwDownload(m_controllerHandle, offset, length, image);
  return OfaFwDownload(m_controllerHandle, offset, length, image);
}

int NvmeSSD::FwDownload(DWORD offset, DWORD length, const char* path) {
  if (GetUsbMode() != 0) return NvmeFirmwareDownloadFileUsb(offset, length, path);
  if (GetIrstMode() != 0) return IrstFwDownloadFile(m_controllerHandle, offset, length, path);
  if (m_inbox == 1) return MiniportFwDownloadFile(m_controllerHandle, offset, length, path);
  return OfaFwDownloadFile(m_controllerHandle, offset, length, path);
}

int NvmeSSD::FwInfo() {
  if (GetUsbMode() != 0) return 0;
  if (GetIrstMode() != 0) {
    std::vector<BYTE> request(kIrstInfoRequest);
    DWORD returned = 0;
    return IrstFwInfo(m_controllerHandle, request.data(), static_cast<DWORD>(request.size()),
                      &returned);
  }
  if (m_inbox != 1) return OfaFwSlotLog(m_controllerHandle);
  std::vector<BYTE> request(kInboxInfoRequest);
  DWORD returned = 0;
  const int result = MiniportFwInfo(m_controllerHandle, request.data(),
                                    static_cast<DWORD>(request.size()), &returned);
  if (result || GetLastError() != ERROR_MORE_DATA) return result;
  // Once more in the size the driver asked for, never below the header.
  const DWORD retrySize = std::max(returned, vendor_firmware::InformationHeaderBytes(false));
  std::vector<BYTE> retry(retrySize);
  return MiniportFwInfo(m_controllerHandle, retry.data(), retrySize, &returned);
}
