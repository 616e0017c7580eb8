// Fields of byte buffers in a given byte order: little-endian for NVMe and
// the controllers' own records, big-endian for SCSI. Every access stays inside
// the span: bytes past its end are neither read (they count as 0) nor written.
#pragma once

#include <cstddef>
#include <span>

#include "win/types.h"

namespace sim {

void PutLe(std::span<BYTE> out, std::size_t offset, ULONGLONG value, std::size_t width);
[[nodiscard]] ULONGLONG GetLe(std::span<const BYTE> in, std::size_t offset, std::size_t width);

void PutBe(std::span<BYTE> out, std::size_t offset, ULONGLONG value, std::size_t width);
// The whole span as one big-endian number (at most its last 8 bytes count).
[[nodiscard]] ULONGLONG GetBe(std::span<const BYTE> in);

}  // namespace sim
