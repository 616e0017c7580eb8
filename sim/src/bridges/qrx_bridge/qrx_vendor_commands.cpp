// The bridge firmware's vendor commands: 0xE2 (data to the host) and 0xE3
// (data from the host), 16-byte CDBs with little-endian fields:
//   [4] QKV_CMD, [5] sub-command, [8-11] address, [12-15] length,
//   bytes 1-3 and 6-7 zero.
// The data phase must match the length, except that a data-out of 1..15
// bytes may be padded to 16 (hosts behind some USB 3.2 controllers must).
#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "platform/clock.h"
#include "qrx_bridge_model.h"

namespace sim::bridges::qrx {
namespace {

// cdb[0] equal to this selects the data-to-host path; VendorCommand handles every other opcode
// byte as a data-out command.
constexpr BYTE kOpVendorRead = 0xE2;
// A data-out of 1..15 bytes may arrive as 16. For example, length 4 with 16 bytes moved counts as
// padded.
constexpr DWORD kPaddedLength = 16;
constexpr DWORD kRegisterBytes = 4;
// VendorRead 0xB5 returns a 116-byte block that is zero except the word at kPaddingWordOffset,
// which is 1 when identity_.u32Padding is set.
constexpr DWORD kDebugVariableBytes = 116;
constexpr DWORD kPaddingWordOffset = 24;
// VendorRead 0xBB fills only the block size, 512 at offset 8; every other byte of the 16 stays
// zero.
constexpr DWORD kDiskInfoBytes = 16;
// These two registers are fixed addresses answered from bridge state. The misc offsets below are
// instead added to identity_.MiscBase().
constexpr DWORD kLinkStateRegister = 0xB300C70C;
constexpr DWORD kLpmRegister = 0xB300C700;

namespace misc {
constexpr DWORD kPackageType = 0x5C;
constexpr DWORD kIntId = 0xC4;
constexpr DWORD kHwId = 0xC8;
constexpr DWORD kTrackId = 0xD8;
constexpr DWORD kRiscDummy14 = 0xF8;
}  // namespace misc

// GetLe treats bytes past the span's end as 0. For example, {0x00, 0x10, 0x00, 0x00} gives 0x1000.
DWORD Le32(std::span<const BYTE> bytes) { return static_cast<DWORD>(GetLe(bytes, 0, 4)); }

// Writes four little-endian bytes at offset 0; bytes past a shorter span are dropped.
void PutLe32(std::span<BYTE> out, DWORD value) { PutLe(out, 0, value, 4); }

BridgedAnswer InvalidField(std::string_view why) {
  return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, why);
}

// Sequence reports a command arriving in the wrong order, such as a page write with no page
// address or a page address while flash is locked.
BridgedAnswer Sequence(std::string_view why) {
  return CheckCondition(kSenseIllegalRequest, kAscCommandSequenceError, 0, why);
}

// Copies no more than data holds, but Good reports the size of bytes, which is the count the
// handler produced.
BridgedAnswer Returned(std::span<BYTE> data, std::span<const BYTE> bytes) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), data.size()), data.begin());
  return Good(static_cast<DWORD>(bytes.size()));
}

}  // namespace

// Checks the CDB's shape and its data phase, splits it into code, sub-command, address and length,
// and passes these to VendorRead or VendorWrite; every answer gets the code in its detail.
BridgedAnswer QrxBridge::VendorCommand(const BridgedCdb& command) {
  const auto cdb = command.cdb;
  if (cdb.size() != 16) return InvalidField("vendor CDB length");
  // Bytes 1-3 and 6-7 must be zero; any nonzero byte rejects the command before the code is looked
  // at.
  if (!AllZero(cdb.subspan(1, 3)) || !AllZero(cdb.subspan(6, 2)))
    return InvalidField("reserved bytes");
  const BYTE code = cdb[4];
  const BYTE subCommand = cdb[5];
  // For example, bytes 8-11 of 00 10 00 00 give address 0x1000.
  const DWORD address = Le32(cdb.subspan(8, 4));
  const DWORD length = Le32(cdb.subspan(12, 4));
  const bool read = cdb[0] == kOpVendorRead;
  const DWORD moved = static_cast<DWORD>(command.data.size());

  if (read) {
    // A read must move exactly length bytes. The direction is checked only when length is nonzero,
    // so a zero-length read with no data passes.
    if (moved != length || (length != 0 && command.direction != routes::Direction::FromDevice)) {
      return InvalidField("data phase does not match the length");
    }
    if (subCommand != 0) return InvalidField("sub-command");
    auto answer = VendorRead(code, address, length, command.data);
    answer.detail.Number("qkv", code);
    return answer;
  }
  // Padded holds only for a short length with exactly 16 bytes moved. Length 5 with 16 moved is
  // padded; length 16 with 16 moved is an exact match, not padding.
  const bool padded = length >= 1 && length < kPaddedLength && moved == kPaddedLength;
  // Any other size mismatch fails, and the direction is checked only when data actually moved.
  if ((moved != length && !padded) ||
      (moved != 0 && command.direction != routes::Direction::ToDevice)) {
    return InvalidField("data phase does not match the length");
  }
  // With u32Padding on this link, an unpadded short write is refused. For example, length 4 with 4
  // bytes moved is aborted, while length 4 with 16 bytes moved passes as padded.
  if (identity_.u32Padding && link_ == kLinkSuperPlus && length >= 1 && length < kPaddedLength &&
      !padded) {
    // The short transfer never completes on this link; the bridge aborts it.
    return CheckCondition(kSenseAbortedCommand, 0x4B, 0, "short data-out transfer not padded");
  }
  if (padded) {
    // Only the first length bytes go on, so handlers never see the padding bytes.
    auto answer = VendorWrite(code, subCommand, address, length, command.data.first(length));
    answer.detail.Number("qkv", code).Flag("padded", true);
    return answer;
  }
  auto answer = VendorWrite(code, subCommand, address, length, command.data);
  answer.detail.Number("qkv", code);
  return answer;
}

BridgedAnswer QrxBridge::VendorRead(BYTE code, DWORD address, DWORD length, std::span<BYTE> data) {
  // fixed() matches queries that take an exact length and address 0.
  auto fixed = [&](DWORD wanted) { return length == wanted && address == 0; };
  switch (code) {
    case 0x92: {  // memory: the flash window
      // Zero-length reads and reads over maxTransfer are rejected before the flash store is asked.
      if (length == 0 || length > identity_.maxTransfer) return InvalidField("memory read length");
      const auto bytes = store_.ReadFlash(address, length);
      if (!bytes) return InvalidField("memory read outside the flash window");
      // Reading the whole fwsig area, or any read at the golden alias, sets unlocked_; VendorWrite
      // 0x10 requires that flag, so a host must do this read before writing flash pages.
      if ((address == kFwsigAddress && length >= kFwsigBytes) || address == kGoldenAlias)
        unlocked_ = true;
      return Returned(data, *bytes);
    }
    case 0xA2: {  // one 32-bit register
      // Register reads need exactly four bytes at a 4-aligned address.
      if (length != kRegisterBytes || address % 4 != 0) return InvalidField("register read");
      const auto value = ReadRegister(address);
      if (!value) return InvalidField("no register at this address");
      BYTE bytes[kRegisterBytes];
      PutLe32(bytes, *value);
      return Returned(data, bytes);
    }
    case 0xA6: {  // boot source
      if (!fixed(1)) return InvalidField("boot source read");
      const BYTE source = bootSource_;
      return Returned(data, std::span<const BYTE>(&source, 1));
    }
    case 0xB2: {  // jig power status: bit 0 power, bit 1 link
      if (!fixed(1)) return InvalidField("jig status read");
      // Bit 0 is set when powered and bit 1 when ready, so a drive that is both reads as 3.
      const BYTE status = static_cast<BYTE>((ssd_->Powered() ? 1 : 0) | (ssd_->Ready() ? 2 : 0));
      return Returned(data, std::span<const BYTE>(&status, 1));
    }
    case 0xB5: {  // firmware debug variables
      if (!fixed(kDebugVariableBytes)) return InvalidField("debug variables read");
      std::vector<BYTE> vars(kDebugVariableBytes, 0);
      PutLe32(std::span<BYTE>(vars).subspan(kPaddingWordOffset), identity_.u32Padding ? 1 : 0);
      return Returned(data, vars);
    }
    case 0xBB: {  // disk information: capacity in blocks, block size
      if (!fixed(kDiskInfoBytes)) return InvalidField("disk information read");
      std::vector<BYTE> info(kDiskInfoBytes, 0);
      PutLe32(std::span<BYTE>(info).subspan(8), 512);
      return Returned(data, info);
    }
    case 0xC2: {  // SPI flash identification, from a running firmware only
      if (!fixed(kRegisterBytes)) return InvalidField("flash id read");
      // A bootSource_ of 0 rejects this query; any other value answers with identity_.flashId.
      if (bootSource_ == 0) return InvalidField("ROM code has no flash id");
      BYTE bytes[kRegisterBytes];
      PutLe32(bytes, identity_.flashId);
      return Returned(data, bytes);
    }
    case 0xCA: {  // largest transfer
      // Unlike the fixed() queries, this one needs address 2 and still takes four bytes.
      if (address != 2 || length != kRegisterBytes) return InvalidField("transfer size query");
      BYTE bytes[kRegisterBytes];
      PutLe32(bytes, identity_.maxTransfer);
      return Returned(data, bytes);
    }
    case 0xCB: {
      if (!fixed(1)) return InvalidField("hardware DMA read");
      // This is the value that VendorWrite 0x4B stores.
      const BYTE value = store_.Settings().hwDma;
      return Returned(data, std::span<const BYTE>(&value, 1));
    }
    default: return InvalidField("vendor read code");
  }
}

BridgedAnswer QrxBridge::VendorWrite(BYTE code, BYTE subCommand, DWORD address, DWORD length,
                                     std::span<const BYTE> data) {
  // Only code 0x30 may carry a nonzero sub-command, and its handler does not read that value.
  if (subCommand != 0 && code != 0x30) return InvalidField("sub-command");
  switch (code) {
    case 0x01:  // boot signature to ROM
      if (address != 0 || length != 1) return InvalidField("set boot ROM");
      store_.SetFwsigTag(kTagRom);
      return Good(length);
    case 0x10:  // flash page of the next page write
      // The page address comes from the CDB address field; it must be page-aligned and within the
      // flash, and the four data bytes are not read.
      if (length != kRegisterBytes || address % kFlashPageBytes != 0 ||
          !FlashOffset(address, kFlashPageBytes)) {
        return InvalidField("flash page address");
      }
      // The lock is checked after the address, so a bad address reports an invalid field even
      // while locked.
      if (!unlocked_) return Sequence("flash writes are locked");
      // A second 0x10 before any 0x11 replaces the pending page.
      pendingPage_ = address;
      return Good(length);
    case 0x11: {  // the page data
      // The data must be one or more whole pages, no more than maxTransfer in total.
      if (address != 0 || length < kFlashPageBytes || length % kFlashPageBytes != 0 ||
          length > identity_.maxTransfer) {
        return InvalidField("flash page length");
      }
      if (!pendingPage_) return Sequence("no flash page address");
      const DWORD page = *pendingPage_;
      // The pending page is cleared before the write, so every 0x11, even one that fails, needs a
      // fresh 0x10 first.
      pendingPage_.reset();
      if (!store_.WriteFlash(page, data.data(), length))
        return InvalidField("flash page beyond the flash");
      return Good(length);
    }
    case 0x23: {  // one 32-bit register
      if (length != kRegisterBytes || address % 4 != 0) return InvalidField("register write");
      if (!WriteRegister(address, Le32(data))) return InvalidField("no register at this address");
      return Good(length);
    }
    case 0x30:  // restart: leaves the bus now, back after its boot time
      if (address != 0 || length != 1) return InvalidField("restart");
      ssd_->PowerOff();
      // The bridge stays away until the current millisecond plus restartMs, at least 1, so a
      // restartMs of 0 still gives a 1 ms absence.
      awayUntilMs_ = platform::clock::MonotonicTicks() / platform::clock::kTicksPerMillisecond +
                     std::max<DWORD>(identity_.restartMs, 1);
      return Good(length);
    case 0x31:  // SSD power through the jig switch
      // This write moves no data; address 1 turns power on and address 0 turns it off.
      if (length != 0 || address > 1) return InvalidField("jig power mode");
      if (address == 1) {
        ssd_->PowerOn();
      } else {
        ssd_->PowerOff();
      }
      return Good(0);
    case 0x4B:
      if (address != 0 || length != 1) return InvalidField("hardware DMA write");
      // The length check above guarantees that data[0] exists.
      store_.Settings().hwDma = data[0];
      return Good(length);
    default: return InvalidField("vendor write code");
  }
}

// The fixed-address registers are checked first, then the misc offsets from MiscBase; any other
// address has no register.
std::optional<DWORD> QrxBridge::ReadRegister(DWORD address) const {
  const DWORD base = identity_.MiscBase();
  if (address == kLinkStateRegister) return link_;
  if (address == kLpmRegister) return lpmRegister_;
  // The low two bits of package go into bits 5-6. For example, package 2 reads as 0x40.
  if (address == base + misc::kPackageType) return (identity_.package & 3) << 5;
  // For example, intId 0x12 reads as 0x120000.
  if (address == base + misc::kIntId) return (identity_.intId & 0xFF) << 16;
  // For example, chipId 0x1234 with revision 5 reads as 0x12340005.
  if (address == base + misc::kHwId)
    return identity_.chipId << 16 | (identity_.chipRevision & 0xFFFF);
  if (address == base + misc::kTrackId) return store_.Settings().trackId;
  if (address == base + misc::kRiscDummy14) return store_.Settings().dummy14;
  return std::nullopt;
}

// Only the LPM, track-id and dummy14 registers keep written values, and the last two are stored in
// the flash settings.
bool QrxBridge::WriteRegister(DWORD address, DWORD value) {
  const DWORD base = identity_.MiscBase();
  if (address == kLpmRegister) {
    lpmRegister_ = value;
    return true;
  }
  if (address == base + misc::kTrackId) {
    store_.Settings().trackId = value;
  } else if (address == base + misc::kRiscDummy14) {
    store_.Settings().dummy14 = value;
  } else {
    // Identification registers ignore writes; anything else is no register.
    return ReadRegister(address).has_value();
  }
  return true;
}

}  // namespace sim::bridges::qrx
