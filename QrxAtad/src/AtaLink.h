// The one sender of the library: ATA commands in ATA PASS-THROUGH(16) CDBs
// and plain SCSI CDBs, through IOCTL_SCSI_PASS_THROUGH_DIRECT on an open
// disk handle, as the Windows SATA stack takes them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace qrxatad {

enum class DataPhase { None, In, Out };

// The ATA registers of one command (48-bit form).
struct AtaCommand {
  BYTE command = 0;
  WORD features = 0;
  WORD count = 0;
  std::uint64_t lba = 0;  // 48 bits
  DataPhase phase = DataPhase::None;
  bool dma = false;  // the DMA protocol, else PIO (or non-data)
};

// Builds the ATA PASS-THROUGH(16) CDB of a command.
void BuildAtaCdb(const AtaCommand& command, BYTE (&cdb)[16]);

// Sends the command with `length` bytes of data; true when the request went
// through and the drive answered GOOD.
[[nodiscard]] bool SendAta(HANDLE device, const AtaCommand& command, void* data, DWORD length);
[[nodiscard]] bool SendScsi(HANDLE device, std::span<const BYTE> cdb, DataPhase phase, void* data,
                            DWORD length);

// The maker's vendor commands ride in the ATA registers: COMMAND the
// opcode (FAh read, FBh write, FCh control), FEATURES the sub-command and
// extra byte, COUNT the parameter word, LBA the two address words.
inline constexpr BYTE kVendorRead = 0xFA;
inline constexpr BYTE kVendorWrite = 0xFB;
inline constexpr BYTE kVendorControl = 0xFC;

[[nodiscard]] AtaCommand Vendor(BYTE opcode, BYTE subCommand, WORD parameter = 0,
                                std::uint64_t address = 0);

}  // namespace qrxatad
