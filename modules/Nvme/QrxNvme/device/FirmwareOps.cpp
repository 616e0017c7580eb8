// The firmware family: Firmware Commit (FwActivate), Firmware Image
// Download from memory (FwDownload2) or a file (FwDownload), and the slot
// information (FwInfo). The Windows firmware requests take the inbox route
// on the inbox flag alone (it is never set without the service-known flag).
#include <algorithm>
#include <vector>

#include "command/WindowsFirmware.h"
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"

namespace {

constexpr DWORD kInboxInfoRequest = 65588;
constexpr DWORD kIrstInfoRequest = 4152;

}  // namespace

int NvmeSSD::FwActivate(BYTE firmwareSlot, BYTE action) {
  switch (Route()) {
    case NvmeRoute::Usb: return NvmeFirmwareActivateUsb(firmwareSlot, action);
    case NvmeRoute::Irst: return IrstFwActivate(m_controllerHandle, firmwareSlot);
    case NvmeRoute::Inbox: return MiniportFwActivate(m_controllerHandle, firmwareSlot);
    case NvmeRoute::Ofa: break;
  }
  return OfaFwCommit(m_controllerHandle, action, firmwareSlot);
}

int NvmeSSD::FwDownload2(DWORD offset, DWORD length, const void* image) {
  switch (Route()) {
    case NvmeRoute::Usb: return NvmeFirmwareDownloadUsb(offset, length, image);
    case NvmeRoute::Irst: return IrstFwDownload(m_controllerHandle, offset, length, image);
    case NvmeRoute::Inbox: return MiniportFwDownload(m_controllerHandle, offset, length, image);
    case NvmeRoute::Ofa: break;
  }
  return OfaFwDownload(m_controllerHandle, offset, length, image);
}

int NvmeSSD::FwDownload(DWORD offset, DWORD length, const char* path) {
  switch (Route()) {
    case NvmeRoute::Usb: return NvmeFirmwareDownloadFileUsb(offset, length, path);
    case NvmeRoute::Irst: return IrstFwDownloadFile(m_controllerHandle, offset, length, path);
    case NvmeRoute::Inbox: return MiniportFwDownloadFile(m_controllerHandle, offset, length, path);
    case NvmeRoute::Ofa: break;
  }
  return OfaFwDownloadFile(m_controllerHandle, offset, length, path);
}

int NvmeSSD::FwInfo() {
  switch (Route()) {
    case NvmeRoute::Usb: return 0;
    case NvmeRoute::Irst: {
      std::vector<BYTE> request(kIrstInfoRequest);
      DWORD returned = 0;
      return IrstFwInfo(m_controllerHandle, request.data(), kIrstInfoRequest, &returned);
    }
    case NvmeRoute::Inbox: break;
    case NvmeRoute::Ofa: return OfaFwSlotLog(m_controllerHandle);
  }
  std::vector<BYTE> request(kInboxInfoRequest);
  DWORD returned = 0;
  const int result =
      MiniportFwInfo(m_controllerHandle, request.data(), kInboxInfoRequest, &returned);
  if (result || GetLastError() != ERROR_MORE_DATA) return result;
  // Once more in the size the driver asked for, never below the header.
  const DWORD retrySize =
      std::max(returned, WindowsFirmware::InformationHeaderBytes(WindowsFirmware::Dialect::Inbox));
  std::vector<BYTE> retry(retrySize);
  return MiniportFwInfo(m_controllerHandle, retry.data(), retrySize, &returned);
}
