// The QC1200 line's SPI NOR steps. The NOR holds the SPI boot code (from
// 0xBFC40000 as the ROM maps it), the update record of a pending update
// (two blocks below the settings block) and, in its last block, the settings
// words, the tag word m_chTag and the download tag. The host reaches the NOR
// only after the SPI access set-up; the erase takes the whole NOR, so the
// download keeps what it must put back.
#include <cstring>
#include <iterator>

#include "DebugPrint.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "PaddedImage.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "Qc1200/Qc1200UpdateRecord.h"
#include "QrxSSD.h"
#include "SettingsSector.h"
#include "SpiWindow.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr DWORD kSpiAccessRegister = 0xBFD40008;
constexpr DWORD kSpiAccessOpen = 0;
constexpr DWORD kSpiTimingRegister = 0xBFD4011C;
constexpr DWORD kSpiTimingHost = 0xFF030008;
constexpr int kSpiSettleMs = 1000;
constexpr int kBlockPauseMs = 50;

// The settings block as ROM code and SPI code map it.
constexpr DWORD kSettingsBlockRom = SettingsSector::kAddress;
constexpr DWORD kSettingsBlockEa = SettingsSector::kEaAddress;
using SettingsSector::kBankMappingOffset;
using SettingsSector::kFlashTypeOffset;
constexpr DWORD kReservedOffset = SettingsSector::kQc1200ReservedOffset;
constexpr DWORD kChTagOffset = SettingsSector::kQc1200ChTagOffset;
constexpr DWORD kChTagAddress = kSettingsBlockRom + kChTagOffset;
// The download tag's word and the two settings words below it.
constexpr DWORD kTagWordRom = kSettingsBlockRom + SettingsSector::kTagOffset;
constexpr DWORD kTagWordEa = kSettingsBlockEa + SettingsSector::kTagOffset;
constexpr DWORD kTagClearedWords[] = {0, 28, 24};

// The update record's two blocks: the upper pair when the lower one is
// erased.
constexpr DWORD kRecordLower = kRecordLowerAddressRom;
constexpr DWORD kRecordUpper = kRecordAddressRom;

// Opens the host's way to the NOR; text 42 with the access register when
// either write fails. The drive is open.
bool OpenSpiAccess(MPTestOperation& op, const CString& title) {
  const DWORD open = kSpiAccessOpen;
  const DWORD timing = kSpiTimingHost;
  if (!op.m_pSsd->DeviceWriteReg(kSpiAccessRegister, sizeof(open), &open) ||
      !op.m_pSsd->DeviceWriteReg(kSpiTimingRegister, sizeof(timing), &timing)) {
    op.SetDeviceInfo(GetMessageText(kTextWriteRegFail), title.GetString(), kSpiAccessRegister);
    return false;
  }
  return true;
}

// The update record's two blocks written at `at`.
bool WriteUpdateRecord(QrxSSD& ssd, DWORD at, const BYTE (&record)[kUpdateRecordBytes]) {
  return ssd.DeviceWriteBlk(at, 1, kSpiSectorBytes, record) &&
         ssd.DeviceWriteBlk(at + kSpiSectorBytes, 1, kSpiSectorBytes, record + kSpiSectorBytes);
}

// The update record and the tag word that the erase took, written back
// after a download that failed on its way: the failure's text stands, so a
// write that fails here is only logged. (A power cut between the erase and
// this loses them still: they are held in memory alone.)
void PutBackErased(MPTestOperation& op, const wchar_t* where, DWORD recordAt,
                   const BYTE (&record)[kUpdateRecordBytes], DWORD chTag) {
  const bool recordBack = WriteUpdateRecord(*op.m_pSsd, recordAt, record);
  const bool tagBack = op.m_pSsd->DeviceWriteReg(kChTagAddress, sizeof(chTag), &chTag) != 0;
  if (!recordBack || !tagBack) {
    DebugPrint(L"%s -> [DUT %d] Put back update record: %d, tag word: %d\n", where, op.m_nDut,
               recordBack ? 1 : 0, tagBack ? 1 : 0);
  }
}

// The SPI texts of a block that failed its write, read-back or compare.
int SpiFaultText(MPTestOperation::BlockFault fault, int compareText) {
  switch (fault) {
    case MPTestOperation::BlockFault::Write: return kTextWriteSpiFail;
    case MPTestOperation::BlockFault::Read: return kTextReadSpiFail;
    default: return compareText;
  }
}

}  // namespace

BOOL MPTestOperationQC1200Nvme::MeasureSpiImage(const wchar_t* where, const CString& title,
                                                PaddedImage& image, DWORD end) {
  const CString path = PackageFolder(*this) + m_strFwFileName;
  DebugPrint(L"%s [DUT %d] File path: %s\n", where, m_nDut, path.GetString());
  // Refused before the NOR is erased.
  return image.Measure(*this, title, path) && SpiImageFits(*this, where, title, image, end) ? 1 : 0;
}

BOOL MPTestOperationQC1200Nvme::DownloadSpi() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::DownloadSpi";
  PaddedImage image;
  // The code ends below the update record's lower place: the record is
  // written back there (or goes there later) over whatever the code left.
  const auto measure = [&](StepRun& run) {
    return MeasureSpiImage(where, run.Title(), image, kRecordLower) ? StepGo::On
                                                                    : StepGo::StopAndEnd;
  };
  const auto download = [&](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    // What the erase takes and the download puts back; unread, the NOR is
    // left as it is.
    DWORD lowerWord = 0;
    BYTE record[kUpdateRecordBytes] = {};
    if (!m_pSsd->DeviceReadReg(kRecordLower, sizeof(lowerWord), &lowerWord)) {
      SetDeviceInfo(GetMessageText(kTextReadSpiFail), title.GetString());
      return 0;
    }
    const DWORD recordAt = lowerWord == 0xFFFFFFFF ? kRecordUpper : kRecordLower;
    if (!m_pSsd->DeviceReadBlk(recordAt, 1, kSpiSectorBytes, record) ||
        !m_pSsd->DeviceReadBlk(recordAt + kSpiSectorBytes, 1, kSpiSectorBytes,
                               record + kSpiSectorBytes) ||
        !m_pSsd->DeviceReadReg(kChTagAddress, sizeof(m_chTag), &m_chTag)) {
      SetDeviceInfo(GetMessageText(kTextReadSpiFail), title.GetString());
      return 0;
    }
    DebugPrint(L"%s [DUT %d] m_chTag: 0x%x\n", where, m_nDut, m_chTag);
    if (!m_pSsd->DeviceEraseNor(0)) {
      SetDeviceInfo(GetMessageText(kTextEraseNorFail), title.GetString());
      return 0;
    }
    // From here the record and the tag word are held in memory alone: every
    // failure puts them back before the step ends.
    const auto putBack = [&]() -> BOOL {
      PutBackErased(*this, where, recordAt, record, m_chTag);
      return 0;
    };
    Sleep(kSpiSettleMs);
    if (!OpenSpiAccess(*this, title)) return putBack();
    Sleep(kSpiSettleMs);
    DebugPrint(L"%s -> [DUT %d] Start to download fw bin file ......\n", where, m_nDut);
    if (!image.Load(*this, title) || !WriteBootCodeAndTag(title, image, &m_chTag)) return putBack();
    if (!WriteUpdateRecord(*m_pSsd, recordAt, record)) {
      SetDeviceInfo(GetMessageText(kTextWriteSpiFail), title.GetString());
      return putBack();
    }
    Sleep(kBlockPauseMs);
    BYTE restored[kUpdateRecordBytes] = {};
    if (!m_pSsd->DeviceReadBlk(recordAt, 1, kSpiSectorBytes, restored) ||
        !m_pSsd->DeviceReadBlk(recordAt + kSpiSectorBytes, 1, kSpiSectorBytes,
                               restored + kSpiSectorBytes)) {
      SetDeviceInfo(GetMessageText(kTextReadSpiFail), title.GetString());
      return 0;
    }
    if (std::memcmp(record, restored, sizeof(record)) != 0) {
      SetDeviceInfo(GetMessageText(kTextCompareBlockFail), title.GetString(), recordAt);
      return 0;
    }
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return 1;
  };
  return RunStep(MP_STEP_DOWNLOAD_SPI,
                 {.prepare = measure, .end = StepFrame::End::AfterCloseEvenUnopened}, download);
}

BOOL MPTestOperationQC1200Nvme::WriteBootCodeAndTag(const CString& title, PaddedImage& image,
                                                    const DWORD* chTag) {
  BYTE readBack[kSpiSectorBytes];
  for (DWORD offset = 0; offset < image.Padded(); offset += kSpiSectorBytes) {
    const BlockFault fault = WriteBlockVerified(kSpiWindowAddress + offset, image.Data() + offset,
                                                readBack, kSpiSectorBytes);
    if (fault != BlockFault::None) {
      SetDeviceInfo(GetMessageText(SpiFaultText(fault, kTextCheckSpiFail)), title.GetString());
      return 0;
    }
  }
  BYTE settings[kSpiSectorBytes] = {};
  if (!m_pSsd->DeviceReadBlk(kSettingsBlockRom, 1, kSpiSectorBytes, settings)) {
    SetDeviceInfo(GetMessageText(kTextReadSpiFail), title.GetString());
    return 0;
  }
  if (chTag != nullptr) std::memcpy(settings + kChTagOffset, chTag, sizeof(*chTag));
  SetDownloadTag(settings);
  const BlockFault tagFault =
      WriteBlockVerified(kSettingsBlockRom, settings, readBack, kSpiSectorBytes, kBlockPauseMs);
  if (tagFault != BlockFault::None) {
    SetDeviceInfo(GetMessageText(SpiFaultText(tagFault, kTextSetDownloadTagFail)),
                  title.GetString());
    return 0;
  }
  return 1;
}

BOOL MPTestOperationQC1200Nvme::WriteSettingToSip() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::WriteSettingToSip";
  DWORD bankMapping = 0;
  const DWORD flashType = NandFlashConfig::FlashTypeValue;
  // The bank mapping is looked up before the drive's mode is read.
  const auto readMode = [&](StepRun& run) {
    (void)NandFlashConfig::GetConfigValue(CString(L"SYS_BANKMAPPING"), &bankMapping);
    return ReadModeForSettings(run.Title(), where, &m_bEaMode) ? StepGo::On : StepGo::Stop;
  };
  const auto write = [&](StepRun& run) -> BOOL {
    const DWORD block = m_bEaMode ? kSettingsBlockEa : kSettingsBlockRom;
    const DWORD reserved = 0xFFFFFFFF;
    const BlockPatch words[] = {{kFlashTypeOffset, &flashType, sizeof(DWORD)},
                                {kBankMappingOffset, &bankMapping, sizeof(DWORD)},
                                {kReservedOffset, &reserved, sizeof(DWORD)}};
    if (!OpenSpiAccess(*this, run.Title())) return 0;
    Sleep(kSpiSettleMs);
    const BOOL result = RewriteBlock(block, words, static_cast<int>(std::size(words)), where);
    SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), run.Title().GetString());
    return result;
  };
  // The step ends no step: the chain's next step posts the progress.
  return RunStep(MP_STEP_SET_FLASH_TYPE, {.prepare = readMode, .end = StepFrame::End::Never},
                 write);
}

BOOL MPTestOperationQC1200Nvme::ReadModeForSettings(const CString& title, const wchar_t* where,
                                                    int* ea) {
  if (!IsRunInEaMode(ea)) {
    SetDeviceInfo(GetMessageText(kTextGetDeviceModeFail), title.GetString());
    return 0;
  }
  DebugPrint(*ea ? L"%s -> [DUT %d] Run in ea mode" : L"%s -> [DUT %d] Run in rom mode", where,
             m_nDut);
  return 1;
}

BOOL MPTestOperationQC1200Nvme::ClearSpiTag() {
  const auto clear = [this](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    if (!OpenSpiAccess(*this, title)) return 0;
    Sleep(kSpiSettleMs);
    const DWORD tagWord = run.Ea() ? kTagWordEa : kTagWordRom;
    for (const DWORD below : kTagClearedWords) {
      if (!SetRegisterVerified(title, tagWord - below, 0)) return 0;
    }
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return 1;
  };
  return RunStep(MP_STEP_CLEAR_DL_TAG_IN_SPI,
                 {.mode = StepFrame::Mode::ForBody, .end = StepFrame::End::AfterCloseEvenUnopened},
                 clear);
}
