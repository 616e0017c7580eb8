// Two drives in one run of the program: the flow request runs the selected
// drive; once its flow passed, the person chooses the second drive in the
// device list and presses Update, and the second flow runs in the same
// process. The drives run a whole system, so the program chooses the
// package's configuration by their size for both, and that configuration
// is the template: the program generates it from the drive's flash, the
// QC1600 for every drive, the QC1800 once for the run (its full firmware
// answers the read-ID in its own block), and the QC1800's second drive gets
// that generation's values over the template its selection loads again. Drives of full size keep
// their own serial numbers, so the process's range stays where it was.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "flow_machine_qc1600.h"
#include "flow_machine_qc1800.h"
#include "le_words.h"
#include "sata_flow_support.h"
#include "step_texts.h"

namespace road_test {
namespace {

using test_support::LeWordAt;
using test_support::NumberedSteps;

constexpr DWORD kVendor = 0x041D2010;
constexpr DWORD kFlashType = 0x18A25;
constexpr DWORD kMapping = 0x01300106;  // the three chips the program found
// The flash-type and mapping words in the drive's NOR (its SPI settings).
constexpr std::size_t kSpiSettingsAt = 0xBFC7FFE0 - 0xBFC40000;
// Each flow's end: the window clears the recovery set the flow kept.
constexpr char kFlowEnded[] = "CFlashwrightDlg::ClearRegeditInfo -> Clear regedit info done!";

struct TwoDriveRow {
  std::string name;
  test_support::MachineEdit drives;
  LlfPackage package;
  std::string templateName;
  std::vector<std::string> apLines;
  std::string partFolder;  // a copy of the package's folder, or empty
  std::string secondKey;
  std::string serials[2];   // the drives'
  std::string generator;    // the generation's log name
  std::size_t generations;  // of the configuration, over the run
  std::size_t readyLines;   // generations that found the configuration ready
  // Whether the chain leaves the flash-type and mapping words in the NOR's
  // settings sector (the QC1800's SPI settings).
  bool spiSettings;
  std::vector<std::string> steps;  // of both drives, in order
  friend void PrintTo(const TwoDriveRow& row, std::ostream* out) { *out << row.name; }
};

class SataTwoDrives : public ::testing::TestWithParam<TwoDriveRow> {};

TEST_P(SataTwoDrives, ThePersonTakesTheSecondDriveInTheSameRun) {
  const TwoDriveRow& row = GetParam();
  const test_support::MachineEdit drives = row.drives;
  FlowRoad road({[drives](nlohmann::json& machine) {
                   drives(machine);
                   AddSecondDrivePerson(machine);
                 },
                 row.package, kFlowAhciDisk});
  ASSERT_TRUE(road.Ready());
  const RoadMachine& machine = road.Machine();
  const std::filesystem::path folder = LlfFirmwareFolder(machine.ProgramFolder());
  ASSERT_TRUE(UseTemplateConfiguration(folder, row.templateName, row.apLines));
  // The package's folder also as the part the system block names.
  if (!row.partFolder.empty()) std::filesystem::copy(folder, folder.parent_path() / row.partFolder);
  const std::vector<BYTE> installed = FileBytes(folder / row.templateName);
  road.Mark();
  const ProgramEnd run =
      RunProgramUntil(machine, DebugShows(machine, kFlowEnded, 2,
                                          {kSataFailLabel, "-> not possible",
                                           "Label 1004: \"FW on device is already up to date!\""}));
  ASSERT_TRUE(run.reached) << road.Debug();
  const std::string debug = road.Debug();
  ASSERT_EQ(Occurrences(debug, kFlowEnded), 2u) << debug;
  // The label shows the pass once: the second flow's result is the same text.
  EXPECT_EQ(Occurrences(debug, kSataPassLabel), 1u);
  EXPECT_NE(debug.find("UserAction: choose entry 1 of control 1001\n"), std::string::npos);
  EXPECT_NE(debug.find("UserAction: click button 1005\n"), std::string::npos);
  EXPECT_EQ(road.StepTexts(), row.steps) << ::testing::PrintToString(road.StepTexts());
  EXPECT_EQ(Occurrences(debug, row.generator + " -> [DUT 0]\n"), row.generations);
  EXPECT_EQ(Occurrences(debug, row.generator + " -> [DUT 0] Config is ready\n"), row.readyLines);
  // Each generation found its lists loaded by the first.
  EXPECT_EQ(Occurrences(debug, "CTestThread::LoadTimeDriveInfo -> "), 1u);

  // The generated values went into the configuration's image; the
  // package's template on disk keeps its lines, the range its start.
  EXPECT_TRUE(IniKeepsItsLines(installed, FileBytes(folder / row.templateName), "SN000001"));
  // "config.bin" is the last drive's image: the second drive has the
  // generated words too.
  EXPECT_TRUE(ConfigBinHolds(FileBytes(machine.ProgramFolder() / "config.bin"), kVendor, kFlashType,
                             kMapping));
  // Each drive's configuration image carries its own serial number.
  const std::pair<std::string, std::string> serials[] = {{kFlowAhciDisk, row.serials[0]},
                                                         {row.secondKey, row.serials[1]}};
  for (const auto& [key, serial] : serials) {
    const std::vector<BYTE> image =
        SataDriveRam(machine.Folder(), key, kSataConfigAddress, 0x40 + serial.size());
    ASSERT_EQ(image.size(), 0x40 + serial.size()) << key;
    EXPECT_EQ(std::string(image.begin() + 0x40, image.end()), serial) << key;
    EXPECT_TRUE(ConfigBinHolds(SataDriveRam(machine.Folder(), key, kSataConfigAddress, 4096),
                               kVendor, kFlashType, kMapping))
        << key;
    if (!row.spiSettings) continue;
    const std::vector<BYTE> nor = FileBytes(machine.Folder() / "state" / key / "nor.bin");
    ASSERT_GE(nor.size(), kSpiSettingsAt + 8) << key;
    EXPECT_EQ(LeWordAt(nor, kSpiSettingsAt), kFlashType) << key;
    EXPECT_EQ(LeWordAt(nor, kSpiSettingsAt + 4), kMapping) << key;
  }
}

const std::vector<std::string> kDlMode = {"DL_MODE=1", "LOW_POWER=0x3"};

LlfPackage TemplatePackage(LlfPackage package) {
  package.fwSection = TemplateFwSection();
  return package;
}

// A whole system's chain with DL_MODE, from the LLF mode on; the
// generation that precedes it shows no text of its own.
std::vector<std::string> WholeSystemChain() {
  return NumberedSteps(
      0, {"Switch To Llf Mode  ->   Pass", "Set LLF Tag  -> Pass", "Reset Device  -> Pass",
          "Download Spi  -> Pass", "Set Flash Type  -> Pass", "Set LLF Tag  -> Pass",
          "Reset Device to SPI Code  -> Pass", "Check Flash Type  -> Pass",
          "Download banka1  -> Pass", "Load Configure File  -> Pass", "Download FC Table  -> Pass",
          "Llf Init -> Pass", "Do LLF  -> Pass"});
}

// The QC1800's whole-system chain without a DL-SPI loader; its generation
// found the configuration ready (the selection's generation made it).
std::vector<std::string> Qc1800Chain() {
  return NumberedSteps(
      0, {"Generate Config  -> Pass", "Switch To Llf Mode  ->   Pass", "Set LLF Tag  -> Pass",
          "Reset Device  -> Pass", "Download Spi  -> Pass", "Set Flash Type  -> Pass",
          "Set LLF Tag  -> Pass", "Reset Device to SPI Code  -> Pass", "Check Flash Type  -> Pass",
          "Download banka1  -> Pass", "Load Configure File  -> Pass", "Download FC Table  -> Pass",
          "Llf Init -> Pass", "Do LLF  -> Pass"});
}
// The second drive's selection finds the run's configuration ready.
constexpr char kSelectionGeneration[] = "-- Step 00 -- Generate Config  -> Pass";

INSTANTIATE_TEST_SUITE_P(
    Families, SataTwoDrives,
    ::testing::Values(TwoDriveRow{.name = "Qc1600",
                                  .drives = WithQc1600Sata({.wholeSystem = true, .count = 2}),
                                  .package = TemplatePackage(Qc1600Package(kDlMode)),
                                  .templateName = "config_1600.ini",
                                  .apLines = {"PRODUCT_TYPE=qrx4c95dl"},
                                  .partFolder = "B47R",
                                  .secondKey = kSecondQc1600Disk,
                                  .serials = {"QC16S0000001", "QC16S0000002"},
                                  .generator = "MPTestOperationQC1600Sata::AutoGenConfig",
                                  .generations = 2,
                                  .readyLines = 0,
                                  .spiSettings = false,
                                  .steps = Concat(WholeSystemChain(), WholeSystemChain())},
                      TwoDriveRow{.name = "Qc1800",
                                  .drives = WithQc1800Sata({.count = 2, .wholeSystem = true}),
                                  .package = TemplatePackage(Qc1800Package(kDlMode)),
                                  .templateName = "config_1100.ini",
                                  .apLines = {},
                                  .partFolder = "",
                                  .secondKey = kSecondQc1800Disk,
                                  .serials = {"QC18S0000001", "QC18S0000002"},
                                  .generator = "MPTestOperationQC1800Sata::AutoGenConfig",
                                  .generations = 4,
                                  .readyLines = 3,
                                  .spiSettings = true,
                                  .steps = Concat(Concat(Qc1800Chain(), {kSelectionGeneration}),
                                                  Qc1800Chain())}),
    RowName());

}  // namespace
}  // namespace road_test
