// Configuration generation on the QC1600 and QC1800 drives: the flash
// detected, the bank values (vendor and structure codes, mapping word, die
// map with LUNs, BankNum) written into the configuration and "config.bin";
// the QC1600 generating for every drive, the QC1800 once per run.
#include <filesystem>
#include <fstream>

#include "FlashIdentification.h"
#include "General.h"
#include "NandFlashConfig.h"
#include "qc1600_fixture.h"

namespace qc1600_test {
namespace {

using NandFlashConfig::ConfigIni;

std::vector<std::string> ConfigLines(int luns) {
  return {"[TEST_PARAMETER]",
          "FLASH_TYPE=0",
          "MAPPING_VALUE=0",
          "FLASH_VENDOR=",
          "FLASH_INFO=",
          "[FW_SECTION]",
          "0x000_4_FLASHTYPE=0",
          "0x004_4_FlashVendorNum=0",
          "0x008_1_IsIntelB0KB=0",
          "0x009_1_CHNum=0",
          "0x00A_1_CENum=0",
          "0x00B_1_BankNum=0",
          "0x00C_4_SYS_BANKMAPPING=0",
          "0x010_4_FC_DIE_MAPPING_CE0=0",
          "0x014_4_FC_DIE_MAPPING_CE1=0",
          "0x018_4_FC_DIE_MAPPING_CE2=0",
          "0x01C_4_FC_DIE_MAPPING_CE3=0",
          "0x020_8_MaxCapacity=0",
          "0x028_4_LunNumPerCE=" + std::to_string(luns),
          "0x02C_4_MAPPING_VALUE=0xABCDEF12"};
}

const std::vector<std::string> kSupportList = {
    "[VendorList]", "Micron",     "[PropertyName]",
    "NandID",       "MID",        "FlashVendorNumNew",
    "FlashTypeNew", "MLC/TLC/3D", "Note",
    "VDD1V8",       "[Micron]",   "B47R=2c,c3,08,32,ea,30;MICRON;0x041D2010;0x00018A25;3DT;B47R;0;",
};

const std::vector<std::string> kTimingList = {
    "[VendorList]",
    "Timing",
    "[PropertyName]",
    "FlashVendorNumNew",
    "TotalDie",
    "LunNumPerCE",
    "Capacity",
    "[Timing]",
    "R0=0x041D2010;3;1;240;",
    "R1=0x041D2010;3;2;480;",
};

class Qc1600Config : public Qc1600Test {
 protected:
  void Load(int luns) {
    LoadConfig(ConfigLines(luns));
    WriteIni("pkg/nand_support_list.ini", kSupportList);
    ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
    WriteIni("pkg/timing_driving.ini", kTimingList);
    ASSERT_TRUE(NandFlashConfig::ReadTimeDrivePropertyFromIni(L"T:\\pkg\\timing_driving.ini"));
    NandFlashConfig::ConfigReady = 0;
    FlashDetectPending = 1;
    RemoveConfigBin();
  }
  static std::filesystem::path ConfigBin() {
    CString folder;
    CGeneral::GetExeDir(folder);
    DWORD error = 0;
    const auto path = platform::ToHostPath(folder.GetString(), &error);
    return path.has_value() ? *path / "config.bin" : std::filesystem::path();
  }
  // The program's folder, where the image goes, without an image.
  static void RemoveConfigBin() {
    std::filesystem::create_directories(ConfigBin().parent_path());
    std::filesystem::remove(ConfigBin());
  }
  static std::string Fw(const char* key) { return ConfigIni.GetValue("FW_SECTION", key); }
  void TearDown() override {
    NandFlashConfig::ConfigReady = 0;
    FlashDetectPending = 1;
    Qc1600Test::TearDown();
  }
};

struct BankCase {
  int luns;
  const char* bankNum;
  const char* dieMapping[4];
};

// Channel 0 CEs 0 and 1, channel 1 CE 0: banks CH0 CE0, CH1 CE0, CH0 CE1;
// Micron (1), 3DT (3).
TEST_F(Qc1600Config, BankValuesIntoTheConfigurationAndItsImage) {
  const BankCase cases[] = {
      {1, "0x3", {"0x05030200", "0x0D0B0907", "0x08060401", "0x0F0E0C0A"}},
      {2, "0x6", {"0x08060200", "0x0C0A0503", "0x0B090701", "0x0F0E0D04"}},
  };
  for (const BankCase& c : cases) {
    SCOPED_TRACE(c.luns);
    Bind(kQc1600Disk);
    Load(c.luns);
    ASSERT_EQ(Qc1600().AutoGenConfig(), 1) << Text();
    // The banks are mapped in the class's name.
    EXPECT_TRUE(
        Logged("MPTestOperationQC1600Sata::ParseIdToGetBankMapping -> [DUT 0] Bank0: CH0 "
               "CE0\n"));
    EXPECT_TRUE(
        Logged("MPTestOperationQC1600Sata::ParseIdToGetBankMapping -> [DUT 0] Bank1: CH1 "
               "CE0\n"));
    EXPECT_EQ(Fw("0x00C_4_SYS_BANKMAPPING"), "0x01300106");
    EXPECT_EQ(ConfigIni.GetValue("TEST_PARAMETER", "MAPPING_VALUE"), "0x01300106");
    EXPECT_EQ(Fw("0x00A_1_CENum"), "0x2");
    EXPECT_EQ(Fw("0x00B_1_BankNum"), c.bankNum);
    EXPECT_EQ(Fw("0x010_4_FC_DIE_MAPPING_CE0"), c.dieMapping[0]);
    EXPECT_EQ(Fw("0x014_4_FC_DIE_MAPPING_CE1"), c.dieMapping[1]);
    EXPECT_EQ(Fw("0x018_4_FC_DIE_MAPPING_CE2"), c.dieMapping[2]);
    EXPECT_EQ(Fw("0x01C_4_FC_DIE_MAPPING_CE3"), c.dieMapping[3]);
    std::ifstream file(ConfigBin(), std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GE(image.size(), 0x30u);
    EXPECT_EQ(qc1300_test::WordAt(std::vector<BYTE>(image.begin(), image.begin() + 0x30), 0x0C),
              0x01300106u);
  }
}

// Every QC1600 generates afresh; detection stays pending.
TEST_F(Qc1600Config, TheQc1600GeneratesForEveryDrive) {
  Bind(kQc1600Disk);
  Load(1);
  ASSERT_EQ(Qc1600().AutoGenConfig(), 1) << Text();
  ASSERT_TRUE(std::filesystem::exists(ConfigBin()));
  RemoveConfigBin();
  Bind(kQc1600Disk);
  ASSERT_EQ(Qc1600().AutoGenConfig(), 1) << Text();
  EXPECT_TRUE(std::filesystem::exists(ConfigBin()));
  EXPECT_EQ(FlashDetectPending, 1);
  EXPECT_EQ(NandFlashConfig::ConfigReady, 0);
  EXPECT_FALSE(Logged("MPTestOperationQC1600Sata::AutoGenConfig -> [DUT 0] Config is ready\n"));
}

// A bank whose LUN positions fall past the 16-position die map: the map the
// bank mapping built stays as it was, and the step goes on.
TEST_F(Qc1600Config, ALunPositionPastTheDieMapKeepsTheBankMapping) {
  Bind(kQc1600Disk);
  Load(2);
  auto& operation = Qc1600();
  operation.m_bankTable[0] = {1, 4};
  operation.m_nBankCount = 1;
  for (int i = 0; i < kQc1300Banks; ++i) operation.m_dieMapping[i] = static_cast<BYTE>(0xA0 + i);
  EXPECT_EQ(operation.ParseIdToGetLunMapping(), 1);
  for (int i = 0; i < kQc1300Banks; ++i) EXPECT_EQ(operation.m_dieMapping[i], 0xA0 + i) << i;
  EXPECT_TRUE(
      Logged("MPTestOperationQC1600Sata::ParseIdToGetLunMapping -> [DUT 0] LUN position outside "
             "the die map, bank mapping kept\n"));
  // No die map is logged as written.
  for (const std::string& line : Lines())
    EXPECT_EQ(line.find("ParseIdToGetLunMapping -> [DUT 0] Bank mapping"), std::string::npos);
}

// A part the support list does not hold: text 105 on the QC1600.
TEST_F(Qc1600Config, UnlistedPartNamesTheStage) {
  const std::pair<DWORD, const char*> cases[] = {
      {kQc1600Disk, "-- Step 00 -- Generate Config  -> Fail"},
  };
  for (const auto& [disk, text] : cases) {
    Bind(disk);
    Load(1);
    WriteIni("pkg/nand_support_list.ini",
             {"[VendorList]", "Micron", "[PropertyName]", "NandID", "MID", "FlashVendorNumNew",
              "FlashTypeNew", "MLC/TLC/3D", "Note", "VDD1V8", "[Micron]",
              "B27B=2c,c4,08;MICRON;0x041D2011;0x00018A26;3DT;B27B;0;"});
    ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
    EXPECT_EQ(Operation().AutoGenConfig(), 0);
    EXPECT_EQ(Text(), text);
    EXPECT_FALSE(std::filesystem::exists(ConfigBin()));
  }
}

// Detection with and without the pending flag: only the configuration
// update clears it, only a pending detection touches the drive.
TEST_F(Qc1600Config, DetectionAndItsPendingFlag) {
  enum class Op { AutoDetect, Detect, DetectAndUpdate };
  struct Case {
    const char* name;
    Op op;
    int pending;
    int pendingAfter;
    const char* mapping;  // SYS_BANKMAPPING afterwards
  };
  const Case cases[] = {
      {"AutoDetectPending", Op::AutoDetect, 1, 1, "0"},
      {"AutoDetectDone", Op::AutoDetect, 0, 0, "0"},
      {"DetectPending", Op::Detect, 1, 1, "0"},
      {"DetectDone", Op::Detect, 0, 0, "0"},
      {"DetectAndUpdatePending", Op::DetectAndUpdate, 1, 0, "0x01300106"},
      {"DetectAndUpdateDone", Op::DetectAndUpdate, 0, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bind(kQc1600Disk);
    Load(1);
    FlashDetectPending = c.pending;
    // A detection done earlier left its part current.
    NandFlashConfig::CurrentFlashIndex = c.pending == 1 ? -1 : 0;
    Qc1600().m_nBankCount = 0;
    Mark();
    CString note = L"untouched";
    BOOL result = 0;
    switch (c.op) {
      case Op::AutoDetect: result = Qc1600().AutoDetectFlashType(&note); break;
      case Op::Detect: result = Qc1600().DetectFlashProperty(); break;
      case Op::DetectAndUpdate: result = Qc1600().DetectFlashPropertyUpdateConfig(); break;
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(FlashDetectPending, c.pendingAfter);
    EXPECT_EQ(Fw("0x00C_4_SYS_BANKMAPPING"), c.mapping);
    // The read-ID command, and the banks it found, only when pending.
    EXPECT_EQ(GoodVendorCommands(0xFC) > 0, c.pending == 1);
    EXPECT_EQ(Qc1600().m_nBankCount, c.pending == 1 ? 3 : 0);
    // The current part's note comes with the answer either way.
    if (c.op == Op::AutoDetect) {
      EXPECT_EQ(qc1300_test::Narrow(note), "B47R");
      EXPECT_EQ(NandFlashConfig::CurrentFlashIndex, 0);
      EXPECT_EQ(Qc1600().m_flashDetect, FlashDetectResult::Found);
    }
  }
}

// Each failing stage ends the detection with its log line; a pending
// detection stays pending.
TEST_F(Qc1600Config, DetectionFailures) {
  const std::string detect = "MPTestOperationQC1600Sata::DetectFlashProperty -> [DUT 0] ";
  const std::string update =
      "MPTestOperationQC1600Sata::DetectFlashPropertyUpdateConfig -> [DUT 0] ";
  const std::string autoDetect = "MPTestOperationQC1600Sata::AutoDetectFlashType -> [DUT 0] ";
  struct Case {
    const char* name;
    bool readRefused;  // else the part is not in the list
    int op;            // 0 AutoDetect, 1 Detect, 2 DetectAndUpdate
    std::string line;  // empty: no line of the operation's own
  };
  const Case cases[] = {
      {"AutoDetectRead", true, 0, autoDetect + "RetriveFlashInfo fail\n"},
      {"DetectRead", true, 1, detect + "RetriveFlashInfo fail\n"},
      {"UpdateRead", true, 2, update + "RetriveFlashInfo fail\n"},
      {"AutoDetectUnlisted", false, 0, ""},
      {"UpdateUnlisted", false, 2, update + "ParseIdToGetBankMappingGetFlashIndexList fail\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bind(kQc1600Disk);
    Load(1);
    if (c.readRefused) {
      AddFault(qc1300_test::RefusedVendor(0xFC, 1));
    } else {
      WriteIni("pkg/nand_support_list.ini",
               {"[VendorList]", "Micron", "[PropertyName]", "NandID", "MID", "FlashVendorNumNew",
                "FlashTypeNew", "MLC/TLC/3D", "Note", "VDD1V8", "[Micron]",
                "B27B=2c,c4,08;MICRON;0x041D2011;0x00018A26;3DT;B27B;0;"});
      ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
    }
    platform::debug::ClearCaptured();
    CString note;
    const BOOL result = c.op == 0   ? Qc1600().AutoDetectFlashType(&note)
                        : c.op == 1 ? Qc1600().DetectFlashProperty()
                                    : Qc1600().DetectFlashPropertyUpdateConfig();
    ClearFaults();
    EXPECT_EQ(result, 0);
    // The detection tells a drive it could not read from a part the list
    // does not know.
    if (c.op == 0) {
      EXPECT_EQ(Qc1600().m_flashDetect,
                c.readRefused ? FlashDetectResult::Unread : FlashDetectResult::NotListed);
    }
    EXPECT_EQ(FlashDetectPending, 1);
    EXPECT_EQ(Fw("0x00C_4_SYS_BANKMAPPING"), "0");
    if (!c.line.empty()) {
      EXPECT_TRUE(Logged(c.line));
    }
    for (const std::string& own : {autoDetect, detect, update}) {
      for (const std::string& line : Lines()) {
        // Besides the entry line.
        if (line.starts_with(own) && line != own + "\n" && line != c.line) ADD_FAILURE() << line;
      }
    }
  }
}

// The flash-ID block by the drive's form: the full firmware's in a whole
// system, else the LLF response's.
TEST_F(Qc1600Config, FlashIdAddressByTheWholeSystemFlag) {
  for (const int whole : {0, 1}) {
    SCOPED_TRACE(whole);
    Bind(kQc1600Disk);
    Load(1);
    FlashDetectPending = 0;
    Qc1600().m_bWholeSystem = whole;
    Qc1600().m_dwFlashIdAddress = 0;
    ASSERT_EQ(Qc1600().DetectFlashProperty(), 1);
    EXPECT_EQ(Qc1600().m_dwFlashIdAddress, whole ? 0x80240420u : 0xC0006820u);
  }
}

// "Load flash id" asks the drive for its form first: a flag left from a
// whole-system drive before does not send this one's read to the full
// firmware's block.
TEST_F(Qc1600Config, LoadFlashIdAsksTheDrivesForm) {
  Bind(kQc1600Disk);
  Load(1);
  Qc1600().m_bWholeSystem = 1;
  ASSERT_EQ(Qc1600().LoadFlashId(1), 1) << Text();
  EXPECT_EQ(Text(), "-- Load flash id --  -> Pass");
  EXPECT_EQ(Qc1600().m_bWholeSystem, 0);
  EXPECT_EQ(Qc1600().m_dwFlashIdAddress, 0xC0006820u);
}

// The check reads the IDs and compares nothing more: its literal title with
// the step number, "Pass" or "Fail" with the log line.
TEST_F(Qc1600Config, CompareFlashIdWithGoldenReadsOnly) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    Bind(kQc1600Disk);
    Load(1);
    Qc1600().m_nStep = 2;
    Qc1600().m_nBankCount = 0;
    if (refused) AddFault(qc1300_test::RefusedVendor(0xFC, 1));
    platform::debug::ClearCaptured();
    EXPECT_EQ(Qc1600().CompareFlashIdWithGolden(), refused ? 0 : 1);
    ClearFaults();
    EXPECT_EQ(Text(), refused ? "-- Step 02 -- Check flash id  -> Fail"
                              : "-- Step 02 -- Check flash id  -> Pass");
    EXPECT_EQ(Logged("MPTestOperationQC1600Sata::CompareFlashIdWithGolden -> [DUT 0] "
                     "RetriveFlashInfo fail\n"),
              refused);
    // Nothing derived from the IDs: no banks, no configuration.
    EXPECT_EQ(Qc1600().m_nBankCount, 0);
    EXPECT_EQ(Fw("0x00C_4_SYS_BANKMAPPING"), "0");
    EXPECT_EQ(Qc1600().m_dwFlashIdAddress, 0xC0006820u);
  }
}

// On silicon edition A in ROM code the IDs are read one position at a time:
// before each position's read-ID (parameter channel + CE x 2) the channel's
// read-ID register gets 0x124, after the response state is cleared.
TEST_F(Qc1600Config, EachPositionsReadIdSetsItsChannelsRegisterFirst) {
  struct Case {
    int channel;
    DWORD reg;
  };
  const Case cases[] = {{0, 0xFF10076C}, {1, 0xFF10476C}};
  Bind(kRomQc1600Disk);
  Drive().IcEdition = 0;
  Qc1600().m_bEaMode = 0;
  for (const Case& c : cases) SetRegister(c.reg, 0);
  Mark();
  ASSERT_EQ(Qc1600().ReadFlashIds(), 1);
  // Each read-ID with the writes since the one before it.
  struct Read {
    std::vector<ULONGLONG> writes;
    DWORD parameter;
  };
  std::vector<Read> reads;
  std::vector<ULONGLONG> writes;
  for (const qc1300_test::AtaCommand& command : AtaCommands()) {
    if (command.command == qc1300_test::kAtaVendorWrite) writes.push_back(command.lba);
    if (command.command == qc1300_test::kAtaVendorControl && (command.features & 0xFF) == 0x50) {
      reads.push_back({writes, command.count});
      writes.clear();
    }
  }
  ASSERT_EQ(reads.size(), 16u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    for (std::size_t ce = 0; ce < 8; ++ce) {
      const Read& read = reads[static_cast<std::size_t>(c.channel) * 8 + ce];
      EXPECT_EQ(read.parameter, static_cast<DWORD>(c.channel) + ce * 2) << ce;
      EXPECT_EQ(read.writes, (std::vector<ULONGLONG>{0xC0006810, c.reg})) << ce;
    }
    EXPECT_EQ(Register(c.reg), 0x124u);
  }
}

// The failure text of the unchecked banks, logged in the class's name with
// the DUT.
TEST_F(Qc1600Config, FlashIdFailureTextInTheClasssName) {
  Bind(kQc1600Disk);
  SetIds({});
  Qc1600().m_nCheckBankCount = 1;
  Qc1600().m_checkBanks[0] = {1, 2};
  int error = 0;
  CString text;
  Qc1600().FormatFlashIdFailInfo(&error, &text);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(qc1300_test::Narrow(text), "\r\n\tCH1 CE2 FAIL\r\n");
  EXPECT_TRUE(
      Logged("MPTestOperationQC1600Sata::FormatFlashIdFailInfo -> [DUT 0] bError: 1, \r\n\tCH1 CE2 "
             "FAIL\r\n\n"));
}

}  // namespace
}  // namespace qc1600_test
