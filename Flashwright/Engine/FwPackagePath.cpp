// The firmware sub-folder of the drive's flash type, stored as the dialog's
// firmware folder for every loader.
#include "DebugPrint.h"
#include "FwSubPath.h"
#include "General.h"
#include "MPTestOperation.h"
#include "OperationOwner.h"
#include "QrxSSD.h"

CString MPTestOperation::GenFwSubPath(CString name) {
  const OperationOwner* dialog = Owner();
  if (dialog == nullptr || m_pSsd == nullptr) return CString();
  // The sub-folder goes below the firmware folder that the selection chose,
  // never below a sub-folder an earlier call stored.
  CString base = dialog->m_strFwPath;
  const OperationWorker* worker = dialog->OwnerWorker();
  if (worker != nullptr && !worker->m_strFwPath.IsEmpty()) base = worker->m_strFwPath;
  return FwSubFolderPath(base, name, CString(m_pSsd->m_szFwRevision));
}

BOOL MPTestOperation::DetectFlashTypeName(const wchar_t* where, CString* name) {
  if (!name->IsEmpty()) return 1;
  // A drive without a flash-type code is told by the package's support list.
  const OperationOwner* dialog = Owner();
  OperationWorker* worker = dialog == nullptr ? nullptr : dialog->OwnerWorker();
  if (worker == nullptr || !worker->LoadFlashInfo(worker->m_strFwPath)) {
    DebugPrint(L"%s -> [DUT %d] no nand_support_list\n", where, m_nDut);
    return 0;
  }
  if (!AutoDetectFlashType(name)) {
    DebugPrint(L"%s -> [DUT %d] AutoDetectFlashType Fail. FlashType : %s\n", where, m_nDut,
               name->GetString());
    return 0;
  }
  return 1;
}

BOOL MPTestOperation::FwSubPathForDrive(const wchar_t* where, CString* path) {
  if (Owner() == nullptr || m_pSsd == nullptr) return 0;
  CString name(m_pSsd->m_szFlashType);
  name.MakeReverse();
  if (!DetectFlashTypeName(where, &name)) return 0;
  *path = GenFwSubPath(name);
  return path->IsEmpty() ? 0 : 1;
}

BOOL MPTestOperation::AdoptFwFolder(const wchar_t* where, const CString& path) {
  OperationOwner* dialog = Owner();
  if (dialog == nullptr) return 0;
  dialog->m_strFwPath = path;
  DebugPrint(L"%s -> [DUT %d] fw Bin File Path : %s\n", where, m_nDut, path.GetString());
  if (!CheckFwExist()) return 0;
  OperationWorker* worker = dialog->OwnerWorker();
  if (worker != nullptr) {
    (void)worker->GetFwVersionFromFile();
    (void)worker->SaveLlfInfoToRegistry();
  }
  return 1;
}

BOOL MPTestOperation::UpdateFwPakagePath() {
  const wchar_t* where = L"MPTestOperation::UpdateFwPakagePath";
  CString path;
  return FwSubPathForDrive(where, &path) && AdoptFwFolder(where, path);
}

BOOL MPTestOperation::UpdateLlfFwPakagePath() {
  const wchar_t* where = L"MPTestOperation::UpdateFwPakagePath";
  CString path;
  if (!FwSubPathForDrive(where, &path)) return 0;
  // The selection names the LLF folder after the flash type already: a
  // package without a further folder of that name below it keeps the
  // firmware there.
  const OperationWorker* worker = Owner()->OwnerWorker();
  const CString selected = worker != nullptr ? worker->m_strFwPath : CString();
  if (!CGeneral::IsDirExist(path) && !selected.IsEmpty() &&
      LastFolderName(selected).CompareNoCase(LastFolderName(path)) == 0) {
    path = selected;
  }
  return AdoptFwFolder(where, path);
}
