// Request records of the Windows NVMe routes: allocation and the builders.
#include "command/NvmeRequest.h"

#include <new>

namespace nvme_request {
namespace {

// The Timeout of the SRB_IO_CONTROL header that both miniport builders write.
constexpr DWORD kMiniportTimeoutSeconds = 30;
// The TimeOutValue of the inbox STORAGE_PROTOCOL_COMMAND.
constexpr DWORD kInboxTimeoutSeconds = 60;

// memcpy stores the dword at any offset without alignment or aliasing concerns.
void PutDword(BYTE* request, std::size_t offset, DWORD value) {
  std::memcpy(request + offset, &value, sizeof value);
}

DWORD Size(std::span<BYTE> request) { return static_cast<DWORD>(request.size()); }

// Value-initialised, so every field not set below, including the command identifier, stays 0.
NVME_COMMAND CommandOf(const CommandWords& words) {
  NVME_COMMAND command{};
  command.CDW0.OPC = words.opcode;
  command.CDW0.FUSE = 0;
  command.NSID = words.nsid;
  command.u.GENERAL.CDW10 = words.cdw10;
  command.u.GENERAL.CDW11 = words.cdw11;
  command.u.GENERAL.CDW12 = words.cdw12;
  command.u.GENERAL.CDW13 = words.cdw13;
  command.u.GENERAL.CDW14 = words.cdw14;
  command.u.GENERAL.CDW15 = words.cdw15;
  return command;
}

}  // namespace

// Allocates the size, plus a page of slack when aligned, plus one byte so that size 0 still gets a
// block. start_ is then moved so that start_ + alignedOffset falls on a page boundary.
RequestBuffer::RequestBuffer(DWORD size, DWORD alignedOffset) : size_(size), capacity_(size) {
  const bool aligned = alignedOffset != kNotAligned;
  const std::size_t slack = aligned ? kPage : 0;
  storage_.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(size) + slack + 1]);
  if (!storage_) return;
  BYTE* base = storage_.get();
  if (aligned) {
    const auto address = reinterpret_cast<std::uintptr_t>(base) + alignedOffset;
    // With 4096-byte pages, a base ending in 0x010 plus offset 0xA4 ends in 0x0B4; base moves by
    // 0xF4C, which is less than the slack.
    base += (kPage - address % kPage) % kPage;
  }
  start_ = base;
  // Only the used size is zeroed.
  std::memset(start_, 0, size_);
}

// A size within capacity keeps the storage and its old contents without zeroing them. A larger
// size replaces the storage with a fresh zeroed buffer built from the size alone.
bool RequestBuffer::Reuse(DWORD size) {
  if (start_ != nullptr && size <= capacity_) {
    size_ = size;
    return true;
  }
  *this = RequestBuffer(size);
  return valid();
}

DWORD RequestBuffer::ReadDword(DWORD offset) const { return DwordAt(start_, size_, offset); }

bool CopyOut(const RequestBuffer& request, DWORD offset, void* out, DWORD length) {
  // Tested as size - offset < length after offset <= size, so nothing overflows; length 0 at
  // offset == size succeeds.
  if (offset > request.size() || request.size() - offset < length) return false;
  if (length != 0) std::memcpy(out, request.data() + offset, length);
  return true;
}

void FillMiniportHeader(BYTE* request, const char* signature, DWORD controlCode, DWORD totalSize) {
  SRB_IO_CONTROL header{};
  header.HeaderLength = sizeof(SRB_IO_CONTROL);
  std::memcpy(header.Signature, signature, sizeof header.Signature);
  header.Timeout = kMiniportTimeoutSeconds;
  header.ControlCode = controlCode;
  header.ReturnCode = 0;
  // Length counts the bytes after the 28-byte header: a 4260-byte request gives 4232.
  header.Length = totalSize - static_cast<DWORD>(sizeof(SRB_IO_CONTROL));
  std::memcpy(request, &header, sizeof header);
}

bool FillOfaRequest(std::span<BYTE> request, const CommandWords& words, DWORD direction,
                    DWORD queue, DWORD dataLengthField, DWORD returnLength) {
  // The direction must be at most NVME_FROM_DEV_TO_HOST, the queue at most NVME_IO_QUEUE, and
  // returnLength no larger than the buffer.
  if (request.data() == nullptr || Size(request) < kOfaDataOffset ||
      direction > NVME_FROM_DEV_TO_HOST || queue > NVME_IO_QUEUE || returnLength > Size(request)) {
    return false;
  }
  BYTE* r = request.data();
  // Only the head is zeroed; the data area keeps what Exchange copied in.
  std::memset(r, 0, kOfaDataOffset);
  FillMiniportHeader(r, NVME_SIG_STR, NVME_PASS_THROUGH_SRB_IO_CODE, Size(request));
  const NVME_COMMAND command = CommandOf(words);
  std::memcpy(r + offsetof(NVME_PASS_THROUGH_IOCTL, NVMeCmd), &command, sizeof command);
  PutDword(r, offsetof(NVME_PASS_THROUGH_IOCTL, Direction), direction);
  PutDword(r, offsetof(NVME_PASS_THROUGH_IOCTL, QueueId), queue);
  // dataLengthField is written as given, whatever the buffer's real data area is.
  PutDword(r, offsetof(NVME_PASS_THROUGH_IOCTL, DataBufferLen), dataLengthField);
  PutDword(r, offsetof(NVME_PASS_THROUGH_IOCTL, MetaDataLen), 0);
  PutDword(r, offsetof(NVME_PASS_THROUGH_IOCTL, ReturnBufferLen), returnLength);
  return true;
}

bool FillIrstRequest(std::span<BYTE> request, const CommandWords& words, BYTE pathId,
                     DWORD dataLength) {
  if (request.data() == nullptr || Size(request) < kIrstDataOffset ||
      dataLength > Size(request) - kIrstDataOffset) {
    return false;
  }
  BYTE* r = request.data();
  std::memset(r, 0, kIrstDataOffset);
  FillMiniportHeader(r, IRST_NVME_SIGNATURE, IOCTL_IRST_NVME_PASS_THROUGH, Size(request));
  const IRST_NVME_ADDRESS address{IRST_NVME_PASS_THROUGH_VERSION, pathId, 0, 0};
  std::memcpy(r + offsetof(IRST_NVME_PASS_THROUGH, Address), &address, sizeof address);
  const NVME_COMMAND command = CommandOf(words);
  std::memcpy(r + offsetof(IRST_NVME_PASS_THROUGH, Command), &command, sizeof command);
  PutDword(r, offsetof(IRST_NVME_PASS_THROUGH, Completion), 0);
  // This is the same offset the memset and the length check used, so the data sits where the
  // header says.
  PutDword(r, offsetof(IRST_NVME_PASS_THROUGH, DataBufferOffset), kIrstDataOffset);
  PutDword(r, offsetof(IRST_NVME_PASS_THROUGH, DataBufferLength), dataLength);
  return true;
}

bool FillInboxCommand(std::span<BYTE> request, const CommandWords& words, DWORD direction) {
  if (request.data() == nullptr || Size(request) < kInboxDataOffset ||
      direction > NVME_FROM_DEV_TO_HOST)
    return false;
  BYTE* r = request.data();
  // Everything after the data offset is the data area; a 208-byte request has 0 data bytes.
  const DWORD dataBytes = Size(request) - kInboxDataOffset;
  const bool toDevice = direction == NVME_FROM_HOST_TO_DEV;
  const bool fromDevice = direction == NVME_FROM_DEV_TO_HOST;
  STORAGE_PROTOCOL_COMMAND head{};
  head.Version = STORAGE_PROTOCOL_STRUCTURE_VERSION;
  head.Length = sizeof(STORAGE_PROTOCOL_COMMAND);
  head.ProtocolType = ProtocolTypeNvme;
  head.Flags = STORAGE_PROTOCOL_COMMAND_FLAG_ADAPTER_REQUEST;
  head.CommandLength = STORAGE_PROTOCOL_COMMAND_LENGTH_NVME;
  head.ErrorInfoLength = kInboxErrorInfoLength;
  // Only the side matching the direction gets a length and an offset; with no data, both sides
  // stay 0.
  head.DataToDeviceTransferLength = toDevice ? dataBytes : 0;
  head.DataFromDeviceTransferLength = fromDevice ? dataBytes : 0;
  head.TimeOutValue = kInboxTimeoutSeconds;
  head.ErrorInfoOffset = kInboxErrorInfoOffset;
  head.DataToDeviceBufferOffset = toDevice ? kInboxDataOffset : 0;
  head.DataFromDeviceBufferOffset = fromDevice ? kInboxDataOffset : 0;
  head.CommandSpecific = STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND;
  // Copies only the head's first kInboxCommandOffset bytes, the space before the command.
  std::memcpy(r, &head, kInboxCommandOffset);
  const NVME_COMMAND command = CommandOf(words);
  std::memcpy(r + kInboxCommandOffset, &command, sizeof command);
  // The error information area is cleared so that earlier contents cannot be read back as the
  // driver's.
  std::memset(r + kInboxErrorInfoOffset, 0, kInboxErrorInfoLength);
  return true;
}

bool FillProtocolQuery(std::span<BYTE> request, STORAGE_PROPERTY_ID property, DWORD dataType,
                       DWORD requestValue, DWORD requestSubValue, DWORD dataLength) {
  // dataLength must fit in the bytes after the query record.
  if (request.data() == nullptr || Size(request) < kQueryDataOffset ||
      dataLength > Size(request) - kQueryDataOffset) {
    return false;
  }
  BYTE* r = request.data();
  PutDword(r, offsetof(STORAGE_PROPERTY_QUERY, PropertyId), property);
  PutDword(r, offsetof(STORAGE_PROPERTY_QUERY, QueryType), PropertyStandardQuery);
  STORAGE_PROTOCOL_SPECIFIC_DATA specific{};
  specific.ProtocolType = ProtocolTypeNvme;
  specific.DataType = dataType;
  specific.ProtocolDataRequestValue = requestValue;
  specific.ProtocolDataRequestSubValue = requestSubValue;
  // The data offset counts from the start of the protocol-specific record, so it equals that
  // record's size; with no data it is 0.
  specific.ProtocolDataOffset =
      dataLength != 0 ? static_cast<DWORD>(sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA)) : 0;
  specific.ProtocolDataLength = dataLength;
  std::memcpy(r + kQuerySpecificOffset, &specific, sizeof specific);
  return true;
}

bool QueryDescriptorValid(const RequestBuffer& answer) {
  // The answer is valid only when both the descriptor's Version and its Size equal the
  // descriptor's own size.
  return answer.ReadDword(offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, Version)) ==
             sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR) &&
         answer.ReadDword(offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, Size)) ==
             sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR);
}

DWORD QueryReturnData(const RequestBuffer& answer) {
  // Dword 0 sits in FixedProtocolReturnData of the protocol-specific record inside the descriptor.
  return answer.ReadDword(offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData) +
                          offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, FixedProtocolReturnData));
}

}  // namespace nvme_request
