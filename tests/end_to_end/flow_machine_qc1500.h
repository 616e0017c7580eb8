// The QC1500 line's drives for the flows through the program: a QC1500 or
// QC1700 NVMe drive under the maker's OFA miniport on the flow machine
// (flow_machine.h), four channels of four CEs with the Micron part on CE 0
// of channels 0-3 and CE 1 of channel 0, its system block naming vendor word
// 0x4013; the line's LLF package; and the drive's OTP, read back between two
// runs of the program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "flow_machine.h"
#include "flow_package.h"

namespace road_test {

struct Qc1500LineDrive {
  bool qc1700 = false;     // the QC1700 (family 9); else the QC1500 (family 6)
  bool formatted = false;  // the system on its NAND: full firmware, full size
  // The system block's vendor word names no part of the line: the program
  // tells the part by the package's support list.
  bool unnamedPart = false;
};

[[nodiscard]] test_support::MachineEdit WithQc1500Line(const Qc1500LineDrive& drive);

// Another QC1500 in place of the flow's drive, which leaves the machine:
// "nvme2" on the next bus with disk 2 and a serial number of its own,
// running its ROM code (no download tag in its NOR, no system on its NAND).
inline constexpr char kOtherQc1500[] = "nvme2";
inline constexpr char kOtherQc1500Serial[] = "QC15B0000000002";
[[nodiscard]] test_support::MachineEdit AnotherQc1500InRomCode();

// The template's QC1200 (nvme1) made a drive of the line, DRAM-less as the
// line's chips are, for the update road (road_fixture.h).
[[nodiscard]] test_support::MachineEdit Qc1500LineOnTheRoad(bool qc1700);

// The package for the line's drive with these configuration lines; the
// bank image carries the package version where the line's program reads it.
[[nodiscard]] LlfPackage Qc1500LinePackage(bool qc1700, std::vector<std::string> testParameters);

// The settings of the line's packages: the flash type (tag nibble 5), the
// bank mapping (tag nibble 6), and the ROM configuration word the drive
// gets with them (the base value, the strap's address cycles and the flash
// type's SLC page shift).
inline constexpr DWORD kLineFlashType = 0x00018A25;
inline constexpr DWORD kLineBankMapping = 0x12345676;
inline constexpr DWORD kLineRomConfig = 0x00005007;

// The configuration of the padded part's flows: without DL_MODE, with
// PROGRAM_EFUSE.
[[nodiscard]] LlfPackage PaddedPartPackage(bool qc1700 = false);

// The line's QC1500 (or QC1700) in its full firmware, its part named by
// neither its firmware nor its system block, reporting the serial number
// `serial` in place of its own when one is given (a factory-blank drive's
// field holds NULs or blanks).
[[nodiscard]] test_support::MachineEdit PaddedPartDrive(
    const std::optional<std::string>& serial = std::nullopt, bool qc1700 = false);

// Makes the installed package tell the part by its support list: the
// mapping names the firmware `deviceVersion` without a part, and a support
// list in the version folder knows the drive's part only by its flash ID
// shifted one byte, its note naming the NAND folder `nand`; false when a
// file could not be written.
bool TellThePartBySupportList(const std::filesystem::path& programFolder,
                              const std::string& deviceVersion, const std::string& nand);

// The drive's 128 OTP bytes as its OTP registers give them, while no
// program runs; empty when the drive cannot be reached.
[[nodiscard]] std::vector<BYTE> DriveOtp(const std::filesystem::path& machineFolder,
                                         const std::string& key);

}  // namespace road_test
