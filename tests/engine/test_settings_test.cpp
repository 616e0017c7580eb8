// The test parameters read from the package's configuration, and the
// configuration values that a registry value may override.
#include <string>

#include "engine_fixture.h"

namespace engine_test {
namespace {

// A configuration with nothing loaded leaves every setting at its default. Times are held in
// milliseconds, apart from the LLF-all and self-test time-outs, which stay in seconds. The poll
// count is derived from the others: 200 s is 200000 ms, and 200000 / 2000 gives 100.
TEST_F(EngineTest, AnEmptyConfigurationGivesTheDefaults) {
  CIniFile empty;
  const auto operation = NewOperation();
  operation->LoadTestSettings(&empty);
  EXPECT_EQ(operation->m_bDebugMode, 0);
  EXPECT_EQ(operation->m_bRunBurnin, 0);
  EXPECT_EQ(operation->m_bDlMode, 0);
  EXPECT_EQ(operation->m_bProgramEfuse, 0);
  // 5 s as milliseconds. The configuration's time keys are given in seconds and are multiplied by
  // 1000.
  EXPECT_EQ(operation->m_nStartTime, 5000);
  EXPECT_EQ(operation->m_nLlfInitWaitTime, 30000);
  EXPECT_EQ(operation->m_nLlfInitTimeout, 60000);
  // This stays in seconds. The poll count on the last line is derived from this value and the poll
  // interval.
  EXPECT_EQ(operation->m_nLlfAllTimeout, 200);
  EXPECT_EQ(operation->m_nLlfAllWaitTime, 5000);
  EXPECT_EQ(operation->m_nSelfTestTimeout, 10);
  EXPECT_EQ(operation->m_nResetDeviceTimeout, 10000);
  EXPECT_EQ(operation->m_nRebootTimeout, 10000);
  EXPECT_EQ(operation->m_nSetFlashType, 0);
  EXPECT_EQ(operation->m_nFlashType, 0x18A25u);
  EXPECT_EQ(operation->m_nMappingValue, 0xF6543210u);
  // A low-power setting of -1 is the default when the key is absent.
  EXPECT_EQ(operation->m_nLowPower, -1);
  EXPECT_DOUBLE_EQ(operation->m_dTemperatureLimit, 75.0);
  EXPECT_EQ(operation->m_nMpFlow, 0);
  EXPECT_EQ(operation->m_nAddressInBank1Llf, 0u);
  EXPECT_EQ(operation->m_wPid, 0x4C21);
  EXPECT_EQ(operation->m_wSvid, 0x1FAB);
  EXPECT_EQ(operation->m_wSpid, 0x4C21);
  EXPECT_EQ(operation->m_wPcieSpeed, 0x42);
  EXPECT_EQ(operation->m_bytePmEnable, 0);
  EXPECT_EQ(operation->m_bProgramEfuseLowPower, 0);
  EXPECT_EQ(operation->m_bRebootImprove, 0);
  EXPECT_EQ(operation->m_nDlSpiRetry, 5);
  EXPECT_EQ(operation->m_nLlfPollInterval, 2000);
  EXPECT_EQ(operation->m_nLlfPollCount, 100);
}

// The keys are spread over three sections. DEBUG_MODE is read from AP_SECTION, not TEST_PARAMETER.
// Each FW_SECTION key carries an offset, a byte width and a name, and each value is cut to that
// width.
TEST_F(EngineTest, EveryKeyReachesItsMemberInItsUnit) {
  WriteIni("settings.ini", {"[AP_SECTION]",
                            "DEBUG_MODE=2",
                            "[TEST_PARAMETER]",
                            "RUN_BURNIN=1",
                            "DL_MODE=3",
                            "PROGRAM_EFUSE=1",
                            "START_TIME=2",
                            "LLF_INIT_WAIT_TIME=4",
                            "LLF_INIT_TIMEOUT=6",
                            "LLF_ALL_TIMEOUT=3",
                            "LLF_ALL_WAIT_TIME=7",
                            "SELF_TEST_TIMEOUT=8",
                            "RESET_DEVICE_TIMEOUT=9",
                            "REBOOT_TIMEOUT=11",
                            "SET_FLASH_TYPE=0x10",
                            "FLASH_TYPE=12345",
                            "MAPPING_VALUE=0x76543210",
                            "LOW_POWER=0x3",
                            "TEMPERATURE_LIMIT=80.5",
                            "MP_FLOW=-1",
                            "ADDRESS_IN_BANK1_LLF=010",
                            "PROGRAM_EFUSE_LOW_POWER=1",
                            "REBOOT_IMPROVE=1",
                            "DL_SPI_RETRY=2",
                            "[FW_SECTION]",
                            "0x00a_2_PID=0x12345",
                            "0x00c_2_SVID=0xABCD",
                            "0x00e_2_SPID=0x1111",
                            "0x100_1_PCIE_Speed=0x44",
                            "0x102_1_pmenable=0x1FF"});
  CIniFile ini(L"T:\\settings.ini");
  // The file must load, or every expectation below would only compare defaults.
  ASSERT_TRUE(ini.LoadFile());
  const auto operation = NewOperation();
  operation->LoadTestSettings(&ini);
  EXPECT_EQ(operation->m_bDebugMode, 2);  // switches stay as read
  EXPECT_EQ(operation->m_bRunBurnin, 1);
  EXPECT_EQ(operation->m_bDlMode, 3);
  EXPECT_EQ(operation->m_bProgramEfuse, 1);
  // 2 s becomes 2000 ms, and the other second-based times below follow the same rule.
  EXPECT_EQ(operation->m_nStartTime, 2000);
  EXPECT_EQ(operation->m_nLlfInitWaitTime, 4000);
  EXPECT_EQ(operation->m_nLlfInitTimeout, 6000);
  // This is stored as read, in seconds: 3 stays 3.
  EXPECT_EQ(operation->m_nLlfAllTimeout, 3);
  EXPECT_EQ(operation->m_nLlfAllWaitTime, 7000);
  EXPECT_EQ(operation->m_nSelfTestTimeout, 8);
  EXPECT_EQ(operation->m_nResetDeviceTimeout, 9000);
  EXPECT_EQ(operation->m_nRebootTimeout, 11000);
  // With its "0x" prefix, the value is read as hexadecimal: 0x10 is 16.
  EXPECT_EQ(operation->m_nSetFlashType, 0x10);
  // A hexadecimal key written without "0x" is not read as hexadecimal.
  EXPECT_NE(operation->m_nFlashType, 0x12345u);
  EXPECT_EQ(operation->m_nMappingValue, 0x76543210u);
  // A hexadecimal value is accepted for LOW_POWER as well.
  EXPECT_EQ(operation->m_nLowPower, 3);
  EXPECT_DOUBLE_EQ(operation->m_dTemperatureLimit, 80.5);
  // A negative MP_FLOW is kept as it is.
  EXPECT_EQ(operation->m_nMpFlow, -1);
  EXPECT_EQ(operation->m_nAddressInBank1Llf, 8u);  // leading zero: octal
  EXPECT_EQ(operation->m_wPid, 0x2345);            // low 16 bits
  EXPECT_EQ(operation->m_wSvid, 0xABCD);
  EXPECT_EQ(operation->m_wSpid, 0x1111);
  EXPECT_EQ(operation->m_wPcieSpeed, 0x44);
  EXPECT_EQ(operation->m_bytePmEnable, 0xFF);  // low 8 bits
  EXPECT_EQ(operation->m_bProgramEfuseLowPower, 1);
  EXPECT_EQ(operation->m_bRebootImprove, 1);
  EXPECT_EQ(operation->m_nDlSpiRetry, 2);
  EXPECT_EQ(operation->m_nLlfPollCount, 1);  // 3000 / 2000
}

// The poll count is LLF_ALL_TIMEOUT in milliseconds divided by the 2000 ms poll interval, rounded
// down. 1 s gives 1000 / 2000 = 0, 3 s gives 3000 / 2000 = 1, and 2000 s gives 2000000 / 2000 =
// 1000.
TEST_F(EngineTest, TheLlfPollCountIsTheTimeoutInPollIntervalsRoundedDown) {
  const struct {
    const char* timeout;
    int polls;
  } cases[] = {{"1", 0}, {"3", 1}, {"2000", 1000}};
  // One object serves all the cases, so each load must recompute the poll count rather than keep
  // the previous case's.
  const auto operation = NewOperation();
  for (const auto& each : cases) {
    // Each round rewrites the same file with a single key.
    WriteIni("settings.ini", {"[TEST_PARAMETER]", std::string("LLF_ALL_TIMEOUT=") + each.timeout});
    CIniFile ini(L"T:\\settings.ini");
    ASSERT_TRUE(ini.LoadFile());
    operation->LoadTestSettings(&ini);
    EXPECT_EQ(operation->m_nLlfPollCount, each.polls) << each.timeout;
  }
}

// A time-out or wait beyond what its readers can carry in milliseconds
// (twice it must fit an int: about 12 days) is taken as that bound, and a
// negative one as none; the log names the setting. Each setting in its unit.
TEST_F(EngineTest, TimeoutsAreBoundedAndTheLogNamesTheSetting) {
  // 1073741 s is 1073741000 ms, and twice that (2147482000) still fits in a 32-bit int. One second
  // more, 1073742 s, gives 2147484000 when doubled, which does not fit.
  constexpr int kLongest = 1073741;  // seconds
  const struct {
    const char* key;
    const char* value;
    // This selects the member that the key lands in, so one loop can check fields of both units.
    int MPTestOperation::*member;
    // The value is in the member's own unit: milliseconds for most keys, seconds for
    // LLF_ALL_TIMEOUT and SELF_TEST_TIMEOUT. For example, kLongest * 1000 is the bound in
    // milliseconds.
    int stored;
    int polls;          // m_nLlfPollCount; -1: the default's 100
    const char* taken;  // the bound, when the value is out of range
  } cases[] = {
      {"LLF_INIT_TIMEOUT", "60", &MPTestOperation::m_nLlfInitTimeout, 60000, -1, nullptr},
      {"LLF_INIT_TIMEOUT", "3000000", &MPTestOperation::m_nLlfInitTimeout, kLongest * 1000, -1,
       "1073741"},
      {"LLF_INIT_TIMEOUT", "1073741", &MPTestOperation::m_nLlfInitTimeout, kLongest * 1000, -1,
       nullptr},
      {"LLF_INIT_TIMEOUT", "1073742", &MPTestOperation::m_nLlfInitTimeout, kLongest * 1000, -1,
       "1073741"},
      {"LLF_INIT_TIMEOUT", "-5", &MPTestOperation::m_nLlfInitTimeout, 0, -1, "0"},
      {"LLF_INIT_TIMEOUT", "0", &MPTestOperation::m_nLlfInitTimeout, 0, -1, nullptr},
      {"LLF_ALL_TIMEOUT", "3000000", &MPTestOperation::m_nLlfAllTimeout, kLongest, 536870,
       "1073741"},
      {"LLF_ALL_TIMEOUT", "-1", &MPTestOperation::m_nLlfAllTimeout, 0, 0, "0"},
      // Past 32 bits or past any integer, a value is still above the bound.
      {"LLF_ALL_TIMEOUT", "2147483648", &MPTestOperation::m_nLlfAllTimeout, kLongest, 536870,
       "1073741"},
      {"LLF_ALL_TIMEOUT", "4294967296", &MPTestOperation::m_nLlfAllTimeout, kLongest, 536870,
       "1073741"},
      {"LLF_ALL_TIMEOUT", "99999999999999999999", &MPTestOperation::m_nLlfAllTimeout, kLongest,
       536870, "1073741"},
      {"LLF_ALL_TIMEOUT", "0x80000000", &MPTestOperation::m_nLlfAllTimeout, kLongest, 536870,
       "1073741"},
      {"LLF_INIT_TIMEOUT", "-4294967295", &MPTestOperation::m_nLlfInitTimeout, 0, -1, "0"},
      {"START_TIME", "2147484", &MPTestOperation::m_nStartTime, kLongest * 1000, -1, "1073741"},
      {"LLF_INIT_WAIT_TIME", "3000000", &MPTestOperation::m_nLlfInitWaitTime, kLongest * 1000, -1,
       "1073741"},
      {"LLF_ALL_WAIT_TIME", "-7", &MPTestOperation::m_nLlfAllWaitTime, 0, -1, "0"},
      {"RESET_DEVICE_TIMEOUT", "4294967", &MPTestOperation::m_nResetDeviceTimeout, kLongest * 1000,
       -1, "1073741"},
      {"REBOOT_TIMEOUT", "3000000", &MPTestOperation::m_nRebootTimeout, kLongest * 1000, -1,
       "1073741"},
      {"SELF_TEST_TIMEOUT", "3000000", &MPTestOperation::m_nSelfTestTimeout, kLongest, -1,
       "1073741"},
  };
  // Each file holds one key, so LLF_ALL_TIMEOUT is otherwise its default of 200 s, which gives the
  // 100 polls. A bounded 1073741 s gives 1073741000 / 2000 = 536870 after rounding down.
  const auto operation = NewOperation();
  for (const auto& each : cases) {
    SCOPED_TRACE(std::string(each.key) + "=" + each.value);
    WriteIni("settings.ini", {"[TEST_PARAMETER]", std::string(each.key) + "=" + each.value});
    CIniFile ini(L"T:\\settings.ini");
    ASSERT_TRUE(ini.LoadFile());
    // Earlier captured lines are cleared, so the checks below see only what this one load logged.
    platform::debug::ClearCaptured();
    operation->LoadTestSettings(&ini);
    // The pointer to member is applied to the object to read the field this case names.
    EXPECT_EQ((*operation).*each.member, each.stored);
    EXPECT_EQ(operation->m_nLlfPollCount, each.polls < 0 ? 100 : each.polls);
    // When nothing is out of range, this text is built with an empty bound and must not appear in
    // the log.
    const std::string line = std::string("MPTestOperation::LoadTestSettings -> ") + each.key + "=" +
                             each.value + " is out of range (0 to 1073741 s), taken as " +
                             (each.taken != nullptr ? each.taken : "") + "\n";
    EXPECT_EQ(Logged(line), each.taken != nullptr);
    // An out-of-range value yields exactly one debug line and an in-range one yields none, so the
    // load logs nothing else.
    EXPECT_EQ(test_support::DebugLines().size(), each.taken != nullptr ? 1u : 0u);
  }
}

// The value is already 9 straight after construction, so creating the object reads the package
// configuration.
TEST_F(EngineTest, ResetStateReloadsThePackageConfiguration) {
  LoadConfig({"[TEST_PARAMETER]", "DL_SPI_RETRY=9", "[FW_SECTION]", "0x000_1_SmartInfo=1"});
  const auto operation = NewOperation();
  EXPECT_EQ(operation->m_nDlSpiRetry, 9);
  // Clearing the field shows that ResetState reads the value again rather than keeping what the
  // object holds.
  operation->m_nDlSpiRetry = 0;
  operation->ResetState(1);
  EXPECT_EQ(operation->m_nDlSpiRetry, 9);
}

// One numeric value: its registry name, its configuration item, and how the
// object shows what it stored.
struct NumericValue {
  const wchar_t* registryName;
  const char* itemKey;
  // The getter returns 1 on success and stores the value in the object.
  BOOL (MPTestOperation::*read)();
  // This reads back the stored field, widened to int for comparison.
  int (*stored)(const MPTestOperation&);
  const char* logFormat;  // the log line with %d for the value
};

// The number in each item key's second part is the value's byte width: 1 for four of the entries
// and 2 for RemapProPerBankSize.
const NumericValue kNumericValues[] = {
    {L"SmartInfo", "0x010_1_SmartInfo", &MPTestOperation::GetSmartInfo,
     [](const MPTestOperation& o) { return static_cast<int>(o.m_cfgSmartInfo); },
     "MPTestOperation::GetSmartInfo ->smartInfo: %d \n"},
    {L"FWFeatureSetting", "0x011_1_FW_Feature_Setting", &MPTestOperation::GetFWFeatureSetting,
     [](const MPTestOperation& o) { return static_cast<int>(o.m_cfgFwFeatureSetting); },
     "MPTestOperation::GetFWFeatureSetting ->fwFeatureSetting: %d \n"},
    {L"SmartInfo1", "0x012_1_SmartInfo1", &MPTestOperation::GetSmartInfo1,
     [](const MPTestOperation& o) { return static_cast<int>(o.m_cfgSmartInfo1); },
     "MPTestOperation::GetSmartInfo1 ->smartInfo1: %d \n"},
    {L"NormalCapacityOP", "0x013_1_NormalCapacityOP", &MPTestOperation::GetNormalCapacityOP,
     [](const MPTestOperation& o) { return static_cast<int>(o.m_cfgNormalCapacityOP); },
     "MPTestOperation::GetNormalCapacityOP ->normalCapacityOP: %d \n"},
    {L"RemapProPerBankSize", "0x014_2_RemapProPerBankSize",
     &MPTestOperation::GetRemapProPerBankSize,
     [](const MPTestOperation& o) { return static_cast<int>(o.m_cfgRemapProPerBankSize); },
     "MPTestOperation::GetRemapProPerBankSize ->remapProPerBankSize: %d \n"},
};

// The format must contain "%d", since otherwise find returns npos and std::string::replace throws
// std::out_of_range.
std::string LogLine(const char* format, int value) {
  std::string line = format;
  line.replace(line.find("%d"), 2, std::to_string(value));
  return line;
}

// Each item is configured as 6. A missing registry value or "0" keeps 6, while "12abc" is read up
// to its first non-digit and gives 12.
TEST_F(EngineTest, ARegistryNumberOverridesTheConfigurationUnlessEmptyOrZero) {
  // All five items go into one FW_SECTION.
  std::vector<std::string> lines = {"[FW_SECTION]"};
  for (const NumericValue& value : kNumericValues)
    lines.push_back(std::string(value.itemKey) + "=6");
  LoadConfig(lines);
  // The registry names differ from item to item, so a value set in one round does not reach the
  // next item's check.
  const auto operation = NewOperation();
  for (const NumericValue& value : kNumericValues) {
    SCOPED_TRACE(value.itemKey);
    // No registry value: the configuration's.
    EXPECT_EQ((operation.get()->*value.read)(), 1);
    EXPECT_EQ(value.stored(*operation), 6);
    // The log shows the value that was stored, not the registry text.
    EXPECT_TRUE(Logged(LogLine(value.logFormat, 6)));
    // "0" does not override.
    SetRegistryText(value.registryName, L"0");
    EXPECT_EQ((operation.get()->*value.read)(), 1);
    EXPECT_EQ(value.stored(*operation), 6);
    // A decimal number does; leading digits count.
    SetRegistryText(value.registryName, L"12abc");
    EXPECT_EQ((operation.get()->*value.read)(), 1);
    EXPECT_EQ(value.stored(*operation), 12);
  }
}

// Registry numbers are cut to the item's width. 300 & 0xFF = 44 for the 1-byte SmartInfo, and
// 70000 & 0xFFFF = 4464 for the 2-byte value.
TEST_F(EngineTest, RegistryNumbersKeepTheLowBytesOfTheirWidth) {
  const auto operation = NewOperation();
  SetRegistryText(L"SmartInfo", L"300");
  SetRegistryText(L"RemapProPerBankSize", L"70000");
  EXPECT_EQ(operation->GetSmartInfo(), 1);
  EXPECT_EQ(operation->GetRemapProPerBankSize(), 1);
  EXPECT_EQ(operation->m_cfgSmartInfo, 44);  // 300 & 0xFF
  EXPECT_EQ(operation->m_cfgRemapProPerBankSize, 70000 & 0xFFFF);
}

// With neither source present, a numeric getter overwrites a value already held (9) with 0, and
// the model name becomes 48 blanks.
TEST_F(EngineTest, WithoutRegistryOrConfigurationTheValuesAreZeroAndTheModelBlank) {
  const auto operation = NewOperation();
  operation->m_cfgSmartInfo = 9;
  EXPECT_EQ(operation->GetSmartInfo(), 1);
  EXPECT_EQ(operation->m_cfgSmartInfo, 0);
  EXPECT_EQ(operation->GetModelName(), 1);
  EXPECT_EQ(std::string(operation->m_szModelName, 48), std::string(48, ' '));
}

TEST_F(EngineTest, SerialNumberAndModelNameArePaddedWithBlanks) {
  LoadConfig({"[FW_SECTION]", "0x040_48_Model_Name=\"CONFIG MODEL\""});
  const auto operation = NewOperation();
  // No registry serial number: the field is left as it is.
  std::memcpy(operation->m_szSerialNum, "KEEP", 4);
  EXPECT_EQ(operation->GetSerialNum(), 1);
  EXPECT_EQ(std::string(operation->m_szSerialNum, 4), "KEEP");
  SetRegistryText(L"SerialNum", L"ABC");
  EXPECT_EQ(operation->GetSerialNum(), 1);
  // "ABC" fills 3 of the 24 bytes, and the other 21 are blanks.
  EXPECT_EQ(std::string(operation->m_szSerialNum, 24), "ABC" + std::string(21, ' '));
  // A longer text is cut at the field's width.
  SetRegistryText(L"SerialNum", L"0123456789012345678901234567");
  EXPECT_EQ(operation->GetSerialNum(), 1);
  // A 28-character text keeps its first 24 characters.
  EXPECT_EQ(std::string(operation->m_szSerialNum, 24), "012345678901234567890123");

  EXPECT_EQ(operation->GetModelName(), 1);
  // The quotes around the configured text are not stored: 12 characters plus 36 blanks make up the
  // 48-byte field.
  EXPECT_EQ(std::string(operation->m_szModelName, 48), "CONFIG MODEL" + std::string(36, ' '));
  // A registry model name takes precedence over the configured one.
  SetRegistryText(L"ModeName", L"REG MODEL");
  EXPECT_EQ(operation->GetModelName(), 1);
  EXPECT_EQ(std::string(operation->m_szModelName, 48), "REG MODEL" + std::string(39, ' '));
}

}  // namespace
}  // namespace engine_test
