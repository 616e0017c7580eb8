// The QC1400 flows through the real program, from the flow request with the
// LLF package on a drive with no system on its NAND: in its ROM code on an
// AHCI port, and in its SPI code (EA mode) behind a USB-SATA bridge. The
// chain is edition C's of the QC1300 line with the QC1400's SPI download
// (NOR sectors 1-4 erased between the SPI controller's prepare and finish)
// and its settings words (low power at 0x1F8, then the end marker). The
// chain runs in one go and keeps no state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "flow_fixture.h"
#include "flow_machine_qc1400.h"
#include "le_words.h"
#include "sata_flow_support.h"
#include "step_texts.h"

namespace road_test {
namespace {

using test_support::LeWordAt;
using test_support::NumberedSteps;

constexpr DWORD kFlashType = 0x18A25;
constexpr DWORD kMapping = 0x101;
constexpr DWORD kLowPower = 0x3;
constexpr DWORD kNorWindow = 0xBFC40000;
constexpr DWORD kSettingsSector = 0xBFC7FE00;
constexpr DWORD kConfigAddress = 0x8021F000;  // where the configuration's image goes

const std::vector<std::string> kDownloadBody = {"Download Spi  -> Pass", "Set Flash Type  -> Pass",
                                                "Set LLF Tag  -> Pass",
                                                "Reset Device to SPI Code  -> Pass"};
const std::vector<std::string> kLlfPart = {
    "Check Flash Type  -> Pass",  "Download banka1  -> Pass", "Load Configure File  -> Pass",
    "Download FC Table  -> Pass", "Llf Init -> Pass",         "Do LLF  -> Pass"};

// The vendor requests of the chain, in order: the start's mode reads; in EA
// mode the LLF tag and the reboot into the ROM code; the switch to LLF mode
// (the mode pins, then the mode); the download: the SPI controller's
// preparation, NOR sectors 1-4 erased, the finish, the burst-write bit, the
// image and its tag; the settings sector and the end marker; the ROM
// configuration word; the LLF tag and the reboot into the new SPI code; the
// flash-type check (SPI code: the words at 0xA003FFE0); then banka1, the
// configuration, the four tables, LLF init, the bank image and the LLF.
std::vector<std::string> Requests(bool romCode) {
  std::vector<std::string> requests = {"fa/00 ff501098", "fa/00 ff501018", "fa/00 ff501098",
                                       "fa/00 ff501018", "fa/00 ff501020"};
  if (!romCode) requests = Concat(requests, {"fb/00 ff501024", "fc/01 00000000"});
  return Concat(requests, {"fa/00 ff500c04",
                           "fb/00 ff500c04",
                           "fa/00 ff500c08",
                           "fa/00 ff500c00",
                           "fb/00 ff500c00",
                           "fc/04",
                           "fa/00 ff501058",
                           "fb/00 ff501058",
                           "fb/00 ff501058",
                           "fb/00 ff501058",
                           "fa/00 ff501198",
                           "fb/00 ff501198",
                           "fa/00 ff501198",
                           "fa/00 bfc80008",
                           "fb/00 bfc80008",
                           "fa/00 bfc80008",
                           "fa/00 bfc80000",
                           "fb/00 bfc80000",
                           "fa/00 bfc80000",
                           "fc/00 00000000",
                           "fc/00 00000000",
                           "fc/00 00000000",
                           "fc/00 00000000",
                           "fa/00 ff501058",
                           "fb/00 ff501058",
                           "fa/00 ff501198",
                           "fb/00 ff501198",
                           "pieces bfc40000 x12",
                           "fa/01 bfc7fe00",
                           "pieces bfc7fe00 x1",
                           "fa/01 bfc7fe00",
                           "pieces bfc7fe00 x1",
                           "fb/00 bfc7fff4",
                           "fb/00 bfc7fff0",
                           "fa/00 bfc7fff0",
                           "fb/00 ff501024",
                           "fc/01 00000000",
                           "fa/00 ff501020",
                           "fa/00 a003ffe0",
                           "fa/00 a003ffe4",
                           "pieces 80100000 x8",
                           "pieces 8021f000 x8",
                           "pieces 8011e000 x4",
                           "fc/47",
                           "fa/41",
                           "pieces d0000000 x400",
                           "fc/46",
                           "fa/41"});
}

struct Qc1400Row {
  std::string name;
  Qc1400SataDrive drive;
  std::string key;
  std::vector<std::string> head;
  friend void PrintTo(const Qc1400Row& row, std::ostream* out) { *out << row.name; }
};

class Qc1400SataFlow : public ::testing::TestWithParam<Qc1400Row> {};

TEST_P(Qc1400SataFlow, RunsTheChainFromTheFlowRequest) {
  const Qc1400Row& row = GetParam();
  FlowRoad road({WithQc1400Sata(row.drive), Qc1400Package(), row.key});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const std::filesystem::path folder = LlfFirmwareFolder(machine.ProgramFolder());
  const std::vector<BYTE> ini = FileBytes(folder / kLlfConfigName);
  road.Mark();
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, kSataPassLabel));
  ASSERT_TRUE(run.reached) << road.Debug();
  ExpectSettledBefore(road.Debug(), kSataPassLabel);
  EXPECT_EQ(road.StepTexts(), NumberedSteps(0, Concat(Concat(row.head, kDownloadBody), kLlfPart)));
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
  EXPECT_EQ(road.Requests(), Requests(row.drive.romCode))
      << ::testing::PrintToString(road.Requests());

  const std::filesystem::path state = machine.Folder() / "state" / row.key;
  const std::vector<BYTE> nor = FileBytes(state / "nor.bin");
  const std::size_t sector = kSettingsSector - kNorWindow;
  ASSERT_EQ(nor.size(), sector + 512);
  // The package's SPI image, nothing of the NOR before it: the four
  // quarters were erased.
  const std::vector<BYTE>& image = road.Images().spi;
  EXPECT_TRUE(std::equal(image.begin(), image.end(), nor.begin()));
  EXPECT_EQ(std::count(nor.begin() + static_cast<std::ptrdiff_t>(image.size()),
                       nor.begin() + static_cast<std::ptrdiff_t>(sector), BYTE{0xFF}),
            static_cast<std::ptrdiff_t>(sector - image.size()));
  // The settings words (low power at 0x1F8, not at the QC1300's 0x1E8),
  // the end marker, the ROM configuration word and the download tag.
  EXPECT_EQ(LeWordAt(nor, sector + 0x1E0), kFlashType);
  EXPECT_EQ(LeWordAt(nor, sector + 0x1E4), kMapping);
  EXPECT_EQ(LeWordAt(nor, sector + 0x1E8), 0xFFFFFFFFu);
  EXPECT_EQ(LeWordAt(nor, sector + 0x1F8), kLowPower);
  EXPECT_EQ(std::vector<BYTE>(nor.begin() + static_cast<std::ptrdiff_t>(sector + 0x1F4),
                              nor.begin() + static_cast<std::ptrdiff_t>(sector + 0x1F8)),
            (std::vector<BYTE>{0x33, 0x66, 0x66, 0x33}));
  EXPECT_EQ(LeWordAt(nor, sector + 0x1F0), 0xFFFFFFF7u);
  EXPECT_EQ(LeWordAt(nor, sector + 0x1FC), 0xAA55AA55u);
  // The settings went to the SPI flash: no efuse word was burnt.
  EXPECT_TRUE(FileBytes(state / "efuse.bin").empty());

  // The package's INI keeps every line it was installed with but the
  // range's start, which names the next serial number.
  EXPECT_TRUE(IniKeepsItsLines(ini, FileBytes(folder / kLlfConfigName), "SN000002"));
  // "config.bin" holds the FW_SECTION items at their offsets; the drive got
  // it with its serial number and SMART setting in their fields.
  std::vector<BYTE> configBin = FileBytes(machine.ProgramFolder() / "config.bin");
  ASSERT_TRUE(ConfigBinHolds(configBin, 0x041D2010, kFlashType, kMapping));
  const std::string serial = "SN000001";
  std::copy(serial.begin(), serial.end(), configBin.begin() + 0x40);
  configBin[0xCA2] = 1;
  EXPECT_EQ(SataDriveRam(machine.Folder(), row.key, kConfigAddress, configBin.size()), configBin);
}

INSTANTIATE_TEST_SUITE_P(
    Links, Qc1400SataFlow,
    ::testing::Values(
        // In its ROM code the drive takes the download after the switch to
        // LLF mode alone.
        Qc1400Row{
            "RomCodeOnAhci", {.romCode = true}, kFlowAhciDisk, {"Switch To Llf Mode  ->   Pass"}},
        // In EA mode it is tagged and reset into its ROM code first.
        Qc1400Row{
            "EaModeBehindBridge",
            {.usbBridge = true},
            kFlowUsbBridge,
            {"Set LLF Tag  -> Pass", "Reset Device  -> Pass", "Switch To Llf Mode  ->   Pass"}}),
    RowName());

}  // namespace
}  // namespace road_test
