// The controller's register-level operations: chip edition and ID, the
// strap bits, efuse, MDIO and temperature. The drive is open (the caller's
// bracket); every access is 4 bytes; failures go to the debugger output.
#include <atltrace.h>

#include "ControllerFamily.h"
#include "DebugPrint.h"
#include "QrxSSD.h"

namespace {

using ControllerFamily::EfuseVariant;

// Every register access moves exactly one 32-bit word.
constexpr DWORD kRegisterBytes = 4;
constexpr DWORD kEfuseSettleMs = 5;
// ReadMdio polls up to 100 times, 100 ms apart, so it waits about 10 seconds before giving up.
constexpr int kMdioRounds = 100;
constexpr DWORD kMdioPollMs = 100;
// GetTemperature waits one second after the MDIO setup before it reads the temperature register.
constexpr DWORD kTemperatureSettleMs = 1000;

// One MDIO write in the temperature setup, paired with the trace text used if that write fails.
struct MdioSetting {
  WORD reg;
  WORD value;
  const wchar_t* failure;
};
// GetTemperature writes these entries in this order and stops at the first write that fails.
constexpr MdioSetting kTemperatureSetup[] = {{0x3B3, 55, L"Write mido 0x3b3 fail\n"},
                                             {0x3B2, 30720, L"Write mido 0x3b2 fail\n"},
                                             {0x3BA, 517, L"Write mido 0x3ba fail\n"},
                                             {0x3B7, 67, L"Write mido 0x3b7 fail\n"}};

// The efuse traces: variant C ends its texts in a line feed.
const wchar_t* EfuseText(EfuseVariant variant, const wchar_t* plain, const wchar_t* withNewline) {
  return variant == EfuseVariant::kC ? withNewline : plain;
}

}  // namespace

// Reads one word from the chip register and leaves the decoding to ControllerFamily. If the read
// fails, edition and chipId are not written.
BOOL QrxSSD::GetIcEdition(BYTE* edition, DWORD* chipId) {
  DWORD value = 0;
  if (!DeviceReadReg(ControllerFamily::kChipRegister, kRegisterBytes, &value)) {
    DebugPrint(L"%s -> [DEV %d] reg 0x%08x fail\n", L"QrxSSD::GetIcEdition", m_nSlot,
               ControllerFamily::kChipRegister);
    return FALSE;
  }
  ControllerFamily::DecodeChipRegister(value, edition, chipId);
  return TRUE;
}

BOOL QrxSSD::GetDramInfo() {
  // Depends on IcTypeCode being set first. For types whose strap does not tell DRAM, it returns
  // TRUE without touching the device.
  if (!ControllerFamily::StrapTellsDram(IcTypeCode)) return TRUE;
  DWORD strap = 0;
  if (!DeviceReadReg(ControllerFamily::kStrapRegister, kRegisterBytes, &strap)) {
    ATLTRACE(L"%s -> [DEV %d] reg 0x%08x fail\n", L"QrxSSD::GetDramInfo", m_nSlot,
             ControllerFamily::kStrapRegister);
    return FALSE;
  }
  m_bDramLess = ControllerFamily::DramLessFromStrap(IcTypeCode, strap);
  ATLTRACE(L"%s -> [DEV %d] DramLess: %d\n", L"QrxSSD::GetDramInfo", m_nSlot, m_bDramLess);
  return TRUE;
}

BOOL QrxSSD::GetVddqInfo() {
  DWORD strap = 0;
  if (!DeviceReadReg(ControllerFamily::kStrapRegister, kRegisterBytes, &strap)) {
    ATLTRACE(L"%s -> [DEV %d] reg 0x%08x fail\n", L"QrxSSD::GetVddqInfo", m_nSlot,
             ControllerFamily::kStrapRegister);
    return FALSE;
  }
  // Unlike GetDramInfo, this reads the strap for every IC type.
  m_bVdd1v8En = ControllerFamily::Vdd1v8FromStrap(strap);
  ATLTRACE(L"%s -> [DEV %d] Vdd1v8En: %d\n", L"QrxSSD::GetVddqInfo", m_nSlot, m_bVdd1v8En);
  return TRUE;
}

int QrxSSD::ReadEfuse(int index, DWORD* value) {
  const EfuseVariant variant = ControllerFamily::EfuseVariantOf(IcTypeCode);
  // For an IC type with no efuse variant, or a null output, it returns 0 without any register
  // access.
  if (variant == EfuseVariant::kNone || value == nullptr) return 0;
  DWORD assembled = 0;
  // Each round writes a select word for the index and round, waits, reads the variant's data
  // register and merges the word into assembled. The variant decides how many rounds there are.
  for (int round = 0; round < ControllerFamily::EfuseReadRounds(variant); ++round) {
    const DWORD select =
        ControllerFamily::EfuseReadSelect(variant, static_cast<BYTE>(index), round);
    if (!DeviceWriteReg(ControllerFamily::kEfuseSelectRegister, kRegisterBytes, &select)) {
      ATLTRACE(EfuseText(variant, L"Write Register: 0x%08x fail", L"Write Register: 0x%08x fail\n"),
               ControllerFamily::kEfuseSelectRegister);
      return 0;
    }
    // The 5 ms pause separates the select write from the data read.
    Sleep(kEfuseSettleMs);
    const DWORD dataRegister = ControllerFamily::EfuseReadDataRegister(variant);
    DWORD data = 0;
    if (!DeviceReadReg(dataRegister, kRegisterBytes, &data)) {
      ATLTRACE(EfuseText(variant, L"Read Register: 0x%08x fail", L"Read Register: 0x%08x fail\n"),
               dataRegister);
      return 0;
    }
    ControllerFamily::EfuseMergeRound(variant, data, round, &assembled);
  }
  *value = assembled;
  if (variant != EfuseVariant::kA)
    ATLTRACE(EfuseText(variant, L"Read efuse succeed", L"Read efuse succeed\n"));
  return 1;
}

int QrxSSD::WriteEfuse(int index, DWORD value) {
  const EfuseVariant variant = ControllerFamily::EfuseVariantOf(IcTypeCode);
  if (variant == EfuseVariant::kNone) return 0;
  // The value goes into the data register before the select word for the index is written. A
  // failure here returns before any select write.
  if (!DeviceWriteReg(ControllerFamily::kEfuseWriteDataRegister, kRegisterBytes, &value)) {
    ATLTRACE(EfuseText(variant, L"Write Register: 0x%08x fail", L"Write Register: 0x%08x fail\n"),
             ControllerFamily::kEfuseWriteDataRegister);
    return 0;
  }
  const DWORD select = ControllerFamily::EfuseWriteSelect(variant, static_cast<BYTE>(index));
  if (!DeviceWriteReg(ControllerFamily::kEfuseSelectRegister, kRegisterBytes, &select)) {
    ATLTRACE(EfuseText(variant, L"Write Register: 0x%08x fail", L"Write Register: 0x%08x fail\n"),
             ControllerFamily::kEfuseSelectRegister);
    return 0;
  }
  if (variant != EfuseVariant::kA)
    ATLTRACE(EfuseText(variant, L"Write efuse succeed", L"Write efuse succeed\n"));
  return 1;
}

int QrxSSD::WriteMdio(int reg, WORD value) {
  const DWORD word = ControllerFamily::MdioWriteWord(static_cast<WORD>(reg), value);
  ATLTRACE(L"dataTmp: %x\n", word);
  // Returns DeviceWriteReg's result unchanged: nonzero on success, 0 on failure.
  return DeviceWriteReg(ControllerFamily::kMdioRegister, kRegisterBytes, &word);
}

int QrxSSD::ReadMdio(int reg, int* value) {
  const DWORD request = ControllerFamily::MdioReadRequest(static_cast<WORD>(reg));
  // The read request is written to the same MDIO register that is then polled for the answer.
  if (!DeviceWriteReg(ControllerFamily::kMdioRegister, kRegisterBytes, &request)) return 0;
  for (int round = 0; round < kMdioRounds; ++round) {
    Sleep(kMdioPollMs);
    DWORD word = 0;
    if (!DeviceReadReg(ControllerFamily::kMdioRegister, kRegisterBytes, &word)) return 0;
    // The loop keeps waiting while bit 31 is set. Once bit 31 is clear, the low 16 bits are the
    // result. For example, 0x00001234 yields 0x1234.
    if ((word & 0x80000000u) == 0) {
      if (value != nullptr) *value = static_cast<int>(word & 0xFFFF);
      return 1;
    }
  }
  // If bit 31 is still set after all 100 polls, it returns 0 and the value is not written.
  return 0;
}

int QrxSSD::GetTemperature(DWORD* value) {
  for (const MdioSetting& setting : kTemperatureSetup) {
    if (!WriteMdio(setting.reg, setting.value)) {
      ATLTRACE(setting.failure);
      return 0;
    }
  }
  Sleep(kTemperatureSettleMs);
  DWORD raw = 0;
  // The raw register word is passed out unscaled, and the library's result is returned as is.
  const int read = DeviceReadReg(ControllerFamily::kTemperatureRegister, kRegisterBytes, &raw);
  ATLTRACE(L"tempData: %x\n", raw);
  if (read) {
    if (value != nullptr) *value = raw;
    ATLTRACE(L"Get temperature succeed\n");
  } else {
    ATLTRACE(L"Read register: 0x%08x fail\n", ControllerFamily::kTemperatureRegister);
  }
  return read;
}
