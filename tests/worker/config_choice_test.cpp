// Which configuration file of the LLF folder the flow takes: the capacity
// class rule, the file that matches the drive's system block (capacity and
// die mapping words), and the file a flash-structure key and the model name.
#include "ConfigChoice.h"
#include "DriveMark.h"
#include "PackageFolders.h"
#include "worker_fixture.h"

namespace worker_test {
namespace {

TEST(ConfigChoice, ADriveFitsBelowItsClassAndAboveFourFifths) {
  const struct {
    unsigned gib;
    int maxCapacity;
    bool fits;
  } cases[] = {{476, 512, true},  {410, 512, true}, {409, 512, false}, {512, 512, false},
               {400, 500, false}, {401, 500, true}, {0, 0, false},     {900, 1024, true}};
  for (const auto& each : cases) {
    EXPECT_EQ(FitsCapacityClass(each.gib, each.maxCapacity), each.fits)
        << each.gib << " of " << each.maxCapacity;
  }
}

class ConfigFiles : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    worker_.m_pCurDevice = worker_.DeviceAt(kFirstNvme);
    ASSERT_TRUE(worker_.InitMpTestOperation());
    worker_.m_pMpTestOperation->SetSsdDevice(0, worker_.m_pCurDevice);
    dialog_.m_strFwPath = L"T:\\Res\\LLF\\R74B\\";
  }
  void WriteConfig(const std::string& name, int maxCapacity, const std::string& extra) const {
    WriteFile("Res/LLF/R74B/" + name, "[FW_SECTION]\r\n0xc70_8_MaxCapacity=" +
                                          std::to_string(maxCapacity) + "\r\n" + extra);
  }
};

TEST_F(ConfigFiles, TheSystemBlockChoosesByCapacityAndMappingWords) {
  // The drive's system block: the 512 class and the default mapping, but
  // for a different third word.
  worker_.m_pMpTestOperation->m_nSblkMaxCapacity = static_cast<int>(ConfigMaxLba(512));
  const DWORD defaults[4] = {0x060C0800, 0x0E040A02, 0x07030901, 0x0F0D0B05};
  for (int i = 0; i < 16; ++i) worker_.m_pMpTestOperation->m_sblkBankMapping[i] = defaults[i % 4];
  worker_.m_pMpTestOperation->m_sblkBankMapping[2] = 0x11111111;
  worker_.m_pMpTestOperation->m_sblkBankMapping[5] = 0x22222222;  // beyond the four compared
  WriteConfig("config_a.ini", 512, "");
  WriteConfig("config_b.ini", 512, "0x798_4_FC_DIE_MAPPING_CE2=0x11111111\r\n");
  ASSERT_TRUE(worker_.UpdateConfigFWPath(476u));
  EXPECT_EQ(worker_.m_strConfigName, L"config_b.ini");
  EXPECT_EQ(RegistryText(L"config"), L"config_b.ini");
  EXPECT_EQ(NandFlashConfig::ConfigReady, 1);
  EXPECT_TRUE(
      Logged("CTestThread::UpdateConfigFWPath -> Mapping: 0x060c0800 0x0e040a02 "
             "0x11111111 0x0f0d0b05\n"));

  // A system block of another capacity falls back on the class rule.
  worker_.m_pMpTestOperation->m_nSblkMaxCapacity = 0;
  ResetRegistryKey();
  ASSERT_TRUE(worker_.UpdateConfigFWPath(476u));
  EXPECT_EQ(worker_.m_strConfigName, L"config_a.ini");
  EXPECT_FALSE(worker_.UpdateConfigFWPath(600u));
}

// A drive that names no part was told by the package's support list: the
// chosen file's folder is its NAND folder, which the flow after the power
// cycle needs; a NAND folder the selection knew stays as it was.
TEST_F(ConfigFiles, TheSystemBlockChoiceKeepsTheNandFolderOnlyWhenNoneWasKnown) {
  WriteConfig("config_a.ini", 512, "");
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known ? "known" : "told by the support list");
    ResetRegistryKey();
    // The drive's selection kept what it knew.
    SetRegistryText(L"UpdatedDriveMark", MarkOf(*worker_.m_pCurDevice).Text().GetString());
    SetRegistryText(L"nandType", known ? L"B47R" : L"");
    worker_.m_strNandType = known ? L"B47R" : L"";
    ASSERT_TRUE(worker_.UpdateConfigFWPath(476u));
    EXPECT_EQ(worker_.m_strNandType, known ? L"B47R" : L"R74B");
    EXPECT_EQ(RegistryText(L"nandType"), known ? L"B47R" : L"R74B");
    EXPECT_EQ(RegistryText(L"config"), L"config_a.ini");
  }
}

// While another listed drive's work is pending, the choice keeps nothing of
// this drive: the configuration and NAND folder kept stay that drive's.
TEST_F(ConfigFiles, AnotherDrivesPendingWorkKeepsItsValues) {
  WriteConfig("config_a.ini", 512, "");
  WriteConfig("config_X16.ini", 512, "0x010_48_Model_Name=\"QC1200\"\r\n");
  const CString otherMark = MarkOf(*worker_.DeviceAt(kSecondNvme)).Text();
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "by key" : "by the system block");
    ResetRegistryKey();
    SetRegistryDword(L"DeviceState", 3);
    SetRegistryText(L"UpdatedDriveMark", otherMark.GetString());
    SetRegistryText(L"config", L"config_other.ini");
    SetRegistryText(L"nandType", L"");
    worker_.m_strNandType = L"";
    platform::debug::ClearCaptured();
    ASSERT_TRUE(byKey ? worker_.UpdateConfigFWPath(CString(L"X16"), 476u)
                      : worker_.UpdateConfigFWPath(476u));
    EXPECT_FALSE(worker_.m_strConfigName.IsEmpty());
    EXPECT_EQ(RegistryText(L"config"), L"config_other.ini");
    EXPECT_EQ(RegistryText(L"nandType"), L"");
    EXPECT_EQ(RegistryText(L"UpdatedDriveMark"), otherMark);
    EXPECT_TRUE(LoggedStart("CTestThread::UpdateConfigFWPath -> work pending for "));
  }
}

TEST_F(ConfigFiles, AKeyChoosesAmongTheFilesThatNameIt) {
  const std::string model = "0x010_48_Model_Name=\"QC1200\"\r\n";
  WriteConfig("config_A8.ini", 512, model);
  WriteConfig("config_X16_big.ini", 1024, model);
  WriteConfig("config_X16_other.ini", 512, "0x010_48_Model_Name=\"QC9999\"\r\n");
  WriteConfig("config_X16_z.ini", 512, model);
  ASSERT_TRUE(worker_.UpdateConfigFWPath(CString(L"X16"), 476u));
  EXPECT_EQ(worker_.m_strConfigName, L"config_X16_z.ini");
  EXPECT_EQ(RegistryText(L"config"), L"config_X16_z.ini");
  EXPECT_TRUE(
      Logged("CTestThread::UpdateConfigFWPath -> Config: "
             "T:\\Res\\LLF\\R74B\\config_A8.ini skip\n"));
  EXPECT_FALSE(worker_.UpdateConfigFWPath(CString(L"X32"), 476u));
}

}  // namespace
}  // namespace worker_test
