// A fault at each step of each chain of the QC1200 NVMe class, on its
// DRAM-less drive: the step's text stays as the result, the chain posts
// WM_MP_FINISHED with 0 and then WM_MP_FLOW_FAIL, posts no device state, and
// nothing counts as success.
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Banka1AddressTrailer.h"
#include "General.h"
#include "armed_flow.h"
#include "qc1200_flow_fixture.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

using nlohmann::json;

// The QC1200 class with the hook around its chains' steps, ClearSpiTag
// (the line's own) among them.
class ArmedQc1200 : public ArmedFlow<MPTestOperationQC1200Nvme> {
 public:
  BOOL ClearSpiTag() override {
    return Arm("ClearSpiTag", [this] { return MPTestOperationQC1200Nvme::ClearSpiTag(); });
  }
};

// Where the drive stands and which chain runs.
enum class Chain {
  EaStart,      // SPI code (EA mode), DL_MODE, fresh start: banka1, LLF mode, tag cleared
  RomStart,     // ROM code, DL_MODE, fresh start: LLF mode, then the SPI download
  Spi,          // ROM code, state 3: the SPI download
  Llf,          // SPI code, state 4: settings, loaders, LLF init and LLF
  WholeSystem,  // full firmware: LLF mode, tag cleared, update record
  RomReset,     // the ROM-reset flow on the SPI code: banka1, LLF mode, tag cleared
};

struct StepFault {
  const char* name;
  Chain chain;
  const char* step;               // where the fault is armed
  json fault;                     // a drive fault or an open fault; null for none
  const char* text;               // the result text the chain leaves
  bool after = false;             // armed once the step has passed
  const char* removed = nullptr;  // a package file taken away
  std::vector<BYTE> banka1 = {};  // a banka1 loader of its own
  bool emptyConfig = false;       // the configuration image beside the program is empty
};

// The banka1 loader whose trailer sends it to the strap register, which
// keeps its value: every block reads back different.
std::vector<BYTE> Banka1AtTheStrapRegister() {
  std::vector<BYTE> image = Pattern(kBanka1Bytes, 0x22);
  const Banka1AddressTrailer trailer{kBanka1TrailerTag, 0x8810C000, 0xFF501000,
                                     0x88102040,        0x88002040, kBanka1TrailerTag};
  std::memcpy(image.data() + image.size() - sizeof(trailer), &trailer, sizeof(trailer));
  return image;
}

void PrintTo(const StepFault& row, std::ostream* out) { *out << row.name; }

class Qc1200FlowFaults : public Qc1200FlowTest, public ::testing::WithParamInterface<StepFault> {};

TEST_P(Qc1200FlowFaults, AFailedStepEndsItsChainWithItsText) {
  const StepFault& row = GetParam();
  const char* drive = kQc1200DramLessDrive;
  const KeptSettings kept(drive);
  const bool romCode = row.chain == Chain::RomStart || row.chain == Chain::Spi;
  SetBoot(drive, !romCode, row.chain == Chain::WholeSystem);
  // The flash type an earlier SPI phase left in the settings block.
  ASSERT_TRUE(ControllerOf(drive).WriteMemory(0xBFC7FFE0, WordBytes(0x18A25)));
  if (row.removed != nullptr) std::filesystem::remove(Folder() / "pkg" / row.removed);
  if (!row.banka1.empty()) {
    WriteFile("pkg/banka1_llf.ram", std::string(row.banka1.begin(), row.banka1.end()));
  }
  if (row.emptyConfig) {
    CString folder;
    CGeneral::GetExeDir(folder);
    FILE* empty = _wfopen((folder + L"config.bin").GetString(), L"wb");
    ASSERT_NE(empty, nullptr);
    (void)std::fclose(empty);
  }
  ArmedQc1200& flow = BindFlow<ArmedQc1200>(drive);
  flow.armAt = row.step;
  flow.armAfter = row.after;
  flow.arm = [this, &row](MPTestOperationQC1200Nvme&) {
    if (!row.fault.is_null()) ArmFault(row.fault);
  };
  BOOL result = 0;
  if (row.chain == Chain::RomReset) {
    // The shell's mode reads, as the flow request makes them.
    ASSERT_EQ(flow.IsDeviceWholeSystem(&flow.m_bWholeSystem), 1);
    ASSERT_EQ(flow.IsRunInEaMode(&flow.m_bEaMode), 1);
    result = flow.StartRomResetFlowWithoutBridge();
  } else {
    const int state = row.chain == Chain::Spi   ? DEVICE_STATE_ROM_RESET_DONE
                      : row.chain == Chain::Llf ? DEVICE_STATE_SPI_DONE
                                                : DEVICE_STATE_IDLE;
    result = flow.StartOperationWithoutBridge(state);
  }
  sim::Machine::Current().GetFaults().Clear();
  EXPECT_EQ(result, 0);
  const auto posts = TakePosts();
  EXPECT_EQ(FlowPosts(posts), (std::vector<std::string>{"finished 0 0", "flow fail"}));
  EXPECT_EQ(Text(flow), row.text);
  // The failed step never logged a pass of its own on the way.
  const std::string text = row.text;
  if (const std::size_t arrow = text.find("->"); arrow != std::string::npos) {
    EXPECT_EQ(CountLogged("MPTestOperation::SetDeviceInfo -> [Dut 0] " + text.substr(0, arrow + 2) +
                          " Pass\n"),
              0);
  }
  // A failed LLF still shows the progress full; no other failure does.
  const std::vector<int> progress = ProgressPosts(posts);
  EXPECT_EQ(!progress.empty() && progress.back() == 100, std::string(row.step) == "DoLlf");
  WritePackage();
  SetBoot(drive, true, false);
}

const json kOpenFails = {{"kind", "open_fail"}, {"error", 5}};
// The nth vendor write leaves the lowest bit of its first byte flipped.
json WeakWrite(int nth) {
  return {{"kind", "weak_spi_program"}, {"nvme_opcode", "0xFB"}, {"nth", nth}};
}
const json kNeverFinish = {{"kind", "llf_fault"}, {"never_finish", true}};

INSTANTIATE_TEST_SUITE_P(
    Qc1200, Qc1200FlowFaults,
    ::testing::Values(
        // The normal chain on a drive in EA mode.
        StepFault{"EaBanka1Missing", Chain::EaStart, "DownloadBanka1", json(),
                  "-- Step 00 -- Download banka1  -> Check file(T:\\pkg\\banka1_llf.ram) fail",
                  false, "banka1_llf.ram"},
        StepFault{"EaLlfModeRefused", Chain::EaStart, "SwitchToLlfMode", Refused("0xFC"),
                  "-- Step 01 -- Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?"},
        StepFault{"EaSpiAccessRefused", Chain::EaStart, "ClearSpiTag", Refused("0xFB"),
                  "-- Step 02 -- Clear DL Tag and setting in SPI  -> Write reg(0xbfd40008) fail"},
        // The normal chain on a drive in ROM code.
        StepFault{"RomLlfModeRefused", Chain::RomStart, "SwitchToLlfMode", Refused("0xFC"),
                  "-- Step 00 -- Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?"},
        StepFault{"RomSpiOpenFails", Chain::RomStart, "DownloadSpi", kOpenFails,
                  "-- Step 01 -- Download Spi  -> Open device fail"},
        // State 3: the SPI download.
        StepFault{"SpiCodeMissing", Chain::Spi, "DownloadSpi", json(),
                  "-- Step 02 -- Download Spi  -> Check file(T:\\pkg\\QC1200.bin) fail", false,
                  "QC1200.bin"},
        StepFault{"SpiEraseRefused", Chain::Spi, "DownloadSpi", Refused("0xFC"),
                  "-- Step 02 -- Download Spi  -> Erase nor flash fail"},
        // The two access words, then the image's first block.
        StepFault{"SpiImageWrite", Chain::Spi, "DownloadSpi", Refused("0xFB", 3),
                  "-- Step 02 -- Download Spi  -> Write SPI fail"},
        // The update record's two reads and two words, the image's read-backs,
        // then the settings block: a block that could not be read is never
        // tagged and written back.
        StepFault{"SpiSettingsRead", Chain::Spi, "DownloadSpi",
                  Refused("0xFA", 4 + kSpiImageBytes / 512 + 1),
                  "-- Step 02 -- Download Spi  -> Read SPI fail"},
        // The update record put back after the tag (the two access words,
        // the image's blocks, the settings block), a weak cell in the
        // first byte of either of its two blocks: the read-back of all of
        // it must match.
        StepFault{"SpiRecordFirstBlockWeak", Chain::Spi, "DownloadSpi",
                  WeakWrite(2 + kSpiImageBytes / 512 + 2),
                  "-- Step 02 -- Download Spi  -> Compare block(0xbfc7fa00) fail"},
        StepFault{"SpiRecordSecondBlockWeak", Chain::Spi, "DownloadSpi",
                  WeakWrite(2 + kSpiImageBytes / 512 + 3),
                  "-- Step 02 -- Download Spi  -> Compare block(0xbfc7fa00) fail"},
        // State 4: the LLF part.
        StepFault{"SettingsBlockRead", Chain::Llf, "WriteSettingToSip", Refused("0xFA", 2),
                  "-- Step 03 -- Set Flash Type  -> Fail"},
        StepFault{"FlashTypeRead", Chain::Llf, "CheckFlashType", Refused("0xFA", 2),
                  "-- Step 04 -- Check Flash Type  -> Read reg(0xa003ffe0) fail"},
        StepFault{"Banka1OpenFails", Chain::Llf, "DownloadBanka1", kOpenFails,
                  "-- Step 05 -- Download banka1  -> Open device fail"},
        StepFault{"ConfigOpenFails", Chain::Llf, "DownloadConfig", kOpenFails,
                  "-- Step 06 -- Load Configure File  -> Open device fail"},
        StepFault{"ConfigWrite", Chain::Llf, "DownloadConfig", Refused("0xFB"),
                  "-- Step 06 -- Load Configure File  -> Write block(0x8810c000) fail"},
        // An empty image is read as empty, then refused: no room for the
        // serial number and the model name.
        StepFault{"ConfigEmpty",
                  Chain::Llf,
                  "DownloadConfig",
                  json(),
                  "-- Step 06 -- Load Configure File  -> Get data from file(C:\\Program "
                  "Files\\Flashwright\\config.bin) fail",
                  false,
                  nullptr,
                  {},
                  true},
        StepFault{"FcTablesMissing", Chain::Llf, "DownloadFcTable", json(),
                  "-- Step 07 -- Download FC Table  -> Check file(T:\\pkg\\seed_table.bin) fail",
                  false, "seed_table.bin"},
        StepFault{"LlfResponseRead", Chain::Llf, "LlfInit", Refused("0xFA"),
                  "-- Step 08 -- Llf Init -> Llf get response fail"},
        StepFault{"LlfInitTimeout", Chain::Llf, "LlfInit", kNeverFinish,
                  "-- Step 08 -- Llf Init -> Timeout"},
        StepFault{"BankImageMissing", Chain::Llf, "DoLlf", json(),
                  "-- Step 09 -- Do LLF  -> Check file(T:\\pkg\\bank_imem.ram) fail", false,
                  "bank_imem.ram"},
        // The bank image's blocks go first; then the done word.
        StepFault{"DoneWordWrite", Chain::Llf, "DoLlf", Refused("0xFB", kBankImageBytes / 512 + 1),
                  "-- Step 09 -- Do LLF  -> Write reg(0xa003ff40) fail"},
        // The whole-system chain.
        StepFault{"WholeLlfModeRefused", Chain::WholeSystem, "SwitchToLlfMode", Refused("0xFC"),
                  "-- Step 00 -- Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?"},
        // The mode register, then the tag word's read-back.
        StepFault{"WholeTagReadBack", Chain::WholeSystem, "ClearSpiTag", Refused("0xFA", 2),
                  "-- Step 01 -- Clear DL Tag and setting in SPI  -> Read reg(0xa003fffc) fail"},
        // The record has no text of its own: the tag step's pass must not stand.
        StepFault{"UpdateRecordWrite", Chain::WholeSystem, "ClearSpiTag", Refused("0xFB"),
                  "Device operation fail", true},
        // The ROM-reset flow.
        StepFault{"RomResetBanka1Mismatch", Chain::RomReset, "DownloadBanka1", json(),
                  "-- Step 00 -- Download banka1  -> Compare block(0xff501000) fail", false,
                  nullptr, Banka1AtTheStrapRegister()},
        StepFault{"RomResetLlfModeRefused", Chain::RomReset, "SwitchToLlfMode", Refused("0xFC"),
                  "-- Step 01 -- Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?"},
        // The mode read opens the drive first.
        StepFault{"RomResetTagOpenFails", Chain::RomReset, "ClearSpiTag", kOpenFails,
                  "-- Step 02 -- Clear DL Tag and setting in SPI  -> Get device mode fail"}),
    [](const ::testing::TestParamInfo<StepFault>& row) { return std::string(row.param.name); });

// The banka1 loader gets a second attempt after a failed transfer, with the
// drive opened again; a block that reads back different ends the step at
// once.
TEST_F(Qc1200FlowTest, Banka1TriesTwiceOnlyAfterAFailedTransfer) {
  struct Case {
    const char* name;
    json fault;
    std::vector<BYTE> banka1;
    BOOL result;
    int attempts;
    const char* text;
  };
  const Case cases[] = {
      {"write refused once", Refused("0xFB"), {}, 1, 2, "-- Step 00 -- Download banka1  -> Pass"},
      {"every write refused",
       Refused("0xFB", 0),
       {},
       0,
       2,
       "-- Step 00 -- Download banka1  -> Write block(0x80100000) fail"},
      {"every read refused",
       Refused("0xFA", 0),
       {},
       0,
       2,
       "-- Step 00 -- Download banka1  -> Read block(0x80100000) fail"},
      {"read back different", json(), Banka1AtTheStrapRegister(), 0, 1,
       "-- Step 00 -- Download banka1  -> Compare block(0xff501000) fail"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    if (!each.banka1.empty()) {
      WriteFile("pkg/banka1_llf.ram", std::string(each.banka1.begin(), each.banka1.end()));
    }
    auto& op = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
    if (!each.fault.is_null()) AddFault(each.fault);
    EXPECT_EQ(op.DownloadBanka1(), each.result);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(Text(op), each.text);
    EXPECT_EQ(CountLogged("MPTestOperationQC1200Nvme::DownloadBanka1 -> Retry index: 1\n"),
              each.attempts - 1);
    EXPECT_TRUE(
        Logged("MPTestOperationQC1200Nvme::DownloadBanka1 -> FileLen: 4096, DataSize: 4096\n"));
    if (each.result) {
      EXPECT_EQ(Memory(0x80100000, kBanka1Bytes), banka1_);
    }
    WritePackage();
  }
}

}  // namespace
}  // namespace drive_test
