// CTestThread: which configuration file of the drive's LLF folder the flow
// loads - the first of a list that fits the drive's capacity, the one that
// matches the drive's system block, or the one a flash-structure key names.
#include "ConfigChoice.h"
#include "DebugPrint.h"
#include "DeviceState.h"
#include "FlashwrightDlg.h"
#include "KeptWork.h"
#include "NandFlashConfig.h"
#include "PackageFolders.h"
#include "TestThread.h"

namespace {

// The last path component of `path` (after its last backslash).
CString LastComponent(const CString& path) { return path.Mid(path.ReverseFind(L'\\') + 1); }
// The name of the folder that holds `path`.
CString HoldingFolderName(const CString& path) {
  return LastComponent(path.Left(path.ReverseFind(L'\\')));
}

// Keeps one text of the LLF information for the flow after the power cycle:
// the drive's own, never over another drive's pending work.
void SaveLlfText(const DriveListing& drive, const wchar_t* name, const CString& text) {
  if (ClaimKeptWork(drive, L"CTestThread::UpdateConfigFWPath")) WriteKeptValues({{name, text}});
}

}  // namespace

BOOL CTestThread::UpdateConfigFWPath(const CStringArray& configFiles, unsigned capacityGiB) {
  const CString model(m_pCurDevice->m_szModelNumber);
  DebugPrint(L"%s -> target : capacity = %d ; model = %s\n", L"CTestThread::UpdateConfigFWPath",
             capacityGiB, model.GetString());
  CString chosen;
  for (INT_PTR i = 0; !model.IsEmpty() && i < configFiles.GetSize(); ++i) {
    const CString& path = configFiles[i];
    (void)LoadConfiguration(path);
    (void)NandFlashConfig::GenerateConfigInfo(path);
    const ConfigFileValues values = ReadConfigFileValues(path);
    const bool unique = path.Find(L"UNIQUE") >= 0 && m_pMainDlg->m_bSupportNotWs;
    if (unique || FitsCapacityClass(capacityGiB, values.maxCapacity)) {
      chosen = path;
      break;
    }
  }
  if (chosen.IsEmpty()) return 0;
  m_strConfigName = LastComponent(chosen);
  m_strNandType = HoldingFolderName(chosen);
  return 1;
}

BOOL CTestThread::UpdateConfigFWPath(unsigned capacityGiB) {
  const wchar_t* where = L"CTestThread::UpdateConfigFWPath";
  const CString model(m_pCurDevice->m_szModelNumber);
  CStringArray files;
  MatchingFiles(m_pMainDlg->m_strFwPath + L"config*.ini", &files);
  const int family = m_pCurDevice->IcTypeCode;
  // QC1500 and QC1700 compare eight mapping words, the others four.
  const int words = family == 6 || family == 9 ? 8 : 4;
  CString chosen;
  for (INT_PTR i = 0; i < files.GetSize() && chosen.IsEmpty(); ++i) {
    const ConfigFileValues values = ReadConfigFileValues(files[i]);
    const auto maxLba = static_cast<INT64>(ConfigMaxLba(values.maxCapacity));
    DebugPrint(L"%s -> Config: %s, Capacity: %I64u(%d) %d, Model Name: %s %s\n", where,
               files[i].GetString(), maxLba, static_cast<int>(maxLba / 2 / 1024 / 1024),
               capacityGiB, values.model.GetString(), model.GetString());
    for (int row = 0; row < kDieMappingWords; row += 4) {
      DebugPrint(L"%s -> Mapping: 0x%08x 0x%08x 0x%08x 0x%08x\n", where, values.mapping[row],
                 values.mapping[row + 1], values.mapping[row + 2], values.mapping[row + 3]);
    }
    if (static_cast<INT64>(m_pMpTestOperation->m_nSblkMaxCapacity) == maxLba) {
      bool same = true;
      for (int word = 0; word < words; ++word) {
        same = same && m_pMpTestOperation->m_sblkBankMapping[word] == values.mapping[word];
      }
      if (same) chosen = files[i];
    } else if (FitsCapacityClass(capacityGiB, values.maxCapacity) && family != 6 && family != 9 &&
               family != 7) {
      chosen = files[i];
    }
  }
  if (chosen.IsEmpty()) return 0;
  (void)LoadConfiguration(chosen);
  (void)NandFlashConfig::LoadConfigTemp(m_pMainDlg->m_strFwPath);
  (void)NandFlashConfig::GenerateConfigInfo(L"");
  m_strConfigName = LastComponent(chosen);
  NandFlashConfig::ConfigReady = NandFlashConfig::ReadyAfterLoading(chosen);
  SaveLlfText(ListingFor(*m_pCurDevice, this), L"config", m_strConfigName);
  DebugPrint(L"%s -> Update regedit config name : %s \n", where, m_strConfigName.GetString());
  if (m_strNandType.IsEmpty()) {
    // A drive that names no part was told by the package's support list:
    // its NAND folder is known only now, and the flow after the power cycle
    // finds its package by it.
    m_strNandType = HoldingFolderName(chosen);
    SaveLlfText(ListingFor(*m_pCurDevice, this), L"nandType", m_strNandType);
  }
  return 1;
}

BOOL CTestThread::UpdateConfigFWPath(CString key, unsigned capacityGiB) {
  const wchar_t* where = L"CTestThread::UpdateConfigFWPath";
  const CString model(m_pCurDevice->m_szModelNumber);
  CStringArray files;
  MatchingFiles(m_pMainDlg->m_strFwPath + L"config*.ini", &files);
  CString chosen;
  for (INT_PTR i = 0; i < files.GetSize() && chosen.IsEmpty(); ++i) {
    if (files[i].Find(key) < 0) {
      DebugPrint(L"%s -> Config: %s skip\n", where, files[i].GetString());
      continue;
    }
    const ConfigFileValues values = ReadConfigFileValues(files[i]);
    DebugPrint(L"%s -> Config: %s, Capacity: %d %d, Model Name: %s %s\n", where,
               files[i].GetString(), values.maxCapacity, capacityGiB, values.model.GetString(),
               model.GetString());
    if (FitsCapacityClass(capacityGiB, values.maxCapacity) && model.Find(values.model) >= 0) {
      chosen = files[i];
    }
  }
  if (chosen.IsEmpty()) return 0;
  (void)LoadConfiguration(chosen);
  (void)NandFlashConfig::GenerateConfigInfo(L"");
  m_strConfigName = LastComponent(chosen);
  NandFlashConfig::ConfigReady = NandFlashConfig::ReadyAfterLoading(chosen);
  SaveLlfText(ListingFor(*m_pCurDevice, this), L"config", m_strConfigName);
  return 1;
}
