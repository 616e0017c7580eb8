// The LLF package a flow machine's program finds in its folder
// (C:\Program Files\Flashwright\Res\LLF\): the folder of the package's
// firmware version with the NAND code's folder in it, holding the one
// configuration the drive takes, the SPI image, the banka1 and bank images
// and the SPI unlock image; and the mapping that sends a drive reporting no
// firmware of its own (ROM or SPI code) to that folder. Each image is a
// pattern of its own and as short as the flows allow: the bank image ends
// just past the package version the program reads from it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "win/types.h"

namespace road_test {

inline constexpr char kLlfVersion[] = "LLFPKG01";
inline constexpr char kLlfNand[] = "R74B";
inline constexpr char kLlfConfigName[] = "config_UNIQUE.ini";

struct LlfPackage {
  std::string firmwareFile;                 // the SPI image, e.g. "QC1100.bin"
  std::string bankImageFile;                // e.g. "nvme_bank_dram_pm.ram"
  DWORD versionAt = 0;                      // where the bank image carries the package version
  std::string deviceVersion;                // the firmware the mapping's first entry names
  std::vector<std::string> testParameters;  // TEST_PARAMETER lines beside the fast waits
  bool fcTables = false;                    // the flash controller's four tables (the QC1200 line)
  std::string unlockFile = "unlock_spi_0.ram";  // the image that releases the SPI NOR
  std::vector<std::string> fwSection = {};      // FW_SECTION lines beside SmartInfo
  std::string nand = kLlfNand;                  // the NAND code's folder, the mapping's NAND part
  // A folder below it of the NAND that a running drive's system block names
  // (as the program reads it) with the same files; empty: none.
  std::string systemBlockNand = {};
};

// The images as the package holds them.
struct LlfImages {
  std::vector<BYTE> spi;
  std::vector<BYTE> banka1;
  std::vector<BYTE> bankImage;
  std::vector<BYTE> unlock;
  std::vector<BYTE> fcTable;  // each of the four, when the package has them
};
[[nodiscard]] LlfImages ImagesOf(const LlfPackage& package);

// The package for a QC1100 NVMe drive with these configuration lines.
[[nodiscard]] LlfPackage Qc1100NvmePackage(std::vector<std::string> testParameters);

// The package for a QC1100 SATA drive.
[[nodiscard]] LlfPackage Qc1100SataPackage(std::vector<std::string> testParameters);

// The package for a QC1200 NVMe drive, whose firmware keeps its version
// where the drive's DRAM flag says.
[[nodiscard]] LlfPackage Qc1200NvmePackage(bool dramLess, std::vector<std::string> testParameters);

// Writes the package into `programFolder`; false when a file could not be
// written.
bool InstallLlfPackage(const std::filesystem::path& programFolder, const LlfPackage& package);

// The LLF folder of the package's firmware, as the program names it.
[[nodiscard]] std::filesystem::path LlfFirmwareFolder(const std::filesystem::path& programFolder,
                                                      const std::string& nand = kLlfNand);

}  // namespace road_test
