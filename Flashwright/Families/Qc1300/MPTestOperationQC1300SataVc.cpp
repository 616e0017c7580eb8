// MPTestOperationQC1300SataVc: the edition-C steps and chains. The SPI
// image can go through controller RAM, from which the controller programs
// the NOR itself; the host then checks it, up to five times.
#include <optional>

#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "PaddedImage.h"
#include "Qc1300/MPTestOperationQC1300SataVc.h"
#include "Qc1300/Qc1300Addresses.h"
#include "QrxSSD.h"
#include "SettingsSector.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

// Handed to DownloadSpiAs as the erase count, as in edition B.
constexpr int kNorErases = 3;
// Programming tries in DownloadSpiNew; a refused programming is never retried, only an unverified
// one.
constexpr int kProgramAttempts = 5;
// Sleep after each programming before the tag and check, so five unverified tries spend 15 s
// sleeping.
constexpr int kProgramSettleMs = 3000;
// Every chain run by RunVcChain sets this same step count, whatever head its mode picks.
constexpr int kChainSteps = 15;
constexpr int kToggleDone = 1;
constexpr DWORD kRomConfigWord = SettingsSector::kAddress + SettingsSector::kRomWordOffset;
constexpr DWORD kRomConfigValue = 0xFFFFFFF7;
// Where the settings sector keeps the ROM code's CRC beside the tag.
constexpr DWORD kRomCodeCrcOffset = 384;
// Bits 12-15 of FlashVendorNum: 7 picks the Improve chains.
constexpr DWORD kVendorFamilyMask = 0xF000;
// Example: FlashVendorNum 0x7123 masks to 0x7000 and runs the Improve chains; 0x2123 masks to
// 0x2000 and runs the plain ones.
constexpr DWORD kImproveFamily = 0x7000;

}  // namespace

MPTestOperationQC1300SataVc::MPTestOperationQC1300SataVc()
    : MPTestOperationQC1300SataVc(kQc1300Addresses) {}

MPTestOperationQC1300SataVc::MPTestOperationQC1300SataVc(const ControllerAddresses& addresses)
    : MPTestOperationQC1300SataVb(addresses) {
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1300SataVc::MPTestOperationQC1300SataVc");
}

MPTestOperationQC1300SataVc::~MPTestOperationQC1300SataVc() = default;

BOOL MPTestOperationQC1300SataVc::DownloadSpi() {
  // Passes blockPauseMs 0 and finishFirst true, where edition B passes 20 and false.
  return DownloadSpiAs(
      L"MPTestOperationQC1300SataVc::DownloadSpi",
      {.erases = kNorErases, .blockPauseMs = 0, .finishFirst = true, .addressTexts = true});
}

BOOL MPTestOperationQC1300SataVc::CheckFlashType() {
  const wchar_t* where = L"MPTestOperationQC1300SataVc::CheckFlashType";
  // Only logs which mode the drive runs in; returning StepGo::On lets the step go ahead.
  const auto printMode = [&](StepRun&) {
    DebugPrint(m_bEaMode ? L"%s -> [DUT %d] Run in ea mode" : L"%s -> [DUT %d] Run in rom mode",
               where, m_nDut);
    return StepGo::On;
  };
  const StepFrame frame{
      .mode = StepFrame::Mode::IntoMember, .prepare = printMode, .end = StepFrame::End::AfterClose};
  return RunStep(MP_STEP_CHECK_FLASH_TYPE, frame, [&](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    // Flash type sits at the mode's base and bank mapping 4 bytes after it; the low-power word is
    // not read here.
    const qc1300::SettingsWordAddresses at = qc1300::SettingsWords(m_bEaMode != 0, false);
    DWORD words[2] = {};
    const DWORD addresses[2] = {at.flashType, at.bankMapping};
    // The first failed read shows its address with the failure text and returns 0, so the second
    // word may stay unread.
    for (int i = 0; i < 2; ++i) {
      if (!m_pSsd->DeviceReadReg(addresses[i], sizeof(DWORD), &words[i])) {
        SetDeviceInfo(GetMessageText(kTextReadRegFail), title.GetString(), addresses[i]);
        return 0;
      }
    }
    // The run is closed once both words are in, before the comparison and the final text.
    run.Close();
    // Without the download the words are what the drive had: not compared.
    if (m_bDlMode) {
      DWORD flashType = 0;
      DWORD mapping = 0;
      (void)NandFlashConfig::GetConfigValue(CString(L"FLASHTYPE"), &flashType);
      (void)NandFlashConfig::GetConfigValue(CString(L"SYS_BANKMAPPING"), &mapping);
      // Either word differing from the configuration fails the step; both expected values start at
      // 0 before the configuration is read.
      if (words[0] != flashType || words[1] != mapping) {
        SetDeviceInfo(GetMessageText(kTextNoFlashType), title.GetString());
        return 0;
      }
    }
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return 1;
  });
}

BOOL MPTestOperationQC1300SataVc::DownloadSpiNew() {
  const wchar_t* where = L"MPTestOperationQC1300SataVc::DownloadSpiNew";
  // No CRC function is given, so the tag is written without a CRC beside it.
  return RunSpiDownloadStep(where, [&](const CString& title, PaddedImage& image) {
    return StageAndProgramSpi(where, title, image,
                              {.attempts = kProgramAttempts, .romCodeCrc = {}});
  });
}

BOOL MPTestOperationQC1300SataVc::StageAndProgramSpi(const wchar_t* where, const CString& title,
                                                     PaddedImage& image,
                                                     const SpiProgramStyle& style) {
  DebugPrint(L"%s -> [DUT %d] Start to download fw bin file ......\n", where, m_nDut);
  if (!image.Load(*this, title)) return 0;
  // Staged in controller RAM, from where the controller programs the NOR.
  if (!StageSpiImage(where, title, image, m_dwDlSpiLoaderAddress)) return 0;
  // Attempts count from 1 for the log and pass text; with attempts of 0 or less nothing is
  // programmed and the check-fail text follows.
  for (int attempt = 1; attempt <= style.attempts; ++attempt) {
    DebugPrint(L"%s -> [DUT %d] DL SPI %d / %d\n", where, m_nDut, attempt, style.attempts);
    // The controller programs image.Length() bytes from the staged copy into the NOR at offset 0.
    if (!m_pSsd->DeviceSpiProgram(m_dwDlSpiLoaderAddress, 0, image.Length())) {
      DebugPrint(L"%s -> [DUT %d] SPI Page Pro fail\n", where, m_nDut);
      // The step's own failure, not the text of the step before it.
      SetDeviceInfo(GetMessageText(kTextFail), title.GetString());
      return 0;
    }
    Sleep(kProgramSettleMs);
    // The ROM code's CRC is asked after each programming's settle; a tag
    // beside a CRC that was never computed would pass for a checked image.
    const std::optional<DWORD> crc = style.romCodeCrc ? style.romCodeCrc() : std::nullopt;
    if (style.romCodeCrc && !crc) {
      DebugPrint(L"%s -> [DUT %d] No ROM code CRC\n", where, m_nDut);
      SetDeviceInfo(GetMessageText(kTextFail), title.GetString());
      return 0;
    }
    const DWORD crcWord = crc.value_or(0);
    // Four bytes of CRC at offset kRomCodeCrcOffset of the sector, next to the tag; the 0 fallback
    // is never written since the patch is passed only when crc holds a value.
    const BlockPatch besideTag{kRomCodeCrcOffset, &crcWord, static_cast<DWORD>(sizeof(crcWord))};
    // Failed returns 0 at once. Verified passes and shows the pass-count text with the attempt,
    // for example 2 after a second try. Anything else programs again.
    const SpiCheck check = TagAndCheckSpi(where, title, image, 0, crc ? &besideTag : nullptr);
    if (check == SpiCheck::Failed) return 0;
    if (check == SpiCheck::Verified) {
      SetDeviceInfo(GetMessageText(kTextPassCount), title.GetString(), attempt);
      return 1;
    }
  }
  SetDeviceInfo(GetMessageText(kTextCheckSpiFail), title.GetString());
  return 0;
}

BOOL MPTestOperationQC1300SataVc::WriteNewRomConfig() {
  DriveSession session(m_pSsd);
  const DWORD value = kRomConfigValue;
  (void)m_pSsd->DeviceWriteReg(kRomConfigWord, sizeof(value), &value);
  DWORD read = 0;
  const bool readBack = m_pSsd->DeviceReadReg(kRomConfigWord, sizeof(read), &read) != 0;
  return readBack && read == kRomConfigValue ? 1 : 0;
}

BOOL MPTestOperationQC1300SataVc::StartOperation() { return StartOperationWithoutBridge(0); }

BOOL MPTestOperationQC1300SataVc::StartMPNormalWithoutBridge() {
  DWORD vendor = 0;
  (void)NandFlashConfig::GetConfigValue(L"FW_SECTION", L"FlashVendorNum", &vendor);
  return (vendor & kVendorFamilyMask) == kImproveFamily ? NormalMPImprove() : NormalMP();
}

BOOL MPTestOperationQC1300SataVc::StartMPWholeSystemWithoutBridge() {
  DWORD vendor = 0;
  (void)NandFlashConfig::GetConfigValue(L"FW_SECTION", L"FlashVendorNum", &vendor);
  return (vendor & kVendorFamilyMask) == kImproveFamily ? WholeSystemMPImprove() : WholeSystemMP();
}

namespace {

// What a chain runs before its download body, by whether the drive runs in
// EA mode.
enum class Head { SwitchOnly, TagResetSwitch, TagReset, Reset };

}  // namespace

// One Vc chain: its first step, the head by mode, the download body with
// DL_MODE, then the LLF part.
static bool RunVcChain(MPTestOperationQC1300SataVc& op, const wchar_t* where, bool switchFirst,
                       Head romHead, Head eaHead, int toggleDone, bool spiWithoutDownload) {
  // Vc chains count from 0, unlike the edition-B normal chain.
  op.m_nStep = 0;
  op.m_nStepCount = kChainSteps;
  DebugPrint(L"%s -> [DUT %d] Current state: %d\n", where, op.m_nDut, op.m_nStartState);
  // Only WholeSystemMP switches to LLF mode before anything else, whether or not DL mode is on.
  bool passed = !switchFirst || op.ChainStep(op.SwitchToLlfMode());
  if (passed && op.m_bDlMode) {
    // EA-mode drives reboot to ROM and others to firmware; the toggle is 0 for NormalMP and
    // kToggleDone for the other chains.
    const int mode = op.m_bEaMode ? kRebootToRom : kRebootToFirmware;
    const int toggle = toggleDone;
    // Heads by chain, ROM then EA: NormalMP SwitchOnly/TagResetSwitch, NormalMPImprove and
    // WholeSystemMP TagReset/Reset, WholeSystemMPImprove TagReset/TagResetSwitch.
    switch (op.m_bEaMode ? eaHead : romHead) {
      case Head::SwitchOnly: passed = op.ChainStep(op.SwitchToLlfMode()); break;
      case Head::TagResetSwitch:
        passed = op.ChainStep(op.SetLlfTag()) && op.ChainStep(op.ResetDevice(mode, toggle)) &&
                 op.ChainStep(op.SwitchToLlfMode());
        break;
      case Head::TagReset:
        passed = op.ChainStep(op.SetLlfTag()) && op.ChainStep(op.ResetDevice(mode, toggle));
        break;
      case Head::Reset: passed = op.ChainStep(op.ResetDevice(mode, toggle)); break;
    }
    // DownloadSpi is virtual, so a derived family's download runs here.
    passed = passed && op.ChainStep(op.DownloadSpi()) && op.ChainStep(op.WriteSettingToSip());
    // A failed ROM configuration only logs; it is not a chain step and does not stop the chain.
    if (passed && !op.WriteNewRomConfig())
      DebugPrint(L"%s -> [DUT %d] WriteNewRomConfig Fail \n", where, op.m_nDut);
    passed = passed && op.ChainStep(op.SetLlfTag()) && op.ChainStep(op.ResetDeviceToSpiCode());
  } else if (passed && spiWithoutDownload && op.m_bSpiExist) {
    passed = op.ChainStep(op.SetLlfTag()) &&
             op.ChainStep(op.ResetDevice(kRebootToFirmware, kToggleDone));
  }
  return passed && op.RunLlfTail(false);
}

BOOL MPTestOperationQC1300SataVc::NormalMP() {
  return FinishChainWithoutState(RunVcChain(*this, L"MPTestOperationQC1300SataVc::NormalMP", false,
                                            Head::SwitchOnly, Head::TagResetSwitch, 0, false)
                                     ? 1
                                     : 0);
}

BOOL MPTestOperationQC1300SataVc::NormalMPImprove() {
  return FinishChainWithoutState(RunVcChain(*this, L"MPTestOperationQC1300SataVc::NormalMPImprove",
                                            false, Head::TagReset, Head::Reset, kToggleDone, false)
                                     ? 1
                                     : 0);
}

BOOL MPTestOperationQC1300SataVc::WholeSystemMP() {
  return FinishChainWithoutState(RunVcChain(*this, L"MPTestOperationQC1300SataVc::WholeSystemMP",
                                            true, Head::TagReset, Head::Reset, kToggleDone, false)
                                     ? 1
                                     : 0);
}

BOOL MPTestOperationQC1300SataVc::WholeSystemMPImprove() {
  return FinishChainWithoutState(
      RunVcChain(*this, L"MPTestOperationQC1300SataVc::WholeSystemMPImprove", false, Head::TagReset,
                 Head::TagResetSwitch, kToggleDone, true)
          ? 1
          : 0);
}

BOOL MPTestOperationQC1300SataVc::StartRomResetFlow() { return StartRomResetFlowWithoutBridge(); }

BOOL MPTestOperationQC1300SataVc::StartRomResetFlowWithoutBridge() {
  m_nStep = 0;
  // The register reset into ROM code runs only after the head passed; the count starts at 0 here
  // too.
  const bool passed = RunRomResetHead() && ChainStep(ResetDeviceToRomCodeByReg());
  return FinishChainWithoutState(passed ? 1 : 0);
}

bool MPTestOperationQC1300SataVc::RunRomResetHead() {
  // A whole-system drive generates its configuration first, and is reloaded only if that passed.
  if (m_bWholeSystem) return ChainStep(AutoGenConfig()) && RunRomResetReload();
  // A non-EA drive goes straight to LLF mode; an EA drive is rebooted into ROM code with toggle 0
  // first.
  return (!m_bEaMode || ChainStep(ResetDevice(kRebootToRom, 0))) && ChainStep(SwitchToLlfMode());
}
