// Lookups of the configuration: by item name on the item list (the name
// after the key's second underscore, any case), and by section and item text
// on the configuration INI (the first entry whose name contains the text).
#include "ConfigDetail.h"
#include "DebugPrint.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {
namespace {

constexpr wchar_t kFunction[] = L"NandFlashConfig::GetConfigValue";
constexpr int kTextLookupBytes = kItemValueBytes - 1;

// The value of the first entry of the section whose name contains the item
// text, without its double quotes; FALSE when no entry's name contains it.
BOOL FindEntryValue(int sectionIndex, const CString& item, CString* value) {
  const std::string wanted = detail::LowerBytes(detail::Narrow(item));
  const auto section = static_cast<unsigned>(sectionIndex);
  for (unsigned j = 0; j < ConfigIni.EntryCount(section); ++j) {
    const std::string name = ConfigIni.EntryName(section, j);
    if (!detail::NameContains(name, wanted)) continue;
    const std::string stored = ConfigIni.GetValue(sectionIndex, name, "");
    DebugPrint(L"%s -> Get item(%S) : %S\n", kFunction, wanted.c_str(), stored.c_str());
    *value = detail::WithoutQuotes(detail::Wide(stored));
    return TRUE;
  }
  return FALSE;
}

BOOL FindSectionValue(const CString& section, const CString& item, CString* value) {
  const int sectionIndex = detail::ConfigSectionIndex(kFunction, section);
  return sectionIndex >= 0 && FindEntryValue(sectionIndex, item, value);
}

// A number item's value; 0 when its text is no number.
template <typename Number, typename Parser>
BOOL ReadNumberItem(const CString& name, ConfigItemType type, Number* value, Parser parse,
                    bool logged) {
  int index = 0;
  const ConfigItem* item = detail::FindTypedItem(kFunction, name, type, &index);
  if (item == nullptr) return FALSE;
  Number number = 0;
  (void)parse(detail::ItemValueText(*item), &number);
  *value = number;
  if (logged) {
    DebugPrint(L"%s -> Index: %d, ItemName: %s, Value: %u\n", kFunction, index, name.GetString(),
               static_cast<DWORD>(number));
  }
  return TRUE;
}

}  // namespace

BOOL GetConfigItemIndex(CString name, int* index) {
  if (ConfigItemList.IsEmpty()) {
    DebugPrint(L"%s -> Can not find any config item\n", L"NandFlashConfig::GetConfigItemIndex");
    return FALSE;
  }
  name.MakeLower();
  for (INT_PTR i = 0; i < ConfigItemList.GetSize(); ++i) {
    if (name != ConfigItemList[i].name) continue;
    *index = static_cast<int>(i);
    DebugPrint(L"%s -> get item index: %d\n", L"NandFlashConfig::GetConfigItemIndex", *index);
    return TRUE;
  }
  return FALSE;
}

// TRUE when an entry matched, even when its value is no number; the output
// is set only when it is one.
BOOL GetConfigValue(CString section, CString item, DWORD* value) {
  CString text;
  if (!FindSectionValue(section, item, &text)) return FALSE;
  (void)ParseNumber(text, value);
  return TRUE;
}

BOOL GetConfigValue(CString section, CString item, int* value) {
  CString text;
  if (!FindSectionValue(section, item, &text)) return FALSE;
  return ParseNumber(text, value);
}

BOOL GetConfigValue(CString section, CString item, CString* value) {
  const int sectionIndex = detail::ConfigSectionForItem(kFunction, section, item, *value);
  return sectionIndex >= 0 && FindEntryValue(sectionIndex, item, value);
}

// The number forms give 0 for an item whose text is no number.
BOOL GetConfigValue(CString name, int* value) {
  return ReadNumberItem(name, CONFIG_ITEM_NUMBER, value, ParseDecimal, true);
}

BOOL GetConfigValue(CString name, DWORD* value) {
  return ReadNumberItem(
      name, CONFIG_ITEM_NUMBER, value,
      [](const CString& text, DWORD* out) { return ParseNumber(text, out); }, true);
}

BOOL GetConfigValue(CString name, UINT64* value) {
  return ReadNumberItem(name, CONFIG_ITEM_NUMBER64, value, ParseNumber64, false);
}

// The first 63 bytes of the value field: a text padded by a fill byte comes
// back with the fill characters.
BOOL GetConfigValue(CString name, CString* value) {
  int index = 0;
  const ConfigItem* item = detail::FindTypedItem(kFunction, name, CONFIG_ITEM_STRING, &index);
  if (item == nullptr) return FALSE;
  *value = detail::FieldText(item->value, kTextLookupBytes);
  return TRUE;
}

namespace detail {

int ConfigSectionIndex(const wchar_t* function, const CString& section) {
  const std::string name = Narrow(section);
  const int index = ConfigIni.SectionIndex(name);
  if (index < 0) DebugPrint(L"%s -> No %S section\n", function, name.c_str());
  return index;
}

int ConfigSectionForItem(const wchar_t* function, const CString& section, const CString& item,
                         const CString& value) {
  const int index = ConfigSectionIndex(function, section);
  if (index >= 0) {
    DebugPrint(L"%s -> itemNameStr: %s, valueStr: %s\n", function, item.GetString(),
               value.GetString());
  }
  return index;
}

ConfigItem* FindTypedItem(const wchar_t* function, const CString& name, ConfigItemType type,
                          int* index, const std::function<void()>& logMismatch) {
  if (!GetConfigItemIndex(name, index)) {
    DebugPrint(L"%s -> No config match, itemName: %s\n", function, name.GetString());
    return nullptr;
  }
  ConfigItem& item = ConfigItemList[*index];
  if (item.type == type) return &item;
  if (logMismatch) {
    logMismatch();
  } else {
    DebugPrint(L"%s -> Data type mismatch\n", function);
  }
  return nullptr;
}

bool NameContains(const std::string& entryName, const std::string& lowerText) {
  return LowerBytes(entryName).find(lowerText) != std::string::npos;
}

}  // namespace detail
}  // namespace NandFlashConfig
