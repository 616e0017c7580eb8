// The firmware package a road machine's program finds in its folder
// (C:\Program Files\Flashwright\Res\): the package's configuration files as
// shipped, the firmware in the sub-folder of the NAND that the drive's system
// block names under the folder of its version (written as the sample
// package's is), the mapping of the drive's factory firmware and NAND code to
// that folder, and the driver folder's devcon.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace road_test {

// The factory firmware of the templates' QC1200 drives.
inline constexpr char kFactoryRevision[] = "C1200R10";

struct PackageFirmware {
  std::string version;            // 8 characters
  std::string nandType = "R74B";  // the NAND code the templates' drives report
  bool dramLess = false;          // where the firmware keeps its identification
  // The firmware's sub-folder: the NAND the templates' drives' system block
  // names, as the update reads it (R74B read backwards).
  std::string nandFolder = "B47R";
};

// Writes the package into `programFolder`. Returns the length of the update
// image the program assembles from its firmware; 0 when a file could not be
// written.
std::uint64_t InstallPackage(const std::filesystem::path& programFolder,
                             const PackageFirmware& firmware);

// The whole driver folder of a package (Res\Driver\ in `programFolder`):
// devcon, the maker's OFA driver ("nvme") for the controller whose hardware
// ID `hardwareId` names ("PCI\VEN_1FAB&DEV_4C22"), and the certificates
// that make its provider a trusted publisher once certutil added them.
// False when a file could not be written.
bool InstallDriverFolder(const std::filesystem::path& programFolder, const std::string& hardwareId);

}  // namespace road_test
