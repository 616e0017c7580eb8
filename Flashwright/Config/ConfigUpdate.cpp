// Changes to the configuration: an item's value in the item list, the
// matching entries of the configuration INI, or both. Nothing here writes the
// configuration file; the shell saves ConfigIni when its window closes.
#include "ConfigDetail.h"
#include "DebugPrint.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {
namespace {

constexpr wchar_t kUpdateFunction[] = L"NandFlashConfig::UpdateConfigValue";

// The item of that name for an update when it has `type`.
ConfigItem* ItemToUpdate(const CString& name, ConfigItemType type,
                         const std::function<void()>& logMismatch = {}) {
  int index = 0;
  return detail::FindTypedItem(kUpdateFunction, name, type, &index, logMismatch);
}

// Stores the number's decimal text in the item and the text `iniFormat`
// gives in the INI entries that contain the name. The item has been changed,
// so the result is TRUE whatever the INI holds.
BOOL StoreNumber(ConfigItem* item, const CString& section, const CString& name, UINT64 value,
                 const wchar_t* iniFormat) {
  if (item == nullptr) return FALSE;
  CString text;
  text.Format(L"%I64u", value);
  detail::StoreText(item->value, sizeof(item->value), detail::Narrow(text), '\0');
  CString iniText;
  iniText.Format(iniFormat, value);
  (void)UpdateConfigIniFile(section, name, iniText);
  return TRUE;
}

}  // namespace

// The text is copied up to its terminator, at most the value field; the rest
// of the field becomes zero.
BOOL SetConfigData(CString name, const char* value) {
  for (INT_PTR i = 0; i < ConfigItemList.GetSize(); ++i) {
    ConfigItem& item = ConfigItemList[i];
    if (name != item.name) continue;
    const std::string text = detail::FieldBytes(value, sizeof(item.value));
    DebugPrint(L"%s -> Update config: %s, %S\n", L"NandFlashConfig::SetConfigData",
               name.GetString(), text.c_str());
    detail::StoreText(item.value, sizeof(item.value), text, '\0');
    return TRUE;
  }
  return FALSE;
}

BOOL UpdateConfigIniFile(CString section, CString item, CString value) {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::UpdateConfigIniFile";
  const int sectionIndex = detail::ConfigSectionForItem(kFunction, section, item, value);
  if (sectionIndex < 0) return FALSE;
  const std::string wanted = detail::LowerBytes(detail::Narrow(item));
  const std::string text = detail::Narrow(value);
  const auto index = static_cast<unsigned>(sectionIndex);
  BOOL changed = FALSE;
  for (unsigned j = 0; j < ConfigIni.EntryCount(index); ++j) {
    if (!detail::NameContains(ConfigIni.EntryName(index, j), wanted)) continue;
    (void)ConfigIni.SetEntryValue(index, j, text);
    DebugPrint(L"%s -> Set item(%S) : %S\n", kFunction, wanted.c_str(), text.c_str());
    changed = TRUE;
  }
  return changed;
}

// The text, at most the value field, over a field of fill bytes; the INI
// entries get it between double quotes.
BOOL UpdateConfigValue(CString section, CString name, CString value, BYTE fill) {
  ConfigItem* item = ItemToUpdate(name, CONFIG_ITEM_STRING);
  if (item == nullptr) return FALSE;
  detail::StoreText(item->value, sizeof(item->value), detail::Narrow(value),
                    static_cast<char>(fill));
  const CString iniText = L"\"" + value + L"\"";
  DebugPrint(L"%s -> %s %s\n", kUpdateFunction, name.GetString(), iniText.GetString());
  (void)UpdateConfigIniFile(section, name, iniText);
  return TRUE;
}

BOOL UpdateConfigValue(CString section, CString name, DWORD value, BOOL hex) {
  ConfigItem* item = ItemToUpdate(name, CONFIG_ITEM_NUMBER, [&] {
    DebugPrint(L"%s -> (%s - %s -> %u) Data type mismatch\n", kUpdateFunction, section.GetString(),
               name.GetString(), value);
  });
  return StoreNumber(item, section, name, value, hex ? L"0x%08I64X" : L"%I64u");
}

BOOL UpdateConfigValue(CString section, CString name, int value, BOOL hex) {
  ConfigItem* item = ItemToUpdate(name, CONFIG_ITEM_NUMBER);
  return StoreNumber(item, section, name, static_cast<DWORD>(value), hex ? L"0x%I64X" : L"%I64u");
}

BOOL UpdateConfigValue(CString section, CString name, UINT64 value) {
  ConfigItem* item = ItemToUpdate(name, CONFIG_ITEM_NUMBER64);
  return StoreNumber(item, section, name, value, L"%I64u");
}

BOOL UpdateConfigValueDefault(CString section, CString name, DWORD value) {
  return UpdateConfigValue(section, name, value, FALSE);
}

}  // namespace NandFlashConfig
