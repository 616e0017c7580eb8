// The engine's file helpers, the base loader of the firmware image and the
// dump of an LLF response.
#include <cstdio>
#include <cstring>

#include "General.h"
#include "MPTestOperation.h"
#include "OperationOwner.h"
#include "define.h"

BOOL MPTestOperation::GetFileLen(CString path, DWORD* length) {
  CString found = path;
  if (!CGeneral::SearchFile(found)) return 0;
  FILE* file = _wfopen(path.GetString(), L"rb");
  if (file == nullptr) return 0;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  if (size < 0) return 0;
  *length = static_cast<DWORD>(size);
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
  if (!GetFileLen(path, &m_nFwSize)) {
    DebugPrint(L"%s -> Get file len for %s fail\n", where, path.GetString());
    return 0;
  }
  std::memset(m_fwBuffer, 0, m_nFwBufferSize);
  // An image beyond the buffer cannot be held; the job reports it as a load
  // failure instead of reading past the buffer.
  if (m_nFwSize > m_nFwBufferSize || !ReadFileToBuffer(path, m_fwBuffer, m_nFwSize)) {
    DebugPrint(L"%s -> Read fw binary from file %s fail\n", where, path.GetString());
    m_nFwSize = 0;
    return 0;
  }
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
