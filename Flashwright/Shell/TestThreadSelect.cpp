// CTestThread: selecting a drive. The selection makes the drive current,
// builds its operation object, works out which firmware of the package fits
// it, checks that the package holds what the flow needs, keeps the recovery
// values and answers the dialog.
#include <cstring>

#include "DebugPrint.h"
#include "FlashwrightDlg.h"
#include "General.h"
#include "NandFlashConfig.h"
#include "OperationFactory.h"
#include "PackageFolders.h"
#include "Qc1200/Qc1200SystemBlock.h"
#include "TestThread.h"
#include "UiTextIds.h"

namespace {

constexpr const wchar_t* kWhere = L"CTestThread::OnSelectDevice";
// Where a TK410 drive keeps its firmware version when it reports none.
constexpr DWORD kTk410VersionBlock = kQc1200SblkDramLess;
constexpr int kTk410VersionAt = kQc1200FwVersionAt;
constexpr int kFwTextChars = 8;
constexpr int kNandTextChars = 4;

// Windows 8 (6.2) or later. The program declares no compatibility, so every
// later version reports 6.2 too; (major, minor) compare as a pair.
bool WindowsEightOrLater() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExW(&info)) return false;
  DebugPrint(L"%s -> Win version: %d %d\n", kWhere, info.dwMajorVersion, info.dwMinorVersion);
  const bool passes =
      info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion >= 2);
  if (passes) DebugPrint(L"%s -> Win8 and above\n", kWhere);
  return passes;
}

}  // namespace

void CTestThread::OnSelectDevice(WPARAM wParam, LPARAM lParam) {
  const auto hold = LockForHandler();
  (void)SelectDevice(static_cast<int>(wParam), lParam != 0 ? TRUE : FALSE, true);
}

void CTestThread::RescanQxDevice() {
  DebugPrint(L"%s -> \n", L"CTestThread::RescanQxDevice");
  const auto hold = LockFromUiThread();
  if (m_pCurDevice == nullptr || m_pMainDlg == nullptr) return;
  (void)m_pCurDevice->GetControllerInfo();
  (void)m_pCurDevice->GetDiskInfo();
  // The drive that was switched stays the selected one; the switch belongs
  // to a request already running, so the selection announces no ready drive
  // that would start the request again.
  (void)SelectDevice(CurrentIndex(), m_pMainDlg->m_bLlfFolder, false);
}

int CTestThread::CurrentIndex() const {
  for (size_t i = 0; i < m_devices.size(); ++i) {
    if (m_devices[i].get() == m_pCurDevice) return static_cast<int>(i);
  }
  return -1;
}

CString CTestThread::DeviceFwText() {
  CString fw(m_pCurDevice->m_szLlfFwVersion);
  if (fw.IsEmpty()) {
    fw = CString(m_pCurDevice->m_szFwRevision);
    CString model(m_pCurDevice->m_szModelNumber);
    if (model.MakeUpper().Find(L"TK410") >= 0) {
      BYTE block[512] = {};
      (void)m_pCurDevice->DeviceOpen();
      (void)m_pCurDevice->DeviceReadBlk(kTk410VersionBlock, 1, sizeof block, block);
      (void)m_pCurDevice->DeviceClose();
      char version[kFwTextChars + 1] = {};
      std::memcpy(version, block + kTk410VersionAt, kFwTextChars);
      fw = CString(version);
    }
  }
  fw.MakeLower();
  DebugPrint(L"%s -> Get fw version: %s\n", kWhere, fw.GetString());
  return fw;
}

CString CTestThread::MappedFwFolder(CString* fwText) {
  CString mapping = m_pMainDlg->m_strResDir + L"fwversion_mapping.ini";
  if (!CGeneral::SearchFile(mapping)) return CString();
  CIniFile ini(mapping);
  (void)ini.LoadFile();
  constexpr const char* kSection = "FWVERSION_MAPPING";
  CString nand = ReversedText(CString(m_pCurDevice->m_szFlashType));
  if (m_pMainDlg->m_bSupportNotWs && ini.EntryCount(kSection) > 0) {
    // The drive is treated as running the firmware of the first entry.
    const CString first = CGeneral::StringToCString(ini.EntryName(kSection, 0));
    const int slash = first.Find(L'\\');
    *fwText = slash >= 0 ? first.Left(slash) : first;
    fwText->MakeLower();
    nand = slash >= 0 ? first.Mid(slash + 1) : CString();
    CopyToDriveField(m_pCurDevice->m_szLlfFwVersion, kFwTextChars, *fwText);
    CopyToDriveField(m_pCurDevice->m_szFlashType, kNandTextChars, ReversedText(nand));
  }
  CString key = *fwText + L"\\" + nand;
  key.MakeUpper();
  CString mapped =
      CGeneral::StringToCString(ini.GetValue(kSection, CGeneral::CStringToString(key))) + L"\\";
  m_strFwVerFolder = mapped;
  DebugPrint(L"%s -> FW Version %s -> %s\n", kWhere, key.GetString(), mapped.GetString());
  return mapped;
}

bool CTestThread::CheckPackage(BOOL llf) {
  CString nandList = m_strNandListPattern;
  if (llf) {
    CString fwFile = m_strFwFile;
    CString banka1 = m_strBanka1File;
    const bool complete = CGeneral::SearchFile(nandList) ||
                          (CGeneral::SearchFile(fwFile) && CGeneral::SearchFile(banka1));
    m_pMainDlg->m_bFwFound = complete ? 1 : 0;
    return complete;
  }
  CString bankImage = m_strBankImageFile;
  bool found = true;
  if (CGeneral::SearchFile(bankImage)) {
    m_pMainDlg->m_bFwFound = 0;
  } else if (CGeneral::SearchFile(nandList)) {
    m_pMainDlg->m_bFwFound = 1;
  } else {
    DebugPrint(L"%s -> no nand_support_list: %s\n", kWhere, m_strNandListPattern.GetString());
    found = false;
  }
  // The separate SPI step of an update needs the OFA driver; the program
  // never switches an update's drive on its own.
  m_pMainDlg->m_bDriverSwitch = 0;
  return found;
}

bool CTestThread::SelectDevice(int index, BOOL llf, bool announceReady) {
  QrxSSD* device = DeviceAt(index);
  if (device == nullptr || m_pMainDlg == nullptr) {
    DebugPrint(L"%s -> Device index out of list: %d\n", kWhere, index);
    ReportFailure(GetUiText(kUiTextDeviceUnread));
    return false;
  }
  m_pCurDevice = device;
  if (llf && device->m_nInterface == SSD_INTERFACE_SATA && !WindowsEightOrLater()) {
    PostUiText(WM_SELECT_DEVICE_RESULT, 0, kUiTextWindowsVersion);
    return false;
  }
  // A drive whose controller or disk information could not be read is not
  // taken for one in its ROM code or LLF mode, nor made up from the package
  // or the registry: nothing is selected on it, and no check of the package
  // is blamed for it.
  if (!device->InfoRead()) {
    DebugPrint(L"%s -> Device information not read: %d\n", kWhere, index);
    ReportFailure(GetUiText(kUiTextDeviceUnread));
    return false;
  }
  InitMpTestOperation();
  m_pMpTestOperation->SetSsdDevice(0, device);
  if (device->m_szFlashType[0] == '\0') {
    if (device->m_bLlfInfoValid) {
      if (!GetSblkInfoOrReport()) return false;
    } else {
      (void)RecoverLlfInfoFromRegistry();
    }
  }
  m_pMainDlg->m_strDriverName = device->m_strDriverName;
  CString fwText = DeviceFwText();
  CString mapped = MappedFwFolder(&fwText);
  m_strFwPath.Empty();
  m_strFwFile.Empty();
  m_strBanka1File.Empty();
  m_strBankImageFile.Empty();
  if (llf) {
    if (!device->m_bLlfInfoValid) {
      (void)RecoverLlfInfoFromRegistry();
      mapped = m_strFwVerFolder;
    }
    if (UpdateLlfFWPath(mapped)) {
      m_strFwPath = m_pMainDlg->m_strLlfDir + mapped + m_strNandType + L"\\";
      m_pMainDlg->m_strFwPath = m_strFwPath;
      m_pMainDlg->m_strConfigPath = m_strFwPath + m_strConfigName;
      (void)LoadConfiguration(m_pMainDlg->m_strConfigPath);
      (void)NandFlashConfig::LoadConfigTemp(m_pMainDlg->m_strFwPath);
      (void)NandFlashConfig::GenerateConfigInfo(NandFlashConfig::ConfigTemplatePath);
      NandFlashConfig::ConfigReady =
          NandFlashConfig::ReadyAfterLoading(m_pMainDlg->m_strConfigPath);
      DebugPrint(L"%s -> config path : %s \n", kWhere, m_pMainDlg->m_strConfigPath.GetString());
      int saveLog = 0;
      (void)NandFlashConfig::GetConfigValue(L"AP_SECTION", L"SAVE_LOG", &saveLog);
      if (saveLog == 1) StartDebugLog(m_pMainDlg->m_strPackagePath);
      m_bTroubleWithOS = 0;
    } else {
      m_bTroubleWithOS = fwText.IsEmpty() ? 1 : 0;
      DebugPrint(L"%s -> no valid config , m_bTroubleWithOS = %d\n", kWhere, m_bTroubleWithOS);
      m_strFwPath = m_pMainDlg->m_strLlfDir + mapped;
      m_pMainDlg->m_strFwPath = m_strFwPath;
    }
  } else {
    // The sub-folder follows the flash the system block names: a block that
    // cannot be read is a failure, a flash without a folder leaves the
    // package nothing for the drive.
    if (!ReadSystemBlock()) return false;
    CString sub;
    const BOOL formed = device->m_nInterface == SSD_INTERFACE_NVME ? UpdateFWUpdatePath(&sub)
                                                                   : UpdateFWUpdatePathSata(&sub);
    if (!formed) {
      DebugPrint(L"%s -> dir path form fail: %s \n", kWhere, sub.GetString());
      ReportNothingForDrive();
      return false;
    }
    m_strFwPath = m_pMainDlg->m_strResDir + mapped + sub;
    if (!CGeneral::IsDirExist(m_strFwPath)) m_strFwPath = m_pMainDlg->m_strResDir + mapped;
    m_pMainDlg->m_strFwPath = m_strFwPath;
  }
  m_strNandListPattern = m_strFwPath + L"nand_support_list*.ini";
  const FamilyFileNames files = FamilyFiles(device->IcTypeCode);
  if (*files.fwFile != L'\0') {
    m_strFwFile = m_strFwPath + files.fwFile;
    m_strBanka1File = m_strFwPath + files.banka1File;
    m_strBankImageFile = m_strFwPath + files.bankImageFile;
  }
  if (!CheckPackage(llf)) {
    ReportNothingForDrive();
    return false;
  }
  if (device->m_bLlfInfoValid) {
    (void)GetFwVersionFromFile();
    (void)SaveLlfInfoToRegistry();
  }
  if (announceReady) ::PostMessageW(MainWindow(), WM_SELECT_DEVICE_RESULT, 1, 0);
  return true;
}
