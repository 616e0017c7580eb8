// CTestThread: the information a drive and its package carry across the
// selection, the update, the LLF flow and the power cycle - the NAND
// support and timing lists for the engine, the LLF recovery set in the
// registry (and in the update record a whole-system flow leaves in
// controller memory), the system-block image of an update.
#include <cstdio>
#include <cstring>

#include "ConfigChoice.h"
#include "DebugPrint.h"
#include "DeviceState.h"
#include "FlashwrightDlg.h"
#include "General.h"
#include "KeptWork.h"
#include "NandFlashConfig.h"
#include "PackageFolders.h"
#include "Qc1200/Qc1200UpdateRecord.h"
#include "TestThread.h"

namespace {

constexpr int kFwTextChars = 8;
constexpr int kNandTextChars = 4;
// Where the whole-system flow leaves the update record, by controller mode.
constexpr DWORD kRecordStep = 1024;
constexpr DWORD kBlockBytes = 512;

// The last file a pattern names in the folder's listing order; empty when none.
CString LastMatchingFile(const CString& pattern) {
  CStringArray files;
  MatchingFiles(pattern, &files);
  return files.IsEmpty() ? CString() : files[files.GetSize() - 1];
}

// The LLF recovery texts as they travel between registry and drive: the
// update record's, and the model name the registry keeps too.
struct RecoveryTexts : UpdateRecordTexts {
  CString modeName;
};

void LogRecoveryTexts(const RecoveryTexts& texts) {
  const wchar_t* where = L"CTestThread::RecoverLlfInfoFromRegistry";
  DebugPrint(L"%s -> SerialNum : %s \n", where, texts.serialNum.GetString());
  DebugPrint(L"%s -> ModeName : %s \n", where, texts.modeName.GetString());
  DebugPrint(L"%s -> DriverName : %s \n", where, texts.driverName.GetString());
  DebugPrint(L"%s -> nandType : %s \n", where, texts.nandType.GetString());
  DebugPrint(L"%s -> config : %s \n", where, texts.config.GetString());
  DebugPrint(L"%s -> FwVerFile : %s \n", where, texts.fwVerFile.GetString());
  DebugPrint(L"%s -> PackagePath : %s \n", where, texts.packagePath.GetString());
  DebugPrint(L"%s -> FwVerDevice : %s \n", where, texts.fwVerDevice.GetString());
}

}  // namespace

BOOL CTestThread::LoadFlashInfo(CString folder) {
  const CString path = LastMatchingFile(folder + L"nand_support_list*.ini");
  DebugPrint(L"%s -> Flash property info file path: %s\n", L"CTestThread::LoadFlashInfo",
             path.GetString());
  FlashListLoaded = NandFlashConfig::ReadFlashPropertyFromIni(path);
  return FlashListLoaded;
}

BOOL CTestThread::LoadTimeDriveInfo(CString folder) {
  const CString path = LastMatchingFile(folder + L"timing_driving*.ini");
  DebugPrint(L"%s -> Timing driving property info file path: %s\n",
             L"CTestThread::LoadTimeDriveInfo", path.GetString());
  return NandFlashConfig::ReadTimeDrivePropertyFromIni(path);
}

BOOL CTestThread::LoadFlashAndTimingInfo(CString folder) {
  return LoadFlashInfo(folder) && LoadTimeDriveInfo(folder) ? TRUE : FALSE;
}

BOOL CTestThread::SaveLlfInfoToRegistry() {
  if (m_pCurDevice == nullptr || m_pMainDlg == nullptr) return TRUE;
  // Another drive's pending work keeps its values.
  if (!ClaimKeptWork(ListingFor(*m_pCurDevice, this), L"CTestThread::SaveLlfInfoToRegistry")) {
    return TRUE;
  }
  const auto number = [](DWORD value) {
    CString text;
    text.Format(L"%d", static_cast<int>(value));
    return text;
  };
  const CString llfVersion(m_pCurDevice->m_szLlfFwVersion);
  const MPTestOperation* operation = m_pMpTestOperation.get();
  const auto operationNumber = [&number, operation](DWORD MPTestOperation::*member) {
    return number(operation != nullptr ? operation->*member : 0);
  };
  // A driver and a version that are kept and not empty keep the state of
  // the first save.
  WriteKeptValues(
      {{L"SerialNum", CString(m_pCurDevice->m_szSerialNumber)},
       {L"ModeName", CString(m_pCurDevice->m_szModelNumber)},
       {L"DriverName", m_bTroubleWithOS ? CString(L"stornvme") : m_pCurDevice->m_strDriverName,
        true},
       {L"nandType", m_strNandType},
       {L"config", m_strConfigName},
       {L"FwVerFile", m_strPackageFwVersion, true},
       {L"PackagePath", m_pMainDlg->m_strPackagePath},
       {L"FwVerDevice", llfVersion.IsEmpty() ? CString(m_pCurDevice->m_szFwRevision) : llfVersion},
       {L"SmartInfo", operationNumber(&MPTestOperation::m_smartInfo)},
       {L"SmartInfo1", operationNumber(&MPTestOperation::m_smartInfo1)},
       {L"FWFeatureSetting", operationNumber(&MPTestOperation::m_fwFeatureSetting)},
       {L"NormalCapacityOP", operationNumber(&MPTestOperation::m_normalCapacityOP)},
       {L"RemapProPerBankSize", operationNumber(&MPTestOperation::m_remapProPerBankSize)}});
  return TRUE;
}

namespace {

// Puts recovered texts into the facade, the dialog and the worker; what
// came from outside joins a path or a field only when it is sound.
struct RecoveryTarget {
  QrxSSD* device;
  CFlashwrightDlg* dialog;
  CString* fwVerFolder;
};

void ApplyRecoveryTexts(const RecoveryTexts& texts, const RecoveryTarget& target) {
  const wchar_t* where = L"CTestThread::RecoverLlfInfoFromRegistry";
  // An empty value never empties the package path.
  if (!texts.packagePath.IsEmpty()) target.dialog->m_strPackagePath = texts.packagePath;
  if (IsPlainName(texts.fwVerFile)) {
    *target.fwVerFolder = texts.fwVerFile + L"\\";
  } else if (!texts.fwVerFile.IsEmpty()) {
    DebugPrint(L"%s -> FwVerFile is no folder name: %s\n", where, texts.fwVerFile.GetString());
  }
  if (!texts.fwVerDevice.IsEmpty()) {
    CopyToDriveField(target.device->m_szFwRevision, kFwTextChars, texts.fwVerDevice);
  }
  if (IsNandCode(texts.nandType)) {
    CopyToDriveField(target.device->m_szFlashType, kNandTextChars, ReversedText(texts.nandType));
  } else if (!texts.nandType.IsEmpty()) {
    DebugPrint(L"%s -> nandType is no NAND code: %s\n", where, texts.nandType.GetString());
  }
}

}  // namespace

BOOL CTestThread::RecoverLlfInfoFromRegistry() {
  // What was kept for another drive, or for no drive's pending work, never
  // fills this one.
  const KeptRecord record = ReadKeptRecord();
  if (m_pCurDevice != nullptr) {
    const DriveListing listing = ListingFor(*m_pCurDevice, this);
    const KeptOwner owner = record.Owner(listing);
    if (owner == KeptOwner::Another) {
      DebugPrint(L"%s -> the values kept are not this drive's: %s\n",
                 L"CTestThread::RecoverLlfInfoFromRegistry",
                 record.Description(listing.marks).GetString());
    }
    if (owner != KeptOwner::This) return TRUE;
  }
  const RecoveryTexts texts{record.Recovery(), record.Value(L"ModeName")};
  LogRecoveryTexts(texts);
  if (m_pCurDevice != nullptr && m_pMainDlg != nullptr) {
    ApplyRecoveryTexts(texts, {m_pCurDevice, m_pMainDlg, &m_strFwVerFolder});
  }
  return TRUE;
}

BOOL CTestThread::RecoverLlfInfoFromSpi() {
  if (m_pCurDevice == nullptr || m_pMainDlg == nullptr) return FALSE;
  InitMpTestOperation();
  m_pMpTestOperation->SetSsdDevice(0, m_pCurDevice);
  int ea = 0;
  (void)m_pMpTestOperation->IsRunInEaMode(&ea);
  DWORD address = ea ? kRecordAddressEa : kRecordAddressRom;
  BYTE record[kUpdateRecordBytes] = {};
  (void)m_pCurDevice->DeviceOpen();
  DWORD word = 0xFFFFFFFF;
  (void)m_pCurDevice->DeviceReadReg(address, sizeof word, &word);
  if (word == 0xFFFFFFFF) {
    address -= kRecordStep;
    word = 0xFFFFFFFF;
    (void)m_pCurDevice->DeviceReadReg(address, sizeof word, &word);
  }
  const bool found =
      word != 0xFFFFFFFF && m_pCurDevice->DeviceReadBlk(address, 1, kBlockBytes, record) &&
      m_pCurDevice->DeviceReadBlk(address + kBlockBytes, 1, kBlockBytes, record + kBlockBytes);
  (void)m_pCurDevice->DeviceClose();
  if (!found) return FALSE;
  const RecoveryTexts texts{ParseUpdateRecord(record), {}};
  CopyToDriveField(m_pCurDevice->m_szLlfFwVersion, kFwTextChars, texts.fwVerDevice);
  CopyToDriveField(m_pCurDevice->m_szFwRevision, kFwTextChars, texts.fwVerDevice);
  if (!texts.packagePath.IsEmpty()) m_pMainDlg->m_strPackagePath = texts.packagePath;
  if (ClaimKeptWork(ListingFor(*m_pCurDevice, this), L"CTestThread::RecoverLlfInfoFromSpi")) {
    WriteKeptRecovery(texts);
  }
  LogRecoveryTexts(texts);
  return TRUE;
}

BOOL CTestThread::GenerateSblkInfoForUpdate() {
  DebugPrint(L"%s -> \n", L"CTestThread::GenerateSblkInfoForUpdate");
  if (m_pMainDlg == nullptr) return FALSE;
  CString path;
  path.Format(L"%ssblk_info.ini", m_pMainDlg->m_strFwPath.GetString());
  return NandFlashConfig::ReadSblkInfoFromIni(path) && NandFlashConfig::GenerateSblkInfo() &&
                 NandFlashConfig::SblkInfoToBin(NandFlashConfig::SblkImage,
                                                NandFlashConfig::kSblkImageBytes)
             ? TRUE
             : FALSE;
}

BOOL CTestThread::ReadFilePrefix(CString path, char* data, int* length) {
  FILE* file = _wfopen(path.GetString(), L"rb");
  if (file == nullptr) return FALSE;
  const size_t wanted = *length > 0 ? static_cast<size_t>(*length) : 0;
  *length = static_cast<int>(std::fread(data, 1, wanted, file));
  std::fclose(file);
  return TRUE;
}
