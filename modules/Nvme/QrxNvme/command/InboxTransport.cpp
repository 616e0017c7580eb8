/*
 * Sends NVMe commands and property queries to the inbox driver. Run hands Exchange a lambda that
 * builds the STORAGE_PROTOCOL_COMMAND around the data Exchange already placed. It then sends that
 * one buffer as both input and output, so the answer lands in place. RunVendor converts a vendor
 * command first. Query builds its own buffer, checks the returned descriptor and the optional data
 * test, and copies out only when the call succeeded.
 */
#include "command/InboxTransport.h"

#include "common/DeviceLog.h"

using nvme_request::RequestBuffer;

bool InboxTransport::Build(std::span<BYTE> request, const nvme_request::CommandWords& words,
                           DWORD direction) {
  return nvme_request::FillInboxCommand(request, words, direction);
}

int InboxTransport::Run(const NvmeCommand& command, DWORD area) const {
  return nvme_command::Exchange(
      command, {kDataOffset, kReturnDataOffset}, area, false, [&](RequestBuffer& request) {
        // The direction decides which of the to-device or from-device lengths receives the data
        // area's size.
        return Build(request.span(), command.words, nvme_command::DirectionField(command.phase)) &&
               Send(request.data(), request.size(), request.data(), request.size());
      });
}

int InboxTransport::RunVendor(const NvmeVendorCommand& command) const {
  return Run(vendor_command::ToCommand(command, VendorRoute::Inbox), command.area);
}

int InboxTransport::Send(void* request, DWORD inLength, void* answer, DWORD outLength) const {
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(disk_, IOCTL_STORAGE_PROTOCOL_COMMAND, request, inLength, answer,
                                  outLength, &returned, nullptr);
  // Taken at once, before the logging, and put back on both paths below so the caller sees the
  // call's own error.
  const DWORD error = GetLastError();
  if (!ok) QRX_LOG(L"PassThroughInbox -> bRet: %d, GetLastError: %d\n", ok, error);
  // ReturnStatus is checked whether or not the call succeeded; a success status still needs `ok`
  // to give 1.
  const DWORD returnStatus =
      nvme_request::DwordAt(answer, outLength, offsetof(STORAGE_PROTOCOL_COMMAND, ReturnStatus));
  if (returnStatus != STORAGE_PROTOCOL_STATUS_SUCCESS) {
    QRX_LOG(
        L"PassThroughInbox -> ReturnStatus: %d, ErrorCode: %d\n", returnStatus,
        nvme_request::DwordAt(answer, outLength, offsetof(STORAGE_PROTOCOL_COMMAND, ErrorCode)));
    SetLastError(error);
    return 0;
  }
  SetLastError(error);
  return ok ? 1 : 0;
}

int InboxTransport::Query(const PropertyQuery& query, const QueryTexts& texts, std::span<BYTE> in,
                          DWORD inOffset, DWORD* dw0) const {
  // kQueryDataOffset covers the query head and the protocol-specific record; the NVMe data
  // follows.
  RequestBuffer request(nvme_request::kQueryDataOffset + query.length);
  if (!request.valid()) {
    QRX_LOG(texts.allocationFailed);
    return 0;
  }
  // The caller's window must lie inside the requested data: with length 512 and inOffset 500, at
  // most 12 bytes fit. The subtraction comes only after inOffset <= length, so it cannot wrap.
  if (inOffset > query.length || in.size() > query.length - inOffset ||
      !nvme_request::FillProtocolQuery(request.span(), query.property, query.dataType, query.value,
                                       query.subValue, query.length)) {
    return 0;
  }
  DWORD returned = 0;
  const BOOL sent =
      DeviceIoControl(disk_, IOCTL_STORAGE_QUERY_PROPERTY, request.data(), request.size(),
                      request.data(), request.size(), &returned, nullptr);
  // The descriptor is judged before the call's result, so a bad answer is logged even when the
  // call failed. Either way the call's result is returned.
  if (!nvme_request::QueryDescriptorValid(request)) {
    QRX_LOG(texts.descriptorInvalid, GetLastError());
    if (texts.logsDescriptor) {
      QRX_LOG(L"protocolDataDescr->Version: %u, protocolDataDescr->Size: %u\n",
              request.ReadDword(0), request.ReadDword(4));
    }
    return sent;
  }
  const std::span<const BYTE> data = request.span().subspan(nvme_request::kQueryDataOffset);
  if (texts.dataValid != nullptr && !texts.dataValid(data)) {
    QRX_LOG(texts.dataInvalid);
    return sent;
  }
  // What a failed call left in the buffer is not the caller's.
  if (!sent) return sent;
  if (dw0 != nullptr) *dw0 = nvme_request::QueryReturnData(request);
  (void)nvme_request::CopyOut(request, nvme_request::kQueryDataOffset + inOffset, in.data(),
                              static_cast<DWORD>(in.size()));
  QRX_LOG(texts.succeeded);
  return sent;
}
