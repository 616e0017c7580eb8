// GetFileAttributesW/A, GetFileAttributesExW and SetFileAttributesW.
#include "file_facts.h"
#include "platform/text.h"
#include "win/base.h"
#include "win/file.h"

namespace {

using namespace platform::files;

// The facts of an existing name, or empty with the last error set.
[[nodiscard]] std::optional<FileFacts> ExistingFacts(LPCWSTR fileName) {
  // A null name fails with ERROR_PATH_NOT_FOUND, as in the other attribute calls.
  if (fileName == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  DWORD error = ERROR_SUCCESS;
  auto name = LookUpName(fileName, &error);
  if (!name) {
    SetLastError(error);
    return std::nullopt;
  }
  // The optional is returned whether it is empty or not; only the empty case sets the last error,
  // to path-not-found when a parent folder is missing and to file-not-found otherwise.
  if (!name->facts) SetLastError(name->NotFoundError());
  return name->facts;
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR fileName) {
  auto facts = ExistingFacts(fileName);
  // INVALID_FILE_ATTRIBUTES signals failure, and the reason is in the last error.
  return facts ? facts->attributes : INVALID_FILE_ATTRIBUTES;
}

DWORD GetFileAttributesA(LPCSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesW(platform::AnsiToWide(fileName).c_str());
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS infoLevel,
                          LPVOID fileInformation) {
  // Only the standard info level is filled; any other level is refused before the name is looked
  // up.
  if (infoLevel != GetFileExInfoStandard) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto facts = ExistingFacts(fileName);
  if (!facts) return FALSE;
  // The name is looked up before the output pointer is checked, so a missing file reports
  // not-found even with a null buffer.
  if (fileInformation == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(fileInformation);
  data->dwFileAttributes = facts->attributes;
  data->ftCreationTime = facts->creationTime;
  data->ftLastAccessTime = facts->lastAccessTime;
  data->ftLastWriteTime = facts->lastWriteTime;
  // The 64-bit size is split into high and low DWORDs; 0x100000005 gives high 1 and low 5.
  data->nFileSizeHigh = static_cast<DWORD>(facts->size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(facts->size & 0xFFFFFFFFu);
  return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes) {
  if (fileName == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  DWORD error = ERROR_SUCCESS;
  auto name = LookUpName(fileName, &error);
  if (!name) {
    SetLastError(error);
    return FALSE;
  }
  if (!name->facts) {
    SetLastError(name->NotFoundError());
    return FALSE;
  }
  // ApplyAttributes keeps only the read-only and archive bits of what is passed.
  error = ApplyAttributes(name->host, fileAttributes);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}
