/*
 * Sends one tunnel CDB to the bridged disk as a ScsiRequest through
 * DeviceOperation::SendSCSICommandDirect, after refusing lengths above 0xFFFF and data phases
 * without a buffer. SendCdbStaged wraps SendCdb for reads, so the device's data lands in a
 * separate buffer first.
 */
#include "tunnels/UsbTunnelSend.h"

#include <cstring>

#include "command/NvmeRequest.h"
#include "common/DeviceLog.h"
#include "discovery/DeviceOperation.h"

namespace usb_tunnel {

BOOL SendCdb(const wchar_t* name, HANDLE disk, const Cdb& cdb, BYTE cdbLength, void* data,
             DWORD length, BYTE direction) {
  if (length > kMaxTransferLength) {
    QRX_LOG(L"%s -> Refused: length %lu does not fit the CDB\n", name, length);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null buffer is allowed when the length is 0 or the direction is kNoData.
  if (length != 0 && direction != kNoData && data == nullptr) {
    QRX_LOG(L"%s -> Refused: no buffer for %lu bytes\n", name, length);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ScsiRequest request;
  request.cdbLength = cdbLength;
  request.dataIn = direction;
  request.cdb = cdb.data();
  // With kNoData, any buffer passed in is dropped, while dataLength still carries `length`.
  request.buffer = direction == kNoData ? nullptr : data;
  request.dataLength = length;
  request.lun = 0;
  request.device = disk;
  // A command the device ends with CHECK CONDITION leaves no Windows error.
  SetLastError(ERROR_SUCCESS);
  return DeviceOperation::SendSCSICommandDirect(request);
}

BOOL SendCdbStaged(const wchar_t* name, HANDLE disk, const Cdb& cdb, BYTE cdbLength, void* data,
                   DWORD length, BYTE direction) {
  // Anything other than a nonempty read with a buffer goes straight to SendCdb, whose own checks
  // refuse the invalid cases.
  if (direction != kDataIn || length == 0 || length > kMaxTransferLength || data == nullptr)
    return SendCdb(name, disk, cdb, cdbLength, data, length, direction);
  nvme_request::RequestBuffer staging(length, 0);  // page-aligned, zeroed
  if (!staging.valid()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const BOOL sent = SendCdb(name, disk, cdb, cdbLength, staging.data(), length, direction);
  // On failure, the caller's buffer is left untouched.
  if (sent) std::memcpy(data, staging.data(), length);
  return sent;
}

}  // namespace usb_tunnel
