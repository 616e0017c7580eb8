// Process tokens and privileges. The program runs as an administrator: every
// privilege it names exists and can be enabled.
#include <array>
#include <string_view>

#include "platform/kernel_object.h"
#include "platform/text.h"
#include "win/base.h"
#include "win/osinfo.h"

namespace {

class TokenObject : public platform::KernelObject {
 public:
  explicit TokenObject(DWORD access) : access_(access) {}
  [[nodiscard]] DWORD Access() const { return access_; }

 private:
  DWORD access_;
};

struct PrivilegeName {
  std::wstring_view name;
  DWORD luid;
};

// The well-known privilege values of Windows.
constexpr std::array<PrivilegeName, 12> kPrivileges = {{
    {L"SeIncreaseQuotaPrivilege", 5},
    {L"SeTcbPrivilege", 7},
    {L"SeSecurityPrivilege", 8},
    {L"SeTakeOwnershipPrivilege", 9},
    {L"SeLoadDriverPrivilege", 10},
    {L"SeSystemtimePrivilege", 12},
    {L"SeBackupPrivilege", 17},
    {L"SeRestorePrivilege", 18},
    {L"SeShutdownPrivilege", 19},
    {L"SeDebugPrivilege", 20},
    {L"SeChangeNotifyPrivilege", 23},
    {L"SeRemoteShutdownPrivilege", 24},
}};

bool KnownLuid(const LUID& luid) {
  if (luid.HighPart != 0) return false;
  for (const auto& privilege : kPrivileges) {
    if (privilege.luid == luid.LowPart) return true;
  }
  return false;
}

}  // namespace

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token) {
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (token == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  *token = platform::RegisterHandle(std::make_shared<TokenObject>(desiredAccess));
  return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid) {
  if (systemName != nullptr && systemName[0] != L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);  // no remote machines here
    return FALSE;
  }
  if (name == nullptr || luid == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const auto& privilege : kPrivileges) {
    if (platform::NamesEqualNoCase(privilege.name, name)) {
      luid->LowPart = privilege.luid;
      luid->HighPart = 0;
      return TRUE;
    }
  }
  SetLastError(ERROR_NO_SUCH_PRIVILEGE);
  return FALSE;
}

BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid) {
  const std::wstring wideSystem = systemName ? platform::AnsiToWide(systemName) : std::wstring();
  const std::wstring wideName = name ? platform::AnsiToWide(name) : std::wstring();
  return LookupPrivilegeValueW(systemName ? wideSystem.c_str() : nullptr,
                               name ? wideName.c_str() : nullptr, luid);
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState,
                           DWORD bufferLength, PTOKEN_PRIVILEGES previousState,
                           PDWORD returnLength) {
  auto object = platform::LookupHandleAs<TokenObject>(token);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((object->Access() & TOKEN_ADJUST_PRIVILEGES) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!disableAll && newState == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (previousState != nullptr) {
    // Nothing was enabled before: the previous state lists no privilege.
    const DWORD needed = sizeof(DWORD);
    if (returnLength == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *returnLength = needed;
    if (bufferLength < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    previousState->PrivilegeCount = 0;
  }
  bool allAssigned = true;
  if (!disableAll) {
    for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
      if (!KnownLuid(newState->Privileges[i].Luid)) allAssigned = false;
    }
  }
  // Success either way; the last error tells whether every privilege was held.
  SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
  return TRUE;
}
