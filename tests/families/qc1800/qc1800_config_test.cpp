// Configuration generation on a QC1800 drive: the first generation of the
// run marks the configuration ready, so later drives take it as it is; a
// failure after the flash was identified names the stage that failed; the
// detection steps read the IDs by the class's choice, in its name.
#include <filesystem>
#include <utility>

#include "FlashIdentification.h"
#include "General.h"
#include "NandFlashConfig.h"
#include "TestThread.h"
#include "qc1600_fixture.h"

namespace qc1600_test {
namespace {

// The Micron part of the machine's drives and its timing row, which the
// cases change.
constexpr char kPartRow[] = "B47R=2c,c3,08,32,ea,30;MICRON;0x041D2010;0x00018A25;3DT;B47R;0;";
constexpr char kTimingRow[] = "R0=0x041D2010;3;1;240;";

struct Package {
  const char* partRow = kPartRow;
  const char* timingRow = kTimingRow;
};

class Qc1800Config : public Qc1600Test {
 protected:
  void SetUp() override {
    Qc1600Test::SetUp();
    Bind(kQc1800Disk);
  }
  void TearDown() override {
    NandFlashConfig::ConfigReady = 0;
    FlashDetectPending = 1;
    std::error_code ec;
    std::filesystem::remove_all(ConfigBin(), ec);
    Qc1600Test::TearDown();
  }
  // The package's configuration and lists, detection pending, no image yet.
  void Load(const Package& package) {
    LoadConfig({"[TEST_PARAMETER]", "FLASH_TYPE=0", "MAPPING_VALUE=0", "[FW_SECTION]",
                "0x000_4_FLASHTYPE=0", "0x004_4_FlashVendorNum=0", "0x009_1_CHNum=0",
                "0x00A_1_CENum=0", "0x00B_1_BankNum=0", "0x00C_4_SYS_BANKMAPPING=0",
                "0x020_8_MaxCapacity=0", "0x028_4_LunNumPerCE=1"});
    WriteIni("pkg/nand_support_list.ini",
             {"[VendorList]", "Micron", "[PropertyName]", "NandID", "MID", "FlashVendorNumNew",
              "FlashTypeNew", "MLC/TLC/3D", "Note", "VDD1V8", "[Micron]", package.partRow});
    ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
    WriteIni("pkg/timing_driving.ini",
             {"[VendorList]", "Timing", "[PropertyName]", "FlashVendorNumNew", "TotalDie",
              "LunNumPerCE", "Capacity", "[Timing]", package.timingRow});
    ASSERT_TRUE(NandFlashConfig::ReadTimeDrivePropertyFromIni(L"T:\\pkg\\timing_driving.ini"));
    NandFlashConfig::ConfigReady = 0;
    FlashDetectPending = 1;
    std::error_code ec;
    std::filesystem::create_directories(ConfigBin().parent_path(), ec);
    std::filesystem::remove_all(ConfigBin(), ec);
  }
  // Where the program writes the configuration's image.
  static std::filesystem::path ConfigBin() {
    CString folder;
    CGeneral::GetExeDir(folder);
    DWORD error = 0;
    const auto path = platform::ToHostPath(folder.GetString(), &error);
    return path.has_value() ? *path / "config.bin" : std::filesystem::path();
  }
};

// The first drive generates and marks the configuration ready for the run;
// the next takes the ready path (its SPI found as DL_MODE says) and writes
// no image.
TEST_F(Qc1800Config, GeneratesOncePerRun) {
  Load({});
  ASSERT_EQ(Qc1800().AutoGenConfig(), 1) << Text();
  ASSERT_TRUE(std::filesystem::exists(ConfigBin()));
  EXPECT_EQ(FlashDetectPending, 0);
  EXPECT_EQ(NandFlashConfig::ConfigReady, 1);
  EXPECT_EQ(NandFlashConfig::ConfigIni.GetValue("FW_SECTION", "0x00B_1_BankNum"), "0x3");
  // The generation itself shows no text.
  EXPECT_EQ(Text(), "");
  std::filesystem::remove(ConfigBin());
  Bind(kQc1800Disk);
  Qc1800().m_bDlMode = 1;
  ASSERT_EQ(Qc1800().AutoGenConfig(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Generate Config  -> Pass");
  EXPECT_FALSE(std::filesystem::exists(ConfigBin()));
  EXPECT_EQ(Qc1800().m_bSpiDetected, 1);
  EXPECT_TRUE(Logged("MPTestOperationQC1800Sata::AutoGenConfig -> [DUT 0] Config is ready\n"));
}

struct StageCase {
  const char* name;
  Package package;
  bool imageBlocked;  // a folder stands where the image goes
  const char* text;
};

// Past the identification each failing stage is named, and the
// configuration stays pending for the next drive.
TEST_F(Qc1800Config, AFailedStageIsNamed) {
  const StageCase cases[] = {
      // Found inside the ID, where the index list wants it at the start.
      {"index list",
       {.partRow = "B47R=c3,08,32,ea,30;MICRON;0x041D2010;0x00018A25;3DT;B47R;0;"},
       false,
       "-- Step 00 -- Generate Config  -> Fail  --  GetFlashIndexList"},
      {"settings",
       {.timingRow = "R0=0x041D2099;3;1;240;"},
       false,
       "-- Step 00 -- Generate Config  -> Fail  --  UpdateSettingToConfig"},
      {"image", {}, true, "-- Step 00 -- Generate Config  -> Fail  --  ConfigInfoToBin"},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bind(kQc1800Disk);
    Load(c.package);
    if (c.imageBlocked) std::filesystem::create_directories(ConfigBin());
    EXPECT_EQ(Qc1800().AutoGenConfig(), 0);
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(FlashDetectPending, 1);
    EXPECT_EQ(NandFlashConfig::ConfigReady, 0);
    EXPECT_FALSE(std::filesystem::is_regular_file(ConfigBin()));
  }
}

struct ListCase {
  const char* name;
  bool supportLoaded;  // loaded before, as a drive of unknown flash type leaves it
  bool timingLoaded;
  bool packageHasLists;
  int result;
  const char* text;  // "" for a generation that passed
};

// The generation loads the package's support and timing lists from the
// worker's package folder when the flow's way did not load them, and
// leaves a list that is loaded as it is.
TEST_F(Qc1800Config, LoadsThePackageListsItFindsMissing) {
  const ListCase cases[] = {
      {"neither loaded", false, false, true, 1, ""},
      {"support list loaded", true, false, true, 1, ""},
      {"both loaded", true, true, true, 1, ""},
      {"no lists in the package", false, false, false, 0,
       "-- Step 00 -- Generate Config  -> Fail  --  GetFlashIndexList"},
  };
  CTestThread worker;
  worker.m_strFwPath = L"T:\\pkg\\";
  Dialog().m_pTestThread = &worker;
  const int listLoadedBefore = FlashListLoaded;
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bind(kQc1800Disk);
    Load({});
    if (!c.packageHasLists) {
      std::filesystem::remove(Folder() / "pkg" / "nand_support_list.ini");
      std::filesystem::remove(Folder() / "pkg" / "timing_driving.ini");
    }
    if (!c.supportLoaded) NandFlashConfig::ResetFlashPropertyInfo();
    if (!c.timingLoaded) NandFlashConfig::ResetTimeDrivePropertyInfo();
    FlashListLoaded = c.supportLoaded ? 1 : 0;
    platform::debug::ClearCaptured();
    EXPECT_EQ(Qc1800().AutoGenConfig(), c.result);
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(std::filesystem::is_regular_file(ConfigBin()), c.result == 1);
    if (c.result == 1) {
      EXPECT_EQ(NandFlashConfig::ConfigIni.GetValue("FW_SECTION", "0x00B_1_BankNum"), "0x3");
    }
    EXPECT_EQ(Logged("CTestThread::LoadFlashInfo -> Flash property info file path: " +
                     std::string(c.packageHasLists ? "T:\\pkg\\nand_support_list.ini" : "") + "\n"),
              !c.supportLoaded);
    EXPECT_EQ(Logged("CTestThread::LoadTimeDriveInfo -> Timing driving property info file path: " +
                     std::string(c.packageHasLists ? "T:\\pkg\\timing_driving.ini" : "") + "\n"),
              !c.timingLoaded);
    EXPECT_EQ(FlashListLoaded, c.packageHasLists ? 1 : 0);
  }
  Dialog().m_pTestThread = nullptr;
  FlashListLoaded = listLoadedBefore;
}

// The detection steps speak for the QC1800 class and read the IDs by its
// choice: one position at a time on a drive that is no whole system.
TEST_F(Qc1800Config, DetectionInTheClasssNameAndChoice) {
  const std::pair<const char*, BOOL (MPTestOperationQC1800Sata::*)()> steps[] = {
      {"DetectFlashProperty", &MPTestOperationQC1800Sata::DetectFlashProperty},
      {"DetectFlashPropertyUpdateConfig",
       &MPTestOperationQC1800Sata::DetectFlashPropertyUpdateConfig},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    Bind(kQc1800Disk);
    Load({});
    EXPECT_EQ((Qc1800().*step)(), 1) << Text();
    EXPECT_TRUE(Logged(std::string("MPTestOperationQC1800Sata::") + name + " -> [DUT 0] \n"));
    int positions = 0;
    for (const std::string& line : Lines()) {
      EXPECT_FALSE(line.starts_with("MPTestOperationQC1600Sata::Detect")) << line;
      positions +=
          line.starts_with("MPTestOperationQC1800Sata::RetriveFlashInfoSpecially -> [DUT 0] Ch:")
              ? 1
              : 0;
    }
    EXPECT_EQ(positions, 16);
  }
}

}  // namespace
}  // namespace qc1600_test
