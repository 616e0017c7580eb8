// The two steps that check settings the drive already holds: the flash-type
// word (in the SPI flash's settings sector, else in efuse) and the GPIO7
// address-cycle strap against the configuration.
#include <algorithm>
#include <iterator>

#include "ControllerFamily.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "QrxSSD.h"
#include "SettingsSector.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

// The flash-type word as the SPI code maps it (EA mode) and as the ROM code
// sees the SPI flash's settings sector.
constexpr DWORD kFlashTypeEaAddress = SettingsSector::kEaAddress + SettingsSector::kFlashTypeOffset;
constexpr DWORD kFlashTypeRomAddress = SettingsSector::kAddress + SettingsSector::kFlashTypeOffset;
using ControllerFamily::kEfuseFlashTypeIndex;
using ControllerFamily::kStrapFiveCycles;
using ControllerFamily::kStrapRegister;
constexpr DWORD kDefaultAddressCycles = 5;
// Flash vendors whose parts need six address cycles whatever the setting.
constexpr DWORD kSixCycleVendors[] = {0x041D200F, 0x041D2010, 0x041D7001, 0x041D7002, 0x041D7003};

// Both 0 and 0xFFFFFFFF mean no flash type was written; any other word counts as set.
bool IsFlashTypeSet(DWORD word) { return word != 0 && word != 0xFFFFFFFF; }

}  // namespace

BOOL MPTestOperation::GetFlashTypeFromEfuse(DWORD* value) {
  const wchar_t* where = L"MPTestOperation::GetFlashTypeFromEfuse";
  DebugPrint(L"%s -> [DUT %d] Get flash type from efuse\n", where, m_nDut);
  // Opens its own session; CheckFlashType closes the step's session (run.Close()) before calling
  // here, and *value is left unchanged on any failure.
  const DriveSession session(m_pSsd);
  if (!session.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Open device fail\n", where, m_nDut);
    return 0;
  }
  DWORD word = 0;
  if (!m_pSsd->ReadEfuse(kEfuseFlashTypeIndex, &word)) {
    DebugPrint(L"%s -> [DUT %d] Read efuse fail\n", where, m_nDut);
    return 0;
  }
  DebugPrint(L"%s -> [DUT %d] Get flash type from efuse: 0x%08x\n", where, m_nDut, word);
  *value = word;
  return 1;
}

BOOL MPTestOperation::CheckFlashType() {
  const wchar_t* where = L"MPTestOperation::CheckFlashType";
  // Only logs which mode the drive runs in; StepGo::On lets the step go on to its body.
  const auto logMode = [&](StepRun& run) {
    DebugPrint(run.Ea() ? L"%s -> [DUT %d] Run in ea mode\n" : L"%s -> [DUT %d] Run in rom mode\n",
               where, m_nDut);
    return StepGo::On;
  };
  return RunStep(MP_STEP_CHECK_FLASH_TYPE,
                 {.mode = StepFrame::Mode::ForBody,
                  .prepare = logMode,
                  .end = StepFrame::End::AfterCloseEvenUnopened},
                 [&](StepRun& run) -> BOOL {
                   const CString& title = run.Title();
                   // The same settings word lies at a different address depending on whether the
                   // drive runs its SPI code (EA) or its ROM code.
                   const DWORD address = run.Ea() ? kFlashTypeEaAddress : kFlashTypeRomAddress;
                   DWORD word = 0;
                   if (!m_pSsd->DeviceReadReg(address, sizeof(word), &word)) {
                     SetDeviceInfo(GetMessageText(kTextReadRegFail), title.GetString(), address);
                     return 0;
                   }
                   run.Close();
                   // A set word from the SPI flash passes at once, and efuse is not read.
                   if (IsFlashTypeSet(word)) {
                     SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                     return 1;
                   }
                   DebugPrint(L"%s -> [DUT %d] Can not get flash type from spi\n", where, m_nDut);
                   if (!GetFlashTypeFromEfuse(&word)) {
                     SetDeviceInfo(GetMessageText(kTextReadEfuseFail), title.GetString());
                     return 0;
                   }
                   if (IsFlashTypeSet(word)) {
                     SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                     return 1;
                   }
                   SetDeviceInfo(GetMessageText(kTextNoFlashType), title.GetString());
                   return 0;
                 });
}

BOOL MPTestOperation::CheckGPIOState() {
  const wchar_t* where = L"MPTestOperation::CheckGPIOState";
  return RunStep(
      MP_STEP_CHECK_DEVICE_SETTING, {.end = StepFrame::End::AfterCloseEvenUnopened},
      [&](StepRun& run) -> BOOL {
        const CString& title = run.Title();
        DWORD strap = 0;
        if (!m_pSsd->DeviceReadReg(kStrapRegister, sizeof(strap), &strap)) {
          SetDeviceInfo(GetMessageText(kTextReadRegFail), title.GetString(), kStrapRegister);
          return 0;
        }
        run.Close();
        DebugPrint(L"%s -> [DUT %d] Get sys reg: 0x%08x\n", where, m_nDut, strap);
        // A set kStrapFiveCycles bit means the strap selects five cycles; a clear bit is taken as
        // six.
        const bool fiveCycleStrap = (strap & kStrapFiveCycles) != 0;
        DWORD vendor = 0;
        (void)NandFlashConfig::GetConfigValue(L"FW_SECTION", L"FlashVendorNum", &vendor);
        DWORD cycles = kDefaultAddressCycles;
        bool pass = true;
        // The strap is compared only when the configuration gives ADDRESS_CYCLE: a set strap needs
        // 5 and a clear strap needs 6, so a value such as 4 fails; without the item, pass stays
        // true.
        if (NandFlashConfig::GetConfigValue(L"TEST_PARAMETER", L"ADDRESS_CYCLE", &cycles)) {
          DebugPrint(L"%s -> [DUT %d] Get address cycle setting: %d\n", where, m_nDut, cycles);
          pass = (fiveCycleStrap && cycles == 5) || (!fiveCycleStrap && cycles == 6);
        }
        DebugPrint(L"%s -> [DUT %d] Get flash vendor number: 0x%08x\n", where, m_nDut, vendor);
        if (std::find(std::begin(kSixCycleVendors), std::end(kSixCycleVendors), vendor) !=
            std::end(kSixCycleVendors)) {
          pass = !fiveCycleStrap;
        }
        SetDeviceInfo(GetMessageText(pass ? kTextPass : kTextGpioInvalid), title.GetString());
        return pass ? 1 : 0;
      });
}
