// The engine's file helpers, the base loader of the firmware image and the
// dump of an LLF response.
#include <cstdio>
#include <cstring>

#include "DebugPrint.h"
#include "General.h"
#include "MPTestOperation.h"
#include "OperationOwner.h"
#include "PaddedImage.h"

BOOL MPTestOperation::GetFileLen(CString path, UINT64* length) {
  CString found = path;
  if (!CGeneral::SearchFile(found)) return 0;
  FILE* file = _wfopen(path.GetString(), L"rb");
  if (file == nullptr) return 0;
  // In 64 bits: ftell's long would not hold a file of 2 GiB or more.
  const __int64 size = _fseeki64(file, 0, SEEK_END) == 0 ? _ftelli64(file) : -1;
  std::fclose(file);
  if (size < 0) return 0;
  *length = static_cast<UINT64>(size);
  return 1;
}

BOOL MPTestOperation::ReadFileToBuffer(CString path, void* buffer, DWORD length) {
  FILE* file = _wfopen(path.GetString(), L"rb");
  if (file == nullptr) return 0;
  const size_t read = std::fread(buffer, 1, length, file);
  std::fclose(file);
  return read == length ? 1 : 0;
}

BOOL MPTestOperation::IsBufferEqual(const void* a, const void* b, int length) {
  return std::memcmp(a, b, static_cast<size_t>(length)) == 0 ? 1 : 0;
}

BOOL MPTestOperation::SaveLlfResp(const void* data, DWORD length) {
  CString folder;
  CGeneral::GetExeDir(folder);
  CString path;
  path.Format(L"%sDut%d_LlfResp.dat", folder.GetString(), m_nDut);
  return CGeneral::WriteBufferToFile(path, data, length);
}

BOOL MPTestOperation::LoadFwBinaryForUpdate() {
  const wchar_t* where = L"MPTestOperation::LoadFwBinaryForUpdate";
  const OperationOwner* dialog = Owner();
  if (dialog == nullptr) return 0;
  const CString path = dialog->m_strFwPath + m_strBankImageName;
  UINT64 length = 0;
  if (!GetFileLen(path, &length)) {
    DebugPrint(L"%s -> Get file len for %s fail\n", where, path.GetString());
    return 0;
  }
  std::memset(m_fwBuffer, 0, m_nFwBufferSize);
  // An empty image would send no piece and still be activated, and one
  // beyond the buffer cannot be held: the job reports both as a load
  // failure, before any command.
  DWORD size = 0;
  if (length == 0 || !RoundUpWithin(length, 1, m_nFwBufferSize, &size) ||
      !ReadFileToBuffer(path, m_fwBuffer, size)) {
    DebugPrint(L"%s -> Read fw binary from file %s fail\n", where, path.GetString());
    m_nFwSize = 0;
    return 0;
  }
  m_nFwSize = size;
  return 1;
}

BOOL MPTestOperation::CheckFwExist() {
  const OperationOwner* dialog = Owner();
  if (dialog == nullptr) return 0;
  // The bank image the LLF downloads: a controller whose package names it
  // otherwise (the QC1100's) is looked for by its own name.
  const CString name =
      m_strBankImageName.IsEmpty() ? CString(L"bank_imem.ram") : m_strBankImageName;
  CString path = dialog->m_strFwPath + name;
  if (!CGeneral::SearchFile(path)) {
    DebugPrint(L"%s -> [DUT %d] no %s. Path : %s\n", L"MPTestOperation::CheckFwExist", m_nDut,
               name.GetString(), (dialog->m_strFwPath + name).GetString());
    return 0;
  }
  return 1;
}
