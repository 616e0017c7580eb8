/*
 * Writes a firmware package into a program folder. It copies the shipped Res tree and writes a
 * mapping from the factory revision and NAND code to the package version. It writes the sample
 * firmware into Res/<version>/<nandFolder> and installs devcon. It returns the update image
 * length, or 0 after any failure. InstallDriverFolder also writes a small driver information file
 * for one hardware ID and two certificate files, both naming the provider.
 */
#include "road_package.h"

#include <fstream>
#include <string>
#include <system_error>

#include "Qc1200SampleFirmware.h"
#include "UpdateImage.h"
#include "sim/programs.h"

#ifndef FLASHWRIGHT_PACKAGE_DIR
#error "FLASHWRIGHT_PACKAGE_DIR names the package shipped in the source tree"
#endif

namespace road_test {
namespace {

// The provider the OFA driver's information file names, and the subject of
// the certificates that make it a trusted publisher.
constexpr char kOfaProvider[] = "Quenrix Drivers";

// The driver folder's devcon, the machine's own tool.
bool InstallDevcon(const std::filesystem::path& driverFolder) {
  // Installs both architectures' devcon; the first that fails ends the loop with false.
  for (const char* devcon : {"devcon_x64.exe", "devcon_x86.exe"}) {
    if (!sim::InstallProgram(driverFolder / devcon, "devcon")) return false;
  }
  return true;
}

bool WriteText(const std::filesystem::path& file, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // True only when every write and the flush succeeded.
  return static_cast<bool>(out.flush());
}

}  // namespace

std::uint64_t InstallPackage(const std::filesystem::path& programFolder,
                             const PackageFirmware& firmware) {
  const std::filesystem::path res = programFolder / "Res";
  std::error_code ec;
  std::filesystem::create_directories(res, ec);
  std::filesystem::copy(
      std::filesystem::path(FLASHWRIGHT_PACKAGE_DIR) / "Res", res,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
      ec);
  // Only the copy's error is checked here; 0 tells the caller the package is incomplete.
  if (ec) return 0;
  // The factory firmware maps to the package's; the package's own maps to
  // no folder, so a drive that runs it is up to date.
  {
    std::ofstream mapping(res / "fwversion_mapping.ini", std::ios::binary | std::ios::trunc);
    // For version "C1200R30" this writes "C1200R10\R74B=C1200R30".
    mapping << "[FWVERSION_MAPPING]\r\n"
            << kFactoryRevision << '\\' << firmware.nandType << '=' << firmware.version << "\r\n";
    if (!mapping.flush()) return 0;
  }
  const std::filesystem::path folder = res / firmware.version / firmware.nandFolder;
  std::string error;
  if (!WriteQc1200SampleFirmware(folder, {firmware.version, firmware.nandType, firmware.dramLess},
                                 &error)) {
    return 0;
  }
  if (!InstallDevcon(res / "Driver")) return 0;
  // For example, a bank_imem.ram of N bytes gives N + kImageTailBytes; an unreadable size gives 0.
  const std::uintmax_t firmwareBytes = std::filesystem::file_size(folder / "bank_imem.ram", ec);
  return ec ? 0 : firmwareBytes + kImageTailBytes;
}

bool InstallDriverFolder(const std::filesystem::path& programFolder,
                         const std::string& hardwareId) {
  const std::filesystem::path driver = programFolder / "Res" / "Driver";
  // The same text serves the X64 and X86 folders, with the hardware ID placed under
  // Models.NTamd64.
  const std::string inf = std::string("[Version]\r\nProvider=%QRX%\r\n[Models.NTamd64]\r\n") +
                          "%Desc%=Inst, " + hardwareId +
                          "\r\n[Inst.Services]\r\nAddService = nvme, 0x2, Svc\r\n" +
                          "[Strings]\r\nQRX = \"" + kOfaProvider + "\"\r\n";
  const std::string subject = std::string("Subject: CN=") + kOfaProvider + "\r\n";
  return InstallDevcon(driver) &&
         WriteText(driver / "inf" / "X64_Sign" / "Windows10" / "nvme.inf", inf) &&
         WriteText(driver / "inf" / "X86_Sign" / "Windows10" / "nvme.inf", inf) &&
         WriteText(driver / "Quenrix.cer", subject) &&
         WriteText(driver / "Quenrix_old.cer", subject);
}

}  // namespace road_test
