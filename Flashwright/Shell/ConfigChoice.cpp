/*
 * Reads FW_SECTION of one INI file into capacity, model and die-mapping values, starting from
 * defaults, so a missing file, section or item leaves those defaults in place; also tests the
 * capacity rule and lists files by wildcard.
 */
#include "ConfigChoice.h"

#include <afxfile.h>

#include <string>

#include "ConfigRecords.h"
#include "General.h"
#include "NandFlashConfig.h"
#include "ini/IniFile.h"

namespace {

constexpr DWORD kDefaultMapping[4] = {0x060C0800, 0x0E040A02, 0x07030901, 0x0F0D0B05};
constexpr char kMappingPrefix[] = "fc_die_mapping_ce";

// A hexadecimal word, with or without "0x"; false for anything else.
bool ParseHexWord(CString text, DWORD* value) {
  // Once any "0x" is removed, at most eight digits fit a 32-bit word; on any failure the target
  // keeps its default.
  if (text.Left(2).CompareNoCase(L"0x") == 0) text = text.Mid(2);
  if (text.IsEmpty() || text.GetLength() > 8) return false;
  DWORD word = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    if (!CGeneral::IsHexChar(text[i])) return false;
    word = word << 4 | CGeneral::HexCharToValue(text[i]);
  }
  *value = word;
  return true;
}

}  // namespace

ConfigFileValues ReadConfigFileValues(const CString& path) {
  ConfigFileValues values;
  // The four default words repeat across all sixteen entries.
  for (int i = 0; i < kDieMappingWords; ++i) values.mapping[i] = kDefaultMapping[i % 4];
  CIniFile ini(path);
  if (!ini.LoadFile()) return values;
  const int section = ini.SectionIndex("FW_SECTION");
  if (section < 0) return values;
  for (unsigned entry = 0; entry < ini.EntryCount(static_cast<unsigned>(section)); ++entry) {
    NandFlashConfig::ConfigItem item{};
    const std::string key = ini.EntryName(static_cast<unsigned>(section), entry);
    const std::string text = ini.EntryValue(static_cast<unsigned>(section), entry);
    if (!NandFlashConfig::ParseConfigItemName(key, text, &item)) continue;
    const CString name(item.name);
    CString value = CGeneral::StringToCString(text);
    value.Trim();
    if (name == L"maxcapacity") {
      (void)NandFlashConfig::ParseDecimal(value, &values.maxCapacity);
    } else if (name == L"model_name") {
      values.model = value.Trim(L'"');
    } else if (name.Find(CString(kMappingPrefix)) == 0) {
      int ce = -1;
      if (NandFlashConfig::ParseDecimal(name.Mid(static_cast<int>(sizeof kMappingPrefix) - 1),
                                        &ce) &&
          ce >= 0 && ce < kDieMappingWords) {
        (void)ParseHexWord(value, &values.mapping[ce]);
      }
    }
  }
  return values;
}

bool FitsCapacityClass(unsigned capacityGiB, int maxCapacity) {
  // For a class of 512, capacities 410 through 511 fit, since 0.8 * 512 = 409.6; a class of 0 fits
  // nothing.
  return static_cast<double>(capacityGiB)<maxCapacity&& static_cast<double>(capacityGiB)> 0.8 *
         maxCapacity;
}

void MatchingFiles(const CString& pattern, CStringArray* files) {
  CFileFind finder;
  BOOL more = finder.FindFile(pattern.GetString());
  while (more) {
    // FindNextFile must be called before each file can be read; its FALSE marks the last file,
    // which is still handled in this pass.
    more = finder.FindNextFile();
    if (!finder.IsDots() && !finder.IsDirectory()) files->Add(finder.GetFilePath());
  }
}
