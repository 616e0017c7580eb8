// The tunnels' single SCSI commands: the ASMedia and JMicron CDB senders and
// the JMicron bridge control request. Each command's data goes through a
// buffer aligned to 4096 bytes that the port driver uses directly.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "command/VendorOperation.h"
#include "common/DeviceLog.h"
#include "discovery/DeviceOperation.h"
#include "tunnels/UsbTunnelLayout.h"

namespace {

using namespace usb_tunnel;

constexpr size_t kAlignment = 4096;

// Sends one CDB with `length` bytes staged in an aligned buffer: copied in
// for direction out, copied back for direction in when the command succeeded.
BOOL SendStaged(const wchar_t* name, HANDLE disk, const Cdb& cdb, BYTE cdbLength, void* data,
                DWORD length, BYTE direction) {
  if (length > kMaxTransferLength) {
    QRX_LOG(L"%s -> Refused: length %lu does not fit the CDB\n", name, length);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (length != 0 && direction != kNoData && data == nullptr) {
    QRX_LOG(L"%s -> Refused: no buffer for %lu bytes\n", name, length);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unique_ptr<BYTE[]> storage(new (std::nothrow) BYTE[length + kAlignment]);
  if (!storage) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(storage.get());
  BYTE* aligned = storage.get() + ((kAlignment - address % kAlignment) % kAlignment);
  std::memset(aligned, 0, length);
  if (direction == kDataOut && length != 0) std::memcpy(aligned, data, length);

  ScsiRequest request;
  request.cdbLength = cdbLength;
  request.dataIn = direction;
  request.cdb = cdb.data();
  request.buffer = aligned;
  request.dataLength = length;
  request.lun = 0;
  request.device = disk;
  // A command the device ends with CHECK CONDITION leaves no Windows error.
  SetLastError(ERROR_SUCCESS);
  const BOOL sent = DeviceOperation::SendSCSICommandDirect(request);
  if (sent && direction == kDataIn && length != 0) std::memcpy(data, aligned, length);
  return sent;
}

}  // namespace

// The CDB builders take the length's low 16 bits; a longer length is refused
// before anything is sent.
int VendorOperation::AsSendCdb(HANDLE disk, BYTE cdb0, BYTE step, BYTE cdb3, BYTE cdb4, void* data,
                               DWORD length, BYTE direction) {
  const Cdb cdb = AsCdb(cdb0, step, cdb3, cdb4, static_cast<WORD>(length));
  return SendStaged(L"VendorOperation::AsSendCdb", disk, cdb, kAsCdbLength, data, length,
                    direction);
}

int VendorOperation::JmSendCdb(HANDLE disk, BYTE flag, BYTE step, void* data, DWORD length,
                               BYTE direction) {
  const Cdb cdb = JmCdb(flag, step, static_cast<WORD>(length));
  return SendStaged(L"VendorOperation::JmSendCdb", disk, cdb, kJmCdbLength, data, length,
                    direction);
}

int VendorOperation::JmUsbNvmeVendorContorl(HANDLE disk, DWORD value) {
  JmBlock block = JmControlBlock(value);
  if (JmSendCdb(disk, 1, kJmStepCommandBlock, block.data(), kJmBlockBytes, kDataOut)) return 1;
  const DWORD error = GetLastError();
  QRX_LOG(L"%s -> DeviceIoControl0 fail, GetLastError: %d\n",
          L"VendorOperation::JmUsbNvmeVendorContorl", error);
  SetLastError(error);  // the caller reads it
  return 0;
}
