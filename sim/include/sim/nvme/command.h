// The NVMe submission and completion entries as a simulated controller sees
// them. The route front-ends copy the 64-byte entry the host built into an
// NvmeCommand and hand the completion back in whatever shape their route
// reports it.
#pragma once

#include "sim/api.h"

#include <cstddef>
#include <span>

#include "win/types.h"

namespace sim::nvme {

enum class Queue { Admin, Io };

// Submission queue entry, little-endian, in the standard byte layout.
struct SIM_API NvmeCommand {
  BYTE opcode = 0;
  BYTE flags = 0;  // fused operation bits 1:0, PSDT bits 7:6
  WORD cid = 0;
  DWORD nsid = 0;
  DWORD cdw2 = 0;
  DWORD cdw3 = 0;
  ULONGLONG mptr = 0;
  ULONGLONG prp1 = 0;  // data pointers are not used: data travels in the span
  ULONGLONG prp2 = 0;
  DWORD cdw10 = 0;
  DWORD cdw11 = 0;
  DWORD cdw12 = 0;
  DWORD cdw13 = 0;
  DWORD cdw14 = 0;
  DWORD cdw15 = 0;

  // Decodes / encodes the 64 raw bytes of a submission entry.
  [[nodiscard]] static NvmeCommand FromBytes(std::span<const BYTE, 64> raw);
  void ToBytes(std::span<BYTE, 64> raw) const;

  // Vendor commands of the maker carry their sub-command in CDW13 bits 23:16.
  [[nodiscard]] BYTE SubCommand() const { return static_cast<BYTE>(cdw13 >> 16); }
};
static_assert(sizeof(NvmeCommand) == 64);
static_assert(offsetof(NvmeCommand, nsid) == 4);
static_assert(offsetof(NvmeCommand, mptr) == 16);
static_assert(offsetof(NvmeCommand, prp1) == 24);
static_assert(offsetof(NvmeCommand, cdw10) == 40);
static_assert(offsetof(NvmeCommand, cdw15) == 60);

// Status code types of the status field.
enum class StatusType : BYTE {
  Generic = 0,
  CommandSpecific = 1,
  MediaError = 2,
  Path = 3,
  Vendor = 7
};

// Completion queue entry. `status` is the upper half of DW3: bit 0 phase,
// bits 8:1 SC, bits 11:9 SCT, bits 13:12 CRD, bit 14 More, bit 15 DNR.
struct SIM_API NvmeCompletion {
  DWORD dw0 = 0;
  DWORD dw1 = 0;
  WORD sqHead = 0;
  WORD sqId = 0;
  WORD cid = 0;
  WORD status = 0;

  [[nodiscard]] BYTE Sc() const { return static_cast<BYTE>(status >> 1); }
  [[nodiscard]] BYTE Sct() const { return static_cast<BYTE>((status >> 9) & 7); }
  [[nodiscard]] bool More() const { return (status & 0x4000) != 0; }
  [[nodiscard]] bool Dnr() const { return (status & 0x8000) != 0; }
  [[nodiscard]] bool Ok() const { return Sc() == 0 && Sct() == 0; }

  [[nodiscard]] static NvmeCompletion Success(DWORD dw0 = 0) {
    NvmeCompletion c;
    c.dw0 = dw0;
    return c;
  }
  [[nodiscard]] static NvmeCompletion Error(StatusType sct, BYTE sc, bool dnr = true) {
    NvmeCompletion c;
    c.status = static_cast<WORD>((static_cast<WORD>(sc) << 1) | (static_cast<WORD>(sct) << 9) |
                                 (dnr ? 0x8000 : 0));
    return c;
  }
};
static_assert(sizeof(NvmeCompletion) == 16);
static_assert(offsetof(NvmeCompletion, status) == 14);

}  // namespace sim::nvme
