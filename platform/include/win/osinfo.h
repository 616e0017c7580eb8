// Facts about the operating system and the program: version, bitness,
// languages, directories, the computer name, firmware tables, privileges,
// the program's version resource and run-time lookup of kernel32 functions.
// The simulated PC answers them from its machine description.
#pragma once

#include "platform/api.h"

#include "win/types.h"
#include "winerror.h"

// ---- Version ---------------------------------------------------------------

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

typedef OSVERSIONINFOW OSVERSIONINFO;
typedef OSVERSIONINFOEXW OSVERSIONINFOEX;
typedef LPOSVERSIONINFOW LPOSVERSIONINFO;

// The ANSI records hold 128 bytes of text, the wide ones 128 WCHARs.
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);
static_assert(sizeof(OSVERSIONINFOW) == 20 + 128 * sizeof(WCHAR));
static_assert(sizeof(OSVERSIONINFOEXW) == 20 + 128 * sizeof(WCHAR) + 8);

#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

// A program without a compatibility manifest sees Windows 8 (6.2.9200) on
// every later Windows, as the real GetVersionEx reports.
PLATFORM_API BOOL GetVersionExW(LPOSVERSIONINFOW versionInfo);
PLATFORM_API BOOL GetVersionExA(LPOSVERSIONINFOA versionInfo);
#define GetVersionEx GetVersionExW

// ---- Bitness and processor -------------------------------------------------

PLATFORM_API BOOL IsWow64Process(HANDLE process, PBOOL wow64Process);

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664

typedef struct _SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    } s;
  } u;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;
static_assert(sizeof(SYSTEM_INFO) == 48);

PLATFORM_API void GetSystemInfo(LPSYSTEM_INFO systemInfo);
PLATFORM_API void GetNativeSystemInfo(LPSYSTEM_INFO systemInfo);

// ---- Languages, directories, names -----------------------------------------

PLATFORM_API LANGID GetSystemDefaultUILanguage();
PLATFORM_API LANGID GetUserDefaultUILanguage();

// Both return the length without the terminator, or, when the buffer is too
// small, the size needed including it (buffer untouched).
PLATFORM_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
PLATFORM_API UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
#define GetSystemDirectory GetSystemDirectoryW
#define GetWindowsDirectory GetWindowsDirectoryW

#define MAX_COMPUTERNAME_LENGTH 15
PLATFORM_API BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
#define GetComputerName GetComputerNameW

// ---- Firmware tables ---------------------------------------------------------

// Provider and table IDs are the four characters read as a big-endian number
// ('ACPI' = 0x41435049); the signature list holds each table's four bytes in
// memory order ("MCFG"), and GetSystemFirmwareTable takes that order as a
// DWORD ('GFCM' = 0x4746434D for MCFG).
#define FIRMWARE_PROVIDER_ACPI 0x41435049UL
PLATFORM_API UINT EnumSystemFirmwareTables(DWORD provider, PVOID buffer, DWORD bufferSize);
PLATFORM_API UINT GetSystemFirmwareTable(DWORD provider, DWORD tableId, PVOID buffer,
                                         DWORD bufferSize);

// ---- Tokens and privileges ---------------------------------------------------

typedef struct _LUID {
  DWORD LowPart;
  LONG HighPart;
} LUID, *PLUID;

typedef struct _LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
} LUID_AND_ATTRIBUTES, *PLUID_AND_ATTRIBUTES;

typedef struct _TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[ANYSIZE_ARRAY];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;
static_assert(sizeof(LUID) == 8 && sizeof(LUID_AND_ATTRIBUTES) == 12);
static_assert(sizeof(TOKEN_PRIVILEGES) == 16);

#define TOKEN_ASSIGN_PRIMARY 0x0001
#define TOKEN_DUPLICATE 0x0002
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_QUERY 0x0008
#define TOKEN_QUERY_SOURCE 0x0010
#define TOKEN_ADJUST_PRIVILEGES 0x0020
#define TOKEN_ADJUST_GROUPS 0x0040
#define TOKEN_ADJUST_DEFAULT 0x0080
#define TOKEN_ALL_ACCESS 0x000F01FF

#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001L
#define SE_PRIVILEGE_ENABLED 0x00000002L
#define SE_PRIVILEGE_REMOVED 0x00000004L

#define SE_DEBUG_NAME L"SeDebugPrivilege"
#define SE_SHUTDOWN_NAME L"SeShutdownPrivilege"
#define SE_LOAD_DRIVER_NAME L"SeLoadDriverPrivilege"
#define SE_BACKUP_NAME L"SeBackupPrivilege"
#define SE_RESTORE_NAME L"SeRestorePrivilege"
#define SE_SYSTEMTIME_NAME L"SeSystemtimePrivilege"

// The token handle is closed with CloseHandle.
PLATFORM_API BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token);
PLATFORM_API BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid);
PLATFORM_API BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, PLUID luid);
#define LookupPrivilegeValue LookupPrivilegeValueW
PLATFORM_API BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState,
                                        DWORD bufferLength, PTOKEN_PRIVILEGES previousState,
                                        PDWORD returnLength);

// ---- The program's version resource ------------------------------------------

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_APP 0x00000001L

// Only the running program carries a version resource (its file version and
// build date come from the build); other files fail with
// ERROR_RESOURCE_TYPE_NOT_FOUND. String values: "\StringFileInfo\040904b0\"
// + CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
// OriginalFilename, ProductName, ProductVersion, BuildDate.
PLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
PLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
PLATFORM_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length);
#define GetFileVersionInfoSize GetFileVersionInfoSizeW
#define GetFileVersionInfo GetFileVersionInfoW
#define VerQueryValue VerQueryValueW

// ---- Modules -------------------------------------------------------------------

// Only kernel32 ("kernel32", "kernel32.dll", any case) is known, with the
// functions looked up at run time: EnumSystemFirmwareTables,
// GetSystemFirmwareTable, IsWow64Process. NULL (no name) is the program.
PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR moduleName);
#define GetModuleHandle GetModuleHandleW
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
