/*
 * Validates the SRB_IO_CONTROL header at the start of a miniport request, reads it, checks its
 * signature and writes its ReturnCode. The port-level check runs first, and the other helpers here
 * rely on it having passed.
 */
#include "miniport_request.h"

#include <cstring>

#include "winerror.h"

namespace sim::routes {

std::optional<DWORD> CheckMiniportHeader(const BufferedIo& io) {
  const auto header = io.Read<SRB_IO_CONTROL>();
  if (!header || io.InSize() < sizeof(SRB_IO_CONTROL)) return ERROR_INVALID_PARAMETER;
  // Any HeaderLength other than sizeof(SRB_IO_CONTROL) is reported as a revision mismatch.
  if (header->HeaderLength != sizeof(SRB_IO_CONTROL)) return ERROR_REVISION_MISMATCH;
  const ULONGLONG total = ULONGLONG{header->HeaderLength} + header->Length;
  if (total > 0xFFFFFFFFull) return ERROR_INVALID_PARAMETER;
  // Only one buffer needs to hold the whole request. Example: Length 100 needs 128 bytes in the
  // input or in the output buffer.
  if (io.InSize() < total && io.OutSize() < total) return ERROR_INSUFFICIENT_BUFFER;
  return std::nullopt;
}

SRB_IO_CONTROL MiniportHeader(const BufferedIo& io) {
  return io.Read<SRB_IO_CONTROL>().value_or(SRB_IO_CONTROL{});
}

bool SignatureIs(const SRB_IO_CONTROL& header, std::string_view signature) {
  return signature.size() == sizeof header.Signature &&
         std::memcmp(header.Signature, signature.data(), sizeof header.Signature) == 0;
}

DWORD MiniportRequestBytes(const SRB_IO_CONTROL& header) {
  // This DWORD sum could wrap, but CheckMiniportHeader has already refused any total above 32
  // bits.
  return header.HeaderLength + header.Length;
}

void SetReturnCode(BufferedIo& io, DWORD returnCode) {
  (void)io.Write(returnCode, offsetof(SRB_IO_CONTROL, ReturnCode));
}

}  // namespace sim::routes
