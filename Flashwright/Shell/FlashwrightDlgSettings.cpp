// The settings file "setting.ini" in the program's folder, section
// "AP_SECTION"; read once while the dialog opens, never written.
#include "DebugPrint.h"
#include "FlashwrightDlg.h"
#include "General.h"
#include "SecondsSetting.h"
#include "ini/IniFile.h"

namespace {
constexpr const char* kSection = "AP_SECTION";
}  // namespace

void CFlashwrightDlg::LoadSettingsFile(const CString& toolDir, CIniFile* settings) {
  // The path is the tool folder joined directly with the name, so toolDir must already end with a
  // separator. The load result is discarded, so with a missing file every read keeps its default.
  settings->AssignPath(toolDir + L"setting.ini");
  (void)settings->LoadFile();
}

BOOL CFlashwrightDlg::LazyModeSetting(const CIniFile& settings) {
  return settings.GetValueBool(kSection, "LAZY_MODE", false);
}

void CFlashwrightDlg::GetSettingFromConfig() {
  constexpr const wchar_t* kWhere = L"CFlashwrightDlg::GetSettingFromConfig";
  // m_strToolDir is set here as a side effect; the release-folder check compares against it.
  CGeneral::GetExeDir(m_strToolDir);
  CIniFile settings;
  LoadSettingsFile(m_strToolDir, &settings);
  m_bLazyMode = LazyModeSetting(settings);
  m_nAutoCloseWait = ReadSecondsSetting(settings, kSection, "AUTO_CLOSE_WAIT", 30, kWhere);
  m_nRebootWait = ReadSecondsSetting(settings, kSection, "REBOOT_WAIT", 15, kWhere);
  m_nRebootRetry = settings.GetValueInt(kSection, "REBOOT_RETRY", 2);
  // These integers go into flag members unchanged, so any non-zero value counts as on.
  m_bMultiDevice = settings.GetValueInt(kSection, "MULTI_DEVICE", 0);
  m_bSilenceMode = settings.GetValueInt(kSection, "SILENCE_MODE", 0);
  // The key really is spelled "PROMPTE_REBOOT"; a settings file must use that spelling, and the
  // default is 1.
  m_bPromptReboot = settings.GetValueInt(kSection, "PROMPTE_REBOOT", 1);
  // The window is visible exactly when SILENCE_MODE reads 0.
  m_bWindowVisible = m_bSilenceMode == 0 ? 1 : 0;
  m_bCleanSmart = settings.GetValueInt(kSection, "CLEAN_SMART", 0);
  m_bSecurityErase = settings.GetValueInt(kSection, "SECURITY_ERASE", 0);
  m_bSupportNotWs = settings.GetValueInt(kSection, "SUPPORT_NOT_WS", 0);
  m_strIdentifyName =
      CGeneral::StringToCString(settings.GetValue(kSection, "IDENTIFY_NAME", "QUENRIX_"));
  DebugPrint(L"%s -> LazyMode: %d, auto close: %d\n", kWhere, m_bLazyMode, m_nAutoCloseWait);
  DebugPrint(L"%s -> Reboot wait: %d, reboot retry: %d\n", kWhere, m_nRebootWait, m_nRebootRetry);
  DebugPrint(L"%s -> Identify name: %s\n", kWhere, m_strIdentifyName.GetString());
}
