// The QC1800's flows through the real program, from the flow request on a
// drive as shipped (SPI code, no system on its NAND) with the LLF package in
// the folder the program maps the drive to and a DL-SPI loader beside it.
// The controller programs the SPI image from its RAM; the CRC of the ROM
// code beside the download tag comes from the window, which computes it in
// its own thread while the worker waits in its request.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "flow_machine_qc1800.h"
#include "le_words.h"
#include "sata_flow_support.h"
#include "step_texts.h"

namespace road_test {
namespace {

using test_support::NumberedSteps;

constexpr DWORD kFlashType = 0x18A25;
constexpr DWORD kMapping = 0x01300106;
constexpr DWORD kNorWindow = 0xBFC40000;
constexpr DWORD kSettingsSector = 0xBFC7FE00;

using test_support::LeWordAt;

// The DL-SPI loader the chain looks for in the package folder: found, the
// chain programs the SPI image through the controller.
bool AddDlSpiLoader(const RoadMachine& machine) {
  std::ofstream loader(LlfFirmwareFolder(machine.ProgramFolder()) / "QC1800_banka1_llf_dlspi.ram",
                       std::ios::binary);
  loader << std::string(1024, '\x5A');
  return static_cast<bool>(loader.flush());
}

// The NOR as the chain leaves it: the image the controller programmed, the
// settings words with their tags, the low-power word, the CRC of the ROM
// code the window computed (of the package's image, 512-byte aligned
// already) and the download tag.
void ExpectProgrammedNor(const FlowRoad& road, const std::string& key = kFlowAhciDisk) {
  const std::filesystem::path state = road.Machine().Folder() / "state" / key;
  const std::vector<BYTE> nor = FileBytes(state / "nor.bin");
  const std::size_t sector = kSettingsSector - kNorWindow;
  ASSERT_GE(nor.size(), sector + 512);
  const std::vector<BYTE>& image = road.Images().spi;
  EXPECT_TRUE(std::equal(image.begin(), image.end(), nor.begin()));
  const auto crc = static_cast<DWORD>(crc32(0, image.data(), static_cast<uInt>(image.size())));
  EXPECT_EQ(LeWordAt(nor, sector + 384), crc);
  EXPECT_EQ(LeWordAt(nor, sector + 0x1E0), kFlashType);
  EXPECT_EQ(LeWordAt(nor, sector + 0x1E4), kMapping);
  EXPECT_EQ(LeWordAt(nor, sector + 0x1F0), 0x00046007u);
  EXPECT_EQ(LeWordAt(nor, sector + 0x1F8), 0x3u);
  EXPECT_EQ(std::vector<BYTE>(nor.begin() + sector + 508, nor.begin() + sector + 512),
            (std::vector<BYTE>{0x55, 0xAA, 0x55, 0xAA}));
  EXPECT_NE(road.Debug().find("CFlashwrightDlg::GetROMCodeCrcValue -> ROM CRC: 0x"),
            std::string::npos);
}

// The program's run from the flow request, a DL-SPI loader beside the
// package, until the flow shows its pass.
::testing::AssertionResult PassesFromTheFlowRequest(FlowRoad& road) {
  if (!road.Ready() || !AddDlSpiLoader(road.Machine())) {
    return ::testing::AssertionFailure() << "no machine or no loader";
  }
  road.Mark();
  const ProgramEnd run =
      RunProgramUntil(road.Machine(), DebugGains(road.Machine(), kSataPassLabel));
  if (!run.reached) return ::testing::AssertionFailure() << road.Debug();
  ExpectSettledBefore(road.Debug(), kSataPassLabel);
  return ::testing::AssertionSuccess();
}

const std::vector<std::string> kSpiPart = {"Download Spi  -> Pass1", "Set Flash Type  -> Pass",
                                           "Set LLF Tag  -> Pass",
                                           "Reset Device to SPI Code  -> Pass"};
const std::vector<std::string> kLlfPart = {
    "Check Flash Type  -> Pass",  "Download banka1  -> Pass", "Load Configure File  -> Pass",
    "Download FC Table  -> Pass", "Llf Init -> Pass",         "Do LLF  -> Pass"};

// The vendor requests of the normal chain with DL_MODE, in order: the mode
// reads of the start; the LLF tag and the reboot into the ROM code; the
// pins and the mode bits that release the NOR and the LLF mode; the four
// NOR quarters erased, the image staged in RAM, the controller's
// programming; the tag sector read and written with the CRC, the image and
// the tag sector compared; the settings words, the LLF tag, the reboot into
// the new SPI code; then the LLF part (flash type, banka1, configuration,
// the four tables, LLF init and its polls, bank image, LLF and its polls).
const std::vector<std::string> kNormalRequests = {"fa/00 ff501098",
                                                  "fa/00 ff501098",
                                                  "fa/00 ff501018",
                                                  "fa/00 ff501020",
                                                  "fb/00 ff501024",
                                                  "fc/01 00000000",
                                                  "fa/00 ff500c04",
                                                  "fb/00 ff500c04",
                                                  "fa/00 ff500c08",
                                                  "fa/00 ff500c00",
                                                  "fb/00 ff500c00",
                                                  "fa/00 ff501020",
                                                  "fb/00 ff501020",
                                                  "fc/04",
                                                  "fc/00 00000000",
                                                  "fc/00 00000000",
                                                  "fc/00 00000000",
                                                  "fc/00 00000000",
                                                  "fb/01 80100000",
                                                  "fb/01 80100200",
                                                  "fb/01 80100400",
                                                  "fb/01 80100600",
                                                  "fb/01 80100800",
                                                  "fb/01 80100a00",
                                                  "fb/01 80100c00",
                                                  "fb/01 80100e00",
                                                  "fb/01 80101000",
                                                  "fb/01 80101200",
                                                  "fb/01 80101400",
                                                  "fb/01 80101600",
                                                  "fc/07",
                                                  "fa/01 bfc7fe00",
                                                  "fb/01 bfc7fe00",
                                                  "fa/01 bfc40000",
                                                  "fa/01 bfc40200",
                                                  "fa/01 bfc40400",
                                                  "fa/01 bfc40600",
                                                  "fa/01 bfc40800",
                                                  "fa/01 bfc40a00",
                                                  "fa/01 bfc40c00",
                                                  "fa/01 bfc40e00",
                                                  "fa/01 bfc41000",
                                                  "fa/01 bfc41200",
                                                  "fa/01 bfc41400",
                                                  "fa/01 bfc41600",
                                                  "fa/01 bfc7fe00",
                                                  "fa/00 ff501018",
                                                  "fa/00 ff501020",
                                                  "fa/01 bfc7fe00",
                                                  "pieces bfc7fe00 x1",
                                                  "fb/00 ff501024",
                                                  "fc/01 00000000",
                                                  "fa/00 ff501020",
                                                  "fa/00 a003ffe0",
                                                  "fa/00 a003ffe4",
                                                  "pieces 80100000 x8",
                                                  "pieces c000fda0 x8",
                                                  "pieces c000c800 x4",
                                                  "fc/47",
                                                  "fa/41",
                                                  "pieces cfff0000 x400",
                                                  "fc/46",
                                                  "fa/41"};

struct RouteRow {
  std::string name;
  Qc1800SataDrives drives;
  std::string key;
  friend void PrintTo(const RouteRow& row, std::ostream* out) { *out << row.name; }
};

class Qc1800SataFlow : public ::testing::TestWithParam<RouteRow> {};

// The same chain and requests whether the drive sits on an AHCI port or
// behind the USB-SATA bridge.
TEST_P(Qc1800SataFlow, NormalChainProgramsTheSpiWithTheWindowsCrc) {
  const RouteRow& row = GetParam();
  const LlfPackage package = Qc1800Package({"DL_MODE=1", "LOW_POWER=0x3"});
  FlowRoad road({WithQc1800Sata(row.drives), package, row.key});
  ASSERT_TRUE(PassesFromTheFlowRequest(road));
  const RoadMachine& machine = road.Machine();
  EXPECT_EQ(
      road.StepTexts(),
      NumberedSteps(0, Concat(Concat({"Generate Config  -> Pass", "Set LLF Tag  -> Pass",
                                      "Reset Device  -> Pass", "Switch To Llf Mode  ->   Pass"},
                                     kSpiPart),
                              kLlfPart)));
  EXPECT_EQ(road.Requests(), kNormalRequests);
  // One result, no state kept, no task, no power-off.
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);

  ExpectProgrammedNor(road, row.key);
  // With DL_MODE the settings went to the SPI flash: no OTP word was burnt.
  EXPECT_FALSE(std::filesystem::exists(machine.Folder() / "state" / row.key / "efuse.bin"));

  // The configuration the chain found ready: the INI names the range's next
  // serial number; "config.bin" carries the package's values.
  const std::filesystem::path folder = LlfFirmwareFolder(machine.ProgramFolder());
  const std::vector<BYTE> stored = FileBytes(folder / kLlfConfigName);
  const std::string storedText(stored.begin(), stored.end());
  EXPECT_NE(storedText.find("SERIAL_NUM_START=SN000002\r\n"), std::string::npos) << storedText;
  EXPECT_NE(storedText.find("0x00C_4_SYS_BANKMAPPING=0x01300106\r\n"), std::string::npos);
  EXPECT_TRUE(ConfigBinHolds(FileBytes(machine.ProgramFolder() / "config.bin"), 0x041D2010,
                             kFlashType, kMapping));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, Qc1800SataFlow,
    ::testing::Values(RouteRow{"OnAnAhciPort", {}, kFlowAhciDisk},
                      RouteRow{"BehindTheBridge", {.usbBridge = true}, kFlowUsbBridge}),
    RowName());

struct WholeSystemRow {
  std::string name;
  std::vector<std::string> fwSection;  // beside the package's
  bool norLocked;
  bool switches;  // the chain switches into the LLF mode first
  friend void PrintTo(const WholeSystemRow& row, std::ostream* out) { *out << row.name; }
};

class Qc1800WholeSystemFlow : public ::testing::TestWithParam<WholeSystemRow> {};

// A drive that runs its full firmware: the request reads its system block,
// finds the package's folder and configuration and accepts that (step 0 of
// the request), then the whole-system chain: into the LLF mode unless the
// package's LLFMode is 9, the LLF tag and the reboot, the SPI image, the
// settings and the LLF part.
TEST_P(Qc1800WholeSystemFlow, RunsTheWholeSystemChain) {
  const WholeSystemRow& row = GetParam();
  LlfPackage package = Qc1800Package({"DL_MODE=1", "LOW_POWER=0x3"});
  package.fwSection.insert(package.fwSection.end(), row.fwSection.begin(), row.fwSection.end());
  FlowRoad road(
      {WithQc1800Sata({.wholeSystem = true, .norLocked = row.norLocked}), package, kFlowAhciDisk});
  ASSERT_TRUE(PassesFromTheFlowRequest(road));
  std::vector<std::string> chain = {"Generate Config  -> Pass"};
  if (row.switches) chain.emplace_back("Switch To Llf Mode  ->   Pass");
  chain = Concat(Concat(Concat(chain, {"Set LLF Tag  -> Pass", "Reset Device  -> Pass"}), kSpiPart),
                 kLlfPart);
  EXPECT_EQ(road.StepTexts(),
            Concat({"-- Step 00 -- Generate Config  -> Pass"}, NumberedSteps(0, chain)));
  EXPECT_NE(road.Debug().find("MPTestOperationQC1800Sata::StartMPWholeSystemWithoutBridge -> "
                              "[DUT 0] LLF Mode: " +
                              std::string(row.switches ? "0" : "9") + "\n"),
            std::string::npos);
  // From the NOR's erase on the requests are the normal chain's; before it
  // the mode bits are written only where the chain switches.
  const std::vector<std::string> requests = road.Requests();
  const auto erase = std::find(requests.begin(), requests.end(), "fc/00 00000000");
  const auto normalErase =
      std::find(kNormalRequests.begin(), kNormalRequests.end(), "fc/00 00000000");
  EXPECT_EQ(std::vector<std::string>(erase, requests.end()),
            std::vector<std::string>(normalErase, kNormalRequests.end()));
  EXPECT_EQ(std::find(requests.begin(), erase, "fb/00 ff501020") != erase, row.switches);
  ExpectProgrammedNor(road);
}

INSTANTIATE_TEST_SUITE_P(LlfModes, Qc1800WholeSystemFlow,
                         ::testing::Values(
                             // The package's drives need no switch: their NOR is open.
                             WholeSystemRow{"LlfMode9", {"LLFMode=9"}, false, false},
                             // Without LLFMode the chain releases the locked NOR first.
                             WholeSystemRow{"WithoutLlfMode", {}, true, true}),
                         RowName());

struct OtpRow {
  std::string name;
  std::string programEfuse;
  std::string failedStep;
  friend void PrintTo(const OtpRow& row, std::ostream* out) { *out << row.name; }
};

class Qc1800OtpFlow : public ::testing::TestWithParam<OtpRow> {};

// Without DL_MODE a drive in its ROM code takes its settings from OTP: the
// SPI holds nothing to clear, and the OTP step (the check, or the writer
// with PROGRAM_EFUSE) fails at its first read, which the host's efuse
// access does not serve for this controller. The flow ends there.
TEST_P(Qc1800OtpFlow, SettingsFromOtpFailAtTheFirstRead) {
  const OtpRow& row = GetParam();
  const LlfPackage package =
      Qc1800Package({"DL_MODE=0", "PROGRAM_EFUSE=" + row.programEfuse, "LOW_POWER=0x3"});
  FlowRoad road({WithQc1800Sata({.romCode = true}), package, kFlowAhciDisk});
  ASSERT_TRUE(road.Ready());
  road.Mark();
  const ProgramEnd run =
      RunProgramUntil(road.Machine(), DebugGains(road.Machine(), kSataFailLabel));
  ASSERT_TRUE(run.reached) << road.Debug();
  EXPECT_EQ(road.StepTexts(),
            NumberedSteps(0, {"Generate Config  -> Pass",
                              "Clear DL Tag and setting in SPI  -> Pass", row.failedStep}));
  EXPECT_FALSE(
      std::filesystem::exists(road.Machine().Folder() / "state" / kFlowAhciDisk / "efuse.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    ProgramEfuse, Qc1800OtpFlow,
    ::testing::Values(OtpRow{"Check", "0", "Check Flash Type  -> Read efuse fail"},
                      OtpRow{"Write", "1", "Set Flash Type  -> Read efuse fail"}),
    RowName());

// A QC1600 listed first and a QC1800 second, LAZY_MODE clear: the person
// chooses the QC1800 and presses Update, and its normal chain runs with the
// DL-SPI loader. Beside the QC1800's ROM file lies a QC1600.bin of other
// bytes, the file of the first drive's family. `clockScale` is the
// machine's speed.
FlowRoad SelectedQc1800Road(int clockScale) {
  return FlowRoad({[clockScale](nlohmann::json& machine) {
                     WithQc1600ThenQc1800Sata()(machine);
                     AddSecondEntryPerson(machine);
                     machine["clock"]["scale"] = clockScale;
                   },
                   Qc1800Package({"DL_MODE=1", "LOW_POWER=0x3"}),
                   kSecondQc1800Disk,
                   {{"SUPPORT_NOT_WS", "1"}}});
}

bool AddFirstFamilysRomFile(const RoadMachine& machine) {
  std::ofstream decoy(LlfFirmwareFolder(machine.ProgramFolder()) / "QC1600.bin", std::ios::binary);
  decoy << std::string(3000, '\x16');
  return static_cast<bool>(decoy.flush());
}

// The settings sector of the QC1800's NOR.
std::vector<BYTE> SecondDrivesSector(const FlowRoad& road) {
  const std::vector<BYTE> nor =
      FileBytes(road.Machine().Folder() / "state" / kSecondQc1800Disk / "nor.bin");
  const std::size_t sector = kSettingsSector - kNorWindow;
  if (nor.size() < sector + 512) return {};
  return {nor.begin() + static_cast<std::ptrdiff_t>(sector),
          nor.begin() + static_cast<std::ptrdiff_t>(sector + 512)};
}

// The CRC beside the tag is the one of the selected drive's ROM file,
// QC1800.bin, not of the first drive's family.
TEST(Qc1800BesideAQc1600, TheNorGetsTheCrcOfTheSelectedDrivesRomFile) {
  FlowRoad road = SelectedQc1800Road(100);
  ASSERT_TRUE(road.Ready() && AddDlSpiLoader(road.Machine()) &&
              AddFirstFamilysRomFile(road.Machine()));
  road.Mark();
  const ProgramEnd run = RunProgramUntil(
      road.Machine(), DebugShows(road.Machine(), kSataPassLabel, 1, {kSataFailLabel}));
  ASSERT_TRUE(run.reached) << road.Debug();
  const std::string debug = road.Debug();
  EXPECT_NE(debug.find("UserAction: choose entry 1 of control 1001\n"), std::string::npos);
  ASSERT_NE(debug.find(kSataPassLabel), std::string::npos) << debug;
  EXPECT_NE(debug.find("-- Step 04 -- Download Spi  -> Pass1"), std::string::npos);
  const std::vector<BYTE>& image = road.Images().spi;
  const auto crc = static_cast<DWORD>(crc32(0, image.data(), static_cast<uInt>(image.size())));
  const std::vector<BYTE> sector = SecondDrivesSector(road);
  ASSERT_EQ(sector.size(), 512u);
  EXPECT_EQ(LeWordAt(sector, 384), crc);
  EXPECT_EQ(std::vector<BYTE>(sector.begin() + 508, sector.end()),
            (std::vector<BYTE>{0x55, 0xAA, 0x55, 0xAA}));
}

// The ROM file gone once the image is in the controller's RAM, before the
// window computes its CRC: the window has none to give, the download fails
// with its text before it writes the tag, and the host's download after it
// finds no image either. The NOR's settings sector stays as the erase left
// it: no tag, no CRC. The machine runs slower, for the file to go in time.
TEST(Qc1800BesideAQc1600, WithoutItsRomFileTheDownloadWritesNoTag) {
  FlowRoad road = SelectedQc1800Road(5);
  ASSERT_TRUE(road.Ready() && AddDlSpiLoader(road.Machine()) &&
              AddFirstFamilysRomFile(road.Machine()));
  const std::filesystem::path romFile =
      LlfFirmwareFolder(road.Machine().ProgramFolder()) / "QC1800.bin";
  road.Mark();
  const RoadMachine& machine = road.Machine();
  const std::size_t from = machine.DebugOutput().size();
  const ProgramEnd run = RunProgramUntil(machine, [&machine, &romFile, from] {
    const std::string output = machine.DebugOutput(from);
    // Staged: the first programming from RAM is under way.
    if (output.find("DownloadSpiNew -> [DUT 0] DL SPI 1 / ") != std::string::npos) {
      std::error_code ignored;
      std::filesystem::remove(romFile, ignored);
    }
    return output.find(kSataFailLabel) != std::string::npos ||
           output.find(kSataPassLabel) != std::string::npos;
  });
  ASSERT_TRUE(run.reached) << road.Debug();
  const std::string debug = road.Debug();
  EXPECT_NE(debug.find(kSataFailLabel), std::string::npos) << debug;
  EXPECT_NE(debug.find("MPTestOperationQC1800Sata::DownloadSpiNew -> [DUT 0] No ROM code CRC\n"),
            std::string::npos);
  EXPECT_EQ(debug.find("CFlashwrightDlg::GetROMCodeCrcValue -> ROM CRC: "), std::string::npos);
  const std::vector<std::string> steps = road.StepTexts();
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[steps.size() - 2], "-- Step 04 -- Download Spi  -> Fail");
  EXPECT_EQ(steps.back(),
            "-- Step 04 -- Download Spi  -> Check file(C:\\Program "
            "Files\\Flashwright\\Res\\LLF\\LLFPKG01\\R74B\\QC1800.bin) fail");
  EXPECT_EQ(SecondDrivesSector(road), std::vector<BYTE>(512, 0xFF));
}

}  // namespace
}  // namespace road_test
