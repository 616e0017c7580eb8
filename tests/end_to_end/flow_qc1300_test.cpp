// The QC1300 line's flows through the real program, from the flow request,
// with the LLF package in the folder the program maps the drive to. A drive
// as shipped (SPI code, no system on its NAND) runs the normal chain from
// that folder; a drive that holds a whole system reports its system block,
// and the package sub-folder named after its NAND part and geometry is
// picked by the candidate order. The line's chains run in one go and keep
// no state. Each edition's chains and each link show here once; the rest
// of the matrix runs on the operation objects alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "flow_fixture.h"
#include "flow_machine_qc1300.h"
#include "hub_polls.h"
#include "le_words.h"
#include "sata_flow_support.h"
#include "step_texts.h"

namespace road_test {
namespace {

using test_support::LeWordAt;
using test_support::NumberedSteps;

constexpr DWORD kFlashType = 0x18A25;  // the configuration model's, for the package's NAND
constexpr DWORD kMapping = 0x101;
constexpr DWORD kLowPower = 0x3;
constexpr DWORD kNorWindow = 0xBFC40000;
constexpr DWORD kSettingsSector = 0xBFC7FE00;
constexpr DWORD kConfigAddress = 0xAFF06000;  // where the configuration's image goes

const std::vector<std::string> kLlfPart = {
    "Check Flash Type  -> Pass",  "Download banka1  -> Pass", "Load Configure File  -> Pass",
    "Download FC Table  -> Pass", "Llf Init -> Pass",         "Do LLF  -> Pass"};
const std::vector<std::string> kDownloadBody = {"Download Spi  -> Pass", "Set Flash Type  -> Pass",
                                                "Set LLF Tag  -> Pass",
                                                "Reset Device to SPI Code  -> Pass"};

struct Qc1300Row {
  std::string name;
  Qc1300SataDrive drive;
  bool dlMode;
  std::string vendor;  // FlashVendorNum: bits 12-15 of 7 pick edition C's Improve chains
  std::vector<std::string> steps;
  const char* end;
  int toggles = 0;  // how often the bridge was disabled and enabled
  std::vector<std::string> requests = {};
  // The rescans' rounds after each reboot behind the bridge (hub port
  // polls), and the reboot wait (REBOOT_TIMEOUT, seconds).
  std::vector<int> rounds = {};
  int rebootSeconds = 10;
  friend void PrintTo(const Qc1300Row& row, std::ostream* out) { *out << row.name; }
};

// The vendor requests of the chains, in pieces (see VendorRequests).
using Requests = std::vector<std::string>;
std::string Hex(const char* head, DWORD address) {
  char text[24];
  (void)std::snprintf(text, sizeof text, "%s%08x", head, static_cast<unsigned>(address));
  return text;
}
Requests Join(std::initializer_list<Requests> parts) {
  Requests joined;
  for (const Requests& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}
// The edition reads of the scans, the chain's strap and mode reads.
const Requests kStart = {"fa/00 ff501098", "fa/00 ff501098", "fa/00 ff501018", "fa/00 ff501020"};
// A whole-system drive's: its LLF information, the edition reads, its
// system block read by the selection and again by the request (the 16
// blocks of its copy, the mode, the 16 mapping words), strap and mode.
const Requests kWholeSystemStart = [] {
  Requests systemBlock;
  for (DWORD i = 0; i < 16; ++i) systemBlock.push_back(Hex("fa/01 ", 0xAFF05000 + i * 512));
  systemBlock.push_back("fa/00 ff501020");
  for (DWORD i = 0; i < 16; ++i) systemBlock.push_back(Hex("fa/00 ", 0xAFF05790 + i * 4));
  return Join({{"fa/40", "fa/00 ff501098", "fa/00 ff501098"},
               systemBlock,
               systemBlock,
               {"fa/00 ff501018", "fa/00 ff501020"}});
}();
const Requests kReboot = {"fc/01 00000000"};
// The unlock image and the NOR's release (LLF init 238/238).
const Requests kUnlock = {"pieces 80100000 x2", "fc/47"};
// The LLF mode: the pins, each read before it is written, then the mode.
const Requests kLlfModeSwitch = {"fa/00 ff500c04", "fb/00 ff500c04", "fa/00 ff500c08",
                                 "fa/00 ff500c00", "fb/00 ff500c00", "fc/04"};
const Requests kMdio = {"fb/00 ff50100c", "fb/00 ff50100c", "fb/00 ff50100c"};
// The SPI controller's preparation.
const Requests kPrepare = {"fa/00 ff501058", "fb/00 ff501058", "fb/00 ff501058", "fb/00 ff501058",
                           "fa/00 ff501198", "fb/00 ff501198", "fa/00 ff501198", "fa/00 bfc80008",
                           "fb/00 bfc80008", "fa/00 bfc80008", "fa/00 bfc80000", "fb/00 bfc80000",
                           "fa/00 bfc80000"};
const Requests kErase = {"fc/00 00000000"};
const Requests kThreeErases = Join({kErase, kErase, kErase});
const Requests kImage = {"pieces bfc40000 x12"};
// The settings sector read, then written and read back: the download tag,
// or the settings words.
const Requests kSector = {"fa/01 bfc7fe00", "pieces bfc7fe00 x1"};
const Requests kFinish = {"fa/00 ff501058", "fb/00 ff501058"};
const Requests kRomConfig = {"fb/00 bfc7fff0", "fa/00 bfc7fff0"};
const Requests kLlfTagWrite = {"fb/00 ff501024"};
// The flash-type check in EA mode; edition C's reads the mapping word too;
// a type in efuse word 4 where the NOR holds none.
const Requests kFlashTypeRead = {"fa/00 ff501020", "fa/00 a003ffe0"};
const Requests kFlashTypeReadC = {"fa/00 ff501020", "fa/00 a003ffe0", "fa/00 a003ffe4"};
const Requests kEfuseWord = {"fb/00 ff501144", "fa/00 ff501150", "fb/00 ff501144",
                             "fa/00 ff501150"};
// Banka1, the configuration, the four tables, LLF init and its polls, the
// bank image, the LLF and its polls.
const Requests kLlfTail = {"pieces 80100000 x8",
                           "pieces aff06000 x8",
                           "pieces 8011e000 x4",
                           "fc/47",
                           "fa/41",
                           "pieces c0002040 x400",
                           "fc/46",
                           "fa/41"};
// Edition A's and B's download body after the erase; edition C's finish
// comes before the image, and its ROM configuration word after the
// settings.
const Requests kBodyAB = Join({kImage, kSector, kFinish, kSector, kLlfTagWrite, kReboot});
const Requests kBodyC =
    Join({kFinish, kImage, kSector, kSector, kRomConfig, kLlfTagWrite, kReboot});

// The package sub-folders a whole-system drive's NAND part and geometry
// name, in the order the program tries them. The first holds a
// configuration alone (no firmware: passed over); the second, the one
// picked, and the plain last one hold the whole package (the mapped
// folder's files), each with an SPI image of its own; the others are
// missing.
const std::vector<std::string> kCandidates = {"L95B_SLCBUF_2P_1X2", "L95B_SLCBUF_2P",
                                              "L95B_REMAP_SLCBUF_2P_1X2", "L95B_REMAP_SLCBUF_2P",
                                              "L95B"};
constexpr std::size_t kPicked = 1;
constexpr std::size_t kPlain = 4;

std::vector<BYTE> Flipped(std::vector<BYTE> bytes, BYTE mask) {
  for (BYTE& each : bytes) each ^= mask;
  return bytes;
}

bool InstallCandidates(const std::filesystem::path& programFolder, const LlfPackage& package) {
  namespace fs = std::filesystem;
  const fs::path mapped = LlfFirmwareFolder(programFolder);
  const fs::path version = mapped.parent_path();
  std::error_code ec;
  fs::create_directories(version / kCandidates.front(), ec);
  fs::copy_file(mapped / kLlfConfigName, version / kCandidates.front() / kLlfConfigName, ec);
  for (const std::size_t at : {kPicked, kPlain}) {
    fs::copy(mapped, version / kCandidates[at], fs::copy_options::recursive, ec);
    const std::vector<BYTE> spi = Flipped(ImagesOf(package).spi, at == kPicked ? 0x5A : 0xA5);
    std::ofstream file(version / kCandidates[at] / package.firmwareFile,
                       std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(spi.data()), static_cast<std::streamsize>(spi.size()));
    if (ec || !file.flush()) return false;
  }
  return !ec;
}

// The folders the program tried for the LLF package, in order, as it
// logged them.
std::vector<std::string> TriedFolders(const std::string& debug) {
  const std::string head =
      "MPTestOperationQC1300Sata::UpdateLlfFwPakagePath -> [DUT 0] fw Bin File Path : ";
  std::vector<std::string> folders;
  for (std::size_t at = debug.find(head); at != std::string::npos; at = debug.find(head, at)) {
    at += head.size();
    const std::size_t end = debug.find('\n', at);
    folders.push_back(debug.substr(at, end - at));
  }
  return folders;
}

std::size_t Toggles(const std::string& debug) {
  return Occurrences(debug,
                     "MPTestOperation::DisableEnable -> [DUT 0] DisableEnableDevice: 0 success!");
}

// The package's reboot wait set to `seconds`.
bool SetRebootWait(const std::filesystem::path& ini, int seconds) {
  const std::vector<BYTE> bytes = FileBytes(ini);
  std::string text(bytes.begin(), bytes.end());
  const std::string line = "REBOOT_TIMEOUT=";
  const std::size_t at = text.find(line);
  if (at == std::string::npos) return false;
  const std::size_t end = text.find("\r\n", at);
  text.replace(at, end - at, line + std::to_string(seconds));
  std::ofstream file(ini, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(file.write(text.data(), static_cast<std::streamsize>(text.size())));
}

class Qc1300SataFlow : public ::testing::TestWithParam<Qc1300Row> {};

TEST_P(Qc1300SataFlow, RunsItsChainFromTheFlowRequest) {
  const Qc1300Row& row = GetParam();
  const bool wholeSystem = row.drive.wholeSystem;
  const LlfPackage package =
      Qc1300Package({row.dlMode ? "DL_MODE=1" : "DL_MODE=0", "LOW_POWER=0x3"}, row.vendor);
  const std::string key = row.drive.usbBridge ? kFlowUsbBridge : kFlowAhciDisk;
  FlowRoad road({WithQc1300Sata(row.drive), package, key});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const std::filesystem::path mapped = LlfFirmwareFolder(machine.ProgramFolder());
  ASSERT_TRUE(SetRebootWait(mapped / kLlfConfigName, row.rebootSeconds));
  if (wholeSystem) {
    ASSERT_TRUE(InstallCandidates(machine.ProgramFolder(), package));
  }
  // The configuration the flow runs with: the picked sub-folder's.
  const std::filesystem::path folder =
      wholeSystem ? mapped.parent_path() / kCandidates[kPicked] : mapped;
  const std::vector<BYTE> ini = FileBytes(folder / kLlfConfigName);
  road.Mark();
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, row.end));
  ASSERT_TRUE(run.reached) << road.Debug();
  EXPECT_EQ(road.StepTexts(), row.steps);
  const std::string debug = road.Debug();
  if (std::string_view(row.end) == kSataPassLabel) ExpectSettledBefore(debug, kSataPassLabel);
  // The bridge is disabled and enabled once per rescan that does not
  // count it as done already.
  EXPECT_EQ(Toggles(debug), static_cast<std::size_t>(row.toggles));
  if (row.drive.usbBridge) {
    EXPECT_EQ(test_support::HubPollsAfterReboots(road.Records(), key), row.rounds);
  }
  // One result, no state kept, no task, no power-off.
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
  EXPECT_EQ(road.Requests(), row.requests);
  if (wholeSystem) {
    // Tried in order up to the first that holds the firmware.
    const std::string base =
        "C:\\Program Files\\Flashwright\\Res\\LLF\\" + std::string(kLlfVersion) + "\\";
    EXPECT_EQ(TriedFolders(debug), (std::vector<std::string>{base + kCandidates[0] + "\\",
                                                             base + kCandidates[1] + "\\"}));
  }

  const std::filesystem::path state = machine.Folder() / "state" / key;
  const std::vector<BYTE> nor = FileBytes(state / "nor.bin");
  const std::size_t sector = kSettingsSector - kNorWindow;
  const std::vector<BYTE> image =
      wholeSystem ? Flipped(road.Images().spi, 0x5A) : road.Images().spi;
  if (row.dlMode) {
    ASSERT_GE(nor.size(), sector + 512);
    // The package's SPI image, its settings words and its download tag.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), nor.begin()));
    EXPECT_EQ(LeWordAt(nor, sector + 0x1E0), kFlashType);
    EXPECT_EQ(LeWordAt(nor, sector + 0x1E4), kMapping);
    EXPECT_EQ(LeWordAt(nor, sector + 0x1E8), kLowPower);
    EXPECT_EQ(LeWordAt(nor, sector + 0x1FC), 0xAA55AA55u);
    EXPECT_EQ(LeWordAt(nor, sector + 0x1F0), row.drive.edition == 2 ? 0xFFFFFFF7u : 0xFFFFFFFFu);
  } else {
    // Without DL_MODE the SPI flash is not written.
    EXPECT_FALSE(nor.size() >= image.size() && std::equal(image.begin(), image.end(), nor.begin()));
    EXPECT_NE(LeWordAt(nor, sector + 0x1FC), 0xAA55AA55u);
  }
  // The settings went to the SPI flash: no efuse word was burnt.
  EXPECT_FALSE(std::filesystem::exists(state / "efuse.bin"));
  // The package's INI keeps every line it was installed with but the
  // range's start, which names the next serial number as soon as the
  // request took one (the number's own item is written beside it); the
  // configuration image the program wrote went to the drive with the
  // drive's serial number (from the configuration's range, or its own and
  // its world wide name on a drive at its full size) and its SMART setting
  // in their fields.
  EXPECT_TRUE(IniKeepsItsLines(ini, FileBytes(folder / kLlfConfigName),
                               wholeSystem ? "SN000001" : "SN000002"));
  std::vector<BYTE> configBin = FileBytes(machine.ProgramFolder() / "config.bin");
  ASSERT_EQ(configBin.size(), 4096u);
  if (std::string_view(row.end) != kSataPassLabel) return;
  const std::string serial = wholeSystem ? kQc1300WholeSystemSerial : "SN000001";
  std::copy(serial.begin(), serial.end(), configBin.begin() + 0x40);
  configBin[0xCA2] = 1;
  if (wholeSystem) {
    // Its world wide name too, high byte first.
    for (int i = 0; i < 8; ++i)
      configBin[0x68 + i] = static_cast<BYTE>(kQc1300WholeSystemWwn >> (56 - 8 * i));
  }
  EXPECT_EQ(SataDriveRam(machine.Folder(), key, kConfigAddress, configBin.size()), configBin);
}

const std::string kReset = "Reset Device  -> Pass";
const std::string kLlfMode = "Switch To Llf Mode  ->   Pass";
const std::string kClearPartition = "Clear Partition  -> Pass";
const std::string kTag = "Set LLF Tag  -> Pass";

// Edition A in EA mode with DL_MODE: the unlock image releases its NOR
// first.
const std::vector<std::string> kEditionASteps =
    NumberedSteps(0, Concat(Concat({"Download banka1  -> Pass", "Llf Init -> Pass", kReset,
                                    "Prepare For Download Spi  -> Pass"},
                                   kDownloadBody),
                            kLlfPart));
const Requests kEditionARequests =
    Join({kStart, kUnlock, kReboot, kMdio, kPrepare, kErase, kBodyAB, kFlashTypeRead, kLlfTail});

INSTANTIATE_TEST_SUITE_P(
    Editions, Qc1300SataFlow,
    ::testing::Values(
        Qc1300Row{"EditionAWithDlMode",
                  {.edition = 0},
                  true,
                  "0x041D2010",
                  kEditionASteps,
                  kSataPassLabel,
                  0,
                  kEditionARequests},
        // Edition B without DL_MODE: the LLF part alone, counted from step
        // 1; a drive whose NOR and efuse hold no flash type fails it first.
        Qc1300Row{"EditionBWithoutDlMode",
                  {.edition = 1},
                  false,
                  "0x041D2010",
                  {"-- Step 01 -- Check Flash Type  -> Can not get flash type, fail"},
                  kSataFailLabel,
                  0,
                  Join({kStart, kFlashTypeRead, kEfuseWord})},
        // Behind the bridge, a drive back from each reboot only after the
        // reboot wait (30 s here): the bridge shows no disk until it is
        // disabled and enabled at the half-way round (30 of 60) of the
        // rescan after the release's reset and after the reset to the SPI
        // code; the drive is there at round 31.
        Qc1300Row{"EditionABehindTheBridgeWithDlMode",
                  {.edition = 0, .usbBridge = true, .rebootAwayMs = 55000},
                  true,
                  "0x041D2010",
                  kEditionASteps,
                  kSataPassLabel,
                  2,
                  kEditionARequests,
                  {31, 31},
                  30},
        // Edition C's Improve chain: the reset alone before the download.
        Qc1300Row{
            "EditionCImproveWithDlMode",
            {.edition = 2},
            true,
            "0x041D7010",
            NumberedSteps(0, Concat(Concat({kReset}, kDownloadBody), kLlfPart)),
            kSataPassLabel,
            0,
            Join({kStart, kReboot, kPrepare, kThreeErases, kBodyC, kFlashTypeReadC, kLlfTail})},
        // Edition C's plain chain without DL_MODE: the LLF part alone; its
        // flash-type check reads both words and passes without comparing
        // them (the NOR of a drive as shipped holds none).
        Qc1300Row{"EditionCPlainWithoutDlMode",
                  {.edition = 2},
                  false,
                  "0x041D2010",
                  NumberedSteps(0, kLlfPart),
                  kSataPassLabel,
                  0,
                  Join({kStart, kFlashTypeReadC, kLlfTail})},
        // Behind the bridge each reset's rescan toggles the bridge once: a
        // drive back within the reboot wait is shown at the first round,
        // toggled there and taken at the second.
        // Edition B: the reset and the LLF mode before its download.
        Qc1300Row{"EditionBBehindTheBridgeWithDlMode",
                  {.edition = 1, .usbBridge = true},
                  true,
                  "0x041D2010",
                  NumberedSteps(1, Concat(Concat({kReset, kLlfMode}, kDownloadBody), kLlfPart)),
                  kSataPassLabel,
                  2,
                  Join({kStart, kReboot, kLlfModeSwitch, kPrepare, kThreeErases, kBodyAB,
                        kFlashTypeRead, kLlfTail}),
                  {2, 2}},
        // Edition C's plain chain: tagged, reset and in LLF mode before the
        // download, whose ROM configuration word follows the settings.
        Qc1300Row{
            "EditionCPlainBehindTheBridgeWithDlMode",
            {.edition = 2, .usbBridge = true},
            true,
            "0x041D2010",
            NumberedSteps(0, Concat(Concat({kTag, kReset, kLlfMode}, kDownloadBody), kLlfPart)),
            kSataPassLabel,
            2,
            Join({kStart, kLlfTagWrite, kReboot, kLlfModeSwitch, kPrepare, kThreeErases, kBodyC,
                  kFlashTypeReadC, kLlfTail}),
            {2, 2}},
        // The whole-system chains: edition A clears the partitions, enters
        // the LLF mode and resets before its download.
        Qc1300Row{"EditionAWholeSystemWithDlMode",
                  {.edition = 0, .wholeSystem = true},
                  true,
                  "0x041D2010",
                  NumberedSteps(0, Concat(Concat({kClearPartition, kLlfMode, kReset,
                                                  "Prepare For Download Spi  -> Pass"},
                                                 kDownloadBody),
                                          kLlfPart)),
                  kSataPassLabel,
                  0,
                  Join({kWholeSystemStart, kLlfModeSwitch, kReboot, kMdio, kPrepare, kErase,
                        kBodyAB, kFlashTypeRead, kLlfTail})},
        // Edition B without DL_MODE: the reset into the new mode alone; the
        // factory burnt the flash type into efuse.
        Qc1300Row{"EditionBWholeSystemWithoutDlMode",
                  {.edition = 1, .wholeSystem = true, .efuseFlashType = kFlashType},
                  false,
                  "0x041D2010",
                  NumberedSteps(1, Concat({kClearPartition, kLlfMode, kReset}, kLlfPart)),
                  kSataPassLabel,
                  0,
                  Join({kWholeSystemStart, kLlfModeSwitch, kReboot, kFlashTypeRead, kEfuseWord,
                        kLlfTail})},
        // Edition C's Improve chain tags and resets a drive with SPI code
        // even without DL_MODE; its reset counts the bridge's toggle as
        // done, so the bridge is left alone and the drive taken at the
        // first round.
        Qc1300Row{"EditionCImproveWholeSystemBehindTheBridgeWithoutDlMode",
                  {.edition = 2, .usbBridge = true, .wholeSystem = true},
                  false,
                  "0x041D7010",
                  NumberedSteps(0, Concat({kTag, kReset}, kLlfPart)),
                  kSataPassLabel,
                  0,
                  Join({kWholeSystemStart, kLlfTagWrite, kReboot, kFlashTypeReadC, kLlfTail}),
                  {1}}),
    RowName());

}  // namespace
}  // namespace road_test
