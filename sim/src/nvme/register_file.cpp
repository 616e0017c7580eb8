#include "register_file.h"

#include <algorithm>
#include <utility>

#include "state/state_bytes.h"

namespace sim::nvme {

namespace {

constexpr DWORD kOtpPowerBits = 0x40400000;
constexpr DWORD kOtpReady = 0x08;
constexpr DWORD kOtpDone = 0x01;
constexpr BYTE kOtpOpRead = 0x05;
constexpr BYTE kOtpOpWrite = 0x13;
constexpr DWORD kMdioBusy = 0x80000000;
constexpr DWORD kMdioWrite = 0xC0000000;  // bits 31:30; the host writes 0xCC tag bits

}  // namespace

void BurnEfuseWord(FuseKind fuse, std::vector<BYTE>& efuse, std::size_t index, DWORD value) {
  if (efuse.empty()) return;
  const std::size_t first = EfuseByUnit(fuse) ? index * kEfuseUnitBytes : index;
  for (std::size_t i = 0; i < 4; ++i)
    efuse[(first + i) % efuse.size()] |= static_cast<BYTE>(value >> (8 * i));
}

RegisterFile::RegisterFile(const FamilyInfo& family, DWORD chipValue, DWORD strapValue,
                           BYTE spiVersionTag)
    : family_(family),
      chip_(chipValue),
      strap_(strapValue),
      spiVersionTag_(spiVersionTag),
      efuse_(EfuseSize(family.fuse), 0) {}

void RegisterFile::PowerOn(DWORD deviceMode) {
  plain_.clear();
  mdio_.clear();
  plain_[kRegDeviceMode] = deviceMode | latchedModeBits_;
  plain_[kRegPowerOnPatch] = kPowerOnPatchReset;
  plain_[kRegSpiControl] = kSpiControlPowerOn;
  if (family_.norReleaseInitCode != 0) {
    // The QC1300 line's SPI controller runs the NOR for the boot code.
    plain_[kRegSpicEnable] = 1;
    plain_[kRegBurstWriteEnable] = 1;
  }
  otpStarted_ = false;
  otpDone_ = false;
}

// The sensor measures once its four MDIO registers hold the set-up the
// controller's tools write after every power-on.
bool RegisterFile::ThermalSensorOn() const {
  constexpr std::pair<WORD, WORD> kSetUp[] = {
      {0x3B3, 55}, {0x3B2, 30720}, {0x3BA, 517}, {0x3B7, 67}};
  for (const auto& [reg, value] : kSetUp) {
    if (MdioRead(reg) != value) return false;
  }
  return true;
}

WORD RegisterFile::MdioRead(WORD reg) const {
  const auto it = mdio_.find(reg);
  return it == mdio_.end() ? WORD{0} : it->second;
}

DWORD RegisterFile::Read(DWORD address) {
  switch (address) {
    case kRegChipId: return chip_;
    case kRegStrap: return strap_;
    case kRegTemperature: return ThermalSensorOn() ? temperature_ : 0;
    case kRegSpiVersionTag: return spiVersionTag_;
    default: break;
  }
  if (family_.fuse == FuseKind::Otp) {
    if (address == kRegOtpStatus) {
      if (otpDead_) return 0;
      return (otpStarted_ ? kOtpReady : 0) | (otpDone_ ? kOtpDone : 0);
    }
    if (address == kRegOtpStopStatus) return otpStarted_ || otpDead_ ? 0x3 : 0x0;
  }
  const auto it = plain_.find(address);
  const DWORD value = it == plain_.end() ? 0 : it->second;
  const auto stuck = stuck_.find(address);
  return stuck == stuck_.end() ? value : value & ~stuck->second;
}

void RegisterFile::Write(DWORD address, DWORD value) {
  switch (address) {
    case kRegChipId:
    case kRegStrap:
    case kRegTemperature:
    case kRegSpiVersionTag: return;  // read-only: the write is dropped as the hardware drops it
    case kRegMdio: WriteMdio(value); return;
    default: break;
  }
  if (family_.latchesLlfMode && address == kRegDeviceMode) {
    latchedModeBits_ |= value & kLlfModeBits;
    plain_[address] = value | latchedModeBits_;
    return;
  }
  if (family_.fuse == FuseKind::EfuseByteSelect && address == kRegEfuseSelect) {
    WriteEfuseSelect(value);
    return;
  }
  if (family_.fuse == FuseKind::EfuseUnitSelect && address == kRegEfuseSelect) {
    WriteEfuseUnitSelect(value);
    return;
  }
  if (family_.fuse == FuseKind::EfuseWideUnitSelect && address == kRegEfuseSelect) {
    WriteWideEfuseSelect(value);
    return;
  }
  if (family_.fuse == FuseKind::Otp) {
    if (address == kRegOtpMode) {
      const bool powered = (Read(kRegOtpPower) & kOtpPowerBits) == kOtpPowerBits;
      if ((value & 7) == 7 && powered) otpStarted_ = true;
      if (value == 1) {
        otpStarted_ = false;
        otpDone_ = false;
      }
    } else if (address == kRegOtpCommand) {
      plain_[address] = value;
      WriteOtpCommand(value);
      return;
    }
  }
  plain_[address] = value;
}

// Select word: bits 6:2 the efuse byte, low bits 01 read, 11 program. A read
// answers in bits 23:16 of the select register; programming sets the bits of
// the data word into the four bytes from the selected one.
void RegisterFile::WriteEfuseSelect(DWORD value) {
  const std::size_t index = (value >> 2) & 0x1F;
  if ((value & 3) == 3) {
    BurnEfuseWord(family_.fuse, efuse_, index, Read(kRegEfuseWriteData));
    plain_[kRegEfuseSelect] = value & 0xFFFF;
  } else if ((value & 3) == 1) {
    plain_[kRegEfuseSelect] = (value & 0xFFFF) | (static_cast<DWORD>(efuse_[index]) << 16);
    plain_[kRegEfuseReadData] =
        efuse_[index] | (static_cast<DWORD>(efuse_[(index + 1) % kEfuseBytes]) << 8);
  } else {
    plain_[kRegEfuseSelect] = value;
  }
}

// Select word: bits 6:2 the 16-bit unit, low bits 01 read (the unit in bits
// 15:0 of the read-data register), 11 program (the data word's bits set in
// the unit and the next).
void RegisterFile::WriteEfuseUnitSelect(DWORD value) {
  const std::size_t unit = (value >> 2) & 0x1F;
  if ((value & 3) == 3) {
    BurnEfuseWord(family_.fuse, efuse_, unit, Read(kRegEfuseWriteData));
  } else if ((value & 3) == 1) {
    const std::size_t at = unit * kEfuseUnitBytes;
    plain_[kRegEfuseReadData] = efuse_[at] | (static_cast<DWORD>(efuse_[at + 1]) << 8);
  }
  plain_[kRegEfuseSelect] = value & 0xFFFF;
}

// Select word: bits 8:2 the 16-bit unit; a read carries 0xF0001 in its
// other bits, a program 0x1F0003 (anything else only sits in the register).
// Programming only sets bits: efuse cannot be undone.
void RegisterFile::WriteWideEfuseSelect(DWORD value) {
  constexpr DWORD kReadMarks = 0xF0001;
  constexpr DWORD kProgramMarks = 0x1F0003;
  const std::size_t unit = (value >> 2) & (kWideEfuseUnits - 1);
  const DWORD marks = value & ~0x1FCu;
  if (marks == kProgramMarks) {
    BurnEfuseWord(family_.fuse, efuse_, unit, Read(kRegEfuseWriteData));
  } else if (marks == kReadMarks) {
    const std::size_t at = unit * kEfuseUnitBytes;
    plain_[kRegEfuseReadData] = efuse_[at] | (static_cast<DWORD>(efuse_[at + 1]) << 8);
  }
  plain_[kRegEfuseSelect] = value;
}

// Command word: opcode bits 5:0, bit address bits 17:8, bit count bits 25:20.
// The controller moves one byte at a time: an access of another size or off
// a byte's first bit never completes. Programming can only clear bits (an
// unprogrammed OTP reads all ones).
void RegisterFile::WriteOtpCommand(DWORD value) {
  otpDone_ = false;
  if (!otpStarted_ || otpDead_) return;
  const BYTE op = value & 0x3F;
  const DWORD bitAddress = (value >> 8) & 0x3FF;
  const DWORD bitCount = (value >> 20) & 0x3F;
  if (bitCount != 8 || bitAddress % 8 != 0) return;
  if (op == kOtpOpRead) {
    DWORD data = 0;
    for (DWORD i = 0; i < bitCount && bitAddress + i < kOtpBytes * 8; ++i) {
      const DWORD bit = bitAddress + i;
      if ((otp_[bit / 8] >> (bit % 8)) & 1) data |= 1u << i;
    }
    plain_[kRegOtpReadData] = data;
    otpDone_ = true;
  } else if (op == kOtpOpWrite) {
    const DWORD data = Read(kRegOtpWriteData);
    for (DWORD i = 0; i < bitCount && bitAddress + i < kOtpBytes * 8; ++i) {
      const DWORD bit = bitAddress + i;
      if (((data >> i) & 1) == 0)
        otp_[bit / 8] = static_cast<BYTE>(otp_[bit / 8] & ~(1u << (bit % 8)));
    }
    otpDone_ = true;
  }
}

// Bits 31:30 both set (the host's 0xCC tag) write bits 15:0 to the register
// in bits 25:16; bit 31 alone asks for a read, answered at once with bit 31
// clear.
void RegisterFile::WriteMdio(DWORD value) {
  const WORD reg = static_cast<WORD>((value >> 16) & 0x3FF);
  if ((value & kMdioWrite) == kMdioWrite) {
    mdio_[reg] = static_cast<WORD>(value);
    plain_[kRegMdio] = value & ~kMdioBusy;
  } else if (value & kMdioBusy) {
    plain_[kRegMdio] = (static_cast<DWORD>(reg) << 16) | MdioRead(reg);
  } else {
    plain_[kRegMdio] = value;
  }
}

nlohmann::json RegisterFile::VolatileState() const {
  nlohmann::json plain = nlohmann::json::array();
  for (const auto& [address, value] : plain_) plain.push_back({address, value});
  nlohmann::json mdio = nlohmann::json::array();
  for (const auto& [reg, value] : mdio_) mdio.push_back({reg, value});
  return {{"plain", plain},
          {"mdio", mdio},
          {"temperature", temperature_},
          {"otpStarted", otpStarted_},
          {"otpDone", otpDone_}};
}

void RegisterFile::LayVolatileState(StateBytes& out) const {
  out.Add(static_cast<std::uint64_t>(plain_.size()));
  for (const auto& [address, value] : plain_) out.Add(address).Add(value);
  out.Add(static_cast<std::uint64_t>(mdio_.size()));
  for (const auto& [reg, value] : mdio_) out.Add(reg).Add(value);
  out.Add(temperature_).Add(otpStarted_).Add(otpDone_);
}

bool RegisterFile::RestoreVolatileState(const nlohmann::json& state) {
  try {
    std::map<DWORD, DWORD> plain;
    for (const auto& entry : state.at("plain"))
      plain[entry.at(0).get<DWORD>()] = entry.at(1).get<DWORD>();
    std::map<WORD, WORD> mdio;
    for (const auto& entry : state.at("mdio"))
      mdio[entry.at(0).get<WORD>()] = entry.at(1).get<WORD>();
    const DWORD temperature = state.at("temperature").get<DWORD>();
    const bool otpStarted = state.at("otpStarted").get<bool>();
    const bool otpDone = state.at("otpDone").get<bool>();
    plain_ = std::move(plain);
    mdio_ = std::move(mdio);
    temperature_ = temperature;
    otpStarted_ = otpStarted;
    otpDone_ = otpDone;
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace sim::nvme
