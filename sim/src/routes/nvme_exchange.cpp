/*
 * Sizes the data each NVMe command moves, converts commands and completions between the host's
 * byte layouts and the controller model, runs a command against the controller, and renders each
 * exchange as JSON. A route gets a Transfer from StandardTransfer or VendorTransfer, passes it
 * with its data area to RunCommand, and logs the result with DecodeNvme. The Transfer has the
 * final say on how many bytes the controller sees.
 */
#include "sim/nvme_exchange.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/json_object_text.h"
#include "sim/endpoint.h"
#include "state/shared_state.h"

namespace sim::routes {
namespace {

// These Feature Identifiers carry a data structure on Get or Set Features; FeatureDataBytes gives
// the size of each.
constexpr BYTE kFeatureLbaRangeType = 0x03;
constexpr BYTE kFeatureApst = 0x0C;
constexpr BYTE kFeatureHostMemoryBuffer = 0x0D;
constexpr BYTE kFeatureTimestamp = 0x0E;
constexpr BYTE kFeatureHostIdentifier = 0x81;

// Bytes of the data structure a Get/Set Features of this FID carries.
ULONGLONG FeatureDataBytes(const nvme::NvmeCommand& command) {
  // The FID is in cdw10 bits 7:0. Any FID not listed moves no data.
  switch (static_cast<BYTE>(command.cdw10 & 0xFF)) {
    case kFeatureLbaRangeType:
    case kFeatureHostMemoryBuffer: return 4096;
    case kFeatureApst: return 256;
    case kFeatureTimestamp: return 8;
    case kFeatureHostIdentifier:
      return (command.cdw11 & 1) != 0 ? 16 : 8;  // extended host identifier
    default: return 0;
  }
}

const char* DirectionName(Direction direction) {
  switch (direction) {
    case Direction::None: return "none";
    case Direction::ToDevice: return "to_device";
    case Direction::FromDevice: return "from_device";
    case Direction::Both: return "both";
  }
  // This return covers a value outside the listed enumerators.
  return "none";
}

}  // namespace

bool IsVendorOpcode(nvme::Queue queue, BYTE opcode) {
  // The vendor-specific opcode range starts at C0h on the admin queue and at 80h on I/O queues.
  return queue == nvme::Queue::Admin ? opcode >= 0xC0 : opcode >= 0x80;
}

Direction OpcodeDirection(BYTE opcode) {
  // The low two bits of the opcode give the data direction. Example: Get Log Page 0x02 moves data
  // from the device, and Firmware Image Download 0x11 moves data to it.
  switch (opcode & 3) {
    case 1: return Direction::ToDevice;
    case 2: return Direction::FromDevice;
    case 3: return Direction::Both;
    default: return Direction::None;
  }
}

Transfer StandardTransfer(nvme::Queue queue, const nvme::NvmeCommand& command) {
  const Direction declared = OpcodeDirection(command.opcode);
  // A size of zero gives the default Transfer, so no data moves whatever direction the opcode
  // declares.
  auto sized = [&](ULONGLONG bytes) { return bytes == 0 ? Transfer{} : Transfer{declared, bytes}; };
  if (queue == nvme::Queue::Admin) {
    switch (command.opcode) {
      case NVME_ADMIN_COMMAND_IDENTIFY: return sized(4096);
      case NVME_ADMIN_COMMAND_GET_LOG_PAGE: {
        // NUMDL in cdw10 bits 31:16 and NUMDU in cdw11 bits 15:0 form one zero-based dword count.
        // Example: cdw10 0x007F0003 gives 127, so 512 bytes.
        const ULONGLONG numd = (command.cdw10 >> 16) | (ULONGLONG{command.cdw11 & 0xFFFF} << 16);
        return sized((numd + 1) * 4);
      }
      case NVME_ADMIN_COMMAND_GET_FEATURES:
      case NVME_ADMIN_COMMAND_SET_FEATURES: return sized(FeatureDataBytes(command));
      case NVME_ADMIN_COMMAND_FIRMWARE_IMAGE_DOWNLOAD:
        return sized((ULONGLONG{command.cdw10} + 1) * 4);
      default: return {};
    }
  }
  switch (command.opcode) {
    case NVME_NVM_COMMAND_READ:
    case NVME_NVM_COMMAND_WRITE:
    case NVME_NVM_COMMAND_COMPARE:
      // NLB is zero-based: cdw12 = 0 moves one block of kLogicalBlockBytes.
      return sized((ULONGLONG{command.cdw12 & 0xFFFF} + 1) * kLogicalBlockBytes);
    case NVME_NVM_COMMAND_DATASET_MANAGEMENT:
      // The range count is zero-based and each range takes 16 bytes, so cdw10 = 1 gives 32 bytes.
      return sized((ULONGLONG{command.cdw10 & 0xFF} + 1) * 16);
    default: return {};
  }
}

Transfer VendorTransfer(const nvme::NvmeCommand& command, Direction direction) {
  // For a vendor command, cdw10 is taken as a plain dword count that is not zero-based. Example:
  // cdw10 = 8 gives 32 bytes, and 0 gives none.
  if (direction == Direction::None || command.cdw10 == 0) return {};
  return Transfer{direction, ULONGLONG{command.cdw10} * 4};
}

nvme::NvmeCommand CommandFromHost(std::span<const BYTE> raw64) {
  std::array<BYTE, 64> raw{};
  // A shorter input is padded with zeros, and a longer one is cut to 64 bytes.
  std::copy_n(raw64.begin(), std::min<size_t>(raw64.size(), raw.size()), raw.begin());
  return nvme::NvmeCommand::FromBytes(raw);
}

NVME_COMPLETION_ENTRY ToHostCompletion(const nvme::NvmeCompletion& completion) {
  NVME_COMPLETION_ENTRY entry{};
  entry.DW0 = completion.dw0;
  entry.DW1 = completion.dw1;
  // DW2 packs the SQ head into the low 16 bits and the SQ identifier into the high 16. DW3 packs
  // the command identifier low and the status high.
  entry.DW2.AsUlong = DWORD{completion.sqHead} | (DWORD{completion.sqId} << 16);
  entry.DW3.AsUlong = DWORD{completion.cid} | (DWORD{completion.status} << 16);
  return entry;
}

// Shifting out bit 0, the phase tag, leaves the status field alone.
DWORD StatusField(const nvme::NvmeCompletion& completion) { return DWORD{completion.status} >> 1; }

nvme::NvmeCompletion RunCommand(nvme::Controller& controller, nvme::Queue queue,
                                const nvme::NvmeCommand& command, const Transfer& transfer,
                                std::span<BYTE> data) {
  // A controller without power posts no completion: the request never ends.
  SharedState::Hold hold(controller.Shared());
  // Offline is checked both before and after Execute, so losing power during the command also
  // throws DeviceLost instead of returning a completion.
  if (controller.Offline()) throw DeviceLost{};
  // The controller moves data in the route's own data area, cut to exactly
  // the command's transfer: a longer area never widens what it moves, and
  // the payload is not copied again on its way.
  const size_t bytes = static_cast<size_t>(std::min<ULONGLONG>(transfer.bytes, data.size()));
  // A data area shorter than the transfer limits what moves. Example: a 512-byte transfer over a
  // 200-byte area passes only 200 bytes.
  const nvme::NvmeCompletion completion = controller.Execute(queue, command, data.first(bytes));
  if (controller.Offline()) throw DeviceLost{};
  return completion;
}

std::string DecodeNvme(std::string_view route, nvme::Queue queue, const nvme::NvmeCommand& command,
                       const Transfer& transfer,
                       const std::optional<nvme::NvmeCompletion>& completion,
                       std::string_view refusal) {
  JsonObjectText out;
  out.Text("route", route).Text("queue", queue == nvme::Queue::Admin ? "admin" : "io");
  out.HexNumber("opcode", command.opcode).HexNumber("nsid", command.nsid);
  out.HexNumber("cdw10", command.cdw10).HexNumber("cdw11", command.cdw11);
  out.HexNumber("cdw12", command.cdw12).HexNumber("cdw13", command.cdw13);
  out.HexNumber("cdw14", command.cdw14).HexNumber("cdw15", command.cdw15);
  // Vendor opcodes also log their sub-command.
  if (IsVendorOpcode(queue, command.opcode)) out.HexNumber("sub", command.SubCommand());
  JsonObjectText moved;
  moved.Text("direction", DirectionName(transfer.direction)).Number("bytes", transfer.bytes);
  out.Value("transfer", std::move(moved).Close());
  // Refusals pass no completion, so their JSON has no sct, sc or dw0.
  if (completion) {
    out.Number("sct", completion->Sct()).HexNumber("sc", completion->Sc());
    out.HexNumber("dw0", completion->dw0);
  }
  if (!refusal.empty()) out.Text("refused", refusal);
  return std::move(out).Close();
}

}  // namespace sim::routes
