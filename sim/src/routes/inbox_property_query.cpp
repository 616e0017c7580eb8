// The inbox driver's protocol-specific property queries: Identify (CNS in the
// request value, namespace in the sub-value), Get Log Page (log id, offset in
// the sub-value) and Get Features (feature id, CDW11 in the sub-value). The
// answer is a STORAGE_PROTOCOL_DATA_DESCRIPTOR (Version and Size 48) with the
// data at ProtocolDataOffset from the protocol-specific record.
#include <algorithm>
#include <cstring>
#include <vector>

#include "route_handlers.h"
#include "sim/nvme_exchange.h"
#include "winerror.h"
#include "winioctl.h"

namespace sim::routes {
namespace {

// The protocol-specific record starts where the query's AdditionalParameters begin.
constexpr DWORD kRecordOffset = offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
constexpr DWORD kIdentifyBytes = 4096;

// Builds the admin command for a record, or nullopt when the data type is unknown or its length
// cannot hold the answer.
std::optional<nvme::NvmeCommand> CommandFor(STORAGE_PROPERTY_ID property,
                                            const STORAGE_PROTOCOL_SPECIFIC_DATA& data) {
  nvme::NvmeCommand command;
  switch (data.DataType) {
    case NVMeDataTypeIdentify:
      if (data.ProtocolDataLength < kIdentifyBytes) return std::nullopt;
      command.opcode = NVME_ADMIN_COMMAND_IDENTIFY;
      command.cdw10 = data.ProtocolDataRequestValue & 0xFF;  // CNS
      command.nsid = data.ProtocolDataRequestSubValue;
      return command;
    case NVMeDataTypeLogPage: {
      // Get Log Page counts dwords minus one. For 512 bytes that is 127, so cdw10 holds the log id
      // with 127 in bits 16 to 31, and cdw11 gets the upper bits, here 0.
      if (data.ProtocolDataLength < 4 || data.ProtocolDataLength % 4 != 0) return std::nullopt;
      const DWORD numd = data.ProtocolDataLength / 4 - 1;
      command.opcode = NVME_ADMIN_COMMAND_GET_LOG_PAGE;
      // The adapter property asks for the log of every namespace (nsid 0xFFFFFFFF); the device
      // property asks for namespace 1.
      command.nsid = property == StorageAdapterProtocolSpecificProperty ? 0xFFFFFFFF : 1;
      command.cdw10 = (data.ProtocolDataRequestValue & 0xFF) | ((numd & 0xFFFF) << 16);
      command.cdw11 = numd >> 16;
      command.cdw12 = data.ProtocolDataRequestSubValue;  // log page offset, low dword
      return command;
    }
    case NVMeDataTypeFeature:
      command.opcode = NVME_ADMIN_COMMAND_GET_FEATURES;
      command.cdw10 = data.ProtocolDataRequestValue & 0xFF;
      command.cdw11 = data.ProtocolDataRequestSubValue;
      return command;
    default: return std::nullopt;
  }
}

}  // namespace

// Returns nullopt for any other property id, so the caller can pass the request on to another
// handler.
std::optional<IoResult> HandleProtocolPropertyQuery(nvme::Controller& controller, BufferedIo& io) {
  const auto query = io.Read<STORAGE_PROPERTY_QUERY>();
  if (!query || (query->PropertyId != StorageAdapterProtocolSpecificProperty &&
                 query->PropertyId != StorageDeviceProtocolSpecificProperty)) {
    return std::nullopt;
  }
  const auto data = io.Read<STORAGE_PROTOCOL_SPECIFIC_DATA>(kRecordOffset);
  // The system buffer may be larger than the input because of the output size, so the record must
  // also lie within what the caller sent.
  if (!data || io.InSize() < kRecordOffset + sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA)) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER,
                            R"({"route":"inbox_query","refused":"short query"})");
  }
  // An exists query succeeds with no data once the record is present.
  if (query->QueryType == PropertyExistsQuery) return io.Complete(0);
  if (query->QueryType != PropertyStandardQuery || data->ProtocolType != ProtocolTypeNvme) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER,
                            R"({"route":"inbox_query","refused":"query or protocol type"})");
  }
  const auto command = CommandFor(query->PropertyId, *data);
  // A nonzero data length needs an offset past the record, so the data cannot overlap it.
  if (!command || (data->ProtocolDataLength != 0 &&
                   data->ProtocolDataOffset < sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA))) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER,
                            R"({"route":"inbox_query","refused":"data type, length or offset"})");
  }
  const Transfer transfer = StandardTransfer(nvme::Queue::Admin, *command);
  const ULONGLONG dataStart = ULONGLONG{kRecordOffset} + data->ProtocolDataOffset;
  // Feature data is copied as far as the caller's length goes; identify and
  // log data must fit whole.
  const bool truncates = data->DataType == NVMeDataTypeFeature;
  if (!truncates && transfer.bytes > data->ProtocolDataLength) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER,
                            DecodeNvme("inbox_query", nvme::Queue::Admin, *command, transfer,
                                       std::nullopt, "length below the command's transfer"));
  }
  // The output must hold the descriptor and the whole data area the caller named, counted from the
  // start of the buffer.
  if (io.OutSize() < sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR) ||
      dataStart + data->ProtocolDataLength > io.OutSize()) {
    return BufferedIo::Fail(ERROR_INSUFFICIENT_BUFFER,
                            DecodeNvme("inbox_query", nvme::Queue::Admin, *command, transfer,
                                       std::nullopt, "output buffer"));
  }
  // The command always runs on a buffer of its full transfer size. Only the part that fits the
  // caller's length is copied, which truncates only feature data.
  std::vector<BYTE> full(static_cast<size_t>(transfer.bytes));
  const auto completion = RunCommand(controller, nvme::Queue::Admin, *command, transfer, full);
  const auto area =
      io.Range(dataStart, std::min<ULONGLONG>(full.size(), data->ProtocolDataLength)).value();
  std::copy_n(full.begin(), area.size(), area.begin());
  std::string decoded =
      DecodeNvme("inbox_query", nvme::Queue::Admin, *command, transfer, completion);
  // The data was already copied into the system buffer, but Fail copies nothing back to the
  // caller.
  if (!completion.Ok()) return BufferedIo::Fail(ERROR_IO_DEVICE, std::move(decoded));

  STORAGE_PROTOCOL_DATA_DESCRIPTOR descriptor{};
  descriptor.Version = sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR);
  descriptor.Size = sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR);
  descriptor.ProtocolSpecificData = *data;
  descriptor.ProtocolSpecificData.FixedProtocolReturnData = completion.dw0;
  (void)io.Write(descriptor);
  // The reply covers the descriptor and the data area, whichever ends later.
  const ULONGLONG answered =
      std::max<ULONGLONG>(sizeof descriptor, dataStart + data->ProtocolDataLength);
  return io.Complete(static_cast<DWORD>(answered), std::move(decoded));
}

}  // namespace sim::routes
