// Process tokens and privileges. The program runs as an administrator: every
// privilege it names exists and can be enabled, except those the machine's
// user lacks (os.denied_privileges). The enabled privileges belong to the
// process's one token, whatever handle opened it.
#include <array>
#include <mutex>
#include <set>
#include <string_view>

#include "os/token_privileges.h"
#include "platform/kernel_object.h"
#include "platform/machine/services.h"
#include "platform/text.h"
#include "win/base.h"
#include "win/osinfo.h"

namespace {

// Stands for one token handle and keeps only the access mask requested when it was opened. The
// enabled privileges are not stored here but in the process-wide set from Enabled(), so every
// handle sees and changes the same privileges.
class TokenObject : public platform::KernelObject {
 public:
  explicit TokenObject(DWORD access) : access_(access) {}
  [[nodiscard]] DWORD Access() const { return access_; }

 private:
  DWORD access_;
};

// Pairs a privilege name with the low part of its LUID. The high part is left implicit as zero,
// and both NameOf and LookupPrivilegeValueW rely on that.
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

// The privilege's name, or empty for a value no privilege has.
std::wstring_view NameOf(const LUID& luid) {
  // Every table value sets only LowPart, so a nonzero HighPart can match nothing. For example,
  // LowPart 19 with HighPart 0 gives SeShutdownPrivilege, while LowPart 19 with HighPart 1 gives
  // empty.
  if (luid.HighPart != 0) return {};
  for (const auto& privilege : kPrivileges) {
    if (privilege.luid == luid.LowPart) return privilege.name;
  }
  return {};
}

// Reads the machine's deniedPrivileges list on each call and compares case-insensitively.
// AdjustTokenPrivileges treats a denied privilege like an unknown one: it is skipped and reported
// through ERROR_NOT_ALL_ASSIGNED.
bool Denied(std::wstring_view name) {
  for (const std::wstring& denied : platform::machine::Current().Os().deniedPrivileges) {
    if (platform::NamesEqualNoCase(denied, name)) return true;
  }
  return false;
}

// Holds the enabled LUID low parts for the whole process. The mutex keeps AdjustTokenPrivileges
// and IsEnabled from touching the set at the same time.
struct EnabledPrivileges {
  std::mutex mutex;
  std::set<DWORD> luids;
};

// A function-local static, so it is built on first use from either AdjustTokenPrivileges or
// IsEnabled.
EnabledPrivileges& Enabled() {
  static EnabledPrivileges enabled;
  return enabled;
}

}  // namespace

// Only the current-process pseudo-handle is accepted. Each call registers a new TokenObject, so
// two opens give two handles with their own access masks but one shared enabled set.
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

// A null or empty systemName means the local machine. Names are matched case-insensitively, so
// "seshutdownprivilege" yields LowPart 19 with HighPart 0.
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

// A null pointer is passed on as null, not as an empty string. This keeps the wide function's
// rules intact: a null name is rejected and a null systemName means local.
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
  // The access mask fixed at OpenProcessToken decides this; a handle opened without
  // TOKEN_ADJUST_PRIVILEGES can never adjust.
  if ((object->Access() & TOKEN_ADJUST_PRIVILEGES) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // newState may be null only when disableAll is set; in that case it is never read.
  if (!disableAll && newState == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // returnLength is required whenever previousState is given, and it is set even when the buffer
  // proves too small, so the caller learns the size to pass. For example, bufferLength 0 sets it
  // to 4 and fails. The set is untouched on these failures.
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
  EnabledPrivileges& enabled = Enabled();
  // The lock is held across the whole loop so IsEnabled never sees a request half applied.
  std::lock_guard lock(enabled.mutex);
  if (disableAll) {
    enabled.luids.clear();
  } else {
    for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& entry = newState->Privileges[i];
      const std::wstring_view name = NameOf(entry.Luid);
      // Unknown or denied entries are skipped while the others still apply. For example,
      // SeShutdownPrivilege enabled together with LowPart 99 puts 19 into the set, ignores 99, and
      // still returns TRUE, with the last error set to ERROR_NOT_ALL_ASSIGNED.
      if (name.empty() || Denied(name)) {
        allAssigned = false;
      } else if ((entry.Attributes & SE_PRIVILEGE_ENABLED) != 0) {
        enabled.luids.insert(entry.Luid.LowPart);
      } else {
        // An entry without SE_PRIVILEGE_ENABLED removes the privilege; removing one that was never
        // enabled changes nothing.
        enabled.luids.erase(entry.Luid.LowPart);
      }
    }
  }
  // Success either way; the last error tells whether every privilege was held.
  SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
  return TRUE;
}

namespace platform::privileges {

// The name is copied into a std::wstring because the lookup needs a terminated string. An unknown
// name gives false, and the lookup also sets ERROR_NO_SUCH_PRIVILEGE as the last error. A denied
// privilege is never in the set, so it also reads false.
bool IsEnabled(std::wstring_view name) {
  LUID luid{};
  const std::wstring text(name);
  if (!LookupPrivilegeValueW(nullptr, text.c_str(), &luid)) return false;
  EnabledPrivileges& enabled = Enabled();
  std::lock_guard lock(enabled.mutex);
  return enabled.luids.contains(luid.LowPart);
}

}  // namespace platform::privileges
