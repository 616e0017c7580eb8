// The senders of the Windows NVMe routes and the adapter's maximum transfer
// length. Each sender is the only caller of DeviceIoControl for its route
// and judges the answer the way that driver reports it.
#include <cstdint>
#include <cstring>

#include "command/NvmeRequest.h"
#include "command/VendorOperation.h"
#include "common/DeviceLog.h"

using nvme_request::RequestBuffer;

namespace {

DWORD DwordAt(const void* buffer, DWORD length, std::size_t offset) {
  DWORD value = 0;
  // Reads only when the whole dword lies inside the answer; otherwise the value is 0.
  if (buffer != nullptr && offset + sizeof value <= length) {
    std::memcpy(&value, static_cast<const BYTE*>(buffer) + offset, sizeof value);
  }
  return value;
}

// Status code (bits 24:17) of the completion's dword 3.
DWORD StatusCodeOf(DWORD dword3) { return ((dword3 >> 16) >> 1) & 0xFF; }

int HandleNumber(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace

int VendorOperation::PassThroughSrb(HANDLE device, void* request, DWORD inLength, void* answer,
                                    DWORD outLength) {
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(device, IOCTL_SCSI_MINIPORT, request, inLength, answer, outLength,
                                  &returned, nullptr);
  // Read before the call's result is checked, so the failure log can show it.
  const DWORD returnCode = DwordAt(answer, outLength, offsetof(SRB_IO_CONTROL, ReturnCode));
  if (!ok) {
    const DWORD error = GetLastError();
    QRX_LOG(L"PassThroughSrb -> bRetValue: %d, hDevice: %d, returnCode: %d\n", ok,
            HandleNumber(device), returnCode);
    QRX_LOG(L"PassThroughSrb -> DeviceIoControl fail, GetLastError: %d\n", error);
    // Sets the call's error again, so the caller sees it whatever the logging did.
    SetLastError(error);
    return 0;
  }
  // The status type is not judged on this route: only the code.
  const DWORD statusCode = StatusCodeOf(
      DwordAt(answer, outLength,
              nvme_request::kOfaCompletionOffset + offsetof(NVME_COMPLETION_ENTRY, DW3)));
  // For example, a dword 3 of 0x00020000 has bit 17 set, so SC is 1 and the route reports 0 even
  // though DeviceIoControl succeeded.
  if (returnCode != 0 || statusCode != 0) {
    QRX_LOG(L"PassThroughSrb -> Get data error! returnCode: %u, pCplDword3->SF.SC: %u\n",
            returnCode, statusCode);
    return 0;
  }
  return 1;
}

int VendorOperation::PassThroughIrst(HANDLE device, void* request, DWORD inLength, void* answer,
                                     DWORD outLength) {
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(device, IOCTL_SCSI_MINIPORT, request, inLength, answer, outLength,
                                  &returned, nullptr);
  if (!ok) {
    const DWORD error = GetLastError();
    QRX_LOG(L"PassThroughIrst -> bRetValue: %d, hDevice: %d\n", ok, HandleNumber(device));
    QRX_LOG(L"PassThroughIrst -> DeviceIoControl fail, GetLastError: %d\n", error);
    SetLastError(error);
    return 0;
  }
  // The driver passes command-set and vendor codes (0x80 and above) as
  // they come; this route counts them as success.
  const DWORD statusCode = StatusCodeOf(
      DwordAt(answer, outLength,
              nvme_request::kIrstCompletionOffset + offsetof(NVME_COMPLETION_ENTRY, DW3)));
  // This route does not read ReturnCode. SC 0x81 counts as success; SC 0x02 counts as failure.
  if (statusCode == 0 || statusCode >= 0x80) return 1;
  QRX_LOG(L"PassThroughIrst -> Get data error! pCplDword3->SF.SC: %u\n", statusCode);
  return 0;
}

int VendorOperation::PassThroughInbox(HANDLE device, void* request, DWORD inLength, void* answer,
                                      DWORD outLength) {
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(device, IOCTL_STORAGE_PROTOCOL_COMMAND, request, inLength, answer,
                                  outLength, &returned, nullptr);
  // The error is captured at once, whether or not the call succeeded, and set again on every
  // return.
  const DWORD error = GetLastError();
  if (!ok) QRX_LOG(L"PassThroughInbox -> bRet: %d, GetLastError: %d\n", ok, error);
  const DWORD returnStatus =
      DwordAt(answer, outLength, offsetof(STORAGE_PROTOCOL_COMMAND, ReturnStatus));
  // ReturnStatus is judged even when the call failed. A failed call whose answer still shows
  // success skips this log but still returns 0 below.
  if (returnStatus != STORAGE_PROTOCOL_STATUS_SUCCESS) {
    QRX_LOG(L"PassThroughInbox -> ReturnStatus: %d, ErrorCode: %d\n", returnStatus,
            DwordAt(answer, outLength, offsetof(STORAGE_PROTOCOL_COMMAND, ErrorCode)));
    SetLastError(error);
    return 0;
  }
  SetLastError(error);
  return ok ? 1 : 0;
}

int VendorOperation::GetMaxTxLength(HANDLE device, DWORD* bytes) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageAdapterProperty;
  query.QueryType = PropertyStandardQuery;
  STORAGE_ADAPTER_DESCRIPTOR descriptor{};
  DWORD returned = 0;
  // A standard query for the adapter descriptor; only MaximumTransferLength is used from it.
  if (!DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &descriptor,
                       sizeof descriptor, &returned, nullptr)) {
    QRX_LOG(L"GetMaxTxLength -> DeviceIoControl fail, Getlasterror: %d\n", GetLastError());
    return 0;
  }
  // A null pointer just checks the query. On failure *bytes is left untouched, which is why the
  // firmware callers start it at 0.
  if (bytes != nullptr) *bytes = descriptor.MaximumTransferLength;
  return 1;
}

namespace nvme_request {

BOOL SendProtocolQuery(HANDLE disk, RequestBuffer& request) {
  DWORD returned = 0;
  // The query and the answer share one buffer, so the answer replaces the query in place.
  return DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, request.data(), request.size(),
                         request.data(), request.size(), &returned, nullptr);
}

BOOL SendFirmwareRequest(HANDLE controller, void* request, DWORD size, DWORD* returned) {
  DWORD count = 0;
  const BOOL ok = DeviceIoControl(controller, IOCTL_SCSI_MINIPORT, request, size, request, size,
                                  &count, nullptr);
  // The byte count is reported even when the call fails; a null pointer skips it.
  if (returned != nullptr) *returned = count;
  return ok;
}

}  // namespace nvme_request
