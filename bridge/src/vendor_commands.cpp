// Building and sending the vendor CDBs, and the short data-out padding
// decision that the executor makes once per handle.
#include <cstring>

#include "bridge_log.h"
#include "crc32.h"
#include "spti_usb_p.h"

namespace {

// The tunnel carries its length in two CDB bytes, so 65535 is the largest length it can express.
constexpr uint32_t kTunnelMaxLength = 0xFFFF;
// A data-out transfer shorter than this makes execute run the padding decision first.
constexpr uint32_t kUnpaddedMinimum = 16;
constexpr int kSpeedSuperPlus = 6;
// Byte offset, within the 116 debug-variable bytes, of the 32-bit word whose value 1 asks for
// padding.
constexpr std::size_t kPaddingWordOffset = 24;

// Writes the low byte first on any host, so CDB fields are little-endian regardless of platform.
void PutLe32(BYTE* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

uint32_t GetLe32(const BYTE* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Bytes 1-3 stay zero from value-initialisation. Example: code 0x0230 (restart, sub-command 2)
// puts 30 02 00 00 in bytes 4-7.
SptiCommand VendorCdb(BYTE opcode, const VendorCommand& command) {
  SptiCommand cdb{};
  cdb.cdb_len = 16;
  cdb.cdb[0] = opcode;
  PutLe32(cdb.cdb + 4, command.code);
  PutLe32(cdb.cdb + 8, command.address);
  PutLe32(cdb.cdb + 12, command.length);
  return cdb;
}

// The casts keep only the low 16 bits of the length, which is why both tunnel senders refuse
// longer lengths first. Example: 512 gives cdb[1] = 0x00, cdb[2] = 0x02.
SptiCommand TunnelCdb(BYTE opcode, BYTE nvmeOpcode, uint32_t word1, uint32_t word2, uint32_t word3,
                      uint32_t length) {
  SptiCommand cdb{};
  cdb.cdb_len = 16;
  cdb.cdb[0] = opcode;
  cdb.cdb[1] = static_cast<BYTE>(length);
  cdb.cdb[2] = static_cast<BYTE>(length >> 8);
  cdb.cdb[3] = nvmeOpcode;
  PutLe32(cdb.cdb + 4, word1);
  PutLe32(cdb.cdb + 8, word2);
  PutLe32(cdb.cdb + 12, word3);
  return cdb;
}

}  // namespace

std::optional<uint32_t> vendor_code(uint32_t qkvCommand, uint32_t subCommand) {
  // Example: (0x30, 2) gives 0x0230; (0x30, 0x100) gives nullopt, because 0x100 << 8 would reach
  // bit 16.
  if (qkvCommand > 0xFF || subCommand > 0xFF) return std::nullopt;
  return qkvCommand | subCommand << 8;
}

int SptiUsb_p::execute(const dHandle& handle, const SptiCommand& command, void* buffer,
                       uint32_t timeout, bool noWait, BYTE* sense) {
  const BYTE opcode = command.cdb[0];
  // The direction comes from the opcode alone: E2 and E4 read, and every other opcode is treated
  // as data-out.
  const bool dataIn = opcode == kOpVendorRead || opcode == kOpNvmeRead;
  const bool tunnel = opcode == kOpNvmeRead || opcode == kOpNvmeWrite;
  // The length is taken back out of the CDB, so the buffer must be as large as the CDB announces.
  const uint32_t length = tunnel ? static_cast<uint32_t>(command.cdb[1] | command.cdb[2] << 8)
                                 : GetLe32(command.cdb + 12);
  // The decision runs before the send and its result is ignored; it only records per-handle flags.
  if (!dataIn && length < kUnpaddedMinimum) (void)ASMU32_dataTransferLen_patch(handle);
  return spti_direct(handle, dataIn, &command, buffer, length, timeout, noWait, sense);
}

int SptiUsb_p::read_flash(const dHandle& handle, VendorCommand command, void* buffer,
                          uint32_t timeout, bool noWait, BYTE* sense) {
  // Bits 16-31 of the code land in CDB bytes 6-7, which must stay zero, so such codes are refused
  // before sending.
  if ((command.code & 0xFFFF0000u) != 0) {
    BRIDGE_LOG(kLogCritical, "Invalid command code. (0x%x)", command.code);
    return -1;
  }
  const int result =
      execute(handle, VendorCdb(kOpVendorRead, command), buffer, timeout, noWait, sense);
  const BYTE code = static_cast<BYTE>(command.code);
  // A status of 2 from the boot-source command is not logged, but it is still returned to the
  // caller.
  if (result != 0 && !(result == 2 && code == qkv::kBootSource)) {
    BRIDGE_LOG(kLogCritical, "Error: 0x%x. (QKV_CMD = 0x%02x)", result, code);
  }
  return result;
}

int SptiUsb_p::write_flash(const dHandle& handle, VendorCommand command, void* buffer,
                           uint32_t timeout, bool /*ignored*/, BYTE* sense) {
  if ((command.code & 0xFFFF0000u) != 0) {
    BRIDGE_LOG(kLogCritical, "Invalid command code. (0x%x)", command.code);
    return -1;
  }
  const BYTE code = static_cast<BYTE>(command.code);
  // noWait is chosen from the code and overrides the caller's flag; only the restart is sent
  // without waiting.
  const bool noWait = code == qkv::kRestart;
  const int result =
      execute(handle, VendorCdb(kOpVendorWrite, command), buffer, timeout, noWait, sense);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "Error: 0x%x. (QKV_CMD = 0x%02x, subcmd = 0x%02x)", result, code,
               static_cast<BYTE>(command.code >> 8));
  }
  return result;
}

int SptiUsb_p::nvme_cmd_read(const dHandle& handle, BYTE opcode, uint32_t word1, uint32_t word2,
                             uint32_t word3, void* buffer, uint32_t length, uint32_t timeout,
                             bool noWait, BYTE* sense) {
  if (length > kTunnelMaxLength) {
    BRIDGE_LOG(kLogCritical, "Length %u does not fit the tunnel's 16-bit length.", length);
    return -1;
  }
  return execute(handle, TunnelCdb(kOpNvmeRead, opcode, word1, word2, word3, length), buffer,
                 timeout, noWait, sense);
}

int SptiUsb_p::nvme_cmd_write(const dHandle& handle, BYTE opcode, uint32_t word1, uint32_t word2,
                              uint32_t word3, void* buffer, uint32_t length, uint32_t timeout,
                              bool noWait, BYTE* sense) {
  if (length > kTunnelMaxLength) {
    BRIDGE_LOG(kLogCritical, "Length %u does not fit the tunnel's 16-bit length.", length);
    return -1;
  }
  return execute(handle, TunnelCdb(kOpNvmeWrite, opcode, word1, word2, word3, length), buffer,
                 timeout, noWait, sense);
}

// The single path for read_mem, read_reg and write_reg: cmd_timeout as the time-out, and no sense
// buffer.
int SptiUsb_p::vendor_io(const dHandle& handle, BYTE qkvCommand, uint32_t address, void* buffer,
                         uint32_t length, bool dataIn) {
  const VendorCommand command{qkvCommand, address, length};
  return dataIn ? read_flash(handle, command, buffer, cmd_timeout, false, nullptr)
                : write_flash(handle, command, buffer, cmd_timeout, false, nullptr);
}

int SptiUsb_p::read_mem(const dHandle& handle, uint32_t address, void* buffer, uint32_t length) {
  return vendor_io(handle, qkv::kReadMemory, address, buffer, length, true);
}

int SptiUsb_p::read_reg(const dHandle& handle, uint32_t address, void* buffer, uint32_t length) {
  return vendor_io(handle, qkv::kReadRegister, address, buffer, length, true);
}

int SptiUsb_p::write_reg(const dHandle& handle, uint32_t address, void* buffer, uint32_t length) {
  return vendor_io(handle, qkv::kWriteRegister, address, buffer, length, false);
}

int SptiUsb_p::ASMU32_dataTransferLen_patch(const dHandle& handle) {
  dHandle_p& state = handle.impl();
  // The decision is made once per handle; every later call returns 0 at once.
  if (state.padding_checked != 0) return 0;
  state.needs_len_padding = 0;
  // The flags are set before any request goes out, so a nested call that reaches here returns at
  // once, and a failed decision leaves padding off.
  state.padding_checked = 1;  // a failed decision is not retried

  uint32_t tag = 0;
  if (read_fwsig_sig(handle, tag) != 0) return -1;
  // Only bridges booted from flash are checked further; all others keep padding off and get 0.
  if (tag != kTagFlash) return 0;
  int speed = 0;
  // The distinct codes -1, -2 and -3 show which step failed; in each case padding stays off.
  if (get_usb3_lnkspeed(handle, speed) != 0) return -2;
  BYTE vars[kDebugVariableBytes] = {};
  if (get_fw_dbgvars(handle, vars) != 0) return -3;
  if (speed == kSpeedSuperPlus && GetLe32(vars + kPaddingWordOffset) == 1) {
    state.needs_len_padding = 1;
    BRIDGE_LOG(kLogWarning, "Needs ASM U32 data transfer length padding.");
  }
  return 0;
}

uint32_t SptiUsb_p::calc_crc32(uint32_t start, const void* data, std::size_t length) {
  // The argument order differs: this wrapper takes the start value first, and ::calc_crc32 takes
  // it last.
  return ::calc_crc32(data, length, start);
}
