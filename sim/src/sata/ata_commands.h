// The ATA command set of the maker's SATA drives, run on the controller core:
// IDENTIFY DEVICE, READ/WRITE DMA EXT, FLUSH CACHE (EXT), DOWNLOAD MICROCODE
// (mode 3 in 512-byte blocks with offsets, ended by a call with no blocks,
// which commits the image for the next power cycle; mode 0Fh activates),
// SECURITY ERASE UNIT, and the maker's vendor commands. The vendor commands
// carry the core's vendor command in the registers: COMMAND is the opcode
// (FAh read, FBh write, FCh control, C0h/C1h MDIO), FEATURES 7:0 the
// sub-command and 15:8 the extra byte, COUNT the parameter word, LBA 31:0
// and 47:32 the two address words; the data moves as the pass-through
// declares it (a multiple of 4 bytes). A control command given a data-in
// buffer returns its result word in the first four bytes. The SPI page
// program (control 07h) counts in dwords: COUNT the dwords, LBA 47:32 the
// NOR offset in dwords.
//
// A command whose protocol, direction or length disagrees with what it
// moves is refused (ILLEGAL REQUEST, INVALID FIELD IN CDB) before it runs;
// one the drive does not know, or one the core refuses, ends in ABORT.
#pragma once

#include <span>

#include "ata_identify.h"
#include "ata_task_file.h"
#include "routes/scsi_translation.h"
#include "sim/nvme/controller.h"

namespace sim::sata {

inline constexpr BYTE kAtaIdentifyDevice = 0xEC;
inline constexpr BYTE kAtaReadDmaExt = 0x25;
inline constexpr BYTE kAtaWriteDmaExt = 0x35;
inline constexpr BYTE kAtaFlushCache = 0xE7;
inline constexpr BYTE kAtaFlushCacheExt = 0xEA;
inline constexpr BYTE kAtaDownloadMicrocode = 0x92;
inline constexpr BYTE kAtaSecurityEraseUnit = 0xF4;
inline constexpr BYTE kAtaVendorRead = 0xFA;
inline constexpr BYTE kAtaVendorWrite = 0xFB;
inline constexpr BYTE kAtaVendorControl = 0xFC;
inline constexpr BYTE kAtaMdioRead = 0xC0;
inline constexpr BYTE kAtaMdioWrite = 0xC1;

inline constexpr BYTE kDownloadWithOffsets = 0x03;
inline constexpr BYTE kDownloadActivate = 0x0F;

// Runs one ATA command. `toHost` is the pass-through's data direction
// (true: data-in), `data` the caller's buffer.
[[nodiscard]] routes::ScsiOutcome ExecuteAta(nvme::Controller& controller,
                                             const SataSettings& settings,
                                             const AtaTaskFile& command, bool toHost,
                                             std::span<BYTE> data);

}  // namespace sim::sata
