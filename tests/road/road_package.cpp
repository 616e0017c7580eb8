/*
 * Builds the firmware package that a road test's program reads: the shipped Res tree copied in, a
 * synthetic firmware file, the devcon tools and the update tables. The firmware file is a byte
 * pattern with its feature words zeroed, and with the version text and NAND code written at the
 * offsets for a controller with or without DRAM. FirmwareFileBytes and UpdateImageBytes give the
 * lengths that tests expect from it.
 */
#include "road_package.h"

#include <fstream>
#include <system_error>
#include <vector>

#include "Qc1200FirmwareChecks.h"
#include "Qc1200UpdateImage.h"
#include "sim/programs.h"

#ifndef FLASHWRIGHT_PACKAGE_DIR
#error "FLASHWRIGHT_PACKAGE_DIR names the package shipped in the source tree"
#endif

namespace road_test {
namespace {

constexpr std::size_t kTableBytes = 512;

bool WriteBytes(const std::filesystem::path& file, const std::vector<unsigned char>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Text longer than width is cut and shorter text is padded with spaces; the caller must keep at +
// width within bytes.
void PutText(std::vector<unsigned char>& bytes, std::size_t at, const std::string& text,
             std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = i < text.size() ? text[i] : ' ';
}

}  // namespace

std::size_t FirmwareFileBytes(bool dramLess) {
  // The NAND code's 4 bytes end the identification, and that end is rounded up to whole KiB: an
  // end of 1025 becomes 2048, while 1024 stays 1024.
  const std::size_t end = (dramLess ? kNandTypeOffsetDramLess : kNandTypeOffsetDram) + 4;
  return (end + 1023) / 1024 * 1024;
}

std::size_t UpdateImageBytes(bool dramLess) {
  return FirmwareFileBytes(dramLess) + kImageTailBytes;
}

bool InstallPackage(const std::filesystem::path& programFolder, const PackageFirmware& firmware) {
  const std::filesystem::path res = programFolder / "Res";
  std::error_code ec;
  std::filesystem::create_directories(res, ec);
  std::filesystem::copy(
      std::filesystem::path(FLASHWRIGHT_PACKAGE_DIR) / "Res", res,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
      ec);
  // ec is checked after the copy, which sets it when the copy fails.
  if (ec) return false;

  std::vector<unsigned char> bank(FirmwareFileBytes(firmware.dramLess));
  // The value i * 31 + 7 wraps modulo 256, so neighbouring bytes differ (7, 38, 69, ...).
  for (std::size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<unsigned char>(i * 31 + 7);
  PutText(bank, firmware.dramLess ? kVersionOffsetDramLess : kVersionOffsetDram, firmware.version,
          8);
  PutText(bank, firmware.dramLess ? kNandTypeOffsetDramLess : kNandTypeOffsetDram,
          firmware.nandType, 4);
  // No feature words: the image declares no features the drive must match.
  for (DWORD at : {kSecondFeatureOffset, kFeatureOffset, kNandFeatureOffset}) {
    // A feature word that would run past the file's end is left out.
    if (at + 4 <= bank.size()) std::fill_n(bank.begin() + at, 4, 0);
  }
  if (!WriteBytes(res / "bank_imem.ram", bank)) return false;
  // The driver folder's devcon, the machine's own tool.
  for (const char* devcon : {"devcon_x64.exe", "devcon_x86.exe"}) {
    if (!sim::InstallProgram(res / "Driver" / devcon, "devcon")) return false;
  }
  // Each table file gets its own fill (0x11, then 0x22 and so on), so the tables can be told
  // apart.
  unsigned char fill = 0x11;
  for (const wchar_t* table : kUpdateTableFiles) {
    if (!WriteBytes(res / table, std::vector<unsigned char>(kTableBytes, fill))) return false;
    fill = static_cast<unsigned char>(fill + 0x11);
  }
  return true;
}

}  // namespace road_test
