// The firmware files of a QC1200-line package that the update road takes:
// "bank_imem.ram" carrying its version and NAND type where the drive and
// the update read them, and the four tables the image puts after it. The
// sample package is generated from this at build time rather than kept as
// megabytes of binary, and tests write their packages with it too.
#pragma once

#include <filesystem>
#include <string>

struct Qc1200SampleFirmware {
  std::string version;   // 8 characters, "C1200R11"
  std::string nandType;  // 4 characters, as the image carries it
  bool dramLess = false;
};

// Writes the five files into `folder` (created when missing); false with
// the reason when the version or NAND type does not fit its field or a file
// cannot be written.
bool WriteQc1200SampleFirmware(const std::filesystem::path& folder,
                               const Qc1200SampleFirmware& firmware, std::string* error);
