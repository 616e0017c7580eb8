// The operating system as the machine describes it: Windows version, language,
// code page, bitness, names, network adapters, ACPI tables and drive letters.
// The Win32 functions of the platform report these; the machine supplies them.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace platform::machine {

struct NetworkAdapter {
  std::string name;  // adapter name, a GUID text "{...}"
  std::wstring description;
  std::wstring friendlyName;
  std::vector<BYTE> mac;  // physical address (usually 6 bytes)
  DWORD ifType = 6;       // IF_TYPE_ETHERNET_CSMACD
  DWORD ifIndex = 0;
  bool up = true;
};

struct AcpiTable {
  DWORD signature = 0;  // 'MCFG' as EnumSystemFirmwareTables lists it
  std::vector<BYTE> bytes;
};

struct OsFacts {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  DWORD platformId = 2;  // VER_PLATFORM_WIN32_NT
  std::wstring csdVersion;
  WORD servicePackMajor = 0;
  WORD servicePackMinor = 0;
  WORD suiteMask = 0x0100;  // VER_SUITE_SINGLEUSERTS
  BYTE productType = 1;     // VER_NT_WORKSTATION
  LANGID uiLanguage = 0x0409;
  UINT ansiCodePage = 1252;
  bool os64Bit = true;
  bool wow64Process = true;  // the program runs as a 32-bit process
  bool elevated = true;      // the process holds administrator rights
  // Privileges the user's token lacks ("SeShutdownPrivilege"): enabling one
  // leaves it disabled (AdjustTokenPrivileges: ERROR_NOT_ALL_ASSIGNED).
  std::vector<std::wstring> deniedPrivileges;
  std::wstring computerName = L"FLASHWRIGHT-PC";
  std::wstring windowsDirectory = L"C:\\Windows";
  std::wstring systemDirectory = L"C:\\Windows\\system32";
  std::wstring programFolder = L"C:\\Program Files\\Flashwright\\";
  std::wstring programFile = L"Flashwright.exe";
  // 'C' -> host folder (absolute).
  std::map<WCHAR, std::filesystem::path> drives;
  std::optional<double> clockScale;  // only when the machine sets one
  LONG timeZoneBias = 0;             // minutes, local = UTC - bias
  bool captureDebug = false;
  std::vector<NetworkAdapter> adapters;
  std::vector<AcpiTable> acpiTables;
};

}  // namespace platform::machine
