// MPTestOperationQC1300Sata: the drive's system block (its geometry, SLC
// buffer and remap flags, bank-mapping words and NAND part code) and the
// SPI settings words taken into the configuration.
#include <cstring>

#include "ByteFields.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "NandPartCode.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "Qc1300/Qc1300Addresses.h"
#include "QrxSSD.h"
#include "StepTextIds.h"
#include "SystemBlockWords.h"

namespace {

// Compared with the drive's IcTypeCode in GenConfigFromSblk to choose the settings-word addresses.
constexpr int kQc1400TypeCode = 3;

// Fields of the system block by byte offset.
constexpr int kChannelsAt = 0xC50;
constexpr int kCesAt = 0xC51;
constexpr int kPlanesAt = 0xC53;
constexpr int kMpBlockEndAt = 0xC5A;
constexpr int kCapacityAt = 0xC70;
constexpr int kVendorWordAt = 0xC78;
constexpr int kRemapStartAt = 0xCF6;
constexpr int kSlcStartAt = 0xEF0;
constexpr int kSlcEndAt = 0xEF2;
// The SLC buffer needs at least this many blocks to count.
constexpr int kSlcMinimumSpan = 3;
// A remap area starts within this many blocks of the MP block's end.
constexpr int kRemapWindow = 64;

// Searched by FindNandPartCode with the system block's vendor word; several entries share one
// code.
constexpr NandPartCode kPartCodes[] = {
    {0x2000, 1, "B59L"},  {0x2000, 2, "B59L"},  {0x2000, 3, "B60L"},  {0x2000, 4, "BK0B"},
    {0x2000, 5, "A61B"},  {0x2000, 6, "A71B"},  {0x2000, 7, "B50L"},  {0x2000, 8, "A72B"},
    {0x2000, 9, "EK0B"},  {0x2000, 10, "A50B"}, {0x6000, 1, "4VSS"},  {0x6000, 2, "4VSS"},
    {0x3000, 2, "3V2H"},  {0x3000, 9, "3V2H"},  {0x3000, 6, "4V3H"},  {0x3000, 7, "4V3H"},
    {0x3000, 8, "5V3H"},  {0x7000, 1, "T2GY"},  {0x7000, 3, "T2GY"},  {0x1000, 3, "LDDX"},
    {0x1000, 5, "LDDX"},  {0x1000, 11, "LDDX"}, {0x1000, 20, "H2D9"}, {0x1000, 21, "H2H5"},
    {0x1000, 13, "SCIB"}, {0x1000, 17, "4IBT"}, {0x5000, 1, "NYDS"},  {0x5000, 2, "NTDS"},
    {0x5000, 3, "NTDS"},  {0x5000, 4, "NTDS"},  {0x5000, 16, "4IBS"}, {0x5000, 17, "4IBS"},
};

}  // namespace

BOOL MPTestOperationQC1300Sata::GetSblkInfo() {
  return ReadSystemBlock(L"MPTestOperationQC1300Sata::GetSblkInfo", kPartCodes, true);
}

// The system block is fetched into m_pSsd->m_sblkData first and EA mode checked. The fields are
// then parsed from that copy, and the mapping words are read as registers in an opened session.
BOOL MPTestOperationQC1300Sata::ReadSystemBlock(const wchar_t* where,
                                                std::span<const NandPartCode> partCodes,
                                                bool withAreaFlags) {
  DebugPrint(L"%s -> \n", where);
  if (!m_pSsd->GetSblkInfo(m_dwSblkAddress)) return 0;
  if (!IsRunInEaMode(&m_bEaMode)) return 0;
  const BYTE* block = m_pSsd->m_sblkData;
  if (withAreaFlags) {
    const int mpBlockEnd = FieldAt<WORD>(block, kMpBlockEndAt);
    const int slcStart = FieldAt<WORD>(block, kSlcStartAt);
    const int slcEnd = FieldAt<WORD>(block, kSlcEndAt);
    const int remapStart = FieldAt<WORD>(block, kRemapStartAt);
    // The SLC span must be nonzero at both ends, below the MP block's end, and at least three
    // blocks long. With an MP block end of 100, blocks 10 to 13 qualify, while 10 to 12 do not.
    if (slcStart != 0 && slcEnd != 0 && slcStart < mpBlockEnd && slcEnd < mpBlockEnd &&
        slcStart + kSlcMinimumSpan <= slcEnd) {
      // These flags are only ever set here, never cleared, so a 1 from an earlier read stays.
      m_bSlcBuffer = 1;
    }
    // The gap must lie strictly between 0 and 64. With an MP block end of 1000, a start of 950
    // (gap 50) sets the flag; 936 (gap 64) does not.
    if (remapStart != 0 && mpBlockEnd - remapStart > 0 && mpBlockEnd - remapStart < kRemapWindow)
      m_bMpBlockRemap = 1;
  }
  m_nSblkChNum = block[kChannelsAt];
  m_nSblkCeNum = block[kCesAt];
  m_nSblkPlaneNum = block[kPlanesAt];
  m_nSblkMaxCapacity = static_cast<int>(FieldAt<DWORD>(block, kCapacityAt));
  if (withAreaFlags) {
    DebugPrint(L"%s -> SLC buffer: %u, mp block remap: %u\n", where, m_bSlcBuffer, m_bMpBlockRemap);
  }
  DebugPrint(L"%s -> CH: %d, CE: %d, Plane: %d, maxCapacity: %ld\n", where, m_nSblkChNum,
             m_nSblkCeNum, m_nSblkPlaneNum, static_cast<long>(m_nSblkMaxCapacity));
  const DriveSession session(m_pSsd);
  if (!SblkSessionOpened(*this, session)) return 0;
  // A failed read returns 0 with m_bSblkInfoValid unchanged and the words before it already
  // stored.
  for (int i = 0; i < kQc1300Banks; ++i) {
    const DWORD address = m_dwSblkAddress + qc1300::kSblkMappingOffset + i * 4;
    if (!m_pSsd->DeviceReadReg(address, 4, &m_sblkBankMapping[i])) return 0;
  }
  // Logs four mapping words per line.
  for (int i = 0; i < kQc1300Banks; i += 4) {
    DebugPrint(L"%s -> Mapping: 0x%08x 0x%08x 0x%08x 0x%08x\n", where, m_sblkBankMapping[i],
               m_sblkBankMapping[i + 1], m_sblkBankMapping[i + 2], m_sblkBankMapping[i + 3]);
  }
  // The code goes in as four bytes; an unknown vendor word keeps the one the
  // drive reported.
  if (const char* code = FindNandPartCode(partCodes, FieldAt<DWORD>(block, kVendorWordAt)))
    std::memcpy(m_pSsd->m_szFlashType, code, 4);
  DebugPrint(L"%s -> Flash type: %S\n", where, m_pSsd->m_szFlashType);
  // Set only once every read has succeeded; GenConfigFromSblk refuses to run without it.
  m_bSblkInfoValid = 1;
  return 1;
}

BOOL MPTestOperationQC1300Sata::GenConfigFromSblk(CString configPath) {
  const wchar_t* where = L"MPTestOperationQC1300Sata::GenConfigFromSblk";
  if (!m_bSblkInfoValid) return 0;
  if (!IsRunInEaMode(&m_bEaMode)) return 0;
  // The three settings-word addresses depend on EA mode and on whether the drive is a QC1400.
  const qc1300::SettingsWordAddresses at =
      qc1300::SettingsWords(m_bEaMode != 0, m_pSsd->IcTypeCode == kQc1400TypeCode);
  const DriveSession session(m_pSsd);
  if (!session.IsOpen()) return 0;
  DWORD bankMapping = 0;
  DWORD flashType = 0;
  DWORD lowPower = 0;
  const struct {
    DWORD address;
    DWORD* value;
  } reads[] = {
      {at.bankMapping, &bankMapping}, {at.flashType, &flashType}, {at.lowPower, &lowPower}};
  // The first failed read returns 0 before any setting or config value is written.
  for (const auto& read : reads) {
    if (!m_pSsd->DeviceReadReg(read.address, 4, read.value)) {
      DebugPrint(L"%s -> [DUT %d] Read register(0x%08x) fail\n", where, m_nDut, read.address);
      return 0;
    }
  }
  DebugPrint(L"%s -> FlashType: 0x%08x, bankmapping: 0x%08x, lowpower: 0x%08x\n", where, flashType,
             bankMapping, lowPower);
  using namespace NandFlashConfig;
  (void)UpdateSettingIniFileNumber(L"TEST_PARAMETER", L"FLASH_TYPE", flashType, 1);
  (void)UpdateSettingIniFileNumber(L"TEST_PARAMETER", L"MAPPING_VALUE", bankMapping, 1);
  (void)UpdateSettingIniFileNumber(L"TEST_PARAMETER", L"LOW_POWER", lowPower, 1);
  (void)UpdateConfigValue(L"FW_SECTION", L"FLASHTYPE", static_cast<int>(flashType), 1);
  (void)UpdateConfigValue(L"FW_SECTION", L"SYS_BANKMAPPING", static_cast<int>(bankMapping), 1);
  // WriteSettingToSip and WriteSettingToEfuse write this value as the flash-type word.
  FlashTypeValue = flashType;
  (void)UpdateSettingFromSlbk(m_pSsd->m_sblkData, configPath);
  return 1;
}
