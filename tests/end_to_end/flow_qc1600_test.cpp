// The QC1600's flows through the real program, from the flow request on a
// drive as shipped (SPI code in EA mode, no system on its NAND), in its ROM
// code, or running a whole system, with the LLF package in the folder the
// program maps the drive to. The chains run in one go and keep no state.
// Each way of writing the SPI image shows once: by the DL-SPI loader the
// package holds, by the host when no loader is found, and by the host again
// after the loader's way failed; without DL_MODE the settings go to efuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "flow_machine_qc1600.h"
#include "le_words.h"
#include "sata_flow_support.h"
#include "step_texts.h"

namespace road_test {
namespace {

using test_support::LeWordAt;
using test_support::NumberedSteps;

constexpr DWORD kFlashType = 0x18A25;  // tag 5
constexpr DWORD kMapping = 0x106;      // tag 6
constexpr DWORD kLowPower = 0x3;
constexpr DWORD kNorWindow = 0xBFC40000;
constexpr DWORD kSettingsSector = 0xBFC7FE00;
constexpr char kLoaderName[] = "QC1600A_banka1_llf_v2.ram";

bool WriteBytes(const std::filesystem::path& path, const std::vector<BYTE>& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return !ec && static_cast<bool>(file.flush());
}

// How the SPI image goes in: by the controller from RAM (the DL-SPI loader
// was found), by the host (none found), or by the host after every
// programming from RAM left weak bits.
enum class SpiWay { None, FromRam, ByHost, FallBack };

// The vendor requests of the parts of a chain, in order.
const std::vector<std::string> kModeReads = {"fa/00 ff501098", "fa/00 ff501098", "fa/00 ff501018",
                                             "fa/00 ff501020"};
// The LLF mode: the MDIO pins, the mode register's bits 5-7, the mode.
const std::vector<std::string> kLlfMode = {"fa/00 ff500c04", "fb/00 ff500c04", "fa/00 ff500c08",
                                           "fa/00 ff500c00", "fb/00 ff500c00", "fa/00 ff501020",
                                           "fb/00 ff501020", "fc/04"};
// Twelve staging writes of the image into RAM, not read back.
std::vector<std::string> Staging() {
  std::vector<std::string> writes;
  for (const char* at : {"80100000", "80100200", "80100400", "80100600", "80100800", "80100a00",
                         "80100c00", "80100e00", "80101000", "80101200", "80101400", "80101600"})
    writes.push_back(std::string("fb/01 ") + at);
  return writes;
}
// One programming from RAM: the command, the tag sector read and written,
// the image read back (all twelve pieces, or the first that differs), the
// tag sector read back.
std::vector<std::string> Programming(bool weak) {
  std::vector<std::string> requests = {"fc/07", "fa/01 bfc7fe00", "fb/01 bfc7fe00"};
  for (int piece = 0; piece < (weak ? 1 : 12); ++piece) {
    char name[24];
    (void)std::snprintf(name, sizeof name, "fa/01 %08x", kNorWindow + piece * 512u);
    requests.emplace_back(name);
  }
  requests.emplace_back("fa/01 bfc7fe00");
  return requests;
}
// NOR quarters 1-4 erased, the image in verified pieces, the tag.
const std::vector<std::string> kByHost = {
    "fc/00 00000000",      "fc/00 00000000", "fc/00 00000000",    "fc/00 00000000",
    "pieces bfc40000 x12", "fa/01 bfc7fe00", "pieces bfc7fe00 x1"};
// The settings words in the ROM code's view, the LLF tag, the reboot into
// the new SPI code.
const std::vector<std::string> kSettingsAndTag = {"fa/00 ff501018", "fa/00 ff501020",
                                                  "fa/01 bfc7fe00", "pieces bfc7fe00 x1",
                                                  "fb/00 ff501024", "fc/01 00000000"};
const std::vector<std::string> kCheckFlashType = {"fa/00 ff501020", "fa/00 a003ffe0",
                                                  "fa/00 a003ffe4"};
// Banka1 (one section), the configuration, the four FC tables, LLF init
// and its polls, the bank image, the LLF and its polls.
const std::vector<std::string> kLlfPart = {"pieces 80100000 x8",
                                           "pieces c000fda0 x8",
                                           "pieces c000c800 x4",
                                           "fc/47",
                                           "fa/41",
                                           "pieces cfff0000 x400",
                                           "fc/46",
                                           "fa/41"};
// An efuse word read (a select and the data of each of its two units) and
// programmed (data, select).
const std::vector<std::string> kEfuseWordRead = {"fb/00 ff501144", "fa/00 ff501150",
                                                 "fb/00 ff501144", "fa/00 ff501150"};
const std::vector<std::string> kEfuseWordProgram = {"fb/00 ff50114c", "fb/00 ff501144"};
// The efuse walk of the low-power tag from word 12 and its program and
// verify.
const std::vector<std::string> kLowPowerInEfuse =
    Concat(Concat(kEfuseWordRead, kEfuseWordRead), Concat(kEfuseWordProgram, kEfuseWordRead));
// The settings words (flash type, mapping, low power) each read blank and
// programmed.
std::vector<std::string> SettingsInEfuse() {
  std::vector<std::string> requests;
  for (int word = 0; word < 3; ++word)
    requests = Concat(requests, Concat(kEfuseWordRead, kEfuseWordProgram));
  return requests;
}
// The system block's registers, as the selection and the flow's start read
// them.
std::vector<std::string> SystemBlockReads() {
  std::vector<std::string> reads = {"fa/00 a0245c78", "fa/00 a0245c70", "fa/00 a0245c50"};
  for (DWORD at = 0xA0245790; at < 0xA02457D0; at += 4) {
    char name[24];
    (void)std::snprintf(name, sizeof name, "fa/00 %08x", at);
    reads.emplace_back(name);
  }
  return Concat(reads, {"fa/00 a0245ca0", "fa/00 a0245ca4", "fa/00 a0245cac", "fa/00 a0245cf0",
                        "fa/00 a0245cfc", "fa/00 ff501020"});
}

std::vector<std::string> SpiRequests(SpiWay way) {
  switch (way) {
    case SpiWay::FromRam: return Concat(Staging(), Programming(false));
    case SpiWay::ByHost: return kByHost;
    case SpiWay::FallBack: {
      std::vector<std::string> requests = Staging();
      for (int attempt = 0; attempt < 5; ++attempt) requests = Concat(requests, Programming(true));
      return Concat(requests, kByHost);
    }
    case SpiWay::None: break;
  }
  return {};
}

struct Qc1600Row {
  std::string name;
  Qc1600SataDrive drive;
  std::string key;
  std::vector<std::string> parameters;
  bool loaderInPackage;  // else none anywhere
  SpiWay spi;
  std::vector<std::string> steps;
  std::vector<std::string> requests;
  std::vector<std::pair<std::size_t, DWORD>> efuse;  // burnt words after the run, the rest blank
  friend void PrintTo(const Qc1600Row& row, std::ostream* out) { *out << row.name; }
};

class Qc1600SataFlow : public ::testing::TestWithParam<Qc1600Row> {};

TEST_P(Qc1600SataFlow, RunsItsChainFromTheFlowRequest) {
  const Qc1600Row& row = GetParam();
  FlowRoad road({WithQc1600Sata(row.drive), Qc1600Package(row.parameters), row.key});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const std::filesystem::path folder = LlfFirmwareFolder(machine.ProgramFolder());
  if (row.loaderInPackage) {
    ASSERT_TRUE(WriteBytes(folder / kLoaderName, std::vector<BYTE>(1024, 0x5A)));
  }
  if (row.drive.wholeSystem) {
    // The package's folder as the drive's NAND part names it.
    std::filesystem::copy(folder, folder.parent_path() / "B47R");
  }
  const std::vector<BYTE> ini = FileBytes(folder / kLlfConfigName);
  road.Mark();
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, kSataPassLabel));
  ASSERT_TRUE(run.reached) << road.Debug();
  ExpectSettledBefore(road.Debug(), kSataPassLabel);
  EXPECT_EQ(road.StepTexts(), row.steps);
  EXPECT_EQ(road.Requests(), row.requests) << ::testing::PrintToString(road.Requests());
  // One result, no state kept, no task, no power-off.
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);

  const std::filesystem::path state = machine.Folder() / "state" / row.key;
  const std::vector<BYTE> nor = FileBytes(state / "nor.bin");
  if (row.spi != SpiWay::None) {
    // The package's SPI image, the four settings words and the download
    // tag.
    const std::size_t sector = kSettingsSector - kNorWindow;
    ASSERT_GE(nor.size(), sector + 512);
    const std::vector<BYTE>& image = road.Images().spi;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), nor.begin()));
    EXPECT_EQ(LeWordAt(nor, sector + 0x1E0), kFlashType);
    EXPECT_EQ(LeWordAt(nor, sector + 0x1E4), kMapping);
    EXPECT_EQ(LeWordAt(nor, sector + 0x1F0), 0x46007u);  // the ROM word, tag 7
    EXPECT_EQ(LeWordAt(nor, sector + 0x1F8), kLowPower);
    EXPECT_EQ(LeWordAt(nor, sector + 0x1FC), 0xAA55AA55u);
  } else {
    EXPECT_TRUE(nor.empty());  // the NOR as the factory left it
  }
  // Efuse: the words the row names are burnt, every other stays blank.
  const std::vector<BYTE> efuse = FileBytes(state / "efuse.bin");
  for (std::size_t word = 0; word * 4 < efuse.size(); ++word) {
    DWORD burnt = 0;
    for (const auto& [index, value] : row.efuse) {
      if (index == word) burnt = value;
    }
    EXPECT_EQ(LeWordAt(efuse, word * 4), burnt) << word;
  }
  // The package's INI keeps every line but the range's start, which names
  // the next serial number when the drive took one (a full-size drive keeps
  // its own); the configuration image went to the drive with the serial
  // number in its field (and a full-size drive's own WWN).
  const bool ownIdentity = row.drive.wholeSystem;
  EXPECT_TRUE(IniKeepsItsLines(ini, FileBytes(folder / kLlfConfigName),
                               ownIdentity ? "SN000001" : "SN000002"));
  std::vector<BYTE> configBin = FileBytes(machine.ProgramFolder() / "config.bin");
  ASSERT_TRUE(ConfigBinHolds(configBin, 0x041D2010, kFlashType, kMapping));
  const std::vector<BYTE> inRam =
      SataDriveRam(machine.Folder(), row.key, kSataConfigAddress, configBin.size());
  ASSERT_EQ(inRam.size(), configBin.size());
  const std::string serial = ownIdentity ? "QC16S0000001" : "SN000001";
  std::copy(serial.begin(), serial.end(), configBin.begin() + 0x40);
  if (ownIdentity) {
    constexpr std::size_t kWwn = 0x68;
    EXPECT_NE(LeWordAt(inRam, kWwn), 0u);
    std::copy(inRam.begin() + kWwn, inRam.begin() + kWwn + 8, configBin.begin() + kWwn);
  }
  configBin[0xCA2] = 1;
  EXPECT_EQ(inRam, configBin);
}

const std::vector<std::string> kDlModeParameters = {"DL_MODE=1", "LOW_POWER=0x3"};
const std::vector<std::string> kLlfSteps = {
    "Download banka1  -> Pass", "Load Configure File  -> Pass", "Download FC Table  -> Pass",
    "Llf Init -> Pass", "Do LLF  -> Pass"};

// The normal chain with DL_MODE on a drive in EA mode: the reboot into the
// ROM code, the LLF mode, the SPI image by `spi` (its step texts), the
// settings, the tag, the reboot into the new SPI code, the flash type
// check, the LLF part.
std::vector<std::string> DlModeSteps(const std::vector<std::string>& spi) {
  std::vector<std::string> steps = NumberedSteps(
      0, {"Generate Config  -> Pass", "Reset Device  -> Pass", "Switch To Llf Mode  ->   Pass"});
  for (const std::string& text : spi) steps.push_back("-- Step 03 -- " + text);
  return Concat(steps, NumberedSteps(4, Concat({"Set Flash Type  -> Pass", "Set LLF Tag  -> Pass",
                                                "Reset Device to SPI Code  -> Pass",
                                                "Check Flash Type  -> Pass"},
                                               kLlfSteps)));
}

std::vector<std::string> DlModeRequests(SpiWay way) {
  return Concat(Concat(Concat(Concat(kModeReads, {"fc/01 00000000"}), kLlfMode),
                       Concat(SpiRequests(way), kSettingsAndTag)),
                Concat(kCheckFlashType, kLlfPart));
}

// A whole system's flow: the configuration chosen by the system block
// before the chain (step 0 of the request), then the LLF mode, the tag and
// the reboot, the settings steps and the LLF part.
std::vector<std::string> WholeSystemSteps(const std::vector<std::string>& settings) {
  return Concat({"-- Step 00 -- Generate Config  -> Pass"},
                NumberedSteps(0, Concat(Concat({"Switch To Llf Mode  ->   Pass",
                                                "Set LLF Tag  -> Pass", "Reset Device  -> Pass"},
                                               settings),
                                        kLlfSteps)));
}

// Its requests: the system block read by the selection and the flow's
// start, the mode reads, the LLF mode, the tag and the reboot, the settings
// and the LLF part.
std::vector<std::string> WholeSystemRequests(const std::vector<std::string>& settings) {
  return Concat(
      Concat(Concat({"fa/40", "fa/00 ff501098", "fa/00 ff501098"}, SystemBlockReads()),
             Concat(SystemBlockReads(), {"fa/00 ff501018", "fa/00 ff501020"})),
      Concat(Concat(kLlfMode, {"fb/00 ff501024", "fc/01 00000000"}), Concat(settings, kLlfPart)));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Qc1600SataFlow,
    ::testing::Values(
        // The loader found in the package folder: the controller programs
        // the NOR from RAM ("Pass" with the attempt).
        Qc1600Row{"LoaderInThePackage",
                  {},
                  kFlowAhciDisk,
                  kDlModeParameters,
                  true,
                  SpiWay::FromRam,
                  DlModeSteps({"Download Spi  -> Pass1"}),
                  DlModeRequests(SpiWay::FromRam),
                  {}},
        // No loader anywhere: the host erases and writes the NOR.
        Qc1600Row{"NoLoaderBehindTheBridge",
                  {.usbBridge = true},
                  kFlowUsbBridge,
                  kDlModeParameters,
                  false,
                  SpiWay::ByHost,
                  DlModeSteps({"Download Spi  -> Pass"}),
                  DlModeRequests(SpiWay::ByHost),
                  {}},
        // The loader's way fails its five checks: the host's way follows
        // under the same step number and its result counts.
        Qc1600Row{"FallBackAfterWeakProgramming",
                  {.weakSpiProgram = true},
                  kFlowAhciDisk,
                  kDlModeParameters,
                  true,
                  SpiWay::FallBack,
                  DlModeSteps({"Download Spi  -> Check SPI data fail", "Download Spi  -> Pass"}),
                  DlModeRequests(SpiWay::FallBack),
                  {}},
        // Without DL_MODE on a drive in its ROM code: the low-power tag into
        // efuse word 12's free low half instead of the flash type check.
        Qc1600Row{"RomCodeWithoutDlMode",
                  {.romCode = true, .efuseWord12 = 0x00010000},
                  kFlowAhciDisk,
                  {"DL_MODE=0", "LOW_POWER=0x3"},
                  false,
                  SpiWay::None,
                  NumberedSteps(0, Concat({"Generate Config  -> Pass", "Set Flash Type  -> Pass"},
                                          kLlfSteps)),
                  Concat(Concat(kModeReads, kLowPowerInEfuse), kLlfPart),
                  {{12, 0x0001FFFF}}},
        // A whole system at full size (it keeps its serial number): the
        // configuration chosen by the system block before the flow, the LLF mode, the tag and the
        // reboot. Its full firmware runs in EA mode, so PROGRAM_EFUSE burns nothing: the flash type
        // check runs.
        Qc1600Row{"WholeSystemWithProgramEfuse",
                  {.wholeSystem = true},
                  kFlowAhciDisk,
                  {"DL_MODE=0", "PROGRAM_EFUSE=1", "LOW_POWER=0x3"},
                  false,
                  SpiWay::None,
                  WholeSystemSteps({"Check Flash Type  -> Pass"}),
                  WholeSystemRequests(kCheckFlashType),
                  {}},
        // The same whole system started by its ROM code (no SPI code): the
        // chain finds ROM mode, so PROGRAM_EFUSE burns the settings words
        // (flash type, the test's mapping word, low power) and the low-power
        // tag walks word 12, whose low half the settings took: its high half
        // is marked used.
        Qc1600Row{"WholeSystemInRomModeWithProgramEfuse",
                  {.romCode = true, .wholeSystem = true},
                  kFlowAhciDisk,
                  {"DL_MODE=0", "PROGRAM_EFUSE=1", "LOW_POWER=0x3"},
                  false,
                  SpiWay::None,
                  WholeSystemSteps({"Set Flash Type  -> Pass", "Set Flash Type  -> Pass"}),
                  WholeSystemRequests(Concat(SettingsInEfuse(), kLowPowerInEfuse)),
                  {{1, kFlashType}, {2, 0xF6543210}, {12, 0xFFFFFFFF}}}),
    RowName());

}  // namespace
}  // namespace road_test
