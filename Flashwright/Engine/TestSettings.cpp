// The test parameters of the package's configuration, and the values for the
// drive's configuration image that a registry value kept across an LLF power
// cycle may override.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "DebugPrint.h"
#include "General.h"
#include "KeptWork.h"
#include "MPTestOperation.h"
#include "NandFlashConfig.h"
#include "SecondsSetting.h"

namespace {

constexpr int kLlfPollIntervalMs = 2000;
constexpr int kMsPerSecond = 1000;

// A time-out or wait of TEST_PARAMETER in seconds (default `seconds`),
// bounded; the log names the setting.
int SecondsSetting(CIniFile* ini, const char* key, int seconds) {
  // The section is always TEST_PARAMETER; the bounding and the logging under LoadTestSettings's
  // name happen inside ReadSecondsSetting.
  return ReadSecondsSetting(*ini, "TEST_PARAMETER", key, seconds,
                            L"MPTestOperation::LoadTestSettings");
}

// A bounded setting in milliseconds.
int MillisecondsSetting(CIniFile* ini, const char* key, int seconds) {
  // The bounded seconds are multiplied by 1000, so START_TIME with its default of 5 gives 5000 ms.
  return SecondsSetting(ini, key, seconds) * kMsPerSecond;
}

// The registry's decimal number when it holds one other than "0", else the
// configuration item of the drive's configuration (0 when missing).
DWORD RegistryOrConfigNumber(const wchar_t* registryName, const wchar_t* itemName) {
  const CString text = ReadKeptRecord().Value(registryName);
  // Only an empty value or exactly "0" falls back to the configuration. Other text is parsed by
  // wcstol as a decimal number, so "12x" gives 12 and text with no leading digits gives 0.
  if (!text.IsEmpty() && text != L"0") {
    return static_cast<DWORD>(std::wcstol(text.GetString(), nullptr, 10));
  }
  DWORD value = 0;
  (void)NandFlashConfig::GetConfigValue(CString(itemName), &value);
  return value;
}

// The value of one of the drive configuration's numbers, logged as
// "<method> -><name>: <value>" with the width the member keeps.
DWORD ReadConfigNumber(const wchar_t* registryName, const wchar_t* itemName, DWORD mask,
                       const wchar_t* method, const wchar_t* logName) {
  // The mask cuts the value to the member's width: 0x1FF under mask 0xFF becomes 0xFF.
  const DWORD value = RegistryOrConfigNumber(registryName, itemName) & mask;
  DebugPrint(L"%s ->%s: %d \n", method, logName, value);
  return value;
}

// Fills the field with blanks and copies the text's narrow form from its
// start, cut at the field's width.
void FillBlankPadded(char* field, size_t width, const CString& text) {
  // The field is filled with blanks first and is not terminated, so "ABC" in a 20-byte field
  // becomes ABC followed by 17 blanks.
  std::memset(field, ' ', width);
  const std::string narrow = CGeneral::CStringToString(text);
  std::copy_n(narrow.data(), narrow.size() < width ? narrow.size() : width, field);
}

}  // namespace

void MPTestOperation::LoadTestSettings(CIniFile* ini) {
  // The poll interval is fixed rather than read from the file, and it is set first because
  // m_nLlfPollCount at the end divides by it.
  m_nLlfPollInterval = kLlfPollIntervalMs;
  m_bDebugMode = ini->GetValueInt("AP_SECTION", "DEBUG_MODE", 0);
  m_bRunBurnin = ini->GetValueInt("TEST_PARAMETER", "RUN_BURNIN", 0);
  m_bDlMode = ini->GetValueInt("TEST_PARAMETER", "DL_MODE", 0);
  m_bProgramEfuse = ini->GetValueInt("TEST_PARAMETER", "PROGRAM_EFUSE", 0);
  m_nStartTime = MillisecondsSetting(ini, "START_TIME", 5);
  m_nLlfInitWaitTime = MillisecondsSetting(ini, "LLF_INIT_WAIT_TIME", 30);
  m_nLlfInitTimeout = MillisecondsSetting(ini, "LLF_INIT_TIMEOUT", 60);
  // LLF_ALL_TIMEOUT and SELF_TEST_TIMEOUT stay in seconds, while the other timing settings here
  // become milliseconds.
  m_nLlfAllTimeout = SecondsSetting(ini, "LLF_ALL_TIMEOUT", 200);
  m_nLlfAllWaitTime = MillisecondsSetting(ini, "LLF_ALL_WAIT_TIME", 5);
  m_nSelfTestTimeout = SecondsSetting(ini, "SELF_TEST_TIMEOUT", 10);
  m_nResetDeviceTimeout = MillisecondsSetting(ini, "RESET_DEVICE_TIMEOUT", 10);
  m_nRebootTimeout = MillisecondsSetting(ini, "REBOOT_TIMEOUT", 10);
  m_nSetFlashType = ini->GetValueInt("TEST_PARAMETER", "SET_FLASH_TYPE", 0);
  m_nFlashType = static_cast<DWORD>(ini->GetValueHex("TEST_PARAMETER", "FLASH_TYPE", 0x18A25));
  m_nMappingValue = static_cast<DWORD>(
      ini->GetValueHex("TEST_PARAMETER", "MAPPING_VALUE", static_cast<int>(0xF6543210u)));
  // -1 is the default when LOW_POWER is absent.
  m_nLowPower = ini->GetValueHex("TEST_PARAMETER", "LOW_POWER", -1);
  m_dTemperatureLimit = ini->GetValueFloat("TEST_PARAMETER", "TEMPERATURE_LIMIT", 75.0);
  m_nMpFlow = ini->GetValueInt("TEST_PARAMETER", "MP_FLOW", 0);
  m_nAddressInBank1Llf =
      static_cast<DWORD>(ini->GetValueInt("TEST_PARAMETER", "ADDRESS_IN_BANK1_LLF", 0));
  m_wPid = static_cast<WORD>(ini->GetValueHex("FW_SECTION", "0x00a_2_PID", 0x4C21));
  m_wSvid = static_cast<WORD>(ini->GetValueHex("FW_SECTION", "0x00c_2_SVID", 0x1FAB));
  m_wSpid = static_cast<WORD>(ini->GetValueHex("FW_SECTION", "0x00e_2_SPID", 0x4C21));
  m_wPcieSpeed = static_cast<WORD>(ini->GetValueHex("FW_SECTION", "0x100_1_PCIE_Speed", 0x42));
  m_bytePmEnable = static_cast<BYTE>(ini->GetValueInt("FW_SECTION", "0x102_1_pmenable", 0));
  m_bProgramEfuseLowPower = ini->GetValueInt("TEST_PARAMETER", "PROGRAM_EFUSE_LOW_POWER", 0);
  m_bRebootImprove = ini->GetValueInt("TEST_PARAMETER", "REBOOT_IMPROVE", 0);
  m_nDlSpiRetry = ini->GetValueInt("TEST_PARAMETER", "DL_SPI_RETRY", 5);
  // The poll count is the timeout in ms divided by the interval: 200 s gives 200000 / 2000 = 100
  // polls. The product is taken in 64 bits so large timeouts do not overflow int. The count
  // depends on m_nLlfAllTimeout having been read above.
  m_nLlfPollCount =
      static_cast<int>(static_cast<LONGLONG>(m_nLlfAllTimeout) * kMsPerSecond / m_nLlfPollInterval);
}

BOOL MPTestOperation::GetSerialNum() {
  const CString text = ReadKeptRecord().Value(L"SerialNum");
  // An empty kept value leaves m_szSerialNum untouched, and the method still returns 1.
  if (text.IsEmpty()) return 1;
  FillBlankPadded(m_szSerialNum, sizeof(m_szSerialNum), text);
  return 1;
}

BOOL MPTestOperation::GetModelName() {
  CString text = ReadKeptRecord().Value(L"ModeName");
  // The kept value is read under "ModeName" as written; when it is empty, the Model_Name
  // configuration item is used, and if both are empty the field ends up all blanks.
  if (text.IsEmpty()) (void)NandFlashConfig::GetConfigValue(CString(L"Model_Name"), &text);
  FillBlankPadded(m_szModelName, sizeof(m_szModelName), text);
  return 1;
}

BOOL MPTestOperation::GetSmartInfo() {
  // Each of these getters returns 1 whatever the source held, and each masks its value to the
  // width of its member.
  m_cfgSmartInfo = static_cast<BYTE>(ReadConfigNumber(
      L"SmartInfo", L"SmartInfo", 0xFF, L"MPTestOperation::GetSmartInfo", L"smartInfo"));
  return 1;
}

BOOL MPTestOperation::GetFWFeatureSetting() {
  m_cfgFwFeatureSetting = static_cast<BYTE>(
      ReadConfigNumber(L"FWFeatureSetting", L"FW_Feature_Setting", 0xFF,
                       L"MPTestOperation::GetFWFeatureSetting", L"fwFeatureSetting"));
  return 1;
}

BOOL MPTestOperation::GetSmartInfo1() {
  m_cfgSmartInfo1 = static_cast<BYTE>(ReadConfigNumber(
      L"SmartInfo1", L"SmartInfo1", 0xFF, L"MPTestOperation::GetSmartInfo1", L"smartInfo1"));
  return 1;
}

BOOL MPTestOperation::GetNormalCapacityOP() {
  m_cfgNormalCapacityOP = static_cast<BYTE>(
      ReadConfigNumber(L"NormalCapacityOP", L"NormalCapacityOP", 0xFF,
                       L"MPTestOperation::GetNormalCapacityOP", L"normalCapacityOP"));
  return 1;
}

BOOL MPTestOperation::GetRemapProPerBankSize() {
  // This one keeps 16 bits because its member is a WORD.
  m_cfgRemapProPerBankSize = static_cast<WORD>(
      ReadConfigNumber(L"RemapProPerBankSize", L"RemapProPerBankSize", 0xFFFF,
                       L"MPTestOperation::GetRemapProPerBankSize", L"remapProPerBankSize"));
  return 1;
}
