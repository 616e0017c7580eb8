// Firmware on the OFA miniport route: NVMe Firmware Image Download in pieces
// (from memory or a file), Firmware Commit, and the firmware slot log.
#include <algorithm>
#include <cstring>
#include <functional>

#include "command/FirmwareFile.h"
#include "command/NvmeRequest.h"
#include "command/VendorOperation.h"
#include "common/DeviceLog.h"

using nvme_request::CommandWords;
using nvme_request::kOfaDataOffset;
using nvme_request::RequestBuffer;

namespace {

// The largest piece is 2 MiB, however large a transfer length the adapter reports.
constexpr DWORD kOfaPieceCap = 0x200000;
constexpr DWORD kNoDataRequest = kOfaDataOffset + 4;  // commands without data carry 4 bytes
// The slot-log request is the header part plus a 512-byte data area, which matches the 128 dwords
// OfaFwSlotLog asks for.
constexpr DWORD kSlotLogRequest = kOfaDataOffset + 512;
static_assert(kNoDataRequest == 156 && kSlotLogRequest == 664);

using PieceSource = std::function<bool(BYTE* destination, DWORD bytes, ULONGLONG position)>;

// One request buffer for every piece; pieces are whole dwords, and a
// download with no usable piece size fails before sending anything.
int DownloadPieces(VendorOperation& route, HANDLE controller, DWORD maxTransfer, DWORD offset,
                   DWORD length, const PieceSource& source) {
  // Caps the adapter's maximum at 2 MiB and rounds down to whole dwords: 0x300000 gives 0x200000,
  // 0x1FFFF gives 0x1FFFC, and anything under 4 gives 0.
  const DWORD piece = (maxTransfer >= kOfaPieceCap ? kOfaPieceCap : maxTransfer) & ~DWORD{3};
  if (piece == 0) {
    QRX_LOG(L"\t FirmwareUpgrade - no transfer length for the pieces (maximum %u).\n", maxTransfer);
    return 0;
  }
  RequestBuffer request(kOfaDataOffset + piece);
  if (!request.valid()) return 0;
  int result = 0;
  DWORD dwordOffset = offset;
  // The byte count is kept in 64 bits because a dword length near the DWORD maximum, times 4,
  // would overflow 32 bits.
  ULONGLONG remaining = static_cast<ULONGLONG>(length) * 4;
  ULONGLONG position = 0;
  while (remaining != 0) {
    const auto bytes = static_cast<DWORD>(std::min<ULONGLONG>(piece, remaining));
    std::span<BYTE> data = request.From(kOfaDataOffset);
    // The one buffer serves every piece, so its data area is zeroed first; a short last piece goes
    // out padded with zeros up to the request size.
    std::fill(data.begin(), data.end(), BYTE{0});
    if (!source(data.data(), bytes, position)) return 0;
    CommandWords words;
    words.opcode = NVME_ADMIN_COMMAND_FIRMWARE_IMAGE_DOWNLOAD;
    // CDW10 holds the piece's dword count minus one and CDW11 its dword offset. With piece 0x20000
    // and length 0x9000 dwords, the first piece goes out with CDW10 0x7FFF at offset, the second
    // with 0xFFF at offset + 0x8000.
    words.cdw10 = bytes / 4 - 1;
    words.cdw11 = dwordOffset;
    // Both length fields hold the whole request size, even for a short last piece.
    if (!nvme_request::FillOfaRequest(request.span(), words, NVME_FROM_HOST_TO_DEV,
                                      NVME_ADMIN_QUEUE, request.size(), request.size())) {
      return 0;
    }
    result = route.PassThroughSrb(controller, request.data(), request.size(), request.data(),
                                  request.size());
    if (!result) {
      QRX_LOG(L"\t FirmwareUpgrade - IOCTL - firmware download failed. 0x%X.\n", GetLastError());
      return 0;
    }
    dwordOffset += bytes / 4;
    position += bytes;
    remaining -= bytes;
  }
  // Reaching here means every piece was sent, so this is 1; a zero length sends nothing and gives
  // 0.
  return result;
}

}  // namespace

int VendorOperation::OfaFwCommit(HANDLE controller, DWORD action, DWORD slot) {
  RequestBuffer request(kNoDataRequest);
  CommandWords words;
  words.opcode = NVME_ADMIN_COMMAND_FIRMWARE_ACTIVATE;
  // The slot goes in bits 2:0 and the action in bits 4:3, each masked first: action 1 and slot 2
  // give 0xA.
  words.cdw10 = (action & 3) << 3 | (slot & 7);
  if (!nvme_request::FillOfaRequest(request.span(), words, NVME_NO_DATA_TX, NVME_ADMIN_QUEUE,
                                    request.size(), request.size())) {
    return 0;
  }
  int result =
      PassThroughSrb(controller, request.data(), request.size(), request.data(), request.size());
  // The answer overwrites the request, so the status is read from the same buffer. The sender
  // reports 0 for the reset-required statuses, although they mean the commit was accepted.
  switch (nvme_request::CompletionStatusCode(request, nvme_request::kOfaCompletionOffset)) {
    case NVME_STATUS_INVALID_FIRMWARE_SLOT: QRX_LOG(L"Invalid Firmware Slot.\n"); break;
    case NVME_STATUS_INVALID_FIRMWARE_IMAGE: QRX_LOG(L"Invalid Firmware Image.\n"); break;
    case NVME_STATUS_FIRMWARE_ACTIVATION_REQUIRES_CONVENTIONAL_RESET:
      // Committed; the image waits for the reset.
      QRX_LOG(L"Firmware Application Requires Conventional Reset.\n");
      result = 1;
      break;
    case NVME_STATUS_FIRMWARE_ACTIVATION_REQUIRES_NVM_SUBSYSTEM_RESET:
      QRX_LOG(L"Firmware  Application  Requires  NVM  Subsystem  Reset.\n");
      result = 1;
      break;
    default: break;
  }
  return result;
}

int VendorOperation::OfaFwDownload(HANDLE controller, DWORD offset, DWORD length,
                                   const void* image) {
  if (image == nullptr) return 0;
  // If the query fails, maxTransfer stays 0 and DownloadPieces refuses to send.
  DWORD maxTransfer = 0;
  (void)GetMaxTxLength(controller, &maxTransfer);
  return DownloadPieces(*this, controller, maxTransfer, offset, length,
                        [image](BYTE* destination, DWORD bytes, ULONGLONG position) {
                          // Position counts from the start of the image, not from offset, so the
                          // image must hold the length * 4 bytes being sent.
                          std::memcpy(destination, static_cast<const BYTE*>(image) + position,
                                      bytes);
                          return true;
                        });
}

int VendorOperation::OfaFwDownloadFile(HANDLE controller, DWORD offset, DWORD length,
                                       const char* path) {
  FirmwareFile file;
  // The file is opened on the byte window given by offset and length and then read in order, so
  // the position argument goes unused.
  if (!file.Open(path, static_cast<ULONGLONG>(offset) * 4, static_cast<ULONGLONG>(length) * 4))
    return 0;
  DWORD maxTransfer = 0;
  (void)GetMaxTxLength(controller, &maxTransfer);
  return DownloadPieces(
      *this, controller, maxTransfer, offset, length,
      [&file](BYTE* destination, DWORD bytes, ULONGLONG) { return file.Read(destination, bytes); });
}

int VendorOperation::OfaFwSlotLog(HANDLE controller) {
  RequestBuffer request(kSlotLogRequest);
  CommandWords words;
  words.opcode = NVME_ADMIN_COMMAND_GET_LOG_PAGE;
  // Asks for log page 3 with NUMDL 0x7F, a zero-based count of 128 dwords, which fills the
  // 512-byte data area.
  words.cdw10 = 3 | (0x7Fu << 16);
  if (!nvme_request::FillOfaRequest(request.span(), words, NVME_FROM_DEV_TO_HOST, NVME_ADMIN_QUEUE,
                                    request.size(), request.size())) {
    return 0;
  }
  // The slot log comes back in the request and is dropped; only the result is returned.
  return PassThroughSrb(controller, request.data(), request.size(), request.data(), request.size());
}
