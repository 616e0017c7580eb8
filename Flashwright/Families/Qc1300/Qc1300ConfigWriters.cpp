// MPTestOperationQC1300Sata: the configuration written from the detected
// flash part: its properties, its timing row and capacity, and the bank
// settings (channels, CEs, mapping word and position map).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

#include "DebugPrint.h"
#include "NandFlashConfig.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "Qc1300/Qc1300MappingWord.h"

namespace {

// The support list's vendor names and flash structures as the firmware
// codes them in the mapping word.
struct NamedCode {
  const wchar_t* name;
  // The code the firmware expects in the mapping word. Names may share a code: intel and micron
  // both give 1.
  DWORD code;
};
// YMTC comes last: the QC1300 does not take its parts.
constexpr NamedCode kVendorCodes[] = {{L"toshiba", 0}, {L"micron", 1},  {L"hynix", 2},
                                      {L"intel", 1},   {L"sandisk", 4}, {L"samsung", 10},
                                      {L"ymtc", 8}};
// All entries but the last, so the QC1300 lookup stops before ymtc. Seven entries give a span of
// six.
constexpr std::size_t kQc1300Vendors = std::size(kVendorCodes) - 1;
constexpr NamedCode kStructureCodes[] = {
    {L"2DM", 0}, {L"3DM", 1}, {L"2DT", 2}, {L"3DT", 3}, {L"3DQ", 4}};

// Searches in table order, ignoring case, and the first matching entry wins. On no match *code is
// left untouched, so callers must test the result before reading it.
bool CodeOf(std::span<const NamedCode> table, const CString& name, DWORD* code) {
  for (const NamedCode& entry : table) {
    if (name.CompareNoCase(entry.name) == 0) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

// Fills the low nibble (bits 0-3) of every word ComposeMappingWord builds.
constexpr DWORD kMappingTag = 6;

// The character of the vendor number that marks Intel's B0KB parts.
constexpr int kIntelB0kbMarkAt = 9;

}  // namespace

bool MappingVendorCode(const CString& name, DWORD* code) {
  // Only the QC1300 slice is searched, so "ymtc" returns false here but true from
  // MappingVendorCodeWithYmtc.
  return CodeOf(std::span(kVendorCodes).first(kQc1300Vendors), name, code);
}

bool MappingVendorCodeWithYmtc(const CString& name, DWORD* code) {
  return CodeOf(kVendorCodes, name, code);
}

bool MappingStructureCode(const CString& structure, DWORD* code) {
  return CodeOf(kStructureCodes, structure, code);
}

// Worked example: micron (1), 3DT (3), channel 0 at {0,0} and channel 1 at {1,0}. This gives base
// 0x01300006, ch0 0 and ch1 0x100, so the word is 0x01300106.
DWORD ComposeMappingWord(DWORD held, DWORD vendorCode, DWORD structureCode, FlashPosition channel0,
                         FlashPosition channel1) {
  // Vendor goes in bits 24-31 and structure in bits 20-23. Both are ORed unmasked, so the codes
  // must fit their fields, as every table entry does.
  const DWORD base = vendorCode << 24 | structureCode << 20 | kMappingTag;
  const DWORD ch0 = static_cast<DWORD>(channel0.channel) << 16 | static_cast<DWORD>(channel0.ce)
                                                                     << 12;
  const DWORD ch1 = static_cast<DWORD>(channel1.channel) << 8 | static_cast<DWORD>(channel1.ce)
                                                                    << 4;
  // Channel 1 without banks keeps bits 4-11 of held. With held 0x12345678 that adds 0x670 to base
  // and channel 0's fields.
  if (channel1.channel == -1) return (held & 0xFF0) | base | ch0;
  // Likewise, a bankless channel 0 keeps bits 12-19 of held (0xFF000) in place of its own fields.
  if (channel0.channel == -1) return (held & 0xFF000) | base | ch1;
  return base | ch0 | ch1;
}

// Runs the three writers in a fixed order, and the first failure stops the rest. *failedPart is 1,
// 2 or 3 for the writer that failed. It stays 0 when only GenerateConfigInfo fails.
BOOL MPTestOperationQC1300Sata::UpdateSettingToConfig(int* failedPart) {
  *failedPart = 0;
  if (!UpdateFlashParameterToConfig()) {
    *failedPart = 1;
    return 0;
  }
  if (!UpdateTimeDriveSettingToConfig()) {
    *failedPart = 2;
    return 0;
  }
  if (!UpdateBankSettingToConfig()) {
    *failedPart = 3;
    return 0;
  }
  // The configuration info is generated only after all three writers succeeded.
  return NandFlashConfig::GenerateConfigInfo(L"") ? 1 : 0;
}

BOOL MPTestOperationQC1300Sata::UpdateFlashParameterToConfig() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::UpdateFlashParameterToConfig";
  using namespace NandFlashConfig;
  // Both are zeroed up front, so any early return leaves them at 0. They receive the parsed values
  // only at the end.
  m_nFlashType = 0;
  m_nFlashVendorNum = 0;
  if (!UpdateFlashPropertyToConfig()) {
    DebugPrint(L"%s -> [DUT %d] Update flash parameter to config fail!\n", where, m_nDut);
    return 0;
  }
  CString vendorNum;
  if (!GetFlashPropertyValue(L"FlashVendorNumNew", &vendorNum)) {
    DebugPrint(L"%s -> [DUT %d] Get flash vendor num fail\n", where, m_nDut);
    return 0;
  }
  CString name;
  if (!GetFlashName(&name)) {
    DebugPrint(L"%s -> [DUT %d] Get flash vendor name fail\n", where, m_nDut);
    return 0;
  }
  // A vendor number too short to carry the mark marks no B0KB part.
  const bool b0kbMark =
      vendorNum.GetLength() > kIntelB0kbMarkAt &&
      (vendorNum[kIntelB0kbMarkAt] == L'3' || vendorNum[kIntelB0kbMarkAt] == L'4');
  (void)UpdateConfigValueDefault(L"FW_SECTION", L"IsIntelB0KB",
                                 b0kbMark && name.CompareNoCase(L"intel") == 0 ? 1 : 0);
  CString flashType;
  if (!GetFlashPropertyValue(L"FlashTypeNew", &flashType)) {
    DebugPrint(L"%s -> [DUT %d] Get flash type fail\n", where, m_nDut);
    return 0;
  }
  (void)ParseNumber(flashType, &FlashTypeValue);
  (void)UpdateSettingIniFile(L"TEST_PARAMETER", L"FLASH_TYPE", flashType);
  (void)UpdateConfigValue(L"FW_SECTION", L"FLASHTYPE", FlashTypeValue, 1);
  DebugPrint(L"%s -> [DUT %d] Get flash type value: 0x%08x\n", where, m_nDut, FlashTypeValue);
  (void)ParseNumber(vendorNum, &CurrentFlashVendorNum);
  (void)UpdateConfigValue(L"FW_SECTION", L"FlashVendorNum", CurrentFlashVendorNum, 1);
  DebugPrint(L"%s -> [DUT %d] Get flash vendor num value: 0x%08x\n", where, m_nDut,
             CurrentFlashVendorNum);
  (void)UpdateSettingIniFile(L"TEST_PARAMETER", L"FLASH_VENDOR", GetFlashInfo());
  (void)UpdateSettingIniFile(L"TEST_PARAMETER", L"FLASH_INFO", GetFlashVendor());
  // A first-bank channel of -1 means that channel holds no banks, so CHNum is 1. With both
  // channels populated it is 2.
  const bool oneChannel = m_firstBankCh0.channel == -1 || m_firstBankCh1.channel == -1;
  (void)UpdateConfigValue(L"FW_SECTION", L"CHNum", oneChannel ? 1 : 2, 0);
  // Copied only after every property lookup above succeeded. The config writes' results are not
  // checked.
  m_nFlashType = FlashTypeValue;
  m_nFlashVendorNum = CurrentFlashVendorNum;
  return 1;
}

BOOL MPTestOperationQC1300Sata::UpdateTimeDriveSettingToConfig() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::UpdateTimeDriveSettingToConfig";
  using namespace NandFlashConfig;
  // Starts at 0, so the lookup gets a defined value even though GetConfigValue's result is
  // ignored.
  int lunPerCe = 0;
  (void)GetConfigValue(L"LunNumPerCE", &lunPerCe);
  // m_nBankCount comes from MapBanksOfFlashId during detection, so the timing row depends on that
  // mapping having run first.
  if (!GetTimeDriveIndex(m_nBankCount, lunPerCe)) {
    DebugPrint(L"%s -> [DUT %d] No time driving setting find!\n", where, m_nDut);
    return 0;
  }
  if (!UpdateTimeDrivePropertyToConfig()) {
    DebugPrint(L"%s -> [DUT %d] Update time driving parameter to config fail!\n", where, m_nDut);
    return 0;
  }
  CString capacityText;
  if (!GetTimeDrivePropertyValue(L"Capacity", &capacityText)) {
    DebugPrint(L"%s -> [DUT %d] Get capacity fail!\n", where, m_nDut);
    return 0;
  }
  UINT64 capacity = 0;
  (void)ParseNumber64(capacityText, &capacity);
  (void)UpdateConfigValue(L"FW_SECTION", L"MaxCapacity", capacity);
  // The int cast affects only this log line. The full 64-bit capacity is what was written to
  // MaxCapacity.
  DebugPrint(L"%s -> [DUT %d] Get drive capacity: %d\n", where, m_nDut, static_cast<int>(capacity));
  return 1;
}

// The lookups are passed in so one composition serves both vendor tables. A name or structure
// outside the tables returns 0 without a log line.
BOOL MPTestOperationQC1300Sata::ComposeMappingFromFlashPart(const wchar_t* where,
                                                            PartCodeLookup vendorCode,
                                                            PartCodeLookup structureCode) {
  using namespace NandFlashConfig;
  CString name;
  if (!GetFlashName(&name)) {
    DebugPrint(L"%s -> [DUT %d] Get flash name fail\n", where, m_nDut);
    return 0;
  }
  CString structure;
  if (!GetFlashPropertyValue(L"MLC/TLC/3D", &structure)) {
    DebugPrint(L"%s -> [DUT %d] Get flash struct fail\n", where, m_nDut);
    return 0;
  }
  DWORD vendor = 0;
  DWORD structureValue = 0;
  if (!vendorCode(name, &vendor) || !structureCode(structure, &structureValue)) return 0;
  (void)GetConfigValue(L"MAPPING_VALUE", &m_nMappingValue);
  m_nMappingValue =
      ComposeMappingWord(m_nMappingValue, vendor, structureValue, m_firstBankCh0, m_firstBankCh1);
  CString mappingText;
  // Always eight hex digits, e.g. 0x01300106 from the example at ComposeMappingWord.
  mappingText.Format(L"0x%08x", m_nMappingValue);
  (void)UpdateSettingIniFile(L"TEST_PARAMETER", L"MAPPING_VALUE", mappingText);
  return 1;
}

BOOL MPTestOperationQC1300Sata::UpdateBankSettingToConfig() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::UpdateBankSettingToConfig";
  using namespace NandFlashConfig;
  // Only a failed mapping composition fails this writer. The config writes below ignore their
  // results.
  if (!ComposeMappingFromFlashPart(where, MappingVendorCode, MappingStructureCode)) return 0;
  (void)UpdateConfigValue(L"FW_SECTION", L"CENum", std::max(m_nCh0CeCount, m_nCh1CeCount), 0);
  (void)UpdateConfigValue(L"FW_SECTION", L"BankNum", m_nBankCount, 0);
  (void)UpdateConfigValue(L"FW_SECTION", L"SYS_BANKMAPPING", m_nMappingValue, 1);
  // Writes the position map that MapBanksOfFlashId stored in m_dieMapping.
  WriteDieMappingToConfig();
  LogConfiguredGeometry(where);
  return 1;
}

void MPTestOperationQC1300Sata::WriteDieMappingToConfig() {
  static constexpr const wchar_t* kDieMappingKeys[] = {
      L"FC_DIE_MAPPING_CE0", L"FC_DIE_MAPPING_CE1", L"FC_DIE_MAPPING_CE2", L"FC_DIE_MAPPING_CE3"};
  for (int word = 0; word < 4; ++word) {
    DWORD value = 0;
    // Each key takes four consecutive map bytes in memory order: CE0 gets bytes 0-3, CE1 bytes
    // 4-7, and so on.
    std::memcpy(&value, m_dieMapping + word * 4, 4);
    (void)NandFlashConfig::UpdateConfigValue(L"FW_SECTION", kDieMappingKeys[word], value, 1);
  }
}

// Reads the geometry back from the configuration for the log only. Nothing is changed here.
void MPTestOperationQC1300Sata::LogConfiguredGeometry(const wchar_t* where) {
  using NandFlashConfig::GetConfigValue;
  DWORD lunPerCe = 0;
  DWORD blocksPerLun = 0;
  DWORD banks = 0;
  DWORD pagesPerBlock = 0;
  UINT64 capacity = 0;
  (void)GetConfigValue(L"LunNumPerCE", &lunPerCe);
  (void)GetConfigValue(L"BlockNumPerLun", &blocksPerLun);
  (void)GetConfigValue(L"BankNum", &banks);
  (void)GetConfigValue(L"PageNumPerBlock", &pagesPerBlock);
  (void)GetConfigValue(L"MaxCapacity", &capacity);
  DebugPrint(L"%s -> BlockNumPerLun: %u, LunNumPerCE: %u, BankNum: %u, PageNumPerBlock: %u\n",
             where, blocksPerLun, lunPerCe, banks, pagesPerBlock);
}
