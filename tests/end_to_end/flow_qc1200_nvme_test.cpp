// The QC1200 NVMe flows through the real program on a drive with DRAM and
// one without: the normal chain across both power cycles (states 3, 4, 0),
// with what each stage sent, what the NOR keeps (SPI image, download tag,
// the tag word the SPI step carries over, settings words, the update
// record) and the done word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "Qc1200/Qc1200UpdateRecord.h"
#include "flow_fixture.h"
#include "platform/text.h"
#include "qc1200_spi_stage.h"

namespace road_test {
namespace {

constexpr DWORD kSpiWindow = 0xBFC40000;
constexpr DWORD kRecordUpper = 0xBFC7FA00;
constexpr DWORD kSettingsBlock = 0xBFC7FE00;
constexpr DWORD kDoneWord = 0xBFC7FF40;
constexpr DWORD kChTagAt = 500;
constexpr DWORD kChTag = 0x5A5A1234;

DWORD WordAt(const std::vector<BYTE>& bytes, std::size_t offset = 0) {
  if (bytes.size() < offset + 4) return 0xDEADDEAD;
  return static_cast<DWORD>(bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
                            (static_cast<DWORD>(bytes[offset + 3]) << 24));
}

struct DriveRow {
  std::string name;
  bool dramLess;
  const char* config;     // "pieces <address> xN" of the configuration
  const char* fcTables;   // of the four tables
  const char* bankImage;  // of the bank image
  DWORD bankImageAddress;
  friend void PrintTo(const DriveRow& row, std::ostream* out) { *out << row.name; }
};

// The LLF stage's requests (state 4, the drive in its SPI code): settings,
// loaders, tables, LLF and the done word.
std::vector<std::string> LlfStageRequests(const DriveRow& row) {
  return {
      "fa/00 ff501018",
      "fa/00 ff501098",
      "fa/00 ff501018",
      "fa/00 ff501020",
      "fa/00 ff501020",
      "fb/00 bfd40008",
      "fb/00 bfd4011c",  // SPI access
      "fa/01 a003fe00",
      "pieces a003fe00 x1",  // settings words
      "fa/00 ff501020",
      "fa/00 a003ffe0",      // flash type check
      "pieces 80100000 x8",  // banka1
      row.config,
      row.fcTables,  // configuration, tables
      "fc/47",
      "fa/41",        // LLF init, polls
      row.bankImage,  // bank image
      "fc/46",
      "fa/41",  // LLF all, polls
      "fb/00 a003ff40",
      "fa/00 a003ff40"  // done word
  };
}

// The vendor writes (opcode 0xFB) among `requests`, a run of pieces
// counting one for each piece.
int VendorWrites(const std::vector<std::string>& requests) {
  int writes = 0;
  for (const std::string& request : requests) {
    unsigned address = 0;
    unsigned pieces = 0;
    if (std::sscanf(request.c_str(), "pieces %x x%u", &address, &pieces) == 2) {
      writes += static_cast<int>(pieces);
    } else if (request.rfind("fb/", 0) == 0) {
      ++writes;
    }
  }
  return writes;
}

class Qc1200NvmeFlow : public ::testing::TestWithParam<DriveRow> {};

TEST_P(Qc1200NvmeFlow, RunsAcrossBothPowerCyclesAndKeepsTheRecordAndTagWord) {
  const DriveRow& row = GetParam();
  FlowRoad road({WithQc1200Nvme({row.dramLess}), Qc1200NvmePackage(row.dramLess, {"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const LlfImages& images = road.Images();
  // What an earlier whole-system flow and the SPI code left in the NOR: the
  // update record and the tag word.
  const std::vector<BYTE> kept = SeedQc1200RecordAndTag(road);
  ASSERT_FALSE(kept.empty());

  // Stage 1, EA mode: the loader, LLF mode, the SPI access words and the
  // download tag and settings cleared through the EA window.
  const ProgramEnd first = road.Start();
  ASSERT_TRUE(first.ended) << first.output;
  EXPECT_EQ(road.StepTexts(), (std::vector<std::string>{
                                  "-- Step 00 -- Download banka1  -> Pass",
                                  "-- Step 01 -- Switch To Llf Mode  ->   Pass",
                                  "-- Step 02 -- Clear DL Tag and setting in SPI  -> Pass",
                              }));
  EXPECT_EQ(road.Requests(),
            (std::vector<std::string>{
                "fa/00 ff501018", "fa/00 ff501098",  // the scan's DRAM strap and edition
                "fa/00 ff501018", "fa/00 ff501020",  // strap, mode
                "pieces 80100000 x8",                // banka1
                "fc/04",                             // LLF mode
                "fa/00 ff501020",                    // mode
                "fb/00 bfd40008", "fb/00 bfd4011c",  // SPI access
                "fb/00 a003fffc", "fa/00 a003fffc",  // download tag
                "fb/00 a003ffe0", "fa/00 a003ffe0",  // flash type word
                "fb/00 a003ffe4", "fa/00 a003ffe4"   // mapping word
            }));
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
  EXPECT_EQ(WordAt(road.Memory(0xBFC7FFFC, 4)), 0u);
  EXPECT_EQ(WordAt(road.Memory(0xBFD40008, 4)), 0u);
  EXPECT_EQ(WordAt(road.Memory(0xBFD4011C, 4)), 0xFF030008u);

  // Stage 2, ROM code: the record and tag word kept, the NOR erased, the
  // SPI code, the tag words, the record put back.
  const ToolEnd second = road.PowerCycleAndLogon();
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
  EXPECT_EQ(road.StepTexts(), std::vector<std::string>{"-- Step 02 -- Download Spi  -> Pass"});
  EXPECT_EQ(road.Requests(), Qc1200SpiStageRequests());
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 4);
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
  EXPECT_EQ(road.Memory(kSpiWindow, static_cast<DWORD>(images.spi.size())), images.spi);
  const std::vector<BYTE> tagged = road.Memory(kSettingsBlock, 512);
  EXPECT_EQ(WordAt(tagged, kChTagAt), kChTag);
  EXPECT_EQ(WordAt(tagged, 508), 0xAA55AA55u);
  EXPECT_EQ(road.Memory(kRecordUpper, kUpdateRecordBytes), kept);
  const DWORD doneBefore = WordAt(road.Memory(kDoneWord, 4));

  // Stage 3, SPI code: settings, loaders, tables, LLF and the done word;
  // the flow ends idle with everything cleared.
  const ToolEnd third = road.PowerCycleAndLogon();
  ASSERT_EQ(third.exitCode, 0) << third.output;
  EXPECT_EQ(road.StepTexts(), (std::vector<std::string>{
                                  "-- Step 03 -- Set Flash Type  -> Pass",
                                  "-- Step 04 -- Check Flash Type  -> Pass",
                                  "-- Step 05 -- Download banka1  -> Pass",
                                  "-- Step 06 -- Load Configure File  -> Pass",
                                  "-- Step 07 -- Download FC Table  -> Pass",
                                  "-- Step 08 -- Llf Init -> Pass",
                                  "-- Step 09 -- Do LLF  -> Pass",
                              }));
  EXPECT_EQ(road.Requests(), LlfStageRequests(row));
  ExpectSettledBefore(road.Debug(), kFlowPassLabel);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  for (const wchar_t* cleared : {L"RebootTimes", L"nandType", L"config"}) {
    EXPECT_EQ(machine.RegistryText(cleared), "") << platform::ToUtf8(cleared);
  }
  const std::vector<BYTE> settings = road.Memory(kSettingsBlock, 512);
  EXPECT_EQ(WordAt(settings, 480), 0x18A25u);
  EXPECT_EQ(WordAt(settings, 488), 0xFFFFFFFFu);
  EXPECT_EQ(WordAt(settings, kChTagAt), kChTag);
  EXPECT_EQ(WordAt(settings, 508), 0xAA55AA55u);
  EXPECT_NE(doneBefore, 0u);
  EXPECT_EQ(WordAt(road.Memory(kDoneWord, 4)), 0u);
  EXPECT_EQ(road.Memory(kRecordUpper, kUpdateRecordBytes), kept);
  EXPECT_EQ(road.Memory(row.bankImageAddress, static_cast<DWORD>(images.bankImage.size())),
            images.bankImage);
}

// The power goes once the LLF of the last stage ended, as the program
// writes the done word: the registry still says the LLF stage is to run
// (state 4) and the logon's task stays, while the drive comes back in the
// full firmware its LLF wrote. The next logon ends the stage: the done word
// cleared through the SPI code's window, the pass, nothing left pending.
TEST_P(Qc1200NvmeFlow, APowerCutRightAfterItsLlfEndsTheStageAtTheNextLogon) {
  const DriveRow& row = GetParam();
  FlowRoad road({WithQc1200Nvme({row.dramLess}), Qc1200NvmePackage(row.dramLess, {"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(road.Start().ended) << road.Debug();
  ASSERT_EQ(road.PowerCycleAndLogon().exitCode, 0) << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 4) << road.Debug();
  ASSERT_TRUE(machine.KeepRunState(kFlowNvme));

  const nlohmann::json cut = {{"kind", "download_power_loss"},
                              {"device", kFlowNvme},
                              {"nvme_opcode", "0xFB"},
                              {"nth", VendorWrites(LlfStageRequests(row))}};
  ASSERT_TRUE(
      machine.Edit([&cut](nlohmann::json& m) { m["faults"] = nlohmann::json::array({cut}); }));
  ASSERT_TRUE(road.PowerCycleAndLogon().reached) << road.Debug();
  // The done word's write, which the power took, and its read-back reach
  // no drive.
  std::vector<std::string> cutShort = LlfStageRequests(row);
  cutShort.resize(cutShort.size() - 2);
  EXPECT_EQ(road.Requests(), cutShort);
  EXPECT_EQ(road.StepTexts().back(), "-- Step 09 -- Do LLF  -> Write reg(0xa003ff40) fail");
  EXPECT_EQ(CountEvents(road.Records(), "power-lost"), 1u);
  EXPECT_NE(WordAt(road.Memory(kDoneWord, 4)), 0u);
  // The PC's power went with the drive's: the program, which outlived the
  // drive here, had no time to remove its task.
  ASSERT_TRUE(machine.RestoreTasks());
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) { m["faults"] = nlohmann::json::array(); }));

  const ToolEnd next = road.PowerCycleAndLogon();
  ASSERT_EQ(next.exitCode, 0) << next.output << road.Debug();
  const std::vector<AskedBox> boxes = road.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << road.Debug();
  EXPECT_EQ(boxes[0].text,
            "New firmware is ready for device.\r\nPlease power off and restart to take effect.");
  EXPECT_EQ(road.StepTexts(), std::vector<std::string>{"-- Step 09 -- Do LLF  -> Pass"});
  EXPECT_EQ(road.Requests(), (std::vector<std::string>{
                                 "fa/40", "fa/00 ff501018", "fa/00 ff501098",  // the scan's
                                 "fa/00 ff501020", "fa/01 a003fe00",  // mode, the stage's settings
                                 "fa/00 ff501018", "fa/00 ff501020",  // strap, mode
                                 "fb/00 a003ff40", "fa/00 a003ff40"   // done word
                             }));
  ExpectSettledBefore(road.Debug(), kFlowPassLabel);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(WordAt(road.Memory(kDoneWord, 4)), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, Qc1200NvmeFlow,
    ::testing::Values(DriveRow{"DramLess", true, "pieces 8810c000 x8", "pieces 88102040 x4",
                               "pieces 88002040 x416", 0x88002040},
                      DriveRow{"Dram", false, "pieces 8021f000 x8", "pieces 8011e000 x4",
                               "pieces 00100000 x2048", 0x00100000}),
    RowName());

// A drive running its full firmware (with DRAM; the DRAM-less addresses are
// the normal chain's rows above) reports its LLF information: the request
// reads its system block, takes the package folder and configuration by it,
// and the whole-system flow leaves the drive in LLF mode with its SPI tag
// cleared and the update record written into its NOR (state 3).
TEST(Qc1200NvmeFlowRequest, TheWholeSystemFlowStopsForThePowerCycleWithTheUpdateRecord) {
  LlfPackage package = Qc1200NvmePackage(false, {"DL_MODE=1"});
  // The system block's part R74B names the folder B47R below the one the
  // firmware-slot log's code (read R74B) selects; its last LBA is the 256 GB
  // class's, so the configuration must hold its mapping words (channels 0
  // and 1 of CE 0 and CE 1).
  package.systemBlockNand = "B47R";
  package.fwSection = {
      "0x790_4_FC_DIE_MAPPING_CE0=0xFFFF0200", "0x794_4_FC_DIE_MAPPING_CE1=0xFFFFFFFF",
      "0x798_4_FC_DIE_MAPPING_CE2=0xFFFF0301", "0x79c_4_FC_DIE_MAPPING_CE3=0xFFFFFFFF"};
  FlowRoad road({WithQc1200Nvme({.formatted = true}), package});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const ProgramEnd first = road.Start();
  ASSERT_TRUE(first.ended) << first.output;
  EXPECT_EQ(road.StepTexts(), (std::vector<std::string>{
                                  "-- Step 00 -- Switch To Llf Mode  ->   Pass",
                                  "-- Step 01 -- Clear DL Tag and setting in SPI  -> Pass",
                              }));
  std::vector<std::string> requests = {
      "fa/40",                                                // the scan's LLF information
      "fa/00 ff501018", "fa/00 ff501098",                     // the scan's DRAM strap and edition
      "fa/00 00400c78", "fa/00 00400c70", "fa/00 00400c50"};  // system block: vendor, size, shape
  for (DWORD word = 0; word < 16; ++word) {
    char mapping[16];
    (void)std::snprintf(mapping, sizeof mapping, "fa/00 %08x", 0x00400790 + word * 4);
    requests.emplace_back(mapping);
  }
  requests.insert(requests.end(),
                  {
                      "fa/00 ff501020",                    // mode
                      "fa/00 ff501018", "fa/00 ff501020",  // strap, mode
                      "fc/04",                             // LLF mode
                      "fa/00 ff501020",                    // mode
                      "fb/00 bfd40008", "fb/00 bfd4011c",  // SPI access
                      "fb/00 a003fffc", "fa/00 a003fffc",  // download tag
                      "fb/00 a003ffe0", "fa/00 a003ffe0",  // flash type word
                      "fb/00 a003ffe4", "fa/00 a003ffe4",  // mapping word
                      "fa/00 ff501020",                    // mode
                      "fa/00 a003fa00",                    // the record's first word
                      "fb/01 a003fa00", "fb/01 a003fc00",  // the record
                      "fa/01 a003fa00", "fa/01 a003fc00"   // read back
                  });
  EXPECT_EQ(road.Requests(), requests);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
  const std::vector<BYTE> stored = road.Memory(kRecordUpper, kUpdateRecordBytes);
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(kUpdateRecordBytes));
  BYTE record[kUpdateRecordBytes];
  std::copy(stored.begin(), stored.end(), record);
  const UpdateRecordTexts texts = ParseUpdateRecord(record);
  // The drive's own serial number and the package that fits it, for the
  // logon after the power cycle, when the drive in its ROM code reports
  // neither; the registry keeps the same.
  EXPECT_EQ(std::wstring(texts.serialNum.GetString()), L"QC12A0000000001");
  EXPECT_EQ(std::wstring(texts.nandType.GetString()), L"R74B");
  EXPECT_EQ(std::wstring(texts.config.GetString()), L"config_UNIQUE.ini");
  EXPECT_EQ(std::wstring(texts.fwVerFile.GetString()), L"LLFPKG01");
  EXPECT_EQ(std::wstring(texts.fwVerDevice.GetString()), L"c1200r10");
  EXPECT_EQ(std::wstring(texts.driverName.GetString()), L"qrxnvme");
  EXPECT_EQ(std::wstring(texts.packagePath.GetString()), L"C:\\Program Files\\Flashwright.exe");
  EXPECT_EQ(machine.RegistryText(L"nandType"), "R74B");
  EXPECT_EQ(machine.RegistryText(L"config"), "config_UNIQUE.ini");
  EXPECT_EQ(machine.RegistryText(L"FwVerFile"), "LLFPKG01");
}

// A drive whose NAND holds a system from before the flow runs it again
// once the SPI stage tagged its new SPI code: at the LLF stage it shows its
// whole capacity as a drive whose LLF ran does, but the settings words the
// stage writes first are still erased. The request does not take it for a
// drive whose LLF ran: it clears no done word and tells no pass.
TEST(Qc1200NvmeFlowRequest, ADriveBackInTheSystemItHadIsNotTakenForOneWhoseLlfRan) {
  LlfPackage package = Qc1200NvmePackage(false, {"DL_MODE=1"});
  package.systemBlockNand = "B47R";
  package.fwSection = {
      "0x790_4_FC_DIE_MAPPING_CE0=0xFFFF0200", "0x794_4_FC_DIE_MAPPING_CE1=0xFFFFFFFF",
      "0x798_4_FC_DIE_MAPPING_CE2=0xFFFF0301", "0x79c_4_FC_DIE_MAPPING_CE3=0xFFFFFFFF"};
  FlowRoad road({WithQc1200Nvme({.formatted = true}), package});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(road.Start().ended) << road.Debug();
  ASSERT_EQ(road.PowerCycleAndLogon().exitCode, 0) << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 4) << road.Debug();
  const DWORD doneBefore = WordAt(road.Memory(kDoneWord, 4));

  (void)road.PowerCycleAndLogon();
  const std::vector<std::string> requests = road.Requests();
  ASSERT_GE(requests.size(), 5u);
  EXPECT_EQ(requests[0], "fa/40");  // the drive shows its LLF information
  EXPECT_EQ(requests[4], "fa/01 a003fe00");
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "fb/00 a003ff40"), 0) << road.Debug();
  for (const std::string& step : road.StepTexts()) {
    EXPECT_EQ(step.find("Do LLF"), std::string::npos) << step;
  }
  EXPECT_EQ(road.Debug().find(kFlowPassLabel), std::string::npos) << road.Debug();
  EXPECT_NE(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(WordAt(road.Memory(kDoneWord, 4)), doneBefore);
}

}  // namespace
}  // namespace road_test
