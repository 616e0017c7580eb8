// The two senders that put one SCSI command with its data on the wire through
// the Windows SCSI pass-through of the bridge's USB disk, and the standard
// INQUIRY built on them. Results: 0 success; a Windows error code when the
// pass-through call failed; the SCSI status byte when the command completed
// with a status; -1 when the library refused the request and sent nothing.
#pragma once

#include <windows.h>

#include <cstdint>

#include "dhandle.h"

#pragma pack(push, 1)
struct SptiCommand {
  BYTE cdb_len;  // CDB bytes used: 16 for every vendor command, 12 for INQUIRY
  BYTE cdb[16];  // bytes past cdb_len are 0
};
#pragma pack(pop)
static_assert(sizeof(SptiCommand) == 17);

inline constexpr uint32_t kSenseBytes = 32;
// The data area of the buffered request.
inline constexpr uint32_t kBufferedDataBytes = 4096;
inline constexpr uint32_t kInquiryBytes = 36;

// IOCTL_SCSI_PASS_THROUGH_DIRECT with the caller's buffer (bounced when not
// 4-byte aligned; staged in a zero-filled 16-byte buffer when a short
// data-out transfer must be padded). `sense` (may be null) receives 32 bytes.
// With `noWait` the result is 0 whatever the call did (commands after which
// the bridge leaves the bus). ERROR_GEN_FAILURE is retried once.
[[nodiscard]] int spti_direct_with_buffer(const dHandle& handle, const SptiCommand* command,
                                          void* data, uint32_t length, bool dataIn,
                                          uint32_t timeoutSeconds, bool noWait, BYTE* sense);
// IOCTL_SCSI_PASS_THROUGH with the data inside the request (INQUIRY). Refuses
// more than kBufferedDataBytes of data. The last argument is not used.
[[nodiscard]] int spti_with_buffer(const dHandle& handle, const SptiCommand* command, void* data,
                                   uint32_t length, bool dataIn, uint32_t timeoutSeconds,
                                   bool noWait, BYTE* sense, int unused);

// The same senders with the argument order of the vendor-command executor.
[[nodiscard]] int spti_direct(const dHandle& handle, bool dataIn, const SptiCommand* command,
                              void* data, uint32_t length, uint32_t timeoutSeconds, bool noWait,
                              BYTE* sense);
[[nodiscard]] int spti_buffered(const dHandle& handle, bool dataIn, const SptiCommand* command,
                                void* data, uint32_t length, uint32_t timeoutSeconds, bool noWait,
                                BYTE* sense);

// Standard INQUIRY for 36 bytes (12-byte CDB) through the buffered sender.
[[nodiscard]] int InquiryProperty(const dHandle& handle, BYTE* inquiry36, uint32_t timeoutSeconds);

// "Check condition." and the other status texts; "Unhandled error." for an
// unlisted status.
[[nodiscard]] const char* scsi_status_name(int status);
// "Sense Info: " and each byte as "%02X " to standard output.
void print_sense(const BYTE* sense, int count);
