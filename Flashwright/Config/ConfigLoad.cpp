// Loading the package's configuration INI, choosing and merging the template
// of the controller family, and building the item list from "FW_SECTION".
#include <afxfile.h>

#include "ConfigDetail.h"
#include "DebugPrint.h"
#include "General.h"
#include "NandFlashConfig.h"

// The language of the operation engine's step and error texts (its text
// tables read it, MessageText.h): Chinese only for "LAN_ID" written exactly
// "zh_cn", whatever the configuration model makes of other spellings.
int MessageLanguage = 0;

namespace NandFlashConfig {
namespace {

constexpr char kApSection[] = "AP_SECTION";
constexpr char kFwSection[] = "FW_SECTION";
constexpr int kDefaultFlashType = 0x18A25;

// The names are compared with the lower-cased PRODUCT_TYPE, so the table entries must stay lower
// case.
struct ProductType {
  const wchar_t* name;  // lower case
  int icType;
};

// "PRODUCT_TYPE" of "AP_SECTION" to the controller family.
constexpr ProductType kProductTypes[] = {
    {L"qrx4c20", 0},   {L"qrx4c21", 0},   {L"qrx4c91", 1},   {L"qrx4c92dl", 2},
    {L"qrx4c93dl", 3}, {L"qrx4c22", 4},   {L"qrx4c23dl", 4}, {L"qrx4c25dl", 6},
    {L"qrx4c26dl", 6}, {L"qrx4c95dl", 7}, {L"qzt4c32dl", 9}, {L"qrx4c32dl", 9},
};

struct Template {
  int icType;
  const wchar_t* file;
};

// Families 5 and 8, and any other value of CurrentIcType, have no entry here and take the fallback
// file.
constexpr Template kTemplates[] = {
    {0, L"config_1100.ini"}, {1, L"config_1100.ini"}, {2, L"config_1300.ini"},
    {3, L"config_1400.ini"}, {4, L"config_1200.ini"}, {6, L"config_1500.ini"},
    {7, L"config_1600.ini"}, {9, L"config_1700.ini"},
};
constexpr wchar_t kFallbackTemplate[] = L"config_1100.ini";

// A linear search in which the first entry with the family wins.
const wchar_t* TemplateOf(int icType) {
  for (const Template& entry : kTemplates) {
    if (entry.icType == icType) return entry.file;
  }
  return kFallbackTemplate;
}

}  // namespace

BOOL ReadConfigInfoFromIni(CString path) {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::ReadConfigInfoFromIni";
  const CString named = path;
  if (!CGeneral::SearchFile(path)) {
    DebugPrint(L"%s -> Can not find file: %s\n", kFunction, path.GetString());
    // A failed search records the name as the caller gave it, and nothing of the loaded INI has
    // been touched yet.
    detail::UnreadConfigFile = named;
    return FALSE;
  }
  // The reset and the new path come only after the file is found, so a missing file returns before
  // either.
  ResetConfigInfo();
  ConfigIni.AssignPath(path);
  // A file that fails part-way is used with the sections read before; one
  // that gave none (it cannot be opened, or its first line is not text)
  // leaves nothing to use.
  const bool read = ConfigIni.LoadFile() || ConfigIni.SectionCount() > 0;
  // The empty text marks a file from which something was read.
  detail::UnreadConfigFile = read ? CString() : path;
  if (!read) DebugPrint(L"%s -> Nothing read from file: %s\n", kFunction, path.GetString());
  DebugPrint(L"%s -> config file: %s\n", kFunction, path.GetString());
  (void)ReadLanguageFromConfig();
  ReadProductTypeFromConfig();
  // TRUE once the file is found, even when nothing could be read; UnreadConfigPath tells that case
  // apart.
  return TRUE;
}

const CString& UnreadConfigPath() { return detail::UnreadConfigFile; }

BOOL ReadLanguageFromConfig() {
  const CString language = detail::Wide(ConfigIni.GetValue(kApSection, "LAN_ID", "en_us"));
  MessageLanguage = detail::Lower(language) == L"zh_cn" ? 1 : 0;
  ::MessageLanguage = language == L"zh_cn" ? 1 : 0;
  return TRUE;
}

void ReadProductTypeFromConfig() {
  const int section = ConfigIni.SectionIndex(kApSection);
  // Without AP_SECTION CurrentIcType keeps its earlier value; a section without PRODUCT_TYPE sets
  // 0; and an unlisted product also leaves the value unchanged.
  if (section < 0) return;
  if (ConfigIni.EntryIndex(static_cast<unsigned>(section), "PRODUCT_TYPE") < 0) {
    CurrentIcType = 0;
    return;
  }
  const CString product =
      detail::Lower(detail::Wide(ConfigIni.GetValue(kApSection, "PRODUCT_TYPE")));
  for (const ProductType& entry : kProductTypes) {
    if (product == entry.name) {
      CurrentIcType = entry.icType;
      return;
    }
  }
}

BOOL LoadConfigTemp(CString folder) {
  // The template follows CurrentIcType, so ReadProductTypeFromConfig must run first; e.g.
  // "qrx4c92dl" gives family 2 and folder + "config_1300.ini".
  const CString pattern = folder + TemplateOf(CurrentIcType);
  ConfigTemplatePath.Empty();
  BOOL found = FALSE;
  CFileFind finder;
  BOOL more = finder.FindFile(pattern.GetString());
  // When the pattern matches several files, the last one found is kept; with no match the path
  // stays empty and the result is FALSE.
  while (more) {
    more = finder.FindNextFile();
    ConfigTemplatePath = finder.GetFilePath();
    found = TRUE;
  }
  finder.Close();
  DebugPrint(L"%s -> config template file path: %s\n", L"NandFlashConfig::LoadConfigTemp",
             ConfigTemplatePath.GetString());
  return found;
}

BOOL MergeTemplateToConfigInfo(CString templatePath) {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::MergeTemplateToConfigInfo";
  DebugPrint(L"%s -> ......\n", kFunction);
  if (!CGeneral::SearchFile(templatePath)) {
    DebugPrint(L"%s -> Can not find file: %s\n", kFunction, templatePath.GetString());
    return FALSE;
  }
  // The template INI is cleared before each merge so that entries of an earlier template cannot
  // join this one.
  ConfigTemplateIni.Clear();
  ConfigTemplateIni.AssignPath(templatePath);
  (void)ConfigTemplateIni.LoadFile();

  for (unsigned i = 0; i < ConfigTemplateIni.SectionCount(); ++i) {
    const std::string section = ConfigTemplateIni.SectionName(i);
    const int target = ConfigIni.SectionIndex(section);
    for (unsigned j = 0; j < ConfigTemplateIni.EntryCount(i); ++j) {
      const std::string name = ConfigTemplateIni.EntryName(i, j);
      // Only the entries the configuration lacks are added; a section that is missing from the
      // configuration takes all of its template entries.
      if (target >= 0 && ConfigIni.EntryIndex(static_cast<unsigned>(target), name) >= 0) {
        continue;  // the configuration's own value stays
      }
      const std::string value = ConfigTemplateIni.EntryValue(i, j, "");
      (void)ConfigIni.SetValue(section, name, value, true);
      DebugPrint(L"%s -> Add item to config [%S] %S -> %S\n", kFunction, section.c_str(),
                 name.c_str(), value.c_str());
    }
  }
  return TRUE;
}

BOOL GenerateConfigInfo(CString templatePath) {
  (void)MergeTemplateToConfigInfo(templatePath);
  // This is read after the merge, so a template's FLASH_TYPE applies when the configuration has
  // none, and kDefaultFlashType applies when neither has it.
  FlashTypeValue =
      static_cast<DWORD>(ConfigIni.GetValueHex("TEST_PARAMETER", "FLASH_TYPE", kDefaultFlashType));
  DebugPrint(L"%s -> Get flash type value: 0x%08x\n", L"NandFlashConfig::GenerateConfigInfo",
             FlashTypeValue);
  const int section = ConfigIni.SectionIndex(kFwSection);
  // Without FW_SECTION the item list is left as it was.
  if (section < 0) return FALSE;
  return detail::BuildItemList(ConfigIni, section, ConfigItemList);
}

namespace detail {

BOOL BuildItemList(const CIniFile& ini, int sectionIndex, CArray<ConfigItem>& list) {
  // The list is emptied first, so a failure leaves only the items parsed before the bad one.
  list.RemoveAll();
  const auto section = static_cast<unsigned>(sectionIndex);
  for (unsigned j = 0; j < ini.EntryCount(section); ++j) {
    const std::string name = ini.EntryName(section, j);
    if (name.empty()) continue;
    ConfigItem item{};
    if (!ParseConfigItemName(name, ini.EntryValue(section, j, ""), &item)) return FALSE;
    list.Add(item);
  }
  return TRUE;
}

}  // namespace detail
}  // namespace NandFlashConfig
