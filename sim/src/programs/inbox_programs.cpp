/*
 * Lays down a new machine's inbox Windows tools and NVMe INF inside the host folders that stand
 * for its drives. HostFolder maps a Windows path through the machine's drive table.
 * InstallInboxPrograms writes each tool as a marker file through InstallProgram and writes the INF
 * text as a file.
 */
#include "inbox_programs.h"

#include <cwctype>
#include <fstream>
#include <system_error>

#include "sim/programs.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// "C:\Windows\system32" -> <drive C's folder>/Windows/system32; empty when
// the drive is not the machine's.
fs::path HostFolder(const platform::machine::OsFacts& os, const std::wstring& windowsPath) {
  // Needs a drive letter and colon. The letter is uppercased to match the drive table's keys.
  if (windowsPath.size() < 2 || windowsPath[1] != L':') return {};
  auto drive = os.drives.find(static_cast<WCHAR>(std::towupper(windowsPath[0])));
  if (drive == os.drives.end()) return {};
  fs::path host = drive->second;
  std::wstring rest = windowsPath.substr(2);
  // Splits at backslashes and skips empty parts, so "C:\Windows\\system32\" maps to
  // <drive>/Windows/system32.
  for (std::size_t start = 0; start < rest.size();) {
    std::size_t end = rest.find(L'\\', start);
    if (end == std::wstring::npos) end = rest.size();
    if (end > start) host /= fs::path(rest.substr(start, end - start));
    start = end + 1;
  }
  return host;
}

// Provider=%MSFT% resolves through [Strings] in ReadInfFile. PCI\CC_010802 is the model ID that
// InfNamesAnyId looks for, and AddService names stornvme.
constexpr char kStornvmeInf[] =
    "; stornvme.inf - Standard NVM Express Controller\r\n"
    "[Version]\r\n"
    "Signature=\"$WINDOWS NT$\"\r\n"
    "Class=SCSIAdapter\r\n"
    "Provider=%MSFT%\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%StdMfg%=Standard,NTamd64\r\n"
    "\r\n"
    "[Standard.NTamd64]\r\n"
    "%NVMe.DeviceDesc%=Stornvme_Inst, PCI\\CC_010802\r\n"
    "\r\n"
    "[Stornvme_Inst.Services]\r\n"
    "AddService = stornvme, 0x00000002, Stornvme_Service_Install\r\n"
    "\r\n"
    "[Strings]\r\n"
    "MSFT = \"Microsoft\"\r\n"
    "StdMfg = \"(Standard NVM Express Controllers)\"\r\n"
    "NVMe.DeviceDesc = \"Standard NVM Express Controller\"\r\n";

}  // namespace

void InstallInboxPrograms(const platform::machine::OsFacts& os) {
  const fs::path system = HostFolder(os, os.systemDirectory);
  std::error_code ec;
  // Does nothing when the drive is not mapped or the system folder already exists.
  if (system.empty() || fs::exists(system, ec)) return;
  for (const char* tool : {"cmd", "schtasks", "certutil", "pwrtest"}) {
    (void)InstallProgram(system / (std::string(tool) + ".exe"), tool);
  }
  const fs::path inf = HostFolder(os, os.windowsDirectory) / "INF";
  fs::create_directories(inf, ec);
  // Written in binary so the text's CRLF line ends stay as given.
  std::ofstream(inf / "stornvme.inf", std::ios::binary) << kStornvmeInf;
}

}  // namespace sim
