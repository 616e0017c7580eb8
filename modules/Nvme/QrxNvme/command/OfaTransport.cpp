/*
 * Sends NVMe commands over the OFA miniport IOCTL for one controller handle. Run hands an
 * NvmeCommand to nvme_command::Exchange, whose callback fills the request with Build and sends it
 * with Send. RunVendor and SlotLog go through Run, while Download, Commit and ResetDevice build
 * their own requests. Download resizes a caller-owned RequestBuffer with Reuse, so one allocation
 * serves every piece. Send judges each answer by the SRB ReturnCode and the completion's status
 * code.
 */
#include "command/OfaTransport.h"

#include <ofa_nvme_ioctl.h>

#include <cstdint>
#include <cstring>

#include "command/AdapterLimits.h"
#include "command/FirmwarePieces.h"
#include "common/DeviceLog.h"

using nvme_request::CommandWords;
using nvme_request::RequestBuffer;

namespace {

// The largest firmware piece, 2 MiB, is handed to PieceSize as the cap.
constexpr DWORD kPieceCap = 0x200000;
constexpr DWORD kSlotLogBytes = 512;

// The handle is truncated to an int only for the log lines.
int HandleNumber(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace

bool OfaTransport::Build(std::span<BYTE> request, const CommandWords& words, DWORD direction,
                         DWORD queue, DWORD lengthField) {
  // The return-length field always equals the request's own size, so the whole request comes back.
  return nvme_request::FillOfaRequest(request, words, direction, queue, lengthField,
                                      static_cast<DWORD>(request.size()));
}

int OfaTransport::Run(const NvmeCommand& command, const Layout& layout) const {
  return nvme_command::Exchange(
      command, {kDataOffset, kCompletionOffset}, layout.area, layout.pageAligned,
      [&](RequestBuffer& request) {
        // LengthField::Area puts the data area length in the field; Request puts in the size of
        // the request Exchange allocated.
        const DWORD lengthField =
            layout.lengthField == LengthField::Area ? layout.area : request.size();
        return Build(request.span(), command.words, nvme_command::DirectionField(command.phase),
                     layout.queue, lengthField) &&
               Send(request.data(), request.size(), request.data(), request.size());
      });
}

int OfaTransport::RunVendor(const NvmeVendorCommand& command) const {
  return Run(vendor_command::ToCommand(command, VendorRoute::Ofa), Layout{.area = command.area});
}

int OfaTransport::Send(void* request, DWORD inLength, void* answer, DWORD outLength) const {
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(controller_, IOCTL_SCSI_MINIPORT, request, inLength, answer,
                                  outLength, &returned, nullptr);
  // ReturnCode is read before the call's result is checked, so it can be logged on failure too; an
  // answer too short to hold it reads as 0.
  const DWORD returnCode =
      nvme_request::DwordAt(answer, outLength, offsetof(SRB_IO_CONTROL, ReturnCode));
  if (!ok) {
    const DWORD error = GetLastError();
    QRX_LOG(L"PassThroughSrb -> bRetValue: %d, hDevice: %d, returnCode: %d\n", ok,
            HandleNumber(controller_), returnCode);
    QRX_LOG(L"PassThroughSrb -> DeviceIoControl fail, GetLastError: %d\n", error);
    // Restores the error captured straight after the call, so what the caller reads does not
    // depend on what the logging did.
    SetLastError(error);
    return 0;
  }
  const DWORD statusCode = nvme_request::StatusCodeOf(nvme_request::DwordAt(
      answer, outLength, kCompletionOffset + offsetof(NVME_COMPLETION_ENTRY, DW3)));
  // Any nonzero status code fails, including the reset-required codes of a firmware commit; Commit
  // counts those as success afterwards.
  if (returnCode != 0 || statusCode != 0) {
    QRX_LOG(L"PassThroughSrb -> Get data error! returnCode: %u, pCplDword3->SF.SC: %u\n",
            returnCode, statusCode);
    return 0;
  }
  return 1;
}

int OfaTransport::Download(const FirmwareSource& source, DWORD offset, DWORD length,
                           RequestBuffer& request) const {
  if (!source.valid()) return 0;
  DWORD maxTransfer = 0;
  (void)adapter_limits::MaxTransferLength(controller_, &maxTransfer);
  // PieceSize gets the adapter's maximum (still 0 when the query failed) and the 2 MiB cap. A
  // result of 0 stops the download before anything is sent.
  const DWORD piece = firmware_pieces::PieceSize(maxTransfer, kPieceCap);
  if (piece == 0) {
    QRX_LOG(L"\t FirmwareUpgrade - no transfer length for the pieces (maximum %u).\n", maxTransfer);
    return 0;
  }
  // Resizes the caller's buffer to the header part plus one piece, so the same buffer carries
  // every piece of this download and of later ones.
  if (!request.Reuse(kDataOffset + piece)) return 0;
  int result = 0;
  const bool sent =
      firmware_pieces::ForEach(piece, offset, length, [&](const firmware_pieces::Piece& p) {
        // Fill writes the piece's bytes from the source into the data area; a false return ends
        // ForEach without sending.
        if (!firmware_pieces::Fill(request.data() + kDataOffset, piece, source, p)) return false;
        CommandWords words;
        words.opcode = NVME_ADMIN_COMMAND_FIRMWARE_IMAGE_DOWNLOAD;
        // CDW10 is the zero-based dword count and CDW11 the piece's byte offset in dwords: a
        // 0x4000-byte piece at byte 0x80000 gives CDW10 0xFFF and CDW11 0x20000.
        words.cdw10 = p.bytes / 4 - 1;
        words.cdw11 = static_cast<DWORD>(p.byteOffset / 4);
        if (!Build(request.span(), words, NVME_FROM_HOST_TO_DEV, NVME_ADMIN_QUEUE,
                   request.size())) {
          return false;
        }
        result = Send(request.data(), request.size(), request.data(), request.size());
        if (!result) {
          QRX_LOG(L"\t FirmwareUpgrade - IOCTL - firmware download failed. 0x%X.\n",
                  GetLastError());
        }
        return result != 0;
      });
  // Returns the last piece's result only when ForEach reports that every piece was sent; a failed
  // fill or send gives 0.
  return sent ? result : 0;
}

int OfaTransport::Commit(DWORD action, DWORD slot) const {
  RequestBuffer request(kDataOffset + kNoDataArea);
  CommandWords words;
  words.opcode = NVME_ADMIN_COMMAND_FIRMWARE_ACTIVATE;
  words.cdw10 = (action & 3) << 3 | (slot & 7);
  if (!Build(request.span(), words, NVME_NO_DATA_TX, NVME_ADMIN_QUEUE, request.size())) return 0;
  int result = Send(request.data(), request.size(), request.data(), request.size());
  // Read from the request, which holds the answer once Send returns; the reset-required codes turn
  // Send's 0 into 1.
  switch (nvme_request::CompletionStatusCode(request, kCompletionOffset)) {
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

int OfaTransport::SlotLog() const {
  NvmeCommand command;
  command.words.opcode = NVME_ADMIN_COMMAND_GET_LOG_PAGE;
  // Log page 3 with NUMDL 0x7F asks for 128 dwords, which matches kSlotLogBytes.
  command.words.cdw10 = 3 | (0x7Fu << 16);
  command.phase = DataPhase::FromDevice;  // read and dropped
  return Run(command, Layout{.area = kSlotLogBytes, .lengthField = LengthField::Request});
}

BOOL OfaTransport::ResetDevice() const {
  struct ResetRequest {
    SRB_IO_CONTROL header;
    BYTE zeros[128];
  };
  // The header must be followed directly by the 128 zero bytes, with no padding between them.
  static_assert(sizeof(ResetRequest) == 156);
  ResetRequest request{};
  request.header.HeaderLength = sizeof(SRB_IO_CONTROL);
  std::memcpy(request.header.Signature, NVME_SIG_STR, NVME_SIG_STR_LEN);
  request.header.Timeout = 30;
  request.header.ControlCode = NVME_RESET_DEVICE;
  request.header.Length = sizeof request.zeros;
  DWORD returned = 0;
  // The same struct serves as input and output; only DeviceIoControl's result is returned.
  return DeviceIoControl(controller_, IOCTL_SCSI_MINIPORT, &request, sizeof request, &request,
                         sizeof request, &returned, nullptr);
}
