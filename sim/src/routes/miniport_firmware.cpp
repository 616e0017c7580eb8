// The Windows firmware requests a driver turns into NVMe commands: information
// (Identify Controller FRMW and the firmware slot log), download (Firmware
// Image Download, one piece per request) and activate (Firmware Commit, the
// commit action chosen by the driver). The inbox driver's "FIRMWARE" and
// Intel RST's "IntelFw " differ only in where the request block sits and in
// the versions of the information and download records.
#include <algorithm>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "miniport_request.h"
#include "route_handlers.h"
#include "sim/nvme_exchange.h"
#include "winerror.h"

namespace sim::routes {
namespace {

// Holds everything that differs between the inbox and Intel RST dialects: where the request block
// sits, the version and sizes of the information record, and the version and header size of the
// download record. The handlers take these values from here instead of branching on the dialect.
struct DialectLayout {
  DWORD blockOffset;  // FIRMWARE_REQUEST_BLOCK in the request
  // This value also decides whether Information fills in the alignment and maximum-payload fields,
  // which only the V2 record has.
  DWORD infoVersion;
  DWORD infoHeaderBytes;  // fixed part before the slot records
  // This is the structure's sizeof and is written into the record's Size field. The bytes actually
  // produced follow from infoHeaderBytes plus one slotRecordBytes for each slot.
  DWORD infoSizeField;    // what the information record's Size says
  DWORD slotRecordBytes;
  DWORD downloadVersion;
  DWORD downloadHeaderBytes;  // image bytes follow
  const char* route;
};

// In the inbox dialect the request block starts right after SRB_IO_CONTROL.
constexpr DialectLayout kInbox{sizeof(SRB_IO_CONTROL),
                               STORAGE_FIRMWARE_INFO_STRUCTURE_VERSION,
                               offsetof(STORAGE_FIRMWARE_INFO, Slot),
                               sizeof(STORAGE_FIRMWARE_INFO),
                               sizeof(STORAGE_FIRMWARE_SLOT_INFO),
                               STORAGE_FIRMWARE_DOWNLOAD_STRUCTURE_VERSION,
                               offsetof(STORAGE_FIRMWARE_DOWNLOAD, ImageBuffer),
                               "inbox_firmware"};
// In the Intel RST dialect the request block starts four bytes past the end of SRB_IO_CONTROL.
constexpr DialectLayout kIrst{sizeof(SRB_IO_CONTROL) + 4,
                              STORAGE_FIRMWARE_INFO_STRUCTURE_VERSION_V2,
                              offsetof(STORAGE_FIRMWARE_INFO_V2, Slot),
                              sizeof(STORAGE_FIRMWARE_INFO_V2),
                              sizeof(STORAGE_FIRMWARE_SLOT_INFO_V2),
                              STORAGE_FIRMWARE_DOWNLOAD_STRUCTURE_VERSION_V2,
                              offsetof(STORAGE_FIRMWARE_DOWNLOAD_V2, ImageBuffer),
                              "irst_firmware"};

// The handlers read three bits of this FRMW byte: bit 0 makes slot 1 read-only, bits 3:1 give the
// slot count, and bit 4 allows activation without a reset.
constexpr DWORD kIdentifyFrmwOffset = 260;  // firmware updates field of Identify Controller
// Information reads this 512-byte log in two places: byte 0 holds the active-slot information, and
// an 8-byte revision for each slot starts at byte 8.
constexpr BYTE kFirmwareSlotLog = 0x03;

// Builds the decoded JSON for a refusal made before any NVMe command runs. HandleFirmwareRequest
// passes function 0 when the block itself could not be read.
std::string Note(const DialectLayout& layout, DWORD function, std::string_view what) {
  nlohmann::ordered_json out;
  out["route"] = layout.route;
  out["function"] = function;
  out["refused"] = std::string(what);
  return out.dump();
}

// Writes ReturnCode and completes the whole buffer, so the call itself succeeds and the outcome
// travels only in ReturnCode.
IoResult Answer(BufferedIo& io, DWORD returnCode, std::string decoded) {
  SetReturnCode(io, returnCode);
  return io.Complete(io.Size(), std::move(decoded));
}

// The driver's ReturnCode for a Firmware Image Download or Commit status.
DWORD FirmwareStatusFor(const nvme::NvmeCompletion& completion, bool waitsForReset) {
  // A successful Firmware Commit that only replaced the slot still needs a reset before the new
  // image runs, so Activate passes waitsForReset and the caller sees power cycle required.
  if (completion.Ok())
    return waitsForReset ? FIRMWARE_STATUS_POWER_CYCLE_REQUIRED : FIRMWARE_STATUS_SUCCESS;
  // Only command-specific statuses are looked at here. For example, SCT 1 with Invalid Firmware
  // Slot becomes FIRMWARE_STATUS_INVALID_SLOT.
  if (completion.Sct() == NVME_STATUS_TYPE_COMMAND_SPECIFIC) {
    switch (completion.Sc()) {
      case NVME_STATUS_INVALID_FIRMWARE_SLOT: return FIRMWARE_STATUS_INVALID_SLOT;
      case NVME_STATUS_INVALID_FIRMWARE_IMAGE: return FIRMWARE_STATUS_INVALID_IMAGE;
      case NVME_STATUS_FIRMWARE_ACTIVATION_REQUIRES_CONVENTIONAL_RESET:
      case NVME_STATUS_FIRMWARE_ACTIVATION_REQUIRES_NVM_SUBSYSTEM_RESET:
      case 0x11:  // activation requires a controller-level reset
        return FIRMWARE_STATUS_POWER_CYCLE_REQUIRED;
      default: break;
    }
  }
  // Invalid Field in Command becomes INVALID_PARAMETER. Every status not matched above, in any
  // status type, falls through to FIRMWARE_STATUS_ERROR.
  if (completion.Sct() == NVME_STATUS_TYPE_GENERIC_COMMAND &&
      completion.Sc() == NVME_STATUS_INVALID_FIELD_IN_COMMAND) {
    return FIRMWARE_STATUS_INVALID_PARAMETER;
  }
  return FIRMWARE_STATUS_ERROR;
}

// Sets only opcode, nsid, cdw10 and cdw11. cdw11 is 0 unless the caller passes it.
nvme::NvmeCommand AdminCommand(BYTE opcode, DWORD nsid, DWORD cdw10, DWORD cdw11 = 0) {
  nvme::NvmeCommand command;
  command.opcode = opcode;
  command.nsid = nsid;
  command.cdw10 = cdw10;
  command.cdw11 = cdw11;
  return command;
}

// Holds one request block that has already been checked, plus references to the controller,
// layout, faults and buffer. HandleFirmwareRequest builds one per request and calls one of the
// three functions. Each Admin call appends its decoded command to commands_, and Decoded folds
// that list into the answer.
class FirmwareRequest {
 public:
  FirmwareRequest(nvme::Controller& controller, const DialectLayout& layout, DWORD maxTransfer,
                  const RouteFaults& faults, BufferedIo& io, const FIRMWARE_REQUEST_BLOCK& block)
      : controller_(controller),
        layout_(layout),
        maxTransfer_(maxTransfer),
        faults_(faults),
        io_(io),
        block_(block) {}

  IoResult Information();
  IoResult Download();
  IoResult Activate();

 private:
  // value() would throw on an empty optional. This relies on HandleFirmwareRequest having checked
  // DataBufferOffset + DataBufferLength against io.Size().
  std::span<BYTE> Data() {
    return io_.Range(block_.DataBufferOffset, block_.DataBufferLength).value();
  }
  // Sizes the data transfer with the standard NVMe rules and then runs the command. The decoded
  // text is parsed back into an object, so commands_ stays an array of objects. RunCommand can
  // throw DeviceLost, and that exception passes straight through here.
  nvme::NvmeCompletion Admin(const nvme::NvmeCommand& command, std::span<BYTE> data) {
    const Transfer transfer = StandardTransfer(nvme::Queue::Admin, command);
    const auto completion = RunCommand(controller_, nvme::Queue::Admin, command, transfer, data);
    commands_.push_back(nlohmann::json::parse(
        DecodeNvme(layout_.route, nvme::Queue::Admin, command, transfer, completion)));
    return completion;
  }
  // Builds the JSON for a request that reached the controller. It lists every command that was
  // sent, even when the request fails.
  std::string Decoded(DWORD returnCode) const {
    nlohmann::ordered_json out;
    out["route"] = layout_.route;
    out["function"] = block_.Function;
    out["return_code"] = returnCode;
    out["commands"] = commands_;
    return out.dump();
  }

  nvme::Controller& controller_;
  const DialectLayout& layout_;
  DWORD maxTransfer_;
  const RouteFaults& faults_;
  BufferedIo& io_;
  FIRMWARE_REQUEST_BLOCK block_;
  // Starts as an empty array, so Decoded writes [] when no command has run.
  nlohmann::json commands_ = nlohmann::json::array();
};

// Builds the information record in a local vector first, so the size a complete answer needs is
// known before anything is copied into the caller's buffer.
IoResult FirmwareRequest::Information() {
  std::vector<BYTE> identify(4096), slotLog(512);
  // cdw10 = 1 selects Identify Controller, which StandardTransfer sizes at 4096 bytes.
  const auto identified = Admin(AdminCommand(NVME_ADMIN_COMMAND_IDENTIFY, 0, 1), identify);
  // cdw10 = 0x03 | (127 << 16) = 0x007F0003. StandardTransfer turns the zero-based 127 dwords back
  // into (127 + 1) * 4 = 512 bytes.
  const auto logged = Admin(AdminCommand(NVME_ADMIN_COMMAND_GET_LOG_PAGE, 0xFFFFFFFF,
                                         kFirmwareSlotLog | (DWORD{512 / 4 - 1} << 16)),
                            slotLog);
  // Both commands have already run, so Decoded lists both even when only one of them failed.
  if (!identified.Ok() || !logged.Ok()) {
    return Answer(io_, FIRMWARE_STATUS_DEVICE_ERROR, Decoded(FIRMWARE_STATUS_DEVICE_ERROR));
  }
  const BYTE frmw = identify[kIdentifyFrmwOffset];
  // Example: FRMW 0x17 gives (0x17 >> 1) & 7 = 3 slots, with slot 1 read-only and immediate
  // activation allowed.
  const BYTE slotCount = static_cast<BYTE>((frmw >> 1) & 7);
  const BYTE activeInfo = slotLog[0];
  // AFI bits 2:0 give the active slot and bits 6:4 the slot that becomes active at the next reset.
  // A value of 0 there means no slot is pending.
  const BYTE pending = static_cast<BYTE>((activeInfo >> 4) & 7);

  // The vector starts zero-filled, so any byte not set below stays 0. With zero slots it holds
  // only the fixed header.
  std::vector<BYTE> info(layout_.infoHeaderBytes + slotCount * layout_.slotRecordBytes, BYTE{0});
  // memcpy writes DWORDs at any offset without needing alignment.
  auto put32 = [&](size_t at, DWORD value) { std::memcpy(info.data() + at, &value, 4); };
  put32(0, layout_.infoVersion);
  put32(4, layout_.infoSizeField);
  // Byte 8 always claims upgrade support, byte 9 holds the slot count and byte 10 the active slot.
  info[8] = 1;  // upgrade supported
  info[9] = slotCount;
  info[10] = static_cast<BYTE>(activeInfo & 7);
  // A pending value of 0 is reported as the invalid-slot marker rather than as slot 0.
  info[11] = pending != 0 ? pending : BYTE{STORAGE_FIRMWARE_INFO_INVALID_SLOT};
  // Alignment 4 matches Download, which accepts only pieces of whole dwords at dword offsets. The
  // largest payload is the adapter's transfer limit.
  if (layout_.infoVersion == STORAGE_FIRMWARE_INFO_STRUCTURE_VERSION_V2) {
    put32(offsetof(STORAGE_FIRMWARE_INFO_V2, ImagePayloadAlignment), 4);
    put32(offsetof(STORAGE_FIRMWARE_INFO_V2, ImagePayloadMaxSize), maxTransfer_);
  }
  // Slot records are numbered from 1, as NVMe numbers its slots, and only slot 1 can be marked
  // read-only. Example: i = 1 becomes slot 2, and its revision is copied from log bytes 16 to 23
  // into record bytes 8 to 15.
  for (BYTE i = 0; i < slotCount; ++i) {
    BYTE* record = info.data() + layout_.infoHeaderBytes + i * layout_.slotRecordBytes;
    record[0] = static_cast<BYTE>(i + 1);
    record[1] = (i == 0 && (frmw & 1) != 0) ? 1 : 0;
    std::memcpy(record + 8, slotLog.data() + 8 + 8 * i, 8);
  }

  const auto data = Data();
  // When the buffer is short, a truncated prefix is copied before the code decides between success
  // and more-data.
  std::copy_n(info.begin(), std::min(info.size(), data.size()), data.begin());
  // The fault hook may force the more-data answer even when the buffer is large enough. An empty
  // hook means no fault is injected.
  const bool forcedShort = faults_.firmwareInfoMoreData && faults_.firmwareInfoMoreData();
  if (data.size() < info.size() || forcedShort) {
    // The caller learns the size a complete answer needs and asks again.
    const DWORD needed = block_.DataBufferOffset + static_cast<DWORD>(info.size());
    SetReturnCode(io_, FIRMWARE_STATUS_OUTPUT_BUFFER_TOO_SMALL);
    IoResult result = io_.FailWithData(ERROR_MORE_DATA, io_.Size(),
                                       Decoded(FIRMWARE_STATUS_OUTPUT_BUFFER_TOO_SMALL));
    // bytesReturned is replaced by the size the caller needs, not the number of bytes written.
    result.bytesReturned = needed;
    return result;
  }
  return Answer(io_, FIRMWARE_STATUS_SUCCESS, Decoded(FIRMWARE_STATUS_SUCCESS));
}

// Reads the header fields at STORAGE_FIRMWARE_DOWNLOAD offsets in both dialects. Only the version
// and the header length come from the layout.
IoResult FirmwareRequest::Download() {
  const auto data = Data();
  DWORD version = 0, size = 0;
  ULONGLONG offset = 0, bytes = 0;
  if (data.size() < layout_.downloadHeaderBytes) {
    return Answer(io_, FIRMWARE_STATUS_INVALID_PARAMETER,
                  Note(layout_, block_.Function, "download header"));
  }
  std::memcpy(&version, data.data(), 4);
  std::memcpy(&size, data.data() + 4, 4);
  std::memcpy(&offset, data.data() + offsetof(STORAGE_FIRMWARE_DOWNLOAD, Offset), 8);
  std::memcpy(&bytes, data.data() + offsetof(STORAGE_FIRMWARE_DOWNLOAD, BufferSize), 8);
  // A Size field smaller than the header is refused, even when the buffer is large enough.
  if (version != layout_.downloadVersion || size < layout_.downloadHeaderBytes) {
    return Answer(io_, FIRMWARE_STATUS_INVALID_PARAMETER,
                  Note(layout_, block_.Function, "download version or size"));
  }
  // Pieces are whole dwords at dword offsets: the command counts dwords.
  if (bytes == 0 || bytes % 4 != 0 || offset % 4 != 0 || offset / 4 > 0xFFFFFFFFull ||
      bytes > data.size() - layout_.downloadHeaderBytes) {
    // Examples: 4096 bytes at offset 0x1000 pass, while 4094 bytes, offset 2, or more bytes than
    // follow the header all land here. The offset limit keeps the dword offset within 32 bits,
    // which is all cdw11 can hold.
    return Answer(io_, FIRMWARE_STATUS_INVALID_PARAMETER,
                  Note(layout_, block_.Function, "piece offset or length"));
  }
  // The transfer limit is checked only after the piece is well formed, so a malformed piece
  // reports INVALID_PARAMETER first.
  if (bytes > maxTransfer_) {
    return Answer(io_, FIRMWARE_STATUS_INPUT_BUFFER_TOO_BIG,
                  Note(layout_, block_.Function, "piece beyond the transfer limit"));
  }
  // NUMD is zero-based and OFST counts dwords. Example: 4096 bytes at offset 0x1000 give cdw10
  // 1023 and cdw11 0x400.
  const auto command =
      AdminCommand(NVME_ADMIN_COMMAND_FIRMWARE_IMAGE_DOWNLOAD, 0, static_cast<DWORD>(bytes / 4 - 1),
                   static_cast<DWORD>(offset / 4));
  const auto completion =
      Admin(command, data.subspan(layout_.downloadHeaderBytes, static_cast<size_t>(bytes)));
  // A download never waits for a reset, so its success is plain success.
  const DWORD code = FirmwareStatusFor(completion, false);
  return Answer(io_, code, Decoded(code));
}

IoResult FirmwareRequest::Activate() {
  const auto data = Data();
  STORAGE_FIRMWARE_ACTIVATE activate{};
  // The record is read from the start of the data area. A shorter area is refused before memcpy
  // can read past it.
  if (data.size() < sizeof activate) {
    return Answer(io_, FIRMWARE_STATUS_INVALID_PARAMETER,
                  Note(layout_, block_.Function, "activate record"));
  }
  std::memcpy(&activate, data.data(), sizeof activate);
  if (activate.Version != STORAGE_FIRMWARE_ACTIVATE_STRUCTURE_VERSION ||
      activate.Size < sizeof activate) {
    return Answer(io_, FIRMWARE_STATUS_INVALID_PARAMETER,
                  Note(layout_, block_.Function, "activate version or size"));
  }
  // The driver picks the commit action: activate at once when the controller
  // can do so without a reset, else replace the slot and wait for the reset.
  std::vector<BYTE> identify(4096);
  const auto identified = Admin(AdminCommand(NVME_ADMIN_COMMAND_IDENTIFY, 0, 1), identify);
  // When Identify fails, the code takes the path that waits for a reset.
  const bool immediate = identified.Ok() && (identify[kIdentifyFrmwOffset] & 0x10) != 0;
  // Commit action 3 activates the image at once; commit action 1 replaces the slot and activates
  // it at the next reset.
  const DWORD action = immediate ? 3 : 1;
  // The commit action goes in bits 5:3 and the slot in bits 2:0. Example: slot 2 activated at once
  // gives (3 << 3) | 2 = 0x1A. The mask keeps only three bits, so slot 9 becomes slot 1.
  const auto command = AdminCommand(NVME_ADMIN_COMMAND_FIRMWARE_ACTIVATE, 0,
                                    (action << 3) | (activate.SlotToActivate & 7u));
  // Firmware Commit moves no data, so StandardTransfer gives an empty transfer and the empty span
  // is never touched.
  const auto completion = Admin(command, {});
  // A commit that was deferred to the next reset is reported as power cycle required, even though
  // the command succeeded.
  const DWORD code = FirmwareStatusFor(completion, !immediate);
  return Answer(io_, code, Decoded(code));
}

}  // namespace

// Checks the request block, gives the fault hook a chance to answer, and hands the request to one
// FirmwareRequest function. Each refusal here completes the call and puts the outcome in
// ReturnCode.
IoResult HandleFirmwareRequest(nvme::Controller& controller, FirmwareDialect dialect,
                               DWORD maxTransferLength, const RouteFaults& faults, BufferedIo& io) {
  // Every dialect other than Inbox uses the Intel RST layout.
  const DialectLayout& layout = dialect == FirmwareDialect::Inbox ? kInbox : kIrst;
  const SRB_IO_CONTROL header = MiniportHeader(io);
  const DWORD requestBytes = MiniportRequestBytes(header);
  const auto block = io.Read<FIRMWARE_REQUEST_BLOCK>(layout.blockOffset);
  // The block must fit in the buffer and also within the request size the header declares.
  if (!block || requestBytes < layout.blockOffset + sizeof(FIRMWARE_REQUEST_BLOCK)) {
    return Answer(io, FIRMWARE_STATUS_INVALID_PARAMETER, Note(layout, 0, "request block"));
  }
  // The data area must start after the block, so it cannot overlap it.
  const DWORD dataStart = layout.blockOffset + sizeof(FIRMWARE_REQUEST_BLOCK);
  // The sum is taken in 64 bits because a DWORD sum could wrap. Example: offset 0xFFFFFF00 plus
  // length 0x200 would wrap to 0x100 and pass.
  if (block->Version != FIRMWARE_REQUEST_BLOCK_STRUCTURE_VERSION ||
      block->Size < sizeof(FIRMWARE_REQUEST_BLOCK) || block->DataBufferOffset < dataStart ||
      ULONGLONG{block->DataBufferOffset} + block->DataBufferLength >
          std::min<ULONGLONG>(requestBytes, io.Size())) {
    return Answer(io, FIRMWARE_STATUS_INVALID_PARAMETER,
                  Note(layout, block->Function, "request block fields"));
  }
  // The hook can force any ReturnCode before a command is sent. When it returns nothing, normal
  // handling continues.
  if (faults.firmwareReturnCode) {
    if (const auto code = faults.firmwareReturnCode(block->Function))
      return Answer(io, *code, Note(layout, block->Function, "injected return code"));
  }
  FirmwareRequest request(controller, layout, maxTransferLength, faults, io, *block);
  switch (block->Function) {
    case FIRMWARE_FUNCTION_GET_INFO: return request.Information();
    case FIRMWARE_FUNCTION_DOWNLOAD: return request.Download();
    case FIRMWARE_FUNCTION_ACTIVATE: return request.Activate();
    default:
      // An unknown function sends no command and is answered as an illegal request.
      return Answer(io, FIRMWARE_STATUS_ILLEGAL_REQUEST, Note(layout, block->Function, "function"));
  }
}

}  // namespace sim::routes
