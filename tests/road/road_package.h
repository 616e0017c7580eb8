// The firmware package a road machine's program finds in its folder
// (C:\Program Files\Flashwright\Res\): the package's configuration files as
// shipped, and a firmware file that carries its version and NAND code where
// the controller line's firmware carries them, with the tables the update
// image is assembled from.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace road_test {

struct PackageFirmware {
  std::string version;            // 8 characters
  std::string nandType = "R74B";  // as the package names it
  bool dramLess = false;          // where the firmware keeps its identification
};

// The firmware file's length for a controller with or without DRAM: the
// smallest whole number of KiB that holds its identification.
[[nodiscard]] std::size_t FirmwareFileBytes(bool dramLess);
// The length of the update image the program assembles from that file.
[[nodiscard]] std::size_t UpdateImageBytes(bool dramLess);

// Writes the package into `programFolder`; false when a file could not be
// written.
bool InstallPackage(const std::filesystem::path& programFolder, const PackageFirmware& firmware);

}  // namespace road_test
