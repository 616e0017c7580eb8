// What every NVMe route shares: how large a command's data transfer is and
// which way it goes (from the command itself, never from a request's length
// fields), running the command on the controller over the route's data area,
// the host's completion entry, and the command's decoded form for the trace.
#pragma once

#include "sim/api.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nvme.h"
#include "sim/nvme/command.h"
#include "sim/nvme/controller.h"
#include "win/types.h"

namespace sim::routes {

enum class Direction { None, ToDevice, FromDevice, Both };

struct Transfer {
  Direction direction = Direction::None;
  ULONGLONG bytes = 0;
};

// The logical block size of the simulated namespaces.
inline constexpr DWORD kLogicalBlockBytes = 512;

// Vendor-specific opcodes: admin 0xC0-0xFF, NVM 0x80-0xFF.
[[nodiscard]] SIM_API bool IsVendorOpcode(nvme::Queue queue, BYTE opcode);
// The data direction an opcode's two low bits declare.
[[nodiscard]] SIM_API Direction OpcodeDirection(BYTE opcode);
// The transfer a standard command asks for (Identify 4096 bytes, Get Log Page
// NUMD, Firmware Image Download NUMD, NVM NLB, Dataset Management ranges,
// the features that carry a data structure); 0 bytes for the others.
[[nodiscard]] SIM_API Transfer StandardTransfer(nvme::Queue queue,
                                                const nvme::NvmeCommand& command);
// A vendor command moves CDW10 (number of dwords) in the given direction.
[[nodiscard]] SIM_API Transfer VendorTransfer(const nvme::NvmeCommand& command,
                                              Direction direction);

[[nodiscard]] SIM_API nvme::NvmeCommand CommandFromHost(std::span<const BYTE> raw64);
[[nodiscard]] SIM_API NVME_COMPLETION_ENTRY
ToHostCompletion(const nvme::NvmeCompletion& completion);
// The 15-bit status field (SC | SCT << 8 | More << 13 | DNR << 14).
[[nodiscard]] SIM_API DWORD StatusField(const nvme::NvmeCompletion& completion);

// Runs the command with `data` as the host's data area: the controller sees
// exactly transfer.bytes (the caller has checked that they fit). Throws
// DeviceLost (sim/endpoint.h) when the controller has no power, or loses it
// while the command runs: no completion is posted.
[[nodiscard]] SIM_API nvme::NvmeCompletion RunCommand(nvme::Controller& controller,
                                                      nvme::Queue queue,
                                                      const nvme::NvmeCommand& command,
                                                      const Transfer& transfer,
                                                      std::span<BYTE> data);

// The trace's decoded form: route, queue, opcode, NSID, CDW10-15, the vendor
// sub-command (CDW13 bits 23:16), the transfer, and the status or refusal.
[[nodiscard]] SIM_API std::string DecodeNvme(std::string_view route, nvme::Queue queue,
                                             const nvme::NvmeCommand& command,
                                             const Transfer& transfer,
                                             const std::optional<nvme::NvmeCompletion>& completion,
                                             std::string_view refusal = {});

}  // namespace sim::routes
