// The checks the storage port driver applies to IOCTL_SCSI_MINIPORT before a
// miniport sees the request, and the signature test every miniport uses.
#pragma once

#include <optional>
#include <string_view>

#include "buffered_io.h"
#include "ntddscsi.h"

namespace sim::routes {

// The Windows error for a malformed SRB_IO_CONTROL request, or nullopt when
// the port passes it on: a header that is not 28 bytes is a revision
// mismatch, HeaderLength + Length must not overflow, and one of the two
// buffers must hold HeaderLength + Length bytes.
[[nodiscard]] std::optional<DWORD> CheckMiniportHeader(const BufferedIo& io);
// The header (CheckMiniportHeader has passed).
[[nodiscard]] SRB_IO_CONTROL MiniportHeader(const BufferedIo& io);
[[nodiscard]] bool SignatureIs(const SRB_IO_CONTROL& header, std::string_view signature);
// HeaderLength + Length: the bytes of the request the miniport works on.
[[nodiscard]] DWORD MiniportRequestBytes(const SRB_IO_CONTROL& header);
// Writes ReturnCode into the answer.
void SetReturnCode(BufferedIo& io, DWORD returnCode);

}  // namespace sim::routes
