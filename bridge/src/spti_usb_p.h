// The bridge's vendor SCSI command set: 0xE2 vendor read and 0xE3 vendor
// write carrying a one-byte command code (QKV_CMD), and 0xE4 / 0xE5, which
// tunnel one NVMe command to the SSD behind the bridge. Every CDB is 16
// bytes with little-endian fields:
//   E2/E3: [0] opcode, [1-3] 0, [4] QKV_CMD, [5] sub-command, [6-7] 0,
//          [8-11] address, [12-15] length
//   E4/E5: [0] opcode, [1-2] length, [3] NVMe opcode, [4-7] [8-11] [12-15]
//          the three command words
// Results: 0 success, the sender's result (spti.h), or a small negative
// value where a function says so (-1: refused, nothing sent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bridge_tables.h"
#include "dhandle.h"
#include "spti.h"

class ICSeries;

// Vendor command codes (QKV_CMD).
namespace qkv {
inline constexpr BYTE kSetBootRom = 0x01;
inline constexpr BYTE kSetFlashPage = 0x10;
inline constexpr BYTE kWriteFlashPage = 0x11;
inline constexpr BYTE kWriteRegister = 0x23;
inline constexpr BYTE kRestart = 0x30;
inline constexpr BYTE kJigPower = 0x31;
inline constexpr BYTE kWriteHwDma = 0x4B;
inline constexpr BYTE kReadMemory = 0x92;
inline constexpr BYTE kReadRegister = 0xA2;
inline constexpr BYTE kBootSource = 0xA6;
inline constexpr BYTE kJigStatus = 0xB2;
inline constexpr BYTE kDebugVariables = 0xB5;
inline constexpr BYTE kDiskInfo = 0xBB;
inline constexpr BYTE kFlashId = 0xC2;
inline constexpr BYTE kMaxTransfer = 0xCA;
inline constexpr BYTE kReadHwDma = 0xCB;
}  // namespace qkv

inline constexpr BYTE kOpVendorRead = 0xE2;
inline constexpr BYTE kOpVendorWrite = 0xE3;
inline constexpr BYTE kOpNvmeRead = 0xE4;
inline constexpr BYTE kOpNvmeWrite = 0xE5;

// Bridge addresses.
inline constexpr uint32_t kFwsigAddress = 0xAC004000;
inline constexpr uint32_t kGoldenHeaderAddress = 0xAC013000;
inline constexpr uint32_t kGoldenHeaderAlias = 0x8C013000;
inline constexpr uint32_t kLinkStateRegister = 0xB300C70C;
inline constexpr uint32_t kFwsigBytes = 96;
inline constexpr uint32_t kGdfwsigBytes = 24;
inline constexpr uint32_t kDebugVariableBytes = 116;
inline constexpr uint32_t kDiskInfoBytes = 16;
inline constexpr uint32_t kFlashPageBytes = 4096;
inline constexpr uint32_t kMinTransferBytes = 4096;
inline constexpr uint32_t kMaxTransferBytes = 65536;

// Miscellaneous register offsets.
namespace misc_reg {
inline constexpr uint32_t kPackageType = 0x5C;
inline constexpr uint32_t kIntId = 0xC4;
inline constexpr uint32_t kHwId = 0xC8;
inline constexpr uint32_t kTrackId = 0xD8;
inline constexpr uint32_t kRiscDummy14 = 0xF8;
}  // namespace misc_reg

struct VendorCommand {
  uint32_t code;     // bits 0-7 QKV_CMD, bits 8-15 sub-command, bits 16-31 0
  uint32_t address;  // bridge address or argument
  uint32_t length;   // data length in bytes
};

// The code field of a vendor command; nullopt when either part does not fit
// its byte (a parameter would spill into the next field).
[[nodiscard]] std::optional<uint32_t> vendor_code(uint32_t qkvCommand, uint32_t subCommand = 0);

class SptiUsb_p {
 public:
  virtual ~SptiUsb_p() = default;

  uint32_t cmd_timeout = 10;   // seconds, every vendor read and write
  uint32_t nvme_timeout = 12;  // seconds, the NVMe tunnel

  // Sends a built 0xE2-0xE5 command: direction and length from the CDB; a
  // data-out command shorter than 16 bytes first makes the padding decision.
  [[nodiscard]] int execute(const dHandle& handle, const SptiCommand& command, void* buffer,
                            uint32_t timeout, bool noWait, BYTE* sense);
  [[nodiscard]] int read_flash(const dHandle& handle, VendorCommand command, void* buffer,
                               uint32_t timeout, bool noWait, BYTE* sense);
  // Sent with noWait exactly for the restart command (0x30).
  [[nodiscard]] int write_flash(const dHandle& handle, VendorCommand command, void* buffer,
                                uint32_t timeout, bool ignored, BYTE* sense);
  // The tunnel's length is 16 bits: longer lengths are refused (-1).
  [[nodiscard]] int nvme_cmd_read(const dHandle& handle, BYTE opcode, uint32_t word1,
                                  uint32_t word2, uint32_t word3, void* buffer, uint32_t length,
                                  uint32_t timeout, bool noWait, BYTE* sense);
  [[nodiscard]] int nvme_cmd_write(const dHandle& handle, BYTE opcode, uint32_t word1,
                                   uint32_t word2, uint32_t word3, void* buffer, uint32_t length,
                                   uint32_t timeout, bool noWait, BYTE* sense);

  [[nodiscard]] int read_mem(const dHandle& handle, uint32_t address, void* buffer,
                             uint32_t length);
  [[nodiscard]] int read_reg(const dHandle& handle, uint32_t address, void* buffer,
                             uint32_t length);
  [[nodiscard]] int write_reg(const dHandle& handle, uint32_t address, void* buffer,
                              uint32_t length);
  // -1 (nothing sent) when the register base cannot be found.
  [[nodiscard]] int read_misc_reg(const dHandle& handle, uint32_t offset, void* buffer,
                                  uint32_t length);
  [[nodiscard]] int write_misc_reg(const dHandle& handle, uint32_t offset, void* buffer,
                                   uint32_t length);
  // Finds the base from the INQUIRY revision once per handle; -1 for an
  // unknown revision (nothing is cached, nothing else sent).
  [[nodiscard]] int get_misc_reg_base(const dHandle& handle);

  // Flash: one page read-modify-write, and a range in pieces.
  [[nodiscard]] int _write_data(const dHandle& handle, uint32_t address, const void* data,
                                uint32_t length, uint32_t pageSize);
  [[nodiscard]] int write_data(const dHandle& handle, uint32_t address, const void* data,
                               uint32_t length, uint32_t maxChunk);
  [[nodiscard]] int read_flash_page(const dHandle& handle, uint32_t base, uint32_t page,
                                    void* buffer);
  [[nodiscard]] int write_flash_page(const dHandle& handle, uint32_t base, uint32_t page,
                                     const void* buffer);
  [[nodiscard]] int read_fwconf(const dHandle& handle, void* buffer, uint32_t length);
  [[nodiscard]] int write_fwconf(const dHandle& handle, const void* data, uint32_t length);
  [[nodiscard]] int read_fwsig(const dHandle& handle, void* fwsig96);
  [[nodiscard]] int read_gdfwsig(const dHandle& handle, void* gdfwsig24);
  // Never fails: a bridge that does not answer reads as booted from ROM.
  [[nodiscard]] int read_fwsig_sig(const dHandle& handle, uint32_t& tag);
  [[nodiscard]] int write_fwsig(const dHandle& handle, const void* fwsig96);
  [[nodiscard]] int fw_write_unlock(const dHandle& handle);

  [[nodiscard]] int get_usb3_lnkspeed(const dHandle& handle, int& speed);
  [[nodiscard]] int get_fw_dbgvars(const dHandle& handle, void* vars116);
  // Clamped into [4096, 65536] and down to whole pages, whatever the answer.
  [[nodiscard]] int get_fw_max_bufSize(const dHandle& handle, uint32_t& size);
  [[nodiscard]] int read_fw_diskinfo(const dHandle& handle, void* info16);
  [[nodiscard]] int read_hwid(const dHandle& handle, int& chip, int& revision);
  [[nodiscard]] int read_pkgtype(const dHandle& handle, int& package);
  [[nodiscard]] int read_intID(const dHandle& handle, int& intId);
  [[nodiscard]] int read_trackID(const dHandle& handle, uint32_t& trackId);
  [[nodiscard]] int write_trackID(const dHandle& handle, uint32_t trackId);
  [[nodiscard]] int read_flash_id(const dHandle& handle, uint32_t& flashId);
  [[nodiscard]] int inquiry(const dHandle& handle, BYTE* inquiry36);
  [[nodiscard]] int check_icseries(const dHandle& handle, ICSeries& series);

  // Once per handle: whether data-out transfers of 1..15 bytes must be
  // announced as 16 (bridges booted from flash on a SUPER_PLUS link whose
  // firmware reports the need).
  [[nodiscard]] int ASMU32_dataTransferLen_patch(const dHandle& handle);

  [[nodiscard]] static uint32_t calc_crc32(uint32_t start, const void* data, std::size_t length);

 private:
  [[nodiscard]] int vendor_io(const dHandle& handle, BYTE qkvCommand, uint32_t address,
                              void* buffer, uint32_t length, bool dataIn);
};
