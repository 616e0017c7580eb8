// The firmware family on the USB route: commit, and the download in pieces
// of 4096 bytes through the tunnels or the maker's bridge. A piece from
// memory goes from the caller's image as it is, with no copy on the way.
#include <algorithm>
#include <cstring>
#include <vector>

#include "command/FirmwareFile.h"
#include "command/FirmwarePieces.h"
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "nvme.h"

namespace {

constexpr DWORD kUsbPieceBytes = 4096;

}  // namespace

int NvmeSSD::NvmeFirmwareActivateUsb(BYTE firmwareSlot, BYTE action) {
  const DWORD cdw10 = static_cast<DWORD>(firmwareSlot) + static_cast<DWORD>(action) * 8;
  return Usb().Run(
      L"NvmeSSD::NvmeFirmwareActivateUsb",
      UsbStandardCommand::Same(NVME_ADMIN_COMMAND_FIRMWARE_ACTIVATE, {.cdw10 = cdw10}));
}

// One piece; the tunnels take the byte count from the low 16 bits of the
// dwords, the maker's bridge the byte offset in its second word.
int NvmeSSD::NvmeFirmwareDwUsb(DWORD offset, DWORD dwords, void* data) {
  UsbStandardCommand command = UsbStandardCommand::Same(
      NVME_ADMIN_COMMAND_FIRMWARE_IMAGE_DOWNLOAD, {.cdw10 = dwords - 1, .cdw11 = offset},
      DataPhase::ToDevice, data, (dwords & 0xFFFF) * 4);
  command.bridge = {dwords - 1, offset * 4, 0};
  if (BridgeKind() == UsbBridgeKind::Maker) command.length = dwords * 4;
  return Usb().Run(L"NvmeSSD::NvmeFirmwareDwUsb", command);
}

int NvmeSSD::NvmeFirmwareDownloadUsb(DWORD offset, DWORD length, const void* image) {
  if (image == nullptr) return 0;
  const auto* bytes = static_cast<const BYTE*>(image);
  int result = 0;
  const bool sent = firmware_pieces::ForEach(
      kUsbPieceBytes, offset, length, [&](const firmware_pieces::Piece& p) {
        const auto dwordOffset = static_cast<DWORD>(p.byteOffset / 4);
        // The tunnels and the bridge only read a piece they send.
        result = NvmeFirmwareDwUsb(dwordOffset, p.bytes / 4, const_cast<BYTE*>(bytes + p.position));
        if (!result) {
          QRX_LOG(L"FirmwareUpgrade - IOCTL - firmware download failed. 0x%X.\n", GetLastError());
          return false;
        }
        QRX_LOG(L"Download FW: %u %u %u\n", static_cast<DWORD>(p.position), dwordOffset, p.bytes);
        return true;
      });
  return sent ? result : 0;
}

int NvmeSSD::NvmeFirmwareDownloadFileUsb(DWORD offset, DWORD length, const char* path) {
  FirmwareFile file;
  if (!file.Open(path, static_cast<ULONGLONG>(offset) * 4, static_cast<ULONGLONG>(length) * 4))
    return 0;
  std::vector<BYTE> piece(kUsbPieceBytes);
  const ULONGLONG total = static_cast<ULONGLONG>(length) * 4;
  int result = 0;
  const bool sent = firmware_pieces::ForEach(
      kUsbPieceBytes, offset, length, [&](const firmware_pieces::Piece& p) {
        if (!file.Read(piece.data(), p.bytes)) return false;
        const auto dwordOffset = static_cast<DWORD>(p.byteOffset / 4);
        result = NvmeFirmwareDwUsb(dwordOffset, p.bytes / 4, piece.data());
        if (!result) {
          QRX_LOG(L"FirmwareUpgrade - IOCTL - firmware download failed. 0x%X.\n", GetLastError());
          return false;
        }
        QRX_LOG(L"Download FW: %u %u %u\n", static_cast<DWORD>(total - p.position), dwordOffset,
                p.bytes);
        return true;
      });
  return sent ? result : 0;
}
