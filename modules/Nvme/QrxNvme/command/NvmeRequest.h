// The request records the Windows NVMe routes carry, built into one zeroed
// buffer per call: the OFA miniport ("NvmeMini"), Intel RST ("IntelNvm"),
// the inbox driver's protocol command and protocol-specific property query,
// and the miniport firmware requests ("FIRMWARE", "IntelFw "). Every layout
// comes from the shared definitions in platform/include; the fill functions
// validate the buffer against the record and write nothing when it does not
// fit.
#pragma once

#include <ntddscsi.h>
#include <nvme.h>
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>

#include "irst_nvme_ioctl.h"
#include "ofa_nvme_ioctl.h"

namespace nvme_request {

// Data-area offsets of the three command records.
inline constexpr DWORD kOfaDataOffset = static_cast<DWORD>(NVME_PASS_THROUGH_DATA_OFFSET);
inline constexpr DWORD kIrstDataOffset = IRST_NVME_DATA_OFFSET;
inline constexpr DWORD kInboxCommandOffset = offsetof(STORAGE_PROTOCOL_COMMAND, Command);
inline constexpr DWORD kInboxErrorInfoOffset = kInboxCommandOffset + sizeof(NVME_COMMAND);
inline constexpr DWORD kInboxErrorInfoLength = 64;
inline constexpr DWORD kInboxDataOffset = kInboxErrorInfoOffset + kInboxErrorInfoLength;
// The property query: STORAGE_PROPERTY_QUERY's head, then the protocol data
// record in its AdditionalParameters; the answer's data follows the 48-byte
// descriptor.
inline constexpr DWORD kQuerySpecificOffset =
    offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
inline constexpr DWORD kQueryDataOffset = sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR);
static_assert(kOfaDataOffset == 152);
static_assert(kIrstDataOffset == 164);
static_assert(kInboxCommandOffset == 80);
static_assert(kInboxErrorInfoOffset == 144);
static_assert(kInboxDataOffset == 208);
static_assert(kQuerySpecificOffset == 8);
static_assert(kQueryDataOffset == 48);
static_assert(kQuerySpecificOffset + sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) == kQueryDataOffset);

// Where the completion entry's dword 0 and status dword sit.
inline constexpr DWORD kOfaCompletionOffset = offsetof(NVME_PASS_THROUGH_IOCTL, CplEntry);
inline constexpr DWORD kIrstCompletionOffset = offsetof(IRST_NVME_PASS_THROUGH, Completion);
static_assert(kOfaCompletionOffset == 116);
static_assert(kIrstCompletionOffset == 96);

// The command fields an operation sets; the rest of the entry stays 0.
struct CommandWords {
  BYTE opcode = 0;
  DWORD nsid = 0;
  DWORD cdw10 = 0;
  DWORD cdw11 = 0;
  DWORD cdw12 = 0;
  DWORD cdw13 = 0;
  DWORD cdw14 = 0;
  DWORD cdw15 = 0;
};

// One request: `size` zeroed bytes. With an aligned offset, the byte at that
// offset lies on a 4096-byte boundary (requests whose data the driver wants
// page-aligned). A request kept between calls (the firmware pieces) is
// sized again with Reuse.
class RequestBuffer {
 public:
  static constexpr DWORD kNotAligned = 0xFFFFFFFF;
  static constexpr std::size_t kPage = 4096;

  RequestBuffer() = default;
  explicit RequestBuffer(DWORD size, DWORD alignedOffset = kNotAligned);
  RequestBuffer(const RequestBuffer&) = delete;
  RequestBuffer& operator=(const RequestBuffer&) = delete;
  RequestBuffer(RequestBuffer&&) = default;
  RequestBuffer& operator=(RequestBuffer&&) = default;

  // False when the memory could not be had.
  [[nodiscard]] bool valid() const { return start_ != nullptr; }
  [[nodiscard]] BYTE* data() { return start_; }
  [[nodiscard]] const BYTE* data() const { return start_; }
  [[nodiscard]] DWORD size() const { return size_; }
  // The whole request (empty when the memory could not be had).
  [[nodiscard]] std::span<BYTE> span() {
    return std::span<BYTE>(start_, start_ != nullptr ? size_ : 0);
  }
  void Zero() {
    if (start_ != nullptr) std::memset(start_, 0, size_);
  }
  // The bytes from `offset` to the end (empty past the end).
  [[nodiscard]] std::span<BYTE> From(DWORD offset) {
    return offset <= size_ ? std::span<BYTE>(start_ + offset, size_ - offset) : std::span<BYTE>();
  }
  // Makes the request `size` bytes long. The memory is kept, with what it
  // holds, when it is large enough; new memory is zeroed. False (and an
  // invalid request) when none could be had.
  [[nodiscard]] bool Reuse(DWORD size);
  [[nodiscard]] DWORD ReadDword(DWORD offset) const;

 private:
  std::unique_ptr<BYTE[]> storage_;
  BYTE* start_ = nullptr;
  DWORD size_ = 0;
  DWORD capacity_ = 0;
};

// The little-endian dword at `offset` of a buffer of `length` bytes; 0 when
// it does not lie inside.
[[nodiscard]] inline DWORD DwordAt(const void* buffer, DWORD length, std::size_t offset) {
  DWORD value = 0;
  if (buffer != nullptr && offset <= length && length - offset >= sizeof value)
    std::memcpy(&value, static_cast<const BYTE*>(buffer) + offset, sizeof value);
  return value;
}

// Copies `length` bytes from `offset` of the request to `out`; false (and
// nothing copied) when the window does not lie inside the request.
[[nodiscard]] bool CopyOut(const RequestBuffer& request, DWORD offset, void* out, DWORD length);

// `signature` is the 8 bytes of the request set's name (no NUL is copied).
void FillMiniportHeader(BYTE* request, const char* signature, DWORD controlCode, DWORD totalSize);

// The fill functions write every byte before the data area (a reused
// request carries the last answer there); the data area is the caller's.
//
// OFA miniport request: direction (0 none, 1 to the device, 2 from it),
// queue (0 admin, 1 I/O), the data-length and return-length fields.
[[nodiscard]] bool FillOfaRequest(std::span<BYTE> request, const CommandWords& words,
                                  DWORD direction, DWORD queue, DWORD dataLengthField,
                                  DWORD returnLength);
// Intel RST request for the drive at `pathId`; refused when the data length
// claimed reaches beyond the request.
[[nodiscard]] bool FillIrstRequest(std::span<BYTE> request, const CommandWords& words, BYTE pathId,
                                   DWORD dataLength);
// Inbox protocol command (admin); the data area is the rest of the request.
[[nodiscard]] bool FillInboxCommand(std::span<BYTE> request, const CommandWords& words,
                                    DWORD direction);
// Protocol-specific property query for `dataLength` bytes of NVMe data.
[[nodiscard]] bool FillProtocolQuery(std::span<BYTE> request, STORAGE_PROPERTY_ID property,
                                     DWORD dataType, DWORD requestValue, DWORD requestSubValue,
                                     DWORD dataLength);
// Whether a property query's answer carries a valid descriptor.
[[nodiscard]] bool QueryDescriptorValid(const RequestBuffer& answer);
[[nodiscard]] DWORD QueryReturnData(const RequestBuffer& answer);

// The status code (SC, bits 24:17) of a completion entry's dword 3: the one
// place every route reads the NVMe status from.
[[nodiscard]] inline DWORD StatusCodeOf(DWORD dword3) { return (dword3 >> 17) & 0xFF; }

// The status code of a completion entry held at `completionOffset` of the request.
[[nodiscard]] inline DWORD CompletionStatusCode(const RequestBuffer& request,
                                                DWORD completionOffset) {
  return StatusCodeOf(request.ReadDword(completionOffset + offsetof(NVME_COMPLETION_ENTRY, DW3)));
}

}  // namespace nvme_request
