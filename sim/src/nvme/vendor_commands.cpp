// The maker's vendor commands: 0xFA read, 0xFB write and 0xFC control with
// the sub-command in CDW13 bits 23:16, 0xC0/0xC1 MDIO and 0xC2 LLF block
// write. Registers and blocks go to the address space of the family; the
// side-band sub-commands live in vendor_sideband.cpp, the NAND ones in
// vendor_nand.cpp.
#include <algorithm>
#include <vector>

#include "command_handlers.h"
#include "common/byte_order.h"
#include "padded_text.h"
#include "qc1400_line.h"

namespace sim::nvme {

namespace {

constexpr BYTE kOpVendorRead = 0xFA;
constexpr BYTE kOpVendorWrite = 0xFB;
constexpr BYTE kOpVendorControl = 0xFC;
constexpr BYTE kOpMdioRead = 0xC0;
constexpr BYTE kOpMdioWrite = 0xC1;
constexpr BYTE kOpLlfWriteBlock = 0xC2;
constexpr std::size_t kRecordBytes = 512;
constexpr std::size_t kL2pBitmapBytes = 4096;
constexpr std::size_t kNorSector = 4096;
constexpr std::size_t kLlfControllerTextOffset = 80;
constexpr std::size_t kLlfVersionOffset = 144;
constexpr DWORD kRebootAwayMs = 1500;
// What a reboot starts: the ROM code, the SPI code, or what a power-on
// starts; the controller knows no other target.
constexpr BYTE kRebootToRom = 0;
constexpr BYTE kRebootToSpi = 1;
constexpr BYTE kRebootAsPowerOn = 2;
// The NAND erase's modes: 0 the user data alone (the system stays), 1 the
// whole NAND with the system; the controller knows no other.
constexpr BYTE kEraseWholeNand = 1;
constexpr BYTE kSubEraseNand = 0x42;
constexpr std::size_t kOfaReplyBytes = 156;
constexpr std::size_t kOfaReplyDword0 = 116;
constexpr std::size_t kOfaReplyData = 152;

WORD ParameterWord(const NvmeCommand& c) { return static_cast<WORD>(c.cdw13); }
BYTE ParameterByte(const NvmeCommand& c) { return static_cast<BYTE>(c.cdw13); }
// Records read by length carry it only as the data area (CDW10 dwords).
std::size_t DataAreaBytes(const NvmeCommand& c) { return static_cast<std::size_t>(c.cdw10) * 4; }

NvmeCompletion ReadMemory(ControllerState& state, DWORD address, std::size_t bytes,
                          std::span<BYTE> data) {
  if (data.size() < bytes) return DataTransferError();
  return state.space.Read(address, data.first(bytes)) ? NvmeCompletion::Success() : InvalidField();
}

NvmeCompletion WriteMemory(ControllerState& state, DWORD address, std::size_t bytes,
                           std::span<BYTE> data) {
  if (data.size() < bytes) return DataTransferError();
  return state.space.Write(address, data.first(bytes)) ? NvmeCompletion::Success() : InvalidField();
}

NvmeCompletion ReturnRecord(std::span<const BYTE> record, std::size_t transfer,
                            std::span<BYTE> data) {
  if (data.size() < transfer) return DataTransferError();
  ReturnData(data, record, transfer);
  return NvmeCompletion::Success();
}

std::vector<BYTE> SsdInfoRecord(const ControllerState& state) {
  std::vector<BYTE> record(kRecordBytes, 0);
  PutPaddedText(std::span(record).subspan(kLlfControllerTextOffset, 64),
                state.family.llfControllerText, 0);
  PutPaddedText(std::span(record).subspan(kLlfVersionOffset, 8), state.firmware.ActiveRevision(),
                ' ');
  return record;
}

NvmeCompletion ReadLba(ControllerState& state, const NvmeCommand& command, std::span<BYTE> data) {
  const ULONGLONG lba = (static_cast<ULONGLONG>(command.cdw14) << 32) | command.cdw12;
  const ULONGLONG count = ParameterWord(command);
  if (!state.blocks.InRange(lba, count)) return Generic(NVME_SC_LBA_RANGE);
  if (data.size() < count * kBlockSize) return DataTransferError();
  for (ULONGLONG i = 0; i < count; ++i) {
    if (state.blocks.IsUncorrectable(lba + i))
      return NvmeCompletion::Error(StatusType::MediaError, NVME_SC_READ_ERROR);
    state.blocks.Read(lba + i,
                      std::span<BYTE, kBlockSize>(data.data() + i * kBlockSize, kBlockSize));
  }
  return NvmeCompletion::Success();
}

// One bit per block from the start LBA: set where the block holds data.
NvmeCompletion ReadL2pBitmap(ControllerState& state, const NvmeCommand& command,
                             std::span<BYTE> data) {
  const ULONGLONG start = (static_cast<ULONGLONG>(command.cdw12) << 32) | command.cdw14;
  std::vector<BYTE> bitmap(kL2pBitmapBytes, 0);
  const ULONGLONG count = std::min<ULONGLONG>(ParameterWord(command), kL2pBitmapBytes * 8);
  for (ULONGLONG i = 0; i < count; ++i) {
    if (state.blocks.IsAllocated(start + i))
      bitmap[i / 8] = static_cast<BYTE>(bitmap[i / 8] | (1u << (i % 8)));
  }
  // As much of it as the data area holds (the USB route asks for less).
  return ReturnRecord(bitmap, std::min(kL2pBitmapBytes, DataAreaBytes(command)), data);
}

// The physical address of an LBA (unmapped blocks answer all ones). Read
// with the length of an OFA request (as the USB bridges do), the answer is
// laid out as one: the firmware mode as completion dword 0 at 116 and the
// address at the data area's start, 152.
NvmeCompletion ReadPba(ControllerState& state, const NvmeCommand& command, std::span<BYTE> data) {
  const DWORD pba = state.blocks.IsAllocated(command.cdw12) ? command.cdw12 : 0xFFFFFFFFu;
  if (DataAreaBytes(command) == kOfaReplyBytes) {
    std::array<BYTE, kOfaReplyBytes> reply{};
    PutLe(reply, kOfaReplyDword0, state.firmwareMode, 4);
    PutLe(reply, kOfaReplyData, pba, 4);
    return ReturnRecord(reply, reply.size(), data);
  }
  std::array<BYTE, 4> record{};
  PutLe(record, 0, pba, 4);
  return ReturnRecord(record, record.size(), data);
}

NvmeCompletion VendorRead(ControllerState& state, const NvmeCommand& command,
                          std::span<BYTE> data) {
  switch (command.SubCommand()) {
    case 0x00: return ReadMemory(state, command.cdw12, ParameterWord(command), data);
    case 0x01: return ReadMemory(state, command.cdw12, ParameterWord(command) * kBlockSize, data);
    case 0x02: return ReadLba(state, command, data);
    case 0x03: return ReadPba(state, command, data);
    case 0x12: return ReadL2pBitmap(state, command, data);
    case 0x40: return ReturnRecord(SsdInfoRecord(state), DataAreaBytes(command), data);
    case 0x41: {
      std::vector<BYTE> response(kRecordBytes);
      if (!state.space.Read(state.family.llf.responseBlock, response)) return InvalidField();
      return ReturnRecord(response, DataAreaBytes(command), data);
    }
    case 0x60: {
      std::array<BYTE, 512> smart{};
      BuildSmartLog(state, smart);
      return ReturnRecord(smart, DataAreaBytes(command), data);
    }
    default: return ExecuteSideBandVendor(state, command, data);
  }
}

NvmeCompletion VendorWrite(ControllerState& state, const NvmeCommand& command,
                           std::span<BYTE> data) {
  switch (command.SubCommand()) {
    case 0x00: return WriteMemory(state, command.cdw12, ParameterWord(command), data);
    case 0x01: return WriteMemory(state, command.cdw12, ParameterWord(command) * kBlockSize, data);
    default: return ExecuteSideBandVendor(state, command, data);
  }
}

constexpr BYTE kSubLlfInit = 0x47;
constexpr BYTE kSubReadFlashIds = 0x50;

NvmeCompletion StartLlfJob(ControllerState& state, BYTE subCommand, WORD parameter = 0) {
  if (state.llf.Running()) return CommandSequenceError();
  // The unlock image's init code releases the NOR; no LLF job runs.
  if (subCommand == kSubLlfInit && state.family.norReleaseInitCode != 0 &&
      parameter == state.family.norReleaseInitCode) {
    state.norLocked = false;
    return NvmeCompletion::Success();
  }
  if (subCommand == kSubEraseNand && static_cast<BYTE>(parameter) > kEraseWholeNand)
    return InvalidField();
  if (subCommand == kSubLlfInit && IsDlSpiRequest(parameter)) {
    const NvmeCompletion refused = CheckDlSpiStart(state, parameter);
    if (!refused.Ok()) return refused;
  }
  state.llf.Start(subCommand, parameter, state.Now());
  state.Advance();  // the progress record shows the job from its start
  return NvmeCompletion::Success();
}

// The QC1300 line leaves the NOR to the host in LLF mode: after edition A,
// or on the families with release bits once the mode register holds them.
bool ReleasesNorInLlfMode(ControllerState& state) {
  const FamilyInfo& family = state.family;
  if (family.norReleaseInitCode == 0) return false;
  if (family.norReleaseModeBits != 0) {
    return (state.registers.Read(kRegDeviceMode) & family.norReleaseModeBits) ==
           family.norReleaseModeBits;
  }
  return state.config.edition > 0;
}

NvmeCompletion Reboot(ControllerState& state, BYTE target) {
  if (target > kRebootAsPowerOn) return InvalidField();
  std::optional<bool> spi;
  if (target == kRebootToRom) spi = false;
  if (target == kRebootToSpi) spi = true;
  state.Boot(spi);
  state.firmware.OnReset(ActivationReset::Controller);
  if (state.rebootHandler) state.rebootHandler(kRebootAwayMs);
  return NvmeCompletion::Success();
}

NvmeCompletion VendorControl(ControllerState& state, const NvmeCommand& command) {
  const BYTE sub = command.SubCommand();
  switch (sub) {
    case 0x00:  // erase the whole NOR, or a quarter of it on the QC1400 line
      if (state.norLocked) return InvalidField();
      if (ErasesNorByQuarter(state)) return EraseNorQuarter(state, ParameterByte(command));
      std::fill(state.nor.begin(), state.nor.end(), BYTE{0xFF});
      state.norChanged.Note(0, state.nor.size());
      return NvmeCompletion::Success();
    case 0x01: return Reboot(state, ParameterByte(command));
    case 0x02: {  // erase one 4 KiB sector by its byte address
      if (state.norLocked || command.cdw12 % kNorSector != 0 || command.cdw12 >= state.nor.size())
        return InvalidField();
      std::fill_n(state.nor.begin() + command.cdw12, kNorSector, BYTE{0xFF});
      state.norChanged.Note(command.cdw12, kNorSector);
      return NvmeCompletion::Success();
    }
    case 0x03: return NvmeCompletion::Success(state.firmwareMode);
    case 0x04:
      if (ParameterByte(command) > 1) return InvalidField();
      state.firmwareMode = ParameterByte(command);
      if (state.firmwareMode == 1 && ReleasesNorInLlfMode(state)) state.norLocked = false;
      return NvmeCompletion::Success();
    case 0x05: state.norLocked = ParameterByte(command) != 0; return NvmeCompletion::Success();
    case 0x14:
    case 0x15:  // secure erase of the namespace
      if (command.nsid != 1) return InvalidNamespace();
      if (state.writeProtected) return Generic(NVME_SC_NS_WRITE_PROTECTED);
      state.blocks.EraseAll();
      return NvmeCompletion::Success();
    case 0x16:
    case 0x17: state.writeProtected = sub == 0x16; return NvmeCompletion::Success();
    case 0x18: return NvmeCompletion::Success(state.writeProtected ? 1 : 0);
    case 0xB1:
      state.health = HealthCounters{};
      state.poweredOnAtMs = state.Now();
      return NvmeCompletion::Success();
    case 0xC0:
    case 0xC1:
    case 0xF2:  // self test, function test, system print: they pass
      return NvmeCompletion::Success();
    case 0x40:
    case 0x41:
    case kSubEraseNand:
    case 0x43:
    case 0x44:
    case 0x45:
    case 0x46:
    case kSubLlfInit:
    case kSubReadFlashIds: return StartLlfJob(state, sub, ParameterWord(command));
    default: return ExecuteSideBandVendor(state, command, {});
  }
}

// MDIO: CDW12 bits 25:16 name the first register (page and address), CDW13
// bits 15:0 the number of 32-bit words, one register per word.
NvmeCompletion Mdio(ControllerState& state, const NvmeCommand& command, std::span<BYTE> data,
                    bool write) {
  const std::size_t count = ParameterWord(command);
  if (data.size() < count * 4) return DataTransferError();
  const WORD first = static_cast<WORD>((command.cdw12 >> 16) & 0x3FF);
  for (std::size_t i = 0; i < count; ++i) {
    const WORD reg = static_cast<WORD>(first + i);
    if (write) {
      state.registers.MdioWrite(reg, static_cast<WORD>(GetLe(data, i * 4, 4)));
    } else {
      PutLe(data, i * 4, state.registers.MdioRead(reg), 4);
    }
  }
  return NvmeCompletion::Success();
}

}  // namespace

void FinishLlfJob(ControllerState& state, const LlfJobs::Job& job) {
  switch (job.subCommand) {
    case kSubEraseNand:
      // The host's data goes either way; the whole NAND takes the system too.
      state.blocks.EraseAll();
      if (static_cast<BYTE>(job.parameter) == kEraseWholeNand) {
        state.nand.EraseAll();
        state.formatted = false;
      }
      break;
    case 0x46:  // the low-level format writes the system the SPI code boots
      state.nand.EraseAll();
      state.formatted = true;
      state.registers.SetLatchedModeBits(0);  // and leaves the LLF mode
      break;
    case 0x44:
      if (static_cast<BYTE>(job.parameter) == state.family.destroySystemExecute)
        state.formatted = false;
      break;
    case kSubLlfInit:
      if (IsDlSpiRequest(job.parameter)) FinishDlSpi(state, job.parameter);
      break;
    case kSubReadFlashIds: {
      if (AnswersReadIdByPosition(state, job.parameter)) {
        AnswerPositionReadId(state, job.parameter);
        break;
      }
      std::vector<BYTE> block(kRecordBytes, 0);
      // Record r: channel r / perChannel, CE r % perChannel; as many
      // channels as the records of the block's layout cover.
      const BYTE perChannel = state.family.llf.idCesPerChannel;
      const BYTE records = perChannel == 8 ? 64 : static_cast<BYTE>(perChannel * perChannel);
      for (BYTE record = 0; record < records; ++record) {
        const auto id = state.nand.Id(NandPositionKey(record / perChannel, record % perChannel, 0));
        std::copy(id.begin(), id.end(), block.begin() + record * 8);
      }
      (void)state.space.Write(state.family.llf.flashIdBlock, block);
      if (const DWORD own = state.family.llf.firmwareFlashIdBlock;
          own != 0 && state.running == RunningCode::Firmware)
        (void)state.space.Write(own, block);
      const std::array<BYTE, 4> noFailures{};
      (void)state.space.Write(state.family.llf.failCount, noFailures);
      if (const WORD code = state.family.llf.readIdAnswerCode; code != 0) {
        const std::array<BYTE, 2> answer{static_cast<BYTE>(code), static_cast<BYTE>(code >> 8)};
        (void)state.space.Write(state.family.llf.responseBlock + 2, answer);
      }
      break;
    }
    default: break;
  }
}

NvmeCompletion ExecuteVendor(ControllerState& state, const NvmeCommand& command,
                             std::span<BYTE> data) {
  if (!state.family.vendorCommands) return InvalidOpcode();
  switch (command.opcode) {
    case kOpVendorRead: return VendorRead(state, command, data);
    case kOpVendorWrite: return VendorWrite(state, command, data);
    case kOpVendorControl: return VendorControl(state, command);
    case kOpMdioRead:
      return command.SubCommand() == 0x05 ? Mdio(state, command, data, false) : InvalidField();
    case kOpMdioWrite:
      return command.SubCommand() == 0x04 ? Mdio(state, command, data, true) : InvalidField();
    case kOpLlfWriteBlock:
      return command.SubCommand() == 0x43 ? StartLlfJob(state, 0x43) : InvalidField();
    default: return InvalidOpcode();
  }
}

}  // namespace sim::nvme
