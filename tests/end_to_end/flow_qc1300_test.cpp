// The QC1300 line's flows through the real program, from the flow request
// on a drive as shipped (SPI code, no system on its NAND) with the LLF
// package in the folder the program maps the drive to. The line's chains
// run in one go and keep no state. Each edition's chain and each link show
// here once; the rest of the matrix runs on the operation objects alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "flow_fixture.h"
#include "flow_machine_qc1300.h"
#include "step_texts.h"

namespace road_test {
namespace {

using test_support::NumberedSteps;

constexpr char kPassLabel[] =
    "Label 1004: \"New firmware is ready for device. Please power off and restart to take "
    "effect.\"";
constexpr char kFailLabel[] = "Label 1004: \"Device operation fail\"";
constexpr DWORD kFlashType = 0x18A25;  // the configuration model's, for the package's NAND
constexpr DWORD kMapping = 0x101;
constexpr DWORD kLowPower = 0x3;
constexpr DWORD kNorWindow = 0xBFC40000;
constexpr DWORD kSettingsSector = 0xBFC7FE00;
constexpr DWORD kConfigAddress = 0xAFF06000;  // where the configuration's image goes

LlfPackage Qc1300Package(std::vector<std::string> lines, const std::string& vendor) {
  LlfPackage package{"QC1300.bin", "bank_imem.ram", 0x31FC0, "S1300R10", std::move(lines), true};
  package.unlockFile = "qc1300A_llf_for_spiwp_unlock.ram";
  package.fwSection = {"0x004_4_FlashVendorNum=" + vendor, "0x008_4_FLASHTYPE=0x00018A25",
                       "0x00C_4_SYS_BANKMAPPING=0x00000101"};
  return package;
}

std::vector<BYTE> FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

DWORD WordAt(const std::vector<BYTE>& bytes, std::size_t offset) {
  DWORD word = 0;
  for (std::size_t i = 0; i < 4 && offset + i < bytes.size(); ++i)
    word |= static_cast<DWORD>(bytes[offset + i]) << (8 * i);
  return word;
}

// `bytes` of the drive's RAM from `address`, as its state keeps them
// (ram.bin: each written 4 KiB page as its number and its bytes).
std::vector<BYTE> RamBytes(const std::filesystem::path& state, DWORD address, std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  const std::vector<BYTE> file = FileBytes(state / "ram.bin");
  std::vector<BYTE> out;
  for (DWORD at = address; out.size() < bytes; at += kPage) {
    bool found = false;
    for (std::size_t record = 0; record + 4 + kPage <= file.size(); record += 4 + kPage) {
      if (WordAt(file, record) != at / kPage) continue;
      out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(record + 4),
                 file.begin() + static_cast<std::ptrdiff_t>(record + 4 + kPage));
      found = true;
    }
    if (!found) return {};
  }
  out.resize(bytes);
  return out;
}

std::vector<std::string> Concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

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
  friend void PrintTo(const Qc1300Row& row, std::ostream* out) { *out << row.name; }
};

// The vendor requests of edition A's chain on a drive in EA mode with
// DL_MODE, in order: the mode reads of the start; the unlock image and the
// release of the NOR (LLF init 238/238); the reboot into the ROM code; the
// three MDIO words; the SPI controller's preparation; the erase, the image
// and its tag, the finish; the settings words, the LLF tag, the reboot into
// the new SPI code; then the LLF part (flash type, banka1, configuration,
// the four tables, LLF init and its polls, bank image, LLF and its polls).
const std::vector<std::string> kEditionARequests = {"fa/00 ff501098",
                                                    "fa/00 ff501098",
                                                    "fa/00 ff501018",
                                                    "fa/00 ff501020",
                                                    "pieces 80100000 x2",
                                                    "fc/47",
                                                    "fc/01 00000000",
                                                    "fb/00 ff50100c",
                                                    "fb/00 ff50100c",
                                                    "fb/00 ff50100c",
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
                                                    "pieces bfc40000 x12",
                                                    "fa/01 bfc7fe00",
                                                    "pieces bfc7fe00 x1",
                                                    "fa/00 ff501058",
                                                    "fb/00 ff501058",
                                                    "fa/01 bfc7fe00",
                                                    "pieces bfc7fe00 x1",
                                                    "fb/00 ff501024",
                                                    "fc/01 00000000",
                                                    "fa/00 ff501020",
                                                    "fa/00 a003ffe0",
                                                    "pieces 80100000 x8",
                                                    "pieces aff06000 x8",
                                                    "pieces 8011e000 x4",
                                                    "fc/47",
                                                    "fa/41",
                                                    "pieces c0002040 x400",
                                                    "fc/46",
                                                    "fa/41"};

class Qc1300SataFlow : public ::testing::TestWithParam<Qc1300Row> {};

TEST_P(Qc1300SataFlow, RunsItsChainFromTheFlowRequest) {
  const Qc1300Row& row = GetParam();
  const LlfPackage package =
      Qc1300Package({row.dlMode ? "DL_MODE=1" : "DL_MODE=0", "LOW_POWER=0x3"}, row.vendor);
  const std::string key = kFlowAhciDisk;
  FlowRoad road({WithQc1300Sata(row.drive), package, key});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const std::filesystem::path folder = LlfFirmwareFolder(machine.ProgramFolder());
  const std::vector<BYTE> ini = FileBytes(folder / kLlfConfigName);
  road.Mark();
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, row.end));
  ASSERT_TRUE(run.reached) << road.Debug();
  EXPECT_EQ(road.StepTexts(), row.steps);
  // One result, no state kept, no task, no power-off.
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
  if (row.drive.edition == 0) {
    EXPECT_EQ(road.Requests(), kEditionARequests);
  }

  const std::filesystem::path state = machine.Folder() / "state" / key;
  const std::vector<BYTE> nor = FileBytes(state / "nor.bin");
  const std::size_t sector = kSettingsSector - kNorWindow;
  if (row.dlMode) {
    ASSERT_GE(nor.size(), sector + 512);
    // The package's SPI image, its settings words and its download tag.
    const std::vector<BYTE>& image = road.Images().spi;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), nor.begin()));
    EXPECT_EQ(WordAt(nor, sector + 0x1E0), kFlashType);
    EXPECT_EQ(WordAt(nor, sector + 0x1E4), kMapping);
    EXPECT_EQ(WordAt(nor, sector + 0x1E8), kLowPower);
    EXPECT_EQ(WordAt(nor, sector + 0x1FC), 0xAA55AA55u);
    EXPECT_EQ(WordAt(nor, sector + 0x1F0), row.drive.edition == 2 ? 0xFFFFFFF7u : 0xFFFFFFFFu);
  }
  // The settings went to the SPI flash: no efuse word was burnt.
  EXPECT_FALSE(std::filesystem::exists(state / "efuse.bin"));
  // The package's INI keeps every line it was installed with but the
  // range's start, which names the next serial number as soon as the
  // request took one (the number's own item is written beside it); the
  // configuration image the program wrote went to the drive with the
  // drive's serial number (from the configuration's range) and its SMART
  // setting in their fields.
  const std::vector<BYTE> stored = FileBytes(folder / kLlfConfigName);
  const std::string storedText(stored.begin(), stored.end());
  const std::string installed(ini.begin(), ini.end());
  for (std::size_t at = 0, end = 0; at < installed.size(); at = end + 2) {
    end = std::min(installed.find("\r\n", at), installed.size());
    const std::string line = installed.substr(at, end - at);
    if (line.empty() || line.starts_with("SERIAL_NUM_START=")) continue;
    EXPECT_NE(storedText.find(line + "\r\n"), std::string::npos) << line;
  }
  EXPECT_NE(storedText.find("SERIAL_NUM_START=SN000002\r\n"), std::string::npos) << storedText;
  std::vector<BYTE> configBin = FileBytes(machine.ProgramFolder() / "config.bin");
  ASSERT_EQ(configBin.size(), 4096u);
  if (row.end != kPassLabel) return;
  const std::string serial = "SN000001";
  std::copy(serial.begin(), serial.end(), configBin.begin() + 0x40);
  configBin[0xCA2] = 1;
  EXPECT_EQ(RamBytes(state, kConfigAddress, configBin.size()), configBin);
}

INSTANTIATE_TEST_SUITE_P(
    Editions, Qc1300SataFlow,
    ::testing::Values(
        // Edition A in EA mode: the unlock image releases its NOR first.
        Qc1300Row{"EditionAWithDlMode",
                  {.edition = 0},
                  true,
                  "0x041D2010",
                  NumberedSteps(0, Concat(Concat({"Download banka1  -> Pass", "Llf Init -> Pass",
                                                  "Reset Device  -> Pass",
                                                  "Prepare For Download Spi  -> Pass"},
                                                 kDownloadBody),
                                          kLlfPart)),
                  kPassLabel},
        // Edition B without DL_MODE: the LLF part alone, counted from step
        // 1; a drive whose NOR and efuse hold no flash type fails it first.
        Qc1300Row{"EditionBWithoutDlMode",
                  {.edition = 1},
                  false,
                  "0x041D2010",
                  {"-- Step 01 -- Check Flash Type  -> Can not get flash type, fail"},
                  kFailLabel},
        // Edition C's Improve chain: the reset alone before the download.
        Qc1300Row{
            "EditionCImproveWithDlMode",
            {.edition = 2},
            true,
            "0x041D7010",
            NumberedSteps(0, Concat(Concat({"Reset Device  -> Pass"}, kDownloadBody), kLlfPart)),
            kPassLabel}),
    RowName());

}  // namespace
}  // namespace road_test
