// MPTestOperationQC1300Sata: the package sub-folder of the drive's flash
// part. The update takes the firmware folder's sub-folder of the part; the
// LLF tries the LLF folder's candidates, most specific first, until one holds
// the firmware.
#include <cwctype>

#include "DebugPrint.h"
#include "FwSubPath.h"
#include "OperationOwner.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "QrxSSD.h"

namespace {

constexpr int kNandCodeChars = 4;

// The facade's NAND part code, reversed, when it is four letters or
// digits; anything else counts as no code.
CString DriveFlashType(const char* field) {
  CString text(field);
  if (text.GetLength() != kNandCodeChars) return CString();
  for (int i = 0; i < text.GetLength(); ++i) {
    if (text[i] > 0x7F || !std::iswalnum(static_cast<wint_t>(text[i]))) return CString();
  }
  text.MakeReverse();
  return text;
}

// Which parts of the name a builder adds: the flags as the system block
// has them or always, the plane count, the channel-by-CE count.
enum class Features { None, AsFound, Always };

}  // namespace

BOOL MPTestOperationQC1300Sata::PrepareFlashType(const wchar_t* where, CString* flashType) {
  *flashType = DriveFlashType(m_pSsd->m_szFlashType);
  return DetectFlashTypeName(where, flashType);
}

CString MPTestOperationQC1300Sata::LlfSubFolder(const CString& name) const {
  const OperationOwner* dialog = Owner();
  if (dialog == nullptr || !IsPlainFolderName(name)) return CString();
  const OperationWorker* worker = dialog->OwnerWorker();
  const CString version = worker == nullptr ? CString() : worker->m_strFwVerFolder;
  return dialog->m_strLlfDir + version + name + L"\\";
}

namespace {

CString SubFolderName(const CString& flashType, Features features, bool remap, bool slcBuffer,
                      bool planes, int planeCount, bool geometry, int channels, int ces) {
  CString name = flashType;
  if (features == Features::Always || (features == Features::AsFound && remap)) name += L"_REMAP";
  if (features == Features::Always || (features == Features::AsFound && slcBuffer))
    name += L"_SLCBUF";
  if (planes) name.AppendFormat(L"_%dP", planeCount);
  if (geometry) name.AppendFormat(L"_%dX%d", channels, ces);
  return name;
}

}  // namespace

CString& MPTestOperationQC1300Sata::GenFwSubPathByDevice(CString& out, CString flashType) {
  // Below the firmware folder the selection chose, never below a sub-folder
  // an earlier call stored.
  out = MPTestOperation::GenFwSubPath(flashType);
  return out;
}

CString& MPTestOperationQC1300Sata::GenFwSubPathVariantB(CString& out, CString flashType) {
  out = LlfSubFolder(SubFolderName(flashType, Features::AsFound, m_bMpBlockRemap, m_bSlcBuffer,
                                   true, m_nSblkPlaneNum, false, 0, 0));
  return out;
}

CString& MPTestOperationQC1300Sata::GenFwSubPathVariantC(CString& out, CString flashType) {
  out = LlfSubFolder(SubFolderName(flashType, Features::AsFound, m_bMpBlockRemap, m_bSlcBuffer,
                                   true, m_nSblkPlaneNum, true, m_nSblkChNum, m_nSblkCeNum));
  return out;
}

CString& MPTestOperationQC1300Sata::GenFwSubPathFull(CString& out, CString flashType) {
  out = LlfSubFolder(SubFolderName(flashType, Features::Always, true, true, true, m_nSblkPlaneNum,
                                   true, m_nSblkChNum, m_nSblkCeNum));
  return out;
}

CString& MPTestOperationQC1300Sata::GenFwSubPathVariantE(CString& out, CString flashType) {
  out = LlfSubFolder(
      SubFolderName(flashType, Features::Always, true, true, true, m_nSblkPlaneNum, false, 0, 0));
  return out;
}

CString& MPTestOperationQC1300Sata::GenFwSubPathPlain(CString& out, CString flashType) {
  out = LlfSubFolder(flashType);
  return out;
}

BOOL MPTestOperationQC1300Sata::UpdateFwPakagePath() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::UpdateFwPakagePath";
  OperationOwner* dialog = Owner();
  if (dialog == nullptr) return 0;
  CString flashType;
  if (!PrepareFlashType(where, &flashType)) return 0;
  CString path;
  dialog->m_strFwPath = GenFwSubPathByDevice(path, flashType);
  DebugPrint(L"%s -> [DUT %d] fw Bin File Path : %s\n", where, m_nDut, path.GetString());
  return CheckFwExist();
}

BOOL MPTestOperationQC1300Sata::UpdateLlfFwPakagePath() {
  return FindLlfFwPackage(L"MPTestOperationQC1300Sata::UpdateLlfFwPakagePath");
}

BOOL MPTestOperationQC1300Sata::FindLlfFwPackage(const wchar_t* where) {
  OperationOwner* dialog = Owner();
  if (dialog == nullptr) return 0;
  CString flashType;
  if (!PrepareFlashType(where, &flashType)) return 0;
  using Builder = CString& (MPTestOperationQC1300Sata::*)(CString&, CString);
  static constexpr Builder kCandidates[] = {
      &MPTestOperationQC1300Sata::GenFwSubPathVariantC,
      &MPTestOperationQC1300Sata::GenFwSubPathVariantB,
      &MPTestOperationQC1300Sata::GenFwSubPathFull,
      &MPTestOperationQC1300Sata::GenFwSubPathVariantE,
      &MPTestOperationQC1300Sata::GenFwSubPathPlain,
  };
  for (const Builder build : kCandidates) {
    CString path;
    dialog->m_strFwPath = (this->*build)(path, flashType);
    DebugPrint(L"%s -> [DUT %d] fw Bin File Path : %s\n", where, m_nDut, path.GetString());
    if (CheckFwExist()) return 1;
  }
  return 0;
}
