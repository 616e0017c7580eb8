// How the program tells the maker's controller families apart (the family
// code, 0-9) and what it reads from the controller's chip, strap, efuse and
// MDIO registers. The per-disk facade gathers the inputs from the drive (PCI
// device ID, identify data, LLF information, register words); these
// functions only decide and compose, so every rule lives here once.
#pragma once

#include <afxstr.h>
#include <windows.h>

#include <optional>

namespace ControllerFamily {

// The family codes (IcTypeCode).
enum Code : int {
  kQc1100Nvme = 0,  // also the fallback of NVMe drives
  kQc1100Sata = 1,  // also the fallback of SATA drives
  kQc1300Sata = 2,
  kQc1400Sata = 3,
  kQc1200Nvme = 4,
  kQc1200Sata = 5,
  kQc1500Nvme = 6,
  kQc1600Sata = 7,
  kQc1800Sata = 8,
  kQc1700Nvme = 9,
};

// Controller register addresses (always accessed 4 bytes at a time).
inline constexpr DWORD kChipRegister = 0xff501098;
inline constexpr DWORD kStrapRegister = 0xff501018;
inline constexpr DWORD kEfuseSelectRegister = 0xff501144;
inline constexpr DWORD kEfuseReadDataRegister = 0xff501150;
inline constexpr DWORD kEfuseWriteDataRegister = 0xff50114c;
inline constexpr DWORD kMdioRegister = 0xff50100c;
// The efuse word of the burnt-in flash type, in the engine's layout.
inline constexpr BYTE kEfuseFlashTypeIndex = 4;
inline constexpr DWORD kTemperatureRegister = 0xff5011a8;
inline constexpr DWORD kModeRegister = 0xff501020;

// Strap bits: 1.8 V supply (bit 4); clear when the drive is forced into
// LLF (bit 5); five NAND address cycles (bit 7).
inline constexpr DWORD kStrapVdd1v8 = 1u << 4;
inline constexpr DWORD kStrapNoForcedLlf = 1u << 5;
inline constexpr DWORD kStrapFiveCycles = 1u << 7;
// Mode register bits: the controller runs in EA mode (bit 3); bits 5-7
// keep the drive in LLF mode across a power cycle.
inline constexpr DWORD kModeEa = 0x08;
inline constexpr DWORD kModeLlfBits = 0xE0;

// Offsets of the texts the family is told by.
inline constexpr int kLlfControllerTextAt = 80;  // LLF SSD information, 64 bytes
inline constexpr int kLlfControllerTextBytes = 64;
inline constexpr int kControllerIdentifyTextAt = 3080;  // Identify Controller, 6 bytes
inline constexpr int kNamespaceIdentifyTextAt = 392;    // Identify Namespace, 6 bytes
inline constexpr int kIdentifyTextBytes = 6;

// How an NVMe drive's family was told.
enum class NvmeDecision {
  kLlfText,   // no device ID (a disk behind Intel RST or a USB bridge): the LLF text named it
  kDeviceId,  // the PCI device ID is one of the maker's
};
struct NvmeFamily {
  int code;
  NvmeDecision by;
};

// The family from the PCI device ID text (four hexadecimal digits, any case)
// or, when that is empty, from the LLF controller text (64 bytes, not
// necessarily terminated). Nothing when neither decides: then the identify
// texts and the chip ID do (NvmeFamilyFromIdentify).
[[nodiscard]] std::optional<NvmeFamily> NvmeFamilyFromIds(const CString& deviceId,
                                                          const BYTE* llfInformation);

// The family from the six-character identify texts of Identify Controller
// (4096 bytes) and Identify Namespace (4096 bytes), overridden by the chip ID
// (0 when the chip register could not be read).
[[nodiscard]] int NvmeFamilyFromIdentify(const BYTE* identifyController,
                                         const BYTE* identifyNamespace, DWORD chipId);

// The family of a SATA drive from its model and vendor texts (any case),
// overridden by the chip ID (0 when the chip register could not be read).
[[nodiscard]] int SataFamily(CString model, CString vendor, DWORD chipId);

// The chip register's edition (bits 3:0; 0 = A) and chip ID (bits 15:0 cleared).
void DecodeChipRegister(DWORD value, BYTE* edition, DWORD* chipId);

// Whether the strap register tells the DRAM-less flag for this family (codes
// 3, 4 and 5 only), and the flag itself.
[[nodiscard]] bool StrapTellsDram(int code);
[[nodiscard]] BOOL DramLessFromStrap(int code, DWORD strap);
[[nodiscard]] BOOL Vdd1v8FromStrap(DWORD strap);

// Efuse access differs by family: variant A for codes 0 and 1, B for 2 and 3,
// C for 7; the other families have none.
enum class EfuseVariant { kNone, kA, kB, kC };
[[nodiscard]] EfuseVariant EfuseVariantOf(int code);
[[nodiscard]] int EfuseReadRounds(EfuseVariant variant);
// The units the variant's select word can name (bits 6:2, or 8:2 for C):
// an index beyond them wraps onto unit 0.
[[nodiscard]] int EfuseUnits(EfuseVariant variant);
// The select word written to kEfuseSelectRegister for read round `round`.
[[nodiscard]] DWORD EfuseReadSelect(EfuseVariant variant, BYTE index, int round);
// The register a read round takes its data from, and the value's part it gives.
[[nodiscard]] DWORD EfuseReadDataRegister(EfuseVariant variant);
// Puts the part that `data` holds for `round` into `value`.
void EfuseMergeRound(EfuseVariant variant, DWORD data, int round, DWORD* value);
// The select word written after the value went to kEfuseWriteDataRegister.
[[nodiscard]] DWORD EfuseWriteSelect(EfuseVariant variant, BYTE index);

// MDIO words written to kMdioRegister.
[[nodiscard]] DWORD MdioWriteWord(WORD reg, WORD value);
[[nodiscard]] DWORD MdioReadRequest(WORD reg);

}  // namespace ControllerFamily
