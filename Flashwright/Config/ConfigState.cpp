// The configuration model's process-wide objects and their resets.
#include <cstring>

#include "ConfigDetail.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {

// Each INI object starts with an empty path.
CIniFile ConfigIni{CString()};
CIniFile ConfigTemplateIni{CString()};
CIniFile SblkInfoIni{CString()};
CString ConfigTemplatePath;
int ConfigReady = 0;
CArray<ConfigItem> ConfigItemList;
CArray<ConfigItem> SblkItemList;
CArray<FlashProperty> FlashPropertyList;
CArray<FlashProperty> TimeDrivePropertyList;
CStringArray FwVersionList;
CArray<int> FlashIndexList;
int CurrentFlashIndex = -1;
int CurrentTimeDriveIndex = -1;
BYTE ConfigImage[kConfigImageBytes] = {};
BYTE SblkImage[kSblkImageBytes] = {};
int CurrentIcType = 0;
int MessageLanguage = 0;
DWORD FlashTypeValue = 0;
DWORD CurrentFlashVendorNum = 0;

namespace detail {
CString UnreadConfigFile;
}  // namespace detail

// Only the INI contents and the item list are cleared; ConfigImage keeps its bytes.
void ResetConfigInfo() {
  ConfigIni.Clear();
  ConfigItemList.RemoveAll();
}

// The current flash and the last lookup's matches stay: the engine keeps them.
void ResetFlashPropertyInfo() { FlashPropertyList.RemoveAll(); }

// CurrentTimeDriveIndex stays as it is, as the current flash does in ResetFlashPropertyInfo.
void ResetTimeDrivePropertyInfo() { TimeDrivePropertyList.RemoveAll(); }

// Zeroing the image matters because SblkInfoToBin writes only one 64-byte record per item, so
// bytes past the last new record stay zero and no record from an earlier build lingers there.
void ResetSblkInfo() {
  SblkInfoIni.Clear();
  SblkItemList.RemoveAll();
  std::memset(SblkImage, 0, sizeof(SblkImage));
}

// Clears the loaded lists, the configuration INI and items, the record of the unread file, the
// system-block state and the kept generation.
void ResetAll() {
  ResetFlashPropertyInfo();
  ResetTimeDrivePropertyInfo();
  ResetConfigInfo();
  detail::UnreadConfigFile.Empty();
  ResetSblkInfo();
  ForgetGeneratedConfig();
}

}  // namespace NandFlashConfig
