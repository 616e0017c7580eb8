// DeviceOperation: the SCSI pass-through senders (buffered and direct) and
// the SCSI address of a device.
#include <ntddscsi.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "common/DeviceLog.h"
#include "discovery/DeviceOperation.h"

namespace {

// The sense buffer is placed right after each pass-through record, and its size is reported in
// SenseInfoLength.
constexpr BYTE kSenseBytes = 32;
// TimeOutValue is in seconds.
constexpr DWORD kTimeOutSeconds = 60;
constexpr BYTE kMaxCdbLength = 16;
// The total request size, header plus data, must not exceed this bound.
constexpr DWORD kMaxRequestBytes = 0xFFFFFFFFu;  // the I/O control's buffer sizes are DWORDs

// The buffered request: the pass-through record, the sense bytes, then the data.
struct BufferedRequest {
  SCSI_PASS_THROUGH header;
  BYTE sense[kSenseBytes];
};
// Buffered data starts after the whole struct, including any tail padding. This is also the offset
// the header reports in DataBufferOffset.
constexpr DWORD kBufferedDataOffset = sizeof(BufferedRequest);
static_assert(offsetof(BufferedRequest, sense) == sizeof(SCSI_PASS_THROUGH));

// The direct request: the pass-through record and the sense bytes.
struct DirectRequest {
  SCSI_PASS_THROUGH_DIRECT header;
  BYTE sense[kSenseBytes];
};
static_assert(offsetof(DirectRequest, sense) == sizeof(SCSI_PASS_THROUGH_DIRECT));

// What both senders refuse before any I/O: a CDB length outside 1..16, no CDB,
// no buffer for a data phase, and a buffered request whose size would not fit
// in a DWORD.
bool IsSendable(const wchar_t* name, const ScsiRequest& request, DWORD headerBytes) {
  // The Cdb field holds 16 bytes, so this check keeps the memcpy in FillHeader inside it.
  if (request.cdbLength == 0 || request.cdbLength > kMaxCdbLength || request.cdb == nullptr) {
    QRX_LOG(L"%s -> Refused: CDB length %d\n", name, request.cdbLength);
    return false;
  }
  const bool dataPhase =
      request.dataIn == SCSI_IOCTL_DATA_IN || request.dataIn == SCSI_IOCTL_DATA_OUT;
  // Only the data-in and data-out directions need a buffer. Any other direction passes with a null
  // buffer.
  if (dataPhase && request.dataLength > 0 && request.buffer == nullptr) {
    QRX_LOG(L"%s -> Refused: no buffer for %lu data bytes\n", name, request.dataLength);
    return false;
  }
  // This is written as a subtraction so the check itself cannot wrap. With a header of h bytes,
  // the largest accepted dataLength is 0xFFFFFFFF - h, so the sum in ScsiPassThrough never
  // overflows.
  if (request.dataLength > kMaxRequestBytes - headerBytes) {
    QRX_LOG(L"%s -> Refused: data length %lu too large\n", name, request.dataLength);
    return false;
  }
  return true;
}

template <typename Header>
void FillHeader(Header& header, const ScsiRequest& request, DWORD senseOffset) {
  // Length is the size of the header record alone, without the sense bytes or data.
  header.Length = sizeof(Header);
  header.Lun = request.lun;
  header.CdbLength = request.cdbLength;
  header.SenseInfoLength = kSenseBytes;
  header.DataIn = request.dataIn;
  header.DataTransferLength = request.dataLength;
  header.TimeOutValue = kTimeOutSeconds;
  header.SenseInfoOffset = senseOffset;
  // Copies exactly cdbLength bytes, which IsSendable has already limited to 1..16.
  std::memcpy(header.Cdb, request.cdb, request.cdbLength);
}

// One request, sent again once when the I/O control fails. Logs the error of
// the second failure.
bool SendWithOneRetry(const wchar_t* name, HANDLE device, DWORD code, void* buffer, DWORD size) {
  DWORD returned = 0;
  // The same buffer serves as input and output, so the driver writes the status and sense back
  // into it. The second attempt sends the buffer as it stands after the first.
  if (DeviceIoControl(device, code, buffer, size, buffer, size, &returned, nullptr)) return true;
  if (DeviceIoControl(device, code, buffer, size, buffer, size, &returned, nullptr)) return true;
  // The error is logged only after the second attempt also fails.
  QRX_LOG(L"%s -> Error, GetLastError: %d\n", name, GetLastError());
  return false;
}

}  // namespace

BOOL DeviceOperation::ScsiPassThrough(ScsiRequest& request) {
  constexpr const wchar_t* kName = L"DeviceOperation::ScsiPassThrough";
  if (!IsSendable(kName, request, kBufferedDataOffset)) return FALSE;
  const DWORD size = kBufferedDataOffset + request.dataLength;
  // The storage is value-initialized, so header fields FillHeader does not set (path, target) are
  // zero. The nothrow allocation gives null on failure, which returns FALSE.
  std::unique_ptr<BYTE[]> storage(new (std::nothrow) BYTE[size]());
  if (!storage) return FALSE;
  auto* header = reinterpret_cast<SCSI_PASS_THROUGH*>(storage.get());
  FillHeader(*header, request, offsetof(BufferedRequest, sense));
  header->DataBufferOffset = kBufferedDataOffset;
  BYTE* data = storage.get() + kBufferedDataOffset;
  // Outbound data is copied in only for data-out. For data-in, the area starts zeroed.
  if (request.dataIn == SCSI_IOCTL_DATA_OUT && request.dataLength > 0) {
    std::memcpy(data, request.buffer, request.dataLength);
  }

  const bool sent =
      SendWithOneRetry(kName, request.device, IOCTL_SCSI_PASS_THROUGH, storage.get(), size);
  // Success needs both a completed I/O control and a SCSI status of 0.
  const bool ok = sent && header->ScsiStatus == 0;
  // SenseInfoLength was set to 32 before sending. The log fires whenever it is still nonzero
  // afterwards, including when the send failed.
  if (header->SenseInfoLength != 0)
    QRX_LOG(L"%s -> Sense data return! Invalid scsi command!\n", kName);
  // Read data is copied back only on success. Otherwise request.buffer is left unchanged.
  if (ok && request.dataIn == SCSI_IOCTL_DATA_IN && request.dataLength > 0) {
    std::memcpy(request.buffer, data, request.dataLength);
  }
  return ok ? TRUE : FALSE;
}

BOOL DeviceOperation::SendSCSICommandDirect(ScsiRequest& request) {
  constexpr const wchar_t* kName = L"DeviceOperation::SendSCSICommandDirect";
  if (!IsSendable(kName, request, sizeof(DirectRequest))) return FALSE;
  DirectRequest direct{};
  FillHeader(direct.header, request, offsetof(DirectRequest, sense));
  // The transfer uses the caller's buffer directly, with no copy. It must hold dataLength bytes
  // for the whole call.
  direct.header.DataBuffer = request.buffer;

  const bool sent = SendWithOneRetry(kName, request.device, IOCTL_SCSI_PASS_THROUGH_DIRECT, &direct,
                                     sizeof(direct));
  // The success rule is the same as the buffered path: a sent request with SCSI status 0.
  const bool ok = sent && direct.header.ScsiStatus == 0;
  if (direct.header.SenseInfoLength != 0) {
    QRX_LOG(L"%s -> Sense data return! Invalid scsi command!\n", kName);
    QRX_LOG(L"%s -> Sense data length: %d\n", kName, direct.header.SenseInfoLength);
  }
  return ok ? TRUE : FALSE;
}

bool DeviceOperation::GetScsiAddress(const wchar_t* path, BYTE& portNumber, BYTE& pathId,
                                     BYTE& targetId, BYTE& lun) {
  // The open result is not checked before the I/O control. On a failed open the I/O control fails,
  // so `ok` is FALSE.
  HANDLE device =
      CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  SCSI_ADDRESS address{};
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(device, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address,
                                  sizeof(address), &returned, nullptr);
  if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
  // The outputs are written on both outcomes, with zeros from the initialized address when the
  // call filled nothing. Callers must check the return value.
  portNumber = address.PortNumber;
  pathId = address.PathId;
  targetId = address.TargetId;
  lun = address.Lun;
  return ok != FALSE;
}
