// CTestThread: the checks around a flow - the firmware version after the
// power cycle, the package's version against the release log, a drive that
// answers again, the drive's capacity class, the disk the program or the
// system runs from - and reloading the configuration.
#include "DebugPrint.h"
#include "FlashwrightDlg.h"
#include "General.h"
#include "NandFlashConfig.h"
#include "TestThread.h"
#include "discovery/DiskOperation.h"

namespace {

// CheckDiskReady tries DeviceOpen up to ten times and pauses one second after each failure, so a
// drive that never answers costs about ten seconds.
constexpr int kDiskReadyAttempts = 10;
constexpr DWORD kDiskReadyPauseMs = 1000;
// A drive above this many bytes runs its full firmware.
constexpr UINT64 kWholeSystemCapacity = 0x20000000;

// The first file a pattern names; empty when none.
CString FirstMatchingFile(const CString& pattern) {
  // SearchFile takes its argument by reference, so it gets a copy; on success that copy is
  // returned as the file found.
  CString found = pattern;
  return CGeneral::SearchFile(found) ? found : CString();
}

}  // namespace

// The update passes when the expected version equals either firmware text of the drive, ignoring
// case: the LLF version or the revision.
BOOL CTestThread::CheckFwVerAfterUpdate(const CString& expected) {
  if (m_pCurDevice == nullptr) {
    DebugPrint(L"%s -> no device selected\n", L"CTestThread::CheckFwVerAfterUpdate");
    return FALSE;
  }
  const CString llfVersion(m_pCurDevice->m_szLlfFwVersion);
  const CString revision(m_pCurDevice->m_szFwRevision);
  const BOOL llfMatches = expected.CompareNoCase(llfVersion) == 0 ? TRUE : FALSE;
  const BOOL revisionMatches = expected.CompareNoCase(revision) == 0 ? TRUE : FALSE;
  DebugPrint(L"%s -> %s VS %s %s %d %d\n", L"CTestThread::CheckFwVerAfterUpdate",
             expected.GetString(), llfVersion.GetString(), revision.GetString(), llfMatches,
             revisionMatches);
  return llfMatches || revisionMatches ? TRUE : FALSE;
}

// Returns 0 when the release log cannot be read or the package version is not listed in it.
// Returns 2 when the device's version sits later in the log than the package's, and 1 otherwise.
// Example: package index 3 and device index 5 give 2.
int CTestThread::CheckFwVersion() {
  const wchar_t* where = L"CTestThread::CheckFwVersion";
  if (m_pMainDlg == nullptr || m_pCurDevice == nullptr) return 0;
  if (!NandFlashConfig::ReadFwVersionFromIni(m_pMainDlg->m_strResDir + L"release_log.ini")) {
    return 0;
  }
  CString deviceVersion(m_pCurDevice->m_szLlfFwVersion);
  // A drive with no LLF version is compared by its firmware revision; SaveLlfInfoToRegistry uses
  // the same order for FwVerDevice.
  if (deviceVersion.IsEmpty()) deviceVersion = CString(m_pCurDevice->m_szFwRevision);
  int packageIndex = -1;
  int deviceIndex = -1;
  const BOOL packageListed =
      NandFlashConfig::GetFwVersionIndex(m_strPackageFwVersion, &packageIndex);
  DebugPrint(L"%s -> Version in file: %s %d\n", where, m_strPackageFwVersion.GetString(),
             packageIndex);
  (void)NandFlashConfig::GetFwVersionIndex(deviceVersion, &deviceIndex);
  DebugPrint(L"%s -> Version in device: %s %d\n", where, deviceVersion.GetString(), deviceIndex);
  if (!packageListed) return 0;
  return packageIndex < deviceIndex ? 2 : 1;
}

// Failure is only logged. The handle is closed after the loop whether or not any open succeeded.
void CTestThread::CheckDiskReady() {
  const wchar_t* where = L"CTestThread::CheckDiskReady";
  if (m_pCurDevice == nullptr) return;
  for (int attempt = 0; attempt < kDiskReadyAttempts; ++attempt) {
    if (m_pCurDevice->DeviceOpen()) {
      DebugPrint(L"%s -> pass\n", where);
      break;
    }
    DebugPrint(L"%s -> fail\n", where);
    ::Sleep(kDiskReadyPauseMs);
  }
  (void)m_pCurDevice->DeviceClose();
}

// *wholeSystem is written only when the capacity is read; otherwise it keeps the caller's value
// and FALSE is returned. Example: exactly 0x20000000 bytes gives 0, and one byte more gives 1.
BOOL CTestThread::IsDeviceWholeSystem(int* wholeSystem) {
  const wchar_t* where = L"CTestThread::IsDeviceWholeSystem";
  if (m_pCurDevice == nullptr || !m_pCurDevice->DeviceOpen()) {
    DebugPrint(L"%s -> Device open fail\n", where);
    return FALSE;
  }
  UINT64 capacity = 0;
  const BOOL read = m_pCurDevice->DeviceCapacity(&capacity) ? TRUE : FALSE;
  if (read) {
    DebugPrint(L"%s -> Get device capacity: %I64u\n", where, capacity);
    *wholeSystem = capacity > kWholeSystemCapacity ? 1 : 0;
  }
  (void)m_pCurDevice->DeviceClose();
  return read;
}

// Formatting is allowed only when the program's drive letter is none of the drive's letters and
// both disk numbers are known and differ.
BOOL CTestThread::IsSafeToFormat() {
  const wchar_t* where = L"CTestThread::IsSafeToFormat";
  if (m_pCurDevice == nullptr) return FALSE;
  if (!m_pCurDevice->GetAllPath()) {
    // No volume of the drive answers: a drive in ROM or LLF code has none.
    return m_pCurDevice->m_strDriveLetters.IsEmpty() ? TRUE : FALSE;
  }
  CString programFolder;
  CGeneral::GetExeDir(programFolder);
  // MakeUpper changes its string in place, so the letters are copied before the upper-case first
  // character of the program folder is searched for.
  CString letters = m_pCurDevice->m_strDriveLetters;
  if (!programFolder.IsEmpty() &&
      letters.MakeUpper().Find(CString(programFolder[0]).MakeUpper()[0]) >= 0) {
    DebugPrint(L"%s -> the program runs from the drive: %s\n", where, letters.GetString());
    return FALSE;
  }
  int diskNumber = -1;
  const bool opened = m_pCurDevice->DeviceOpen() != 0;
  const bool numbered = opened && m_pCurDevice->DeviceGetDiskNum(&diskNumber) != 0;
  // The handle is closed only when it was opened; the system disk number is looked up without it.
  if (opened) (void)m_pCurDevice->DeviceClose();
  const int systemDisk = DiskOperation::GetSystemDiskNum();
  // A disk whose number or the system disk's is unknown may be the system's.
  if (!numbered || diskNumber < 0 || systemDisk < 0) {
    DebugPrint(L"%s -> disk %d, system disk %d: not known, not safe\n", where, diskNumber,
               systemDisk);
    return FALSE;
  }
  return diskNumber != systemDisk ? TRUE : FALSE;
}

// The path WriteConfigImage fills in is not used; only its success is returned.
BOOL CTestThread::ReloadConfig() {
  LoadStartupConfiguration();
  CString path;
  return WriteConfigImage(&path) ? TRUE : FALSE;
}

BOOL CTestThread::ReloadPackageConfig() {
  if (m_pMainDlg == nullptr) return FALSE;
  const CString folder = m_pMainDlg->m_strFwPath;
  const CString config = FirstMatchingFile(folder + L"config*.ini");
  (void)LoadConfiguration(config);
  (void)NandFlashConfig::LoadConfigTemp(folder);
  (void)NandFlashConfig::GenerateConfigInfo(L"");
  // When no config*.ini matched, config is empty, and that empty name is what ReadyAfterLoading
  // receives.
  NandFlashConfig::ConfigReady = NandFlashConfig::ReadyAfterLoading(config);
  // The earlier loads' results are discarded, so only the flash and timing lists decide the return
  // value.
  return LoadFlashAndTimingInfo(folder);
}
