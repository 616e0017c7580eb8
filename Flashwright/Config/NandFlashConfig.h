// NandFlashConfig: the program's configuration model. Free functions over
// process-wide objects that hold the drive configuration of a production job:
// the package's configuration INI and its per-controller template, the item
// list built from its "FW_SECTION" and the 4096-byte configuration image, the
// NAND flash support list, the timing and driving list, the firmware version
// list of the release log and the system-block image.
//
// Results are BOOL (nonzero success). Nothing here takes a lock: the worker
// thread runs these functions, and two of them must never run at once.
#pragma once

#include <afxcoll.h>
#include <afxstr.h>
#include <afxtempl.h>

#include <string>
#include <vector>

#include <windef.h>
#include "ConfigRecords.h"
#include "ini/IniFile.h"

namespace NandFlashConfig {

inline constexpr int kConfigImageBytes = 4096;
inline constexpr int kSblkImageBytes = 4096;
inline constexpr int kSblkDataBytes = 8192;  // a drive's system block as the facade reads it

// ---- process-wide state ----
extern CIniFile ConfigIni;          // the package's configuration
extern CIniFile ConfigTemplateIni;  // the last template merged
extern CIniFile SblkInfoIni;        // "sblk_info.ini"
extern CString ConfigTemplatePath;  // found by LoadConfigTemp
extern int ConfigReady;             // 1: the configuration in use is not the template
extern CArray<ConfigItem> ConfigItemList;
extern CArray<ConfigItem> SblkItemList;
extern CArray<FlashProperty> FlashPropertyList;
extern CArray<FlashProperty> TimeDrivePropertyList;
extern CStringArray FwVersionList;
extern CArray<int> FlashIndexList;  // rows of the last flash lookup
extern int CurrentFlashIndex;       // -1: no current flash
extern int CurrentTimeDriveIndex;   // -1: no row chosen
extern BYTE ConfigImage[kConfigImageBytes];
extern BYTE SblkImage[kSblkImageBytes];
extern int CurrentIcType;            // the controller family whose template is merged
extern int MessageLanguage;          // 0 English, 1 Chinese
extern DWORD FlashTypeValue;         // "FLASH_TYPE" of "TEST_PARAMETER"
extern DWORD CurrentFlashVendorNum;  // set when the current flash is copied into the configuration

// ---- loading and building the configuration ----
BOOL ReadConfigInfoFromIni(CString path);  // the path may hold wildcards
// The configuration file the last load named and could not read: no file
// matched it, or nothing could be read from the file found. Empty when that
// load read its file, or named none. A flow does not run on a configuration
// its file did not give.
const CString& UnreadConfigPath();
BOOL ReadLanguageFromConfig();
void ReadProductTypeFromConfig();
BOOL LoadConfigTemp(CString folder);  // the folder ends with a backslash
BOOL MergeTemplateToConfigInfo(CString templatePath);
BOOL GenerateConfigInfo(CString templatePath);

// ---- parsing, shared by the whole model ----
BOOL ParseConfigItemName(const std::string& key, const std::string& value, ConfigItem* item);
BOOL ParseDecimal(CString text, int* value);
BOOL ParseNumber(CString text, DWORD* value);
BOOL ParseNumber(CString text, int* value);
BOOL ParseNumber64(CString text, UINT64* value);
BOOL SplitPropertyValues(CString text, CArray<FlashPropertyItem>* list);

// ---- resetting ----
void ResetConfigInfo();
void ResetFlashPropertyInfo();
void ResetTimeDrivePropertyInfo();
void ResetSblkInfo();
void ResetAll();

// ---- the configuration image ----
BOOL ConfigInfoToBin(CString path);
// "config.bin" in the program's folder: where the request writes the image
// and the configuration steps read it.
CString ConfigImagePath();

// ---- lookups: by item name on ConfigItemList, by section and item text on ConfigIni ----
BOOL GetConfigItemIndex(CString name, int* index);
BOOL GetConfigValue(CString section, CString item, DWORD* value);
BOOL GetConfigValue(CString section, CString item, int* value);
BOOL GetConfigValue(CString section, CString item, CString* value);
BOOL GetConfigValue(CString name, int* value);
// DWORD and UINT are one type here, so one form serves both callers.
BOOL GetConfigValue(CString name, DWORD* value);
BOOL GetConfigValue(CString name, CString* value);
BOOL GetConfigValue(CString name, UINT64* value);

// ---- updates ----
BOOL SetConfigData(CString name, const char* value);
BOOL UpdateConfigIniFile(CString section, CString item, CString value);
BOOL UpdateConfigValue(CString section, CString name, CString value, BYTE fill);
// The INI entries get "0x%08X" when hex is set.
BOOL UpdateConfigValue(CString section, CString name, DWORD value, BOOL hex);
// The INI entries get "0x%X" when hex is set.
BOOL UpdateConfigValue(CString section, CString name, int value, BOOL hex);
BOOL UpdateConfigValue(CString section, CString name, UINT64 value);
BOOL UpdateConfigValueDefault(CString section, CString name, DWORD value);

// ---- a generation kept for the run ----
struct IniEntryValue {
  std::string section;
  std::string entry;
  std::string value;
};
// The item values and INI entries of the configuration in use.
struct ConfigSnapshot {
  std::vector<ConfigItem> items;
  std::vector<IniEntryValue> entries;
};
ConfigSnapshot TakeConfigSnapshot();
// Keeps what changed since `before` as the configuration generated for the
// run on the current template.
void KeepGeneratedConfig(const ConfigSnapshot& before);
void ForgetGeneratedConfig();
// ConfigReady after the configuration at `path` was loaded and built: 1
// when it is not the template; on the template the run kept a generation
// of, that generation's values are written over it and the result is 1 too.
int ReadyAfterLoading(const CString& path);

// ---- the NAND flash support list ----
BOOL ReadFlashPropertyFromIni(CString path);
BOOL GenerateFlashPropertyInfo(CString path);
BOOL GetPropertyIndex(const CArray<FlashProperty>& list, CString propertyName, int* index);
BOOL GetFlashIndexList(CString flashIdText);
BOOL GetFlashIndexList(CString flashIdText, int vdd1v8);
BOOL GetFlashIndex(CString idText, int* index);
BOOL GetFlashIndexByTypeStr(CString typeText, int* index);
BOOL GetFlashPropertyValue(CString propertyName, CString* value);
BOOL GetFlashName(CString* name);
CString GetFlashInfo();
CString GetFlashVendor();
BOOL UpdateFlashPropertyToConfig();

// ---- the timing and driving list ----
BOOL ReadTimeDrivePropertyFromIni(CString path);
BOOL GenerateTimeDrivePropertyInfo(CString path);
BOOL GetTimeDriveIndex(int totalDie, int lunNumPerCE);
BOOL GetTimeDriveIndex(int totalDie, int ceNum, int lunNumPerCE);
BOOL GetTimeDrivePropertyValue(CString propertyName, CString* value);
BOOL UpdateTimeDrivePropertyToConfig();

// ---- the firmware version list ----
BOOL ReadFwVersionFromIni(CString path);
BOOL GenerateFwVersionInfo(CString path);
BOOL GetFwVersionIndex(CString version, int* index);

// ---- the system block ----
BOOL ReadSblkInfoFromIni(CString path);
BOOL GenerateSblkInfo();
// The records always go to SblkImage; callers pass SblkImage and its size.
BOOL SblkInfoToBin(BYTE* image, int size);
// Overlays ConfigImage with the system-block values (`sblk` holds
// kSblkDataBytes) and writes the image to `path`.
BOOL UpdateSettingFromSlbk(const BYTE* sblk, CString path);
BOOL UpdateSettingIniFile(CString section, CString item, CString value);
BOOL UpdateSettingIniFileNumber(CString section, CString item, DWORD value, BOOL hex);
BOOL UpdateSettingIniFileDecimal(CString section, CString item, DWORD value);

}  // namespace NandFlashConfig
