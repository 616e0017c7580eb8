// The operating system as the machine describes it: Windows version, language,
// code page, bitness, names, network adapters, ACPI tables, drive letters and
// the clock. Read from machine.json's "os", "network_adapters", "acpi_tables",
// "drives", "volumes" (their letters) and "clock" sections.
#pragma once

#include <optional>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "win/types.h"

namespace sim {

struct NetworkAdapter {
  std::string name;              // adapter name, a GUID text "{...}"
  std::wstring description;
  std::wstring friendlyName;
  std::vector<BYTE> mac;         // physical address (usually 6 bytes)
  DWORD ifType = 6;              // IF_TYPE_ETHERNET_CSMACD
  DWORD ifIndex = 0;
  bool up = true;
};

struct AcpiTable {
  DWORD signature = 0;           // 'MCFG' as EnumSystemFirmwareTables lists it
  std::vector<BYTE> bytes;
};

struct OsFacts {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  DWORD platformId = 2;          // VER_PLATFORM_WIN32_NT
  std::wstring csdVersion;
  WORD servicePackMajor = 0;
  WORD servicePackMinor = 0;
  WORD suiteMask = 0x0100;       // VER_SUITE_SINGLEUSERTS
  BYTE productType = 1;          // VER_NT_WORKSTATION
  LANGID uiLanguage = 0x0409;
  UINT ansiCodePage = 1252;
  bool os64Bit = true;
  bool wow64Process = true;      // the program runs as a 32-bit process
  std::wstring computerName = L"FLASHWRIGHT-PC";
  std::wstring windowsDirectory = L"C:\\Windows";
  std::wstring systemDirectory = L"C:\\Windows\\system32";
  std::wstring programFolder = L"C:\\Program Files\\Flashwright\\";
  std::wstring programFile = L"Flashwright.exe";
  // 'C' -> host folder (absolute): the "drives" map, and every volume's
  // letter it leaves out on <machine>/volumes/<letter>.
  std::map<WCHAR, std::filesystem::path> drives;
  std::optional<double> clockScale;  // only when machine.json sets one
  LONG timeZoneBias = 0;         // minutes, local = UTC - bias
  bool captureDebug = false;
  std::vector<NetworkAdapter> adapters;
  std::vector<AcpiTable> acpiTables;

  // Reads the sections from machine.json; relative drive folders resolve
  // against the machine folder. Missing keys keep the defaults above.
  [[nodiscard]] static OsFacts FromJson(const nlohmann::json& machine,
                                        const std::filesystem::path& machineFolder);
};

// The machine whose OS facts the Win32 functions report (the current machine,
// or a test's override). Set by the machine loader.
[[nodiscard]] const OsFacts& CurrentOsFacts();
// Tests: answer from these facts instead of the current machine (nullptr restores).
void OverrideOsFacts(const OsFacts* facts);

// Builds an MCFG table with one allocation at `base` for buses start..end.
[[nodiscard]] std::vector<BYTE> BuildMcfgTable(ULONGLONG base, BYTE startBus, BYTE endBus);

}  // namespace sim
