// The drive's settings words: the flash type, the PCIe identity and the
// channel mapping in the SPI flash's settings sector (or the flash type in
// efuse), and the ROM configuration word built from the strap register and
// the configuration.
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

using ControllerFamily::kEfuseFlashTypeIndex;
using SettingsSector::kFlashTypeOffset;
using SettingsSector::kFlashTypeSkipped;
using SettingsSector::kMappingOffset;
using SettingsSector::kPcieWordAOffset;
using SettingsSector::kPcieWordBOffset;

using ControllerFamily::kStrapFiveCycles;
using ControllerFamily::kStrapRegister;
using ControllerFamily::kStrapVdd1v8;
// The low four bits, 7, are the ROM word's tag (kRomWordTag), and no later addition in
// GenNewRomConfigValue reaches them, so every value it builds from here still carries the tag.
constexpr DWORD kRomConfigBase = 7;
constexpr DWORD kFiveCycles = 0x5000;
constexpr DWORD kSixCycles = 0x6000;
// A vendor override keeps bits 0-11 (the base, the 1.8 V bit and the low half of the page-block
// field) and replaces everything above them; for example, 0x5317 becomes 0x317 + 0x6000 = 0x6317.
constexpr DWORD kKeptBits = 0xFFF;
constexpr DWORD kSixCycleVendors[] = {0x041D7001, 0x041D7002, 0x041D7003};
constexpr DWORD kSixCycleGroupVendors[] = {0x041D200F, 0x041D2010, 0x041D2011, 0x061D2012,
                                           0x061D4012};
constexpr DWORD kSixCycleGroup = 0x46000;

// A linear search of a fixed array whose length the template deduces, so each vendor list needs no
// separate count.
template <std::size_t N>
bool Listed(const DWORD (&vendors)[N], DWORD vendor) {
  for (DWORD each : vendors) {
    if (each == vendor) return true;
  }
  return false;
}

}  // namespace

BOOL MPTestOperation::WriteSettingToSip() {
  const wchar_t* where = L"MPTestOperation::WriteSettingToSip";
  DWORD flashType = NandFlashConfig::FlashTypeValue;
  // This runs before the body, and flashType is captured by reference, so the all-ones value it
  // may set is the one the body writes; that leaves the choice to the type burnt into efuse.
  const auto chooseFlashType = [&](StepRun& /*run*/) {
    if (m_bProgramEfuse) {
      flashType = kFlashTypeSkipped;
      DebugPrint(L"%s -> [DUT %d] Write flash type skipped\n", where, m_nDut);
    }
    return StepGo::On;
  };
  // The step ends no step: the chain's next step posts the progress.
  return RunStep(
      MP_STEP_SET_FLASH_TYPE, {.prepare = chooseFlashType, .end = StepFrame::End::Never},
      [&](StepRun& run) -> BOOL {
        // The PM enable's low two bits land at bits 25-26, the speed at bit 16 up, and the PID
        // below; for example, PM 1, speed 3 and PID 0x1234 give 0x50000000 + 0x02000000 + 0x30000
        // + 0x1234 = 0x52031234.
        const DWORD pcieA = 0x50000000 + ((static_cast<DWORD>(m_bytePmEnable) & 3) << 25) +
                            static_cast<DWORD>(m_wPcieSpeed) * 0x10000 + m_wPid;
        const DWORD pcieB = (static_cast<DWORD>(m_wSvid) << 16) | m_wSpid;
        const DWORD mapping = m_nMappingValue;
        const BlockPatch words[] = {{kFlashTypeOffset, &flashType, sizeof(DWORD)},
                                    {kPcieWordAOffset, &pcieA, sizeof(DWORD)},
                                    {kPcieWordBOffset, &pcieB, sizeof(DWORD)},
                                    {kMappingOffset, &mapping, sizeof(DWORD)}};
        // All four words go in one rewrite of the sector at its ROM-code address, never the EA
        // address.
        const BOOL result = RewriteBlock(SettingsSector::kAddress, words,
                                         static_cast<int>(std::size(words)), where);
        SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), run.Title().GetString());
        return result;
      });
}

// Writes the configured flash type into efuse. A failure reports the efuse index with its text and
// returns 0 without writing anything else.
BOOL MPTestOperation::WriteSettingToEfuse() {
  const auto logEfuse = [&](StepRun& /*run*/) {
    DebugPrint(L"%s -> [DUT %d] ProgramEfuse: %d\n", L"MPTestOperation::WriteSettingToEfuse",
               m_nDut, m_bProgramEfuse);
    return StepGo::On;
  };
  // The step ends no step: the chain's next step posts the progress.
  return RunStep(MP_STEP_SET_FLASH_TYPE, {.prepare = logEfuse, .end = StepFrame::End::Never},
                 [&](StepRun& run) -> BOOL {
                   if (!m_pSsd->WriteEfuse(kEfuseFlashTypeIndex, NandFlashConfig::FlashTypeValue)) {
                     SetDeviceInfo(GetMessageText(kTextWriteEfuseFail), run.Title().GetString(),
                                   kEfuseFlashTypeIndex);
                     return 0;
                   }
                   SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
                   return 1;
                 });
}

DWORD MPTestOperation::GenNewRomConfigValue() {
  const wchar_t* where = L"MPTestOperation::GenNewRomConfigValue";
  DWORD value = kRomConfigBase;
  const DriveSession session(m_pSsd);
  // A device that does not open gives 0, with no tag bits, while a failed strap read below still
  // gives the bare base 7.
  if (!session.IsOpen()) {
    DebugPrint(L"%s [DUT %d] Open device fail\n", where, m_nDut);
    return 0;
  }
  DWORD strap = 0;
  if (!m_pSsd->DeviceReadReg(kStrapRegister, sizeof(strap), &strap)) {
    DebugPrint(L"%s [DUT %d] Read reg 0x%08x fail\n", where, m_nDut, kStrapRegister);
    return value;
  }
  if ((strap & kStrapVdd1v8) == 0) value += 0x10;
  // Bits 8-15 of the page-block shift move unchanged into bits 8-15; for example, 0x0A40 adds
  // 0x0A00.
  value += ((GetSlcPageBlockShift() >> 8) & 0xFF) * 0x100;
  DWORD cycles = 0;
  // When the configuration has no ADDRESS_CYCLE, the strap bit decides. A configured value other
  // than 5 or 6 adds no cycle field at all.
  if (!NandFlashConfig::GetConfigValue(L"TEST_PARAMETER", L"ADDRESS_CYCLE", &cycles)) {
    value += (strap & kStrapFiveCycles) != 0 ? kFiveCycles : kSixCycles;
  } else if (cycles == 5) {
    value += kFiveCycles;
  } else if (cycles == 6) {
    value += kSixCycles;
  }
  DWORD vendor = 0;
  // Either vendor list overrides the cycle field chosen above; a vendor on both lists would end
  // with the group value, because that check runs second.
  if (NandFlashConfig::GetConfigValue(L"FW_SECTION", L"FlashVendorNum", &vendor)) {
    if (Listed(kSixCycleVendors, vendor)) value = (value & kKeptBits) + kSixCycles;
    if (Listed(kSixCycleGroupVendors, vendor)) value = (value & kKeptBits) + kSixCycleGroup;
  }
  return value;
}
