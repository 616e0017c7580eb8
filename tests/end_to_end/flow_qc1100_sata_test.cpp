// The QC1100 SATA flows through the real program on an AHCI port and behind
// a USB-SATA bridge. The line's chains run in one go: their resets reboot
// the drive and find it again within the run, and they end with the result
// alone (no device state, so no task and no power-off).
#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include "flow_fixture.h"
#include "step_texts.h"

namespace road_test {
namespace {

constexpr char kPassLabel[] =
    "Label 1004: \"New firmware is ready for device. Please power off and restart to take "
    "effect.\"";
constexpr char kFailLabel[] = "Label 1004: \"Device operation fail\"";
constexpr char kTemperature[] =
    "MPTestOperationQC1100Sata::CheckDeviceTemp -> Temperature data: 0x00050000, temperature: "
    "40.000000";

const std::vector<std::string> kLlfPhase = {"Check Flash Type  -> Pass", "Download banka1  -> Pass",
                                            "Load Configure File  -> Pass", "Llf Init -> Pass"};

using test_support::NumberedSteps;

struct SataRow {
  std::string name;
  Qc1100SataDrive drive;
  std::string key;
  std::vector<std::string> parameters;
  std::vector<std::string> steps;
  const char* end;
  bool llf;  // whether the LLF ran (and the temperature was read after it)
  friend void PrintTo(const SataRow& row, std::ostream* out) { *out << row.name; }
};

std::vector<std::string> Concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail);

// The vendor requests of a chain that ran its LLF, in order: the scans'
// edition reads, the entry's strap and mode reads, on a whole-system drive
// the format and erase of its NAND, the SPI phase with DL_MODE (the drive
// rebooted into its ROM code unless it runs it, the NOR erased, the SPI
// image and the settings words, the reboot into the new SPI code), then the
// LLF phase (the flash type from efuse where the NOR holds none) and the
// temperature after it. Both links carry the same requests.
std::vector<std::string> Requests(const SataRow& row) {
  const bool dlMode = row.parameters.front() == "DL_MODE=1";
  const bool wholeSystem = row.drive.wholeSystem;
  std::vector<std::string> requests;
  if (wholeSystem) requests = {"fa/40"};  // the scan reads its LLF information
  requests =
      Concat(requests, {"fa/00 ff501098", "fa/00 ff501098", "fa/00 ff501018", "fa/00 ff501020"});
  if (wholeSystem) {
    requests = Concat(requests, {"fc/04", "pieces 8021f000 x8",  // LLF mode, configuration
                                 "fc/47", "fa/41",               // LLF init, polls
                                 "fc/42", "fa/41"});             // NAND erase, polls
  }
  if (dlMode) {
    requests = Concat(requests, {"fa/00 ff501020"});
    if (!row.drive.romCode) requests = Concat(requests, {"fc/01 00000000"});  // into ROM code
    requests = Concat(requests, {"fc/00 00000000", "pieces bfc40000 x12",     // NOR erase, image
                                 "fa/01 bfc7fe00", "pieces bfc7fe00 x1",      // flash type
                                 "fa/01 bfc7fe00", "pieces bfc7fe00 x1",      // mapping
                                 "fc/01 00000000"});                          // into SPI code
  }
  // The flash type check reads the settings word where the running code
  // maps the NOR: SPI code at 0xA003FFE0, the ROM code at its own address.
  const bool inRomCode = row.drive.romCode && !dlMode;
  requests = Concat(requests, {"fa/00 ff501020", inRomCode ? "fa/00 bfc7ffe0" : "fa/00 a003ffe0"});
  if (!dlMode && row.drive.efuseFlashType != 0) {
    for (int access = 0; access < 4; ++access) {  // no type in the NOR: efuse word 4
      requests = Concat(requests, {"fb/00 ff501144", "fa/00 ff501144"});
    }
  }
  return Concat(requests, {"pieces 80100000 x8", "pieces 8021f000 x8",  // banka1, configuration
                           "fc/47", "fa/41",                            // LLF init, polls
                           "pieces 00100000 x2048",                     // bank image
                           "fc/46", "fa/41",                            // LLF all, polls
                           "fb/00 ff50100c", "fb/00 ff50100c", "fb/00 ff50100c",
                           "fb/00 ff50100c",    // sensor set-up over MDIO
                           "fa/00 ff5011a8"});  // temperature
}

std::vector<std::string> Concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class Qc1100SataFlow : public ::testing::TestWithParam<SataRow> {};

TEST_P(Qc1100SataFlow, RunsItsChainInOneGoAndKeepsNoState) {
  const SataRow& row = GetParam();
  FlowRoad road({WithQc1100Sata(row.drive), Qc1100SataPackage(row.parameters), row.key});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  road.Mark();
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, row.end));
  ASSERT_TRUE(run.reached) << road.Debug();
  if (std::string_view(row.end) == kPassLabel) ExpectSettledBefore(road.Debug(), kPassLabel);
  EXPECT_EQ(road.StepTexts(), row.steps);
  EXPECT_EQ(road.Debug().find(kTemperature) != std::string::npos, row.llf) << road.Debug();
  if (row.llf) {
    EXPECT_EQ(road.Requests(), Requests(row)) << ::testing::PrintToString(road.Requests());
  }
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
}

const std::vector<std::string> kDlModeChain =
    NumberedSteps(0, Concat({"Reset Device to ROM Code  -> Pass", "Download Spi  -> Pass",
                             "Set Flash Type  -> Pass", "Reset Device to SPI Code  -> Pass"},
                            kLlfPhase));
// A drive that boots its ROM code needs no reset into it.
const std::vector<std::string> kRomDlModeChain = [] {
  std::vector<std::string> chain = kDlModeChain;
  chain.front() = "-- Step 00 -- Reset Device to ROM Code  -> Already in rom mode";
  return chain;
}();
// A drive that runs its full firmware: its partitions cleared, its NAND
// formatted and erased, new SPI code, then the reset and the LLF phase.
const std::vector<std::string> kWholeSystemDlModeChain = NumberedSteps(
    0, Concat({"Clear Partition  -> Pass", "Switch To Llf Mode  ->   Pass",
               "Load Configure File  -> Pass", "Llf Init -> Pass", "Erase nand flash  -> Pass",
               "Reset Device to ROM Code  -> Pass", "Download Spi  -> Pass",
               "Set Flash Type  -> Pass", "Reset Device  -> Pass"},
              Concat(kLlfPhase, {"Do LLF  -> Pass"})));
const std::vector<std::string> kNoFlashType = {
    "-- Step 00 -- Check Flash Type  -> Can not get flash type, fail"};

INSTANTIATE_TEST_SUITE_P(
    Links, Qc1100SataFlow,
    ::testing::Values(
        SataRow{"AhciDlMode",
                {},
                kFlowAhciDisk,
                {"DL_MODE=1"},
                Concat(kDlModeChain, {"-- Step 08 -- Do LLF  -> Pass"}),
                kPassLabel,
                true},
        // The controller is above the limit after a good LLF.
        SataRow{"AhciHotController",
                {},
                kFlowAhciDisk,
                {"DL_MODE=1", "TEMPERATURE_LIMIT=39.5"},
                Concat(kDlModeChain, {"-- Step 08 -- Do LLF  -> Something wrong with controller"}),
                kFailLabel,
                true},
        // Without DL_MODE the LLF phase alone runs; a drive whose NOR and
        // efuse hold no flash type fails its first step.
        SataRow{
            "AhciWithoutDlMode", {}, kFlowAhciDisk, {"DL_MODE=0"}, kNoFlashType, kFailLabel, false},
        SataRow{"UsbDlMode",
                {.usbBridge = true},
                kFlowUsbBridge,
                {"DL_MODE=1"},
                Concat(kDlModeChain, {"-- Step 08 -- Do LLF  -> Pass"}),
                kPassLabel,
                true},
        // The factory burnt the flash type into efuse: the LLF phase
        // alone runs.
        SataRow{"UsbWithoutDlMode",
                {.usbBridge = true, .efuseFlashType = 0x18A25},
                kFlowUsbBridge,
                {"DL_MODE=0"},
                NumberedSteps(0, Concat(kLlfPhase, {"Do LLF  -> Pass"})),
                kPassLabel,
                true},
        SataRow{"AhciWholeSystemDlMode",
                {.wholeSystem = true},
                kFlowAhciDisk,
                {"DL_MODE=1"},
                kWholeSystemDlModeChain,
                kPassLabel,
                true},
        SataRow{"AhciRomDlMode",
                {.romCode = true},
                kFlowAhciDisk,
                {"DL_MODE=1"},
                Concat(kRomDlModeChain, {"-- Step 08 -- Do LLF  -> Pass"}),
                kPassLabel,
                true},
        SataRow{"UsbWholeSystemDlMode",
                {.usbBridge = true, .wholeSystem = true},
                kFlowUsbBridge,
                {"DL_MODE=1"},
                kWholeSystemDlModeChain,
                kPassLabel,
                true},
        SataRow{"UsbRomDlMode",
                {.usbBridge = true, .romCode = true},
                kFlowUsbBridge,
                {"DL_MODE=1"},
                Concat(kRomDlModeChain, {"-- Step 08 -- Do LLF  -> Pass"}),
                kPassLabel,
                true},
        SataRow{"AhciRomWithoutDlMode",
                {.efuseFlashType = 0x18A25, .romCode = true},
                kFlowAhciDisk,
                {"DL_MODE=0"},
                NumberedSteps(0, Concat(kLlfPhase, {"Do LLF  -> Pass"})),
                kPassLabel,
                true}),
    RowName());

}  // namespace
}  // namespace road_test
