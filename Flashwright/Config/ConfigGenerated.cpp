// The configuration a generation made, kept for the rest of the run. A
// controller that generates once per run leaves its values in the model;
// a later drive's selection loads the package's template again, and takes
// the kept values back over it instead of running on the template's.
#include <cstring>
#include <utility>

#include "DebugPrint.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {
namespace {

// What one generation changed, and the template it changed.
struct GeneratedConfig {
  CString templatePath;
  ConfigSnapshot changed;
};
GeneratedConfig* Kept() {
  static GeneratedConfig kept;
  return &kept;
}

const ConfigItem* ItemNamed(const std::vector<ConfigItem>& items, const wchar_t* name) {
  for (const ConfigItem& item : items) {
    if (std::wcscmp(item.name, name) == 0) return &item;
  }
  return nullptr;
}

const IniEntryValue* EntryNamed(const std::vector<IniEntryValue>& entries,
                                const IniEntryValue& wanted) {
  for (const IniEntryValue& entry : entries) {
    if (entry.section == wanted.section && entry.entry == wanted.entry) return &entry;
  }
  return nullptr;
}

}  // namespace

ConfigSnapshot TakeConfigSnapshot() {
  ConfigSnapshot snapshot;
  snapshot.items.assign(ConfigItemList.GetData(),
                        ConfigItemList.GetData() + ConfigItemList.GetSize());
  for (unsigned s = 0; s < ConfigIni.SectionCount(); ++s) {
    for (unsigned e = 0; e < ConfigIni.EntryCount(s); ++e) {
      snapshot.entries.push_back(
          {ConfigIni.SectionName(s), ConfigIni.EntryName(s, e), ConfigIni.EntryValue(s, e)});
    }
  }
  return snapshot;
}

void KeepGeneratedConfig(const ConfigSnapshot& before) {
  const ConfigSnapshot now = TakeConfigSnapshot();
  ConfigSnapshot changed;
  for (const ConfigItem& item : now.items) {
    const ConfigItem* old = ItemNamed(before.items, item.name);
    if (old == nullptr || std::memcmp(old->value, item.value, sizeof item.value) != 0) {
      changed.items.push_back(item);
    }
  }
  for (const IniEntryValue& entry : now.entries) {
    const IniEntryValue* old = EntryNamed(before.entries, entry);
    if (old == nullptr || old->value != entry.value) changed.entries.push_back(entry);
  }
  *Kept() = {ConfigTemplatePath, std::move(changed)};
}

void ForgetGeneratedConfig() { *Kept() = {}; }

int ReadyAfterLoading(const CString& path) {
  if (path.CompareNoCase(ConfigTemplatePath) != 0) return 1;
  const GeneratedConfig& kept = *Kept();
  if (kept.templatePath.IsEmpty() || kept.templatePath.CompareNoCase(ConfigTemplatePath) != 0) {
    return 0;
  }
  for (const ConfigItem& item : kept.changed.items) {
    for (INT_PTR i = 0; i < ConfigItemList.GetSize(); ++i) {
      if (std::wcscmp(ConfigItemList[i].name, item.name) != 0) continue;
      std::memcpy(ConfigItemList[i].value, item.value, sizeof item.value);
    }
  }
  for (const IniEntryValue& entry : kept.changed.entries) {
    (void)ConfigIni.SetValue(entry.section, entry.entry, entry.value, false);
  }
  DebugPrint(L"%s -> the run's generated configuration: %d items\n",
             L"NandFlashConfig::ReadyAfterLoading", static_cast<int>(kept.changed.items.size()));
  return 1;
}

}  // namespace NandFlashConfig
