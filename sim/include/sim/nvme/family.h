// What tells the maker's controller families apart, as data: identity, the
// registers the host reads to recognise them, the image check of an update,
// and the map of the controller's 32-bit address space. The command code is
// shared; only these tables differ.
#pragma once

#include "sim/api.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace sim::nvme {

enum class RegionKind {
  Registers,  // 32-bit registers, some with side effects (efuse, OTP, MDIO)
  Nor,        // a view of the SPI NOR flash; `target` is the NOR offset
  Ram,        // volatile memory, zero after power-on
};

struct Region {
  RegionKind kind;
  DWORD base;
  DWORD size;
  DWORD target = 0;
};

// How an update image proves itself before a commit accepts it.
enum class ImageCheck {
  RevisionTrailer,  // the last 8 bytes are the revision text
  TcrcTrailer,      // "TCRC", CRC-32, "TCRC" trailer; version inside the firmware
};

// One-time-programmable storage of the settings words: efuse by byte
// (bits 6:2 of the select word name a byte), efuse by 16-bit unit (the
// QC1300 line: bits 6:2 name a unit, a read answers one unit, a program
// sets a word into two units), efuse by 16-bit unit with a 128-unit index
// (the QC1600: bits 8:2 name a unit; the read select carries 0xF0000, the
// program select 0x1F0000), or OTP.
enum class FuseKind { None, EfuseByteSelect, EfuseUnitSelect, EfuseWideUnitSelect, Otp };

// The reset that a committed image waits for before it runs.
enum class ActivationReset { Controller, Conventional, Subsystem };

struct LlfAddresses {
  DWORD responseBlock;  // 512-byte response, FwProgressRecord first
  DWORD flashIdBlock;   // 64 records of 8 ID bytes
  DWORD failCount;      // low byte = number of failure words
  DWORD failInfo;       // failure words
  // RAM where the host stages an SPI image for the DL-SPI loader to copy
  // into the NOR; 0: the family's loader has no such copy.
  DWORD spiStaging = 0;
  // The error code the read-ID answer carries when it succeeds (the QC1300
  // line's 0x202D); 0: none.
  WORD readIdAnswerCode = 0;
  // CEs per channel the flash-ID block carries, channel by channel: 8, the
  // whole map of 64 records; 4 (QC1500 line), 16 records of CEs 0-3 of
  // channels 0-3 in 128 bytes, the rest of the block zero.
  BYTE idCesPerChannel = 8;
  // The QC1400 line's ROM code: a read-ID naming one position (parameter
  // byte 0 = channel + CE x 2, not 0xFF) answers in the first 16 bytes of
  // the block here; 0: every read-ID fills the flash-ID block.
  DWORD positionIdBlock = 0;
  // The QC1600 line's full firmware: a read of all positions also leaves
  // the 64 records in the firmware's own block here (the host reads them
  // there once it knows the drive runs a whole system); 0: no such block.
  DWORD firmwareFlashIdBlock = 0;
};

struct FamilyInfo {
  std::string_view name;  // "QC1100", ..., "foreign"
  WORD vendorId;
  std::vector<WORD> deviceIds;  // the first is the default
  WORD subsystemVendorId;
  std::string_view modelText;     // Identify Controller MN
  std::string_view vendorTag;     // Identify Controller bytes 3072..3079
  std::string_view identifyText;  // six characters at 3080 (and namespace 392)
  std::string_view llfControllerText;
  DWORD chipId;  // register 0xff501098 bits 31:16 (with 15:0 clear)
  bool hasDram;  // strap bit 27 default
  bool vendorCommands;
  ImageCheck imageCheck;
  DWORD versionOffsetDramLess;  // TCRC images: version text offset
  DWORD versionOffsetWithDram;
  ActivationReset activation;
  BYTE firmwareSlots;
  FuseKind fuse;
  LlfAddresses llf;
  std::vector<Region> regions;
  // Where the running firmware keeps its system-block information (flash
  // vendor word, capacity, geometry, bank mapping): in SRAM when the
  // controller is DRAM-less, else in DRAM; 0: the family shows none.
  DWORD systemBlockDramLess = 0;
  DWORD systemBlockDram = 0;
  // The device mode register latches its LLF bits (register_file.h).
  bool latchesLlfMode = false;
  // The QC1300 line's SPI controller (registers at 0xBFC80000): a locked
  // NOR keeps it enabled, so the host cannot take the NOR over. The LLF init
  // with this parameter releases the lock (0: no such code); so does the
  // LLF firmware mode on a silicon edition after A. Set by assignment, after
  // the table's positional rows.
  WORD norReleaseInitCode = 0;
  // The erase-NOR control's mode names a 64 KiB quarter (1-4; 0 the whole
  // NOR): the QC1400 line.
  bool norEraseByQuarter = false;
  // Where the QC1300 line's running firmware keeps its copy of the system
  // block that the description gives (the QC1600 and QC1800 show it as
  // registers from 0xA0245000).
  DWORD sataSystemBlock = 0xAFF05000;
  // The QC1600 and QC1800: the LLF mode releases the NOR only once the
  // device mode register holds these bits (0: by the edition); the LLF
  // execute with this first parameter destroys the system block.
  DWORD norReleaseModeBits = 0;
  BYTE destroySystemExecute = 3;
};

// The family table, and a lookup by name (case-insensitive).
[[nodiscard]] SIM_API const std::vector<FamilyInfo>& Families();
[[nodiscard]] SIM_API const FamilyInfo* FindFamily(std::string_view name);

// The maker's SATA controllers run the same core behind an ATA front end:
// QC1100 and QC1200 SATA, and the QC1300 line (QC1300, QC1400, QC1600,
// QC1800). Their identifyText is the vendor text of ATA IDENTIFY words
// 129-136 (after "QUENRIX_"); deviceIds are empty (no PCI function).
[[nodiscard]] SIM_API const std::vector<FamilyInfo>& SataFamilies();
[[nodiscard]] SIM_API const FamilyInfo* FindSataFamily(std::string_view name);

// Register addresses the host reads, shared by the families.
inline constexpr DWORD kRegMdio = 0xFF50100C;
// System strap: bit 4 VDD 1.8 V, bit 5 clear = forced LLF, bit 7 set = five
// NAND address cycles (clear = six), bit 27 DRAM fitted.
inline constexpr DWORD kRegStrap = 0xFF501018;
inline constexpr DWORD kRegDeviceMode = 0xFF501020;
// The SPI controller's control word; the host sets bit 1 around its own
// accesses to the NOR and picks the mode in bits 4:2.
inline constexpr DWORD kRegSpiControl = 0xFF501058;
inline constexpr DWORD kSpiControlPowerOn = 0x0000001C;
// The SPI code's version tag (low byte), a read-only word that overlays the
// NOR view of the running SPI code.
inline constexpr DWORD kRegSpiVersionTag = 0xA003FFD0;
inline constexpr DWORD kRegChipId = 0xFF501098;
inline constexpr DWORD kRegEfuseSelect = 0xFF501144;
inline constexpr DWORD kRegEfuseWriteData = 0xFF50114C;
inline constexpr DWORD kRegEfuseReadData = 0xFF501150;
inline constexpr DWORD kRegTemperature = 0xFF5011A8;
// The power-on patch register: bit 29 is set at every power-on.
inline constexpr DWORD kRegPowerOnPatch = 0xFF601840;
inline constexpr DWORD kPowerOnPatchReset = 0x20000011;
inline constexpr DWORD kRegOtpPower = 0xFF50103C;
inline constexpr DWORD kRegOtpMode = 0xFF501588;
inline constexpr DWORD kRegOtpStopStatus = 0xFF501580;
inline constexpr DWORD kRegOtpStatus = 0xFF50160C;
inline constexpr DWORD kRegOtpCommand = 0xFF501604;
inline constexpr DWORD kRegOtpWriteData = 0xFF501600;
inline constexpr DWORD kRegOtpReadData = 0xFF501608;

// The QC1300 line's SPI controller: enable (bit 0) and control word (bits
// 24-25 set for host writes), and the burst-write enable (bit 0).
inline constexpr DWORD kRegSpicControl = 0xBFC80000;
inline constexpr DWORD kRegSpicEnable = 0xBFC80008;
inline constexpr DWORD kRegBurstWriteEnable = 0xFF501198;

inline constexpr DWORD kNorSize = 0x40000;  // 256 KiB SPI NOR
inline constexpr DWORD kNorSettingsSector = kNorSize - 512;
// Where the host puts a RAM loader (banka1 or the DL-SPI loader) that an LLF
// init starts.
inline constexpr DWORD kRamLoaderAddress = 0x80100000;
inline constexpr DWORD kDeviceModeEa = 0x08;  // running the SPI code

}  // namespace sim::nvme
