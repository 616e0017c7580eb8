// What the SATA flows through the program share: the maker's drive model
// on the flow machines, the packages of the QC1600 line, a template
// configuration with the package's lists for the program to generate from,
// the person who takes the second drive of a run, and the checks of the
// files and memory a flow leaves (the package's INI, "config.bin", the
// configuration image in the drive's RAM).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "flow_package.h"
#include "road_machine.h"
#include "win/types.h"

namespace road_test {

// Where the SATA drives' configuration image goes in their RAM.
inline constexpr DWORD kSataConfigAddress = 0xC000FDA0;
inline constexpr char kSataPassLabel[] =
    "Label 1004: \"New firmware is ready for device. Please power off and restart to take "
    "effect.\"";
inline constexpr char kSataFailLabel[] = "Label 1004: \"Device operation fail\"";

// One of the maker's SATA drives as the stand-in models it.
struct MakerSataDrive {
  std::string family;  // "QC1600"
  std::string product;
  std::string revision;
  std::string serial;
  ULONGLONG sectors = 0;
  int edition = 1;
  bool formatted = false;  // a whole system on its NAND
  bool norLocked = true;
  bool bootsSpiCode = true;
  std::vector<std::pair<int, int>> chips;  // its NAND chips: (channel, CE)
};

// The drive's model, and the model as a disk on an AHCI port (no
// partitions) numbered `number`.
[[nodiscard]] nlohmann::json MakerSataModel(const MakerSataDrive& drive);
[[nodiscard]] nlohmann::json MakerSataPortDisk(DWORD number, const MakerSataDrive& drive,
                                               const nlohmann::json& model);
// The drive behind the USB-SATA bridge of root hub port 2 (kFlowUsbBridge),
// its disk named by the bridge as "<family> SATA 256GB", on a USB host
// controller of its own.
[[nodiscard]] nlohmann::json MakerSataBehindBridge(const MakerSataDrive& drive,
                                                   const nlohmann::json& model);

// The packages of the QC1600 and QC1800 flows with these TEST_PARAMETER
// lines; their configuration is ready (the Micron part's values).
[[nodiscard]] LlfPackage Qc1600Package(std::vector<std::string> lines);
[[nodiscard]] LlfPackage Qc1800Package(std::vector<std::string> lines);
// The package's FW_SECTION as a template holds it: the vendor number, flash
// type and bank mapping the program fills in, all 0, and one LUN a CE (the
// die mapping left to the program's defaults).
[[nodiscard]] std::vector<std::string> TemplateFwSection();

// Makes the package's one configuration the template the program looks for
// (`templateName`, with `apLines` in its AP_SECTION) and puts the NAND
// support and timing lists of the machines' Micron part beside it; false
// when a file could not be written.
bool UseTemplateConfiguration(const std::filesystem::path& folder, const std::string& templateName,
                              const std::vector<std::string>& apLines);

// A person who, once the first drive's flow shows its pass, chooses the
// second drive in the device list and, once the program has selected it,
// presses Update: the machine edit adds those actions.
void AddSecondDrivePerson(nlohmann::json& machine);
// A person who, once the program selected the first drive of its list,
// chooses the second and, once the program has selected that, presses
// Update (with LAZY_MODE clear the program starts nothing by itself).
void AddSecondEntryPerson(nlohmann::json& machine);
// Holds once the debugger output since now shows `text` `times` times, or
// shows one of `stops` (a failure) once.
[[nodiscard]] std::function<bool()> DebugShows(const RoadMachine& machine, const std::string& text,
                                               std::size_t times,
                                               const std::vector<std::string>& stops);
// How often `text` occurs in `in`.
[[nodiscard]] std::size_t Occurrences(const std::string& in, const std::string& text);

[[nodiscard]] std::vector<BYTE> FileBytes(const std::filesystem::path& path);
[[nodiscard]] std::vector<std::string> Concat(std::vector<std::string> head,
                                              const std::vector<std::string>& tail);

// `bytes` of a SATA drive's controller RAM from `address`, as its state
// folder keeps them (test_support::StateRam) while no program runs; empty
// when a page was never written.
[[nodiscard]] std::vector<BYTE> SataDriveRam(const std::filesystem::path& machineFolder,
                                             const std::string& key, DWORD address,
                                             std::size_t bytes);

// The package's INI as the flow left it: every line installed kept but the
// serial range's start, which reads `serialStart`.
[[nodiscard]] ::testing::AssertionResult IniKeepsItsLines(const std::vector<BYTE>& installed,
                                                          const std::vector<BYTE>& stored,
                                                          const std::string& serialStart);
// "config.bin": 4096 bytes with the vendor number, flash type and bank
// mapping words at 0x004, 0x008 and 0x00C.
[[nodiscard]] ::testing::AssertionResult ConfigBinHolds(const std::vector<BYTE>& configBin,
                                                        DWORD vendor, DWORD flashType,
                                                        DWORD mapping);

}  // namespace road_test
