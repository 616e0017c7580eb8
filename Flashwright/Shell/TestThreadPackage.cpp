// CTestThread: which firmware folder and configuration file of the package
// belong to the selected drive, and the version its RAM image carries. The
// naming rules themselves live in PackageFolders.
#include "ConfigChoice.h"
#include "DebugPrint.h"
#include "FlashwrightDlg.h"
#include "General.h"
#include "KeptWork.h"
#include "NandFlashConfig.h"
#include "PackageFolders.h"
#include "TestThread.h"

CString CTestThread::GetFwVersionFromFile() {
  m_strPackageFwVersion.Empty();
  if (m_pCurDevice == nullptr || m_pMainDlg == nullptr) return CString();
  m_strPackageFwVersion = ReadPackageFwVersion(m_pMainDlg->m_strFwPath, m_pCurDevice->IcTypeCode,
                                               m_pCurDevice->m_bDramLess);
  return m_strPackageFwVersion;
}

bool CTestThread::ReadSystemBlock() {
  InitMpTestOperation();
  m_pMpTestOperation->SetSsdDevice(0, m_pCurDevice);
  return GetSblkInfoOrReport();
}

bool CTestThread::GetSblkInfoOrReport() {
  if (m_pMpTestOperation->GetSblkInfo()) return true;
  ReportFailure(L"Get nand type Info from Sblk fail!");
  return false;
}

BOOL CTestThread::UpdateFWUpdatePath(CString* subFolder) {
  // Bits 18 and 19 of the identify vendor word give the flash address mode.
  const int addressMode = static_cast<int>((m_pCurDevice->m_vendorWord0 >> 18) & 0x3);
  return NvmeFwSubFolder(CapacityInGiB(m_pCurDevice->m_capacity),
                         ReversedText(CString(m_pCurDevice->m_szFlashType)), addressMode,
                         subFolder);
}

BOOL CTestThread::UpdateFWUpdatePathSata(CString* subFolder) {
  const CString fw(m_pCurDevice->m_szLlfFwVersion);
  const CString nand = ReversedText(CString(m_pCurDevice->m_szFlashType));
  DebugPrint(L"%s -> nandType: %s capcity：%d fwVerInDevice:%s\n",
             L"CTestThread::UpdateFWUpdatePathSata", nand.GetString(),
             CapacityInGiB(m_pCurDevice->m_capacity), fw.GetString());
  return SataFwSubFolder(nand, fw, m_pCurDevice->IcTypeCode, m_pCurDevice->m_bDramLess, subFolder);
}

BOOL CTestThread::UpdateLlfFWPath(CString mappedFolder) {
  m_strNandType.Empty();
  m_strConfigName.Empty();
  // What was kept for another drive never chooses this one's package.
  const KeptRecord record = ReadKeptRecord();
  if (!m_pCurDevice->m_bLlfInfoValid && record.IsFor(ListingFor(*m_pCurDevice, this))) {
    const CString nandType = record.Value(L"nandType");
    const CString config = record.Value(L"config");
    // Only plain names join a path; anything else counts as absent.
    if (IsPlainName(nandType) && IsPlainName(config)) {
      m_strNandType = nandType;
      m_strConfigName = config;
      DebugPrint(L"%s -> get nand and config from regedit \n", L"CTestThread::UpdateLlfFWPath");
      return TRUE;
    }
  }
  const CString nand = ReversedText(CString(m_pCurDevice->m_szFlashType));
  if (!IsNandCode(nand)) return FALSE;
  m_strFwPath = m_pMainDlg->m_strLlfDir + mappedFolder + nand + L"\\";
  m_pMainDlg->m_strFwPath = m_strFwPath;
  if (!CGeneral::IsDirExist(m_strFwPath)) return FALSE;
  CStringArray files;
  MatchingFiles(m_strFwPath + L"config*.ini", &files);
  return UpdateConfigFWPath(files, CapacityInGiB(m_pCurDevice->m_capacity));
}
