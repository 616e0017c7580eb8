// GetVersionEx, bitness, processor, languages, directories, computer name.
#include <algorithm>
#include <cstring>

#include "platform/machine/services.h"
#include "platform/text.h"
#include "win/base.h"
#include "win/osinfo.h"

namespace {

// Every function here reads the machine's facts afresh on each call; nothing is cached in this
// file.
const platform::machine::OsFacts& Facts() { return platform::machine::Current().Os(); }

// What a program without a compatibility manifest is told.
void ReportedVersion(DWORD* major, DWORD* minor, DWORD* build) {
  const platform::machine::OsFacts& os = Facts();
  *major = os.major;
  *minor = os.minor;
  *build = os.build;
  // Any version at or above 6.2 is reported as 6.2 build 9200, while lower versions pass through
  // unchanged. For example, 10.0 comes out as 6.2/9200, and 6.1 stays 6.1 with its own build.
  if (os.major > 6 || (os.major == 6 && os.minor >= 2)) {
    *major = 6;
    *minor = 2;
    *build = 9200;
  }
}

// Copies text with its terminator when it fits; Windows' size rules.
UINT CopyDirectory(const std::wstring& text, LPWSTR buffer, UINT size) {
  // When the buffer is null or too small, the size including the terminator is returned and
  // nothing is written. On success the length without it is returned. For a 10-character path,
  // size 10 returns 11, and size 11 copies the path and returns 10.
  const UINT needed = static_cast<UINT>(text.size() + 1);
  if (buffer == nullptr || size < needed) return needed;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = L'\0';
  return needed - 1;
}

bool IsCurrentProcess(HANDLE process) { return process == GetCurrentProcess(); }

void FillSystemInfo(LPSYSTEM_INFO info, bool native) {
  std::memset(info, 0, sizeof *info);
  // Native callers get the OS bitness. Otherwise the result is 64-bit only when the OS is 64-bit
  // and the process is not WOW64. So a WOW64 process sees INTEL here but AMD64 from
  // GetNativeSystemInfo.
  const bool wide = native ? Facts().os64Bit : !Facts().wow64Process && Facts().os64Bit;
  info->u.s.wProcessorArchitecture =
      wide ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL;
  info->dwPageSize = 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info->lpMaximumApplicationAddress =
      reinterpret_cast<LPVOID>(wide ? 0x7FFFFFFEFFFFULL : 0x7FFEFFFFULL);
  // The processor mask has four bits set, matching the processor count of 4 reported on the next
  // line.
  info->dwActiveProcessorMask = 0xF;
  info->dwNumberOfProcessors = 4;
  info->dwProcessorType = wide ? PROCESSOR_AMD_X8664 : PROCESSOR_INTEL_PENTIUM;
  info->dwAllocationGranularity = 65536;
  info->wProcessorLevel = 6;
  info->wProcessorRevision = 0x9E0A;
}

}  // namespace

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  // The size must equal one of the two structure sizes exactly; the extended fields are written
  // only for the larger one.
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const platform::machine::OsFacts& os = Facts();
  ReportedVersion(&info->dwMajorVersion, &info->dwMinorVersion, &info->dwBuildNumber);
  info->dwPlatformId = os.platformId;
  // The array is cleared first and at most 127 characters are copied, so a terminating zero always
  // remains in the 128-element field.
  std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), L'\0');
  const std::size_t csd = std::min<std::size_t>(os.csdVersion.size(), 127);
  std::copy_n(os.csdVersion.begin(), csd, info->szCSDVersion);
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    ex->wServicePackMajor = os.servicePackMajor;
    ex->wServicePackMinor = os.servicePackMinor;
    ex->wSuiteMask = os.suiteMask;
    ex->wProductType = os.productType;
    ex->wReserved = 0;
  }
  return TRUE;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Always asks the wide function for the extended structure, so the service-pack and product
  // fields are available whichever size the caller passed.
  OSVERSIONINFOEXW wide{};
  wide.dwOSVersionInfoSize = sizeof wide;
  if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&wide))) return FALSE;
  info->dwMajorVersion = wide.dwMajorVersion;
  info->dwMinorVersion = wide.dwMinorVersion;
  info->dwBuildNumber = wide.dwBuildNumber;
  info->dwPlatformId = wide.dwPlatformId;
  const std::string csd = platform::WideToAnsi(wide.szCSDVersion);
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  // The converted text is truncated to one byte less than the field; the memset above supplies the
  // terminator.
  std::memcpy(info->szCSDVersion, csd.data(), std::min(csd.size(), sizeof info->szCSDVersion - 1));
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
    ex->wServicePackMajor = wide.wServicePackMajor;
    ex->wServicePackMinor = wide.wServicePackMinor;
    ex->wSuiteMask = wide.wSuiteMask;
    ex->wProductType = wide.wProductType;
    ex->wReserved = 0;
  }
  return TRUE;
}

// Only the current process can be asked about; any other handle fails before the output pointer is
// checked.
BOOL IsWow64Process(HANDLE process, PBOOL wow64Process) {
  if (!IsCurrentProcess(process)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (wow64Process == nullptr) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  *wow64Process = Facts().wow64Process ? TRUE : FALSE;
  return TRUE;
}

// A null pointer is ignored silently, and no last error is set.
void GetSystemInfo(LPSYSTEM_INFO systemInfo) {
  if (systemInfo != nullptr) FillSystemInfo(systemInfo, false);
}

void GetNativeSystemInfo(LPSYSTEM_INFO systemInfo) {
  if (systemInfo != nullptr) FillSystemInfo(systemInfo, true);
}

LANGID GetSystemDefaultUILanguage() { return Facts().uiLanguage; }
LANGID GetUserDefaultUILanguage() { return Facts().uiLanguage; }

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  return CopyDirectory(Facts().systemDirectory, buffer, size);
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
  return CopyDirectory(Facts().windowsDirectory, buffer, size);
}

// On overflow, *size receives the length including the terminator. On success it receives the
// length without it. For a 6-character name, *size 6 fails and becomes 7, while *size 7 copies the
// name and becomes 6.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring& name = Facts().computerName;
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = L'\0';
  *size = needed - 1;
  return TRUE;
}
