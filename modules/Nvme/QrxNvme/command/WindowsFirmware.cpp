/*
 * Builds and sends firmware requests for two driver dialects over one controller handle, all
 * through IOCTL_SCSI_MINIPORT. Each public method picks a FirmwareDialect with DialectOf. It lays
 * out the header, the optional drive address and the FIRMWARE_REQUEST_BLOCK with
 * FillFirmwareRequest, writes its function's data at dataOffset, and hands the buffer to Send. The
 * driver answers in the same buffer, so a request's status is read back from the header's
 * ReturnCode. Download repeats this for each piece in one reused caller buffer, while Information
 * logs whatever block the driver returned.
 */
#include "command/WindowsFirmware.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "command/AdapterLimits.h"
#include "command/FirmwarePieces.h"
#include "common/DeviceLog.h"

using nvme_request::RequestBuffer;

namespace {

// Layout of one dialect's firmware request; every offset counts from the start of the request
// buffer, which holds the miniport header, the request block at blockOffset and the function's
// data at dataOffset.
struct FirmwareDialect {
  const char* signature;
  DWORD controlCode;
  bool addressed;  // Intel RST: the drive's address precedes the request block
  DWORD blockOffset;
  // Also written into the block as DataBufferOffset, and the least size FillFirmwareRequest
  // accepts.
  DWORD dataOffset;
  DWORD downloadVersion;
  DWORD downloadHeaderBytes;  // image bytes follow
  // Flags of download requests: the controller flag for the inbox dialect, none for Irst.
  DWORD downloadFlags;
  DWORD pieceCap;         // largest piece the driver takes
  DWORD activateTotal;    // size of the activate request
  DWORD infoHeaderBytes;  // fixed part of the information block
  DWORD slotRecordBytes;
};

// The inbox block follows the miniport header directly; the Irst block sits at the Request member,
// after the drive address.
constexpr DWORD kInboxBlockOffset = sizeof(SRB_IO_CONTROL);
constexpr DWORD kIrstBlockOffset = offsetof(IRST_FIRMWARE_REQUEST, Request);
// Bytes reserved after the block in an activate request; both activateTotal values add this to the
// dialect's dataOffset.
constexpr DWORD kActivateDataArea = 65560;

constexpr FirmwareDialect kInbox{
    "FIRMWARE",
    IOCTL_SCSI_MINIPORT_FIRMWARE,
    false,
    kInboxBlockOffset,
    kInboxBlockOffset + sizeof(FIRMWARE_REQUEST_BLOCK),
    STORAGE_FIRMWARE_DOWNLOAD_STRUCTURE_VERSION,
    offsetof(STORAGE_FIRMWARE_DOWNLOAD, ImageBuffer),
    FIRMWARE_REQUEST_FLAG_CONTROLLER,
    0x200000,
    kInboxBlockOffset + sizeof(FIRMWARE_REQUEST_BLOCK) + kActivateDataArea,
    offsetof(STORAGE_FIRMWARE_INFO, Slot),
    sizeof(STORAGE_FIRMWARE_SLOT_INFO)};

constexpr FirmwareDialect kIrst{IRST_FIRMWARE_SIGNATURE,
                                IOCTL_IRST_FIRMWARE,
                                true,
                                kIrstBlockOffset,
                                sizeof(IRST_FIRMWARE_REQUEST),
                                STORAGE_FIRMWARE_DOWNLOAD_STRUCTURE_VERSION_V2,
                                offsetof(STORAGE_FIRMWARE_DOWNLOAD_V2, ImageBuffer),
                                0,
                                0x10000,
                                sizeof(IRST_FIRMWARE_REQUEST) + kActivateDataArea,
                                offsetof(STORAGE_FIRMWARE_INFO_V2, Slot),
                                sizeof(STORAGE_FIRMWARE_SLOT_INFO_V2)};

// These pin the layouts at compile time, so a changed structure size fails the build instead of
// reaching the driver with misplaced fields.
static_assert(kInbox.dataOffset == 52 && kIrst.dataOffset == 56);
// 52 + 65560 = 65612 and 56 + 65560 = 65616: the activate request is the data offset plus the
// reserved area.
static_assert(kInbox.activateTotal == 65612 && kIrst.activateTotal == 65616);
// The inbox download header is 76 - 52 = 24 bytes; the Irst one (next line) is 88 - 56 = 32 bytes.
static_assert(kInbox.dataOffset + kInbox.downloadHeaderBytes == 76);
static_assert(kIrst.dataOffset + kIrst.downloadHeaderBytes == 88);

// Any value other than Irst maps to the inbox layout.
const FirmwareDialect& DialectOf(WindowsFirmware::Dialect dialect) {
  return dialect == WindowsFirmware::Dialect::Irst ? kIrst : kInbox;
}

// Header, address and request block of a firmware request of `size` bytes,
// every byte before the data; false when the request cannot hold them.
bool FillFirmwareRequest(BYTE* request, DWORD size, const FirmwareDialect& dialect, DWORD function,
                         DWORD flags, BYTE pathId) {
  // Only the bytes before the data are cleared, so the data area keeps what the caller or a
  // previous piece put there.
  if (request == nullptr || size < dialect.dataOffset) return false;
  std::memset(request, 0, dialect.dataOffset);
  nvme_request::FillMiniportHeader(request, dialect.signature, dialect.controlCode, size);
  if (dialect.addressed) {
    // The drive address carries pathId, the only per-drive field of the request; inbox requests
    // have no address.
    const IRST_NVME_ADDRESS address{IRST_NVME_PASS_THROUGH_VERSION, pathId, 0, 0};
    std::memcpy(request + offsetof(IRST_FIRMWARE_REQUEST, Address), &address, sizeof address);
  }
  FIRMWARE_REQUEST_BLOCK block{};
  block.Version = FIRMWARE_REQUEST_BLOCK_STRUCTURE_VERSION;
  block.Size = sizeof(FIRMWARE_REQUEST_BLOCK);
  block.Function = function;
  block.Flags = flags;
  block.DataBufferOffset = dialect.dataOffset;
  // The block describes everything after dataOffset as data, e.g. 65612 - 52 = 65560 for an inbox
  // activate.
  block.DataBufferLength = size - dialect.dataOffset;
  std::memcpy(request + dialect.blockOffset, &block, sizeof block);
  return true;
}

// Copied out with memcpy because the buffer gives no alignment; both dialects start with
// SRB_IO_CONTROL, so one offset serves both.
DWORD ReturnCodeOf(const BYTE* request) {
  DWORD code = 0;
  std::memcpy(&code, request + offsetof(SRB_IO_CONTROL, ReturnCode), sizeof code);
  return code;
}

// The download record before the piece's bytes, in the dialect's version.
void PutDownloadHeader(BYTE* data, const FirmwareDialect& dialect,
                       const firmware_pieces::Piece& piece) {
  // Copies only downloadHeaderBytes (the offset of ImageBuffer), so the piece's bytes already
  // written after the header are not overwritten. V2 also names no slot and leaves ImageSize at 0.
  if (dialect.downloadVersion == STORAGE_FIRMWARE_DOWNLOAD_STRUCTURE_VERSION_V2) {
    STORAGE_FIRMWARE_DOWNLOAD_V2 head{};
    head.Version = dialect.downloadVersion;
    head.Size = dialect.downloadHeaderBytes;
    head.Offset = piece.byteOffset;
    head.BufferSize = piece.bytes;
    head.Slot = STORAGE_FIRMWARE_INFO_INVALID_SLOT;
    head.ImageSize = 0;
    std::memcpy(data, &head, dialect.downloadHeaderBytes);
  } else {
    STORAGE_FIRMWARE_DOWNLOAD head{};
    head.Version = dialect.downloadVersion;
    head.Size = dialect.downloadHeaderBytes;
    head.Offset = piece.byteOffset;
    head.BufferSize = piece.bytes;
    std::memcpy(data, &head, dialect.downloadHeaderBytes);
  }
}

// Logs the information block, reading only the bytes the driver returned.
void LogInformation(const BYTE* request, DWORD available, const FirmwareDialect& dialect) {
  const BYTE* info = request + dialect.dataOffset;
  // Nothing is logged unless the driver returned at least the information block's fixed part.
  if (available < dialect.dataOffset + dialect.infoHeaderBytes) return;
  const DWORD infoBytes = available - dialect.dataOffset;
  const BYTE upgradeSupported = info[offsetof(STORAGE_FIRMWARE_INFO, UpgradeSupport)];
  const BYTE slotCount = info[offsetof(STORAGE_FIRMWARE_INFO, SlotCount)];
  const BYTE activeSlot = info[offsetof(STORAGE_FIRMWARE_INFO, ActiveSlot)];
  const BYTE pendingSlot = info[offsetof(STORAGE_FIRMWARE_INFO, PendingActivateSlot)];
  QRX_LOG(L"\t ----Firmware Information----\n");
  QRX_LOG(L"\t Support upgrade command: %s\n", upgradeSupported ? L"Yes" : L"No");
  QRX_LOG(L"\t Slot Count: %d\n", slotCount);
  QRX_LOG(L"\t Current Active Slot: %d\n", activeSlot);
  if (pendingSlot == STORAGE_FIRMWARE_INFO_INVALID_SLOT) {
    QRX_LOG(L"\t Pending Active Slot: %s\n\n", L"No");
  } else {
    QRX_LOG(L"\t Pending Active Slot: %d\n\n", pendingSlot);
  }
  // Bounded by both slotCount and the returned bytes. Slot i starts at infoHeaderBytes + i *
  // slotRecordBytes. The first check keeps the subtraction from wrapping, and the loop stops at
  // the first record not wholly returned.
  for (DWORD i = 0; i < slotCount; ++i) {
    const DWORD at = dialect.infoHeaderBytes + i * dialect.slotRecordBytes;
    if (at > infoBytes || infoBytes - at < dialect.slotRecordBytes) break;
    const BYTE* slot = info + at;
    // At most 8 characters, ending at the first NUL; %S prints the narrow string in the wide
    // format.
    const std::string revision(
        reinterpret_cast<const char*>(slot + offsetof(STORAGE_FIRMWARE_SLOT_INFO, Revision)),
        strnlen(reinterpret_cast<const char*>(slot + 8), 8));
    QRX_LOG(L"\t\t Slot Number: %d\n", slot[offsetof(STORAGE_FIRMWARE_SLOT_INFO, SlotNumber)]);
    QRX_LOG(L"\t\t Slot Read Only: %s\n",
            slot[offsetof(STORAGE_FIRMWARE_SLOT_INFO, ReadOnly)] ? L"Yes" : L"No");
    QRX_LOG(L"\t\t Revision: %S\n", revision.c_str());
    QRX_LOG(L"\n");
  }
}

}  // namespace

// The buffer is both input and output with the same size; success here is only the IOCTL's, and
// the firmware status is in ReturnCode.
BOOL WindowsFirmware::Send(void* request, DWORD size, DWORD* returned) const {
  DWORD count = 0;
  const BOOL ok = DeviceIoControl(controller_, IOCTL_SCSI_MINIPORT, request, size, request, size,
                                  &count, nullptr);
  if (returned != nullptr) *returned = count;
  return ok;
}

int WindowsFirmware::Download(const FirmwareSource& source, DWORD offset, DWORD length,
                              RequestBuffer& request) const {
  const FirmwareDialect& dialect = DialectOf(dialect_);
  if (!source.valid()) return 0;
  DWORD maxTransfer = 0;
  (void)adapter_limits::MaxTransferLength(controller_, &maxTransfer);
  const DWORD piece = firmware_pieces::PieceSize(maxTransfer, dialect.pieceCap);
  if (piece == 0) {
    QRX_LOG(L"\t FirmwareUpgrade - no transfer length for the pieces (maximum %u).\n", maxTransfer);
    return 0;
  }
  // The caller's buffer is sized for one full piece; every piece is sent with the whole buffer
  // size, while the download record's BufferSize carries the piece's own byte count.
  if (!request.Reuse(dialect.dataOffset + dialect.downloadHeaderBytes + piece)) {
    QRX_LOG(L"\t FirmwareUpgrade - Allocate buffer failed: 0x%X\n", GetLastError());
    return 0;
  }
  // Download header at data, image bytes at data + downloadHeaderBytes.
  BYTE* data = request.data() + dialect.dataOffset;
  const bool sent =
      firmware_pieces::ForEach(piece, offset, length, [&](const firmware_pieces::Piece& p) {
        // Order matters: the header bytes are cleared first, the image bytes are filled next, and
        // the download record is written last. Any false ends ForEach.
        if (!FillFirmwareRequest(request.data(), request.size(), dialect,
                                 FIRMWARE_FUNCTION_DOWNLOAD, dialect.downloadFlags, pathId_) ||
            !firmware_pieces::Fill(data + dialect.downloadHeaderBytes, piece, source, p)) {
          return false;
        }
        PutDownloadHeader(data, dialect, p);
        if (!Send(request.data(), request.size(), nullptr)) {
          QRX_LOG(L"\t FirmwareUpgrade - IOCTL - firmware download failed. 0x%X.\n",
                  GetLastError());
          return false;
        }
        // A successful IOCTL is not enough; the driver reports the firmware status in ReturnCode.
        const DWORD returnCode = ReturnCodeOf(request.data());
        if (returnCode != FIRMWARE_STATUS_SUCCESS) {
          QRX_LOG(L"\t FirmwareUpgrade - firmware download failed. srbControl->ReturnCode %d.\n",
                  returnCode);
          return false;
        }
        return true;
      });
  // 1 only when ForEach reports that every piece was sent.
  return sent ? 1 : 0;
}

int WindowsFirmware::Activate(BYTE slot) const {
  const FirmwareDialect& dialect = DialectOf(dialect_);
  // A fresh buffer of activateTotal bytes for each call, independent of the download buffer.
  RequestBuffer request(dialect.activateTotal);
  if (!request.valid()) {
    QRX_LOG(L"\t FirmwareUpgrade - Allocate buffer failed: 0x%X\n", GetLastError());
    return 0;
  }
  if (!FillFirmwareRequest(request.data(), request.size(), dialect, FIRMWARE_FUNCTION_ACTIVATE,
                           FIRMWARE_REQUEST_FLAG_CONTROLLER, pathId_)) {
    return 0;
  }
  // Only the activate record is written at dataOffset; the rest of the data area is left as the
  // buffer holds it.
  STORAGE_FIRMWARE_ACTIVATE activate{};
  activate.Version = STORAGE_FIRMWARE_ACTIVATE_STRUCTURE_VERSION;
  activate.Size = sizeof(STORAGE_FIRMWARE_ACTIVATE);
  activate.SlotToActivate = slot;
  std::memcpy(request.data() + dialect.dataOffset, &activate, sizeof activate);
  if (!Send(request.data(), request.size(), nullptr)) {
    QRX_LOG(L"\t FirmwareUpgrade - IOCTL - firmware activate failed. 0x%X.\n", GetLastError());
    return 0;
  }
  const DWORD returnCode = ReturnCodeOf(request.data());
  // A required power cycle still counts as success (1); every other non-success code returns 0.
  switch (returnCode) {
    case FIRMWARE_STATUS_SUCCESS:
      QRX_LOG(L"\t FirmwareUpgrade - firmware activate succeeded.\n");
      return 1;
    case FIRMWARE_STATUS_POWER_CYCLE_REQUIRED:
      QRX_LOG(L"\t FirmwareUpgrade - firmware activate succeeded. PLEASE REBOOT COMPUTER.\n");
      return 1;
    case FIRMWARE_STATUS_ERROR:
    case FIRMWARE_STATUS_CONTROLLER_ERROR:
      QRX_LOG(L"\t FirmwareUpgrade - firmware activate, error returned.\n");
      return 0;
    case FIRMWARE_STATUS_ILLEGAL_REQUEST:
    case FIRMWARE_STATUS_INVALID_PARAMETER:
    case FIRMWARE_STATUS_INPUT_BUFFER_TOO_BIG:
      QRX_LOG(
          L"\t FirmwareUpgrade - firmware activate parameter error. srbControl->ReturnCode %d.\n",
          returnCode);
      return 0;
    case FIRMWARE_STATUS_INVALID_SLOT:
      QRX_LOG(L"\t FirmwareUpgrade - firmware activate, slot number invalid.\n");
      return 0;
    case FIRMWARE_STATUS_INVALID_IMAGE:
      QRX_LOG(L"\t FirmwareUpgrade - firmware activate, invalid firmware image.\n");
      return 0;
    default:
      QRX_LOG(
          L"\t FirmwareUpgrade - firmware activate, unexpected error. srbControl->ReturnCode %d.\n",
          returnCode);
      return 0;
  }
}

int WindowsFirmware::Information(void* request, DWORD size, DWORD* returned) const {
  const FirmwareDialect& dialect = DialectOf(dialect_);
  auto* bytes = static_cast<BYTE*>(request);
  // A buffer smaller than dataOffset fails here; the error code is set first so the log shows it.
  if (!FillFirmwareRequest(bytes, size, dialect, FIRMWARE_FUNCTION_GET_INFO,
                           FIRMWARE_REQUEST_FLAG_CONTROLLER, pathId_)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    QRX_LOG(L"\t Get Firmware Information Failed: 0x%X\n", GetLastError());
    return 0;
  }
  DWORD count = 0;
  const BOOL ok = Send(bytes, size, &count);
  // Written before the result is checked, so the caller gets the driver's count on failure too.
  if (returned != nullptr) *returned = count;
  if (!ok) {
    QRX_LOG(L"\t Get Firmware Information Failed: 0x%X\n", GetLastError());
    return 0;
  }
  // The smaller of count and size, so the log never reads past the caller's buffer.
  LogInformation(bytes, std::min(count, size), dialect);
  return 1;
}

DWORD WindowsFirmware::InformationHeaderBytes(Dialect dialect) {
  const FirmwareDialect& layout = DialectOf(dialect);
  // The request's data offset plus the fixed part of the dialect's information block.
  return layout.dataOffset + layout.infoHeaderBytes;
}
