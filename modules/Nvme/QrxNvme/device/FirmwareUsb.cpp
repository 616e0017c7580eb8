// The firmware family on the USB route: commit, and the download in pieces
// of 4096 bytes through the tunnels or the maker's bridge.
#include <algorithm>
#include <cstring>
#include <vector>

#include "command/FirmwareFile.h"
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "nvme.h"

namespace {

constexpr DWORD kUsbPieceBytes = 4096;

}  // namespace

int NvmeSSD::NvmeFirmwareActivateUsb(BYTE firmwareSlot, BYTE action) {
  const DWORD cdw10 = static_cast<DWORD>(firmwareSlot) + static_cast<DWORD>(action) * 8;
  return UsbResult(L"NvmeSSD::NvmeFirmwareActivateUsb",
                   UsbNoDataCommand(0, NVME_ADMIN_COMMAND_FIRMWARE_ACTIVATE, cdw10));
}

// One piece; the maker's bridge takes the byte offset in its second word.
int NvmeSSD::NvmeFirmwareDwUsb(DWORD offset, DWORD dwords, void* data) {
  const DWORD bytes = (dwords & 0xFFFF) * 4;
  int result = 0;
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia:
      result = AsUsbNvmeStandardWrite(m_diskHandle, 0, NVME_ADMIN_COMMAND_FIRMWARE_IMAGE_DOWNLOAD,
                                      dwords - 1, offset, 0, data, bytes);
      break;
    case UsbBridgeKind::Jmicron:
      result = JmUsbNvmeStandardWrite(m_diskHandle, 0, NVME_ADMIN_COMMAND_FIRMWARE_IMAGE_DOWNLOAD,
                                      dwords - 1, offset, 0, data, bytes);
      break;
    case UsbBridgeKind::Maker:
      result = m_bridgeNvme.nvme_write(m_bridgeHandle, NVME_ADMIN_COMMAND_FIRMWARE_IMAGE_DOWNLOAD,
                                       dwords - 1, offset * 4, 0, data, dwords * 4);
      break;
  }
  return UsbResult(L"NvmeSSD::NvmeFirmwareDwUsb", result);
}

int NvmeSSD::NvmeFirmwareDownloadUsb(DWORD offset, DWORD length, const void* image) {
  if (image == nullptr) return 0;
  std::vector<BYTE> piece(kUsbPieceBytes);
  int result = 0;
  ULONGLONG position = 0;
  ULONGLONG remaining = static_cast<ULONGLONG>(length) * 4;
  while (remaining != 0) {
    const auto bytes = static_cast<DWORD>(std::min<ULONGLONG>(kUsbPieceBytes, remaining));
    std::memcpy(piece.data(), static_cast<const BYTE*>(image) + position, bytes);
    result = NvmeFirmwareDwUsb(offset, bytes / 4, piece.data());
    if (!result) {
      QRX_LOG(L"FirmwareUpgrade - IOCTL - firmware download failed. 0x%X.\n", GetLastError());
      return 0;
    }
    QRX_LOG(L"Download FW: %u %u %u\n", static_cast<DWORD>(position), offset, bytes);
    position += bytes;
    offset += bytes / 4;
    remaining -= bytes;
  }
  return result;
}

int NvmeSSD::NvmeFirmwareDownloadFileUsb(DWORD offset, DWORD length, const char* path) {
  FirmwareFile file;
  if (!file.Open(path, static_cast<ULONGLONG>(offset) * 4, static_cast<ULONGLONG>(length) * 4))
    return 0;
  std::vector<BYTE> piece(kUsbPieceBytes);
  int result = 0;
  ULONGLONG remaining = static_cast<ULONGLONG>(length) * 4;
  while (remaining != 0) {
    const auto bytes = static_cast<DWORD>(std::min<ULONGLONG>(kUsbPieceBytes, remaining));
    std::fill(piece.begin(), piece.end(), BYTE{0});
    if (!file.Read(piece.data(), bytes)) return 0;
    result = NvmeFirmwareDwUsb(offset, bytes / 4, piece.data());
    if (!result) {
      QRX_LOG(L"FirmwareUpgrade - IOCTL - firmware download failed. 0x%X.\n", GetLastError());
      return 0;
    }
    QRX_LOG(L"Download FW: %u %u %u\n", static_cast<DWORD>(remaining), offset, bytes);
    offset += bytes / 4;
    remaining -= bytes;
  }
  return result;
}
