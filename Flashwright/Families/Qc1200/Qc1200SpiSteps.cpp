// The QC1200 line's SPI NOR steps. The NOR holds the SPI boot code (from
// 0xBFC40000 as the ROM maps it), the update record of a pending update
// (two blocks below the settings block) and, in its last block, the settings
// words, the tag word m_chTag and the download tag. The host reaches the NOR
// only after the SPI access set-up; the erase takes the whole NOR, so the
// download keeps what it must put back, in the registry until it is back
// (Qc1200NorKeep.h).
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "DebugPrint.h"
#include "DriveSession.h"
#include "KeptWork.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "OperationOwner.h"
#include "PaddedImage.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "Qc1200/Qc1200NorKeep.h"
#include "Qc1200/Qc1200UpdateRecord.h"
#include "QrxSSD.h"
#include "SetAsideWork.h"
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
// A NOR word as the erase leaves it.
constexpr DWORD kErasedWord = 0xFFFFFFFF;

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

// The update record's two blocks written at `at`, or read from there.
bool WriteUpdateRecord(QrxSSD& ssd, DWORD at, const BYTE (&record)[kUpdateRecordBytes]) {
  return ssd.DeviceWriteBlk(at, 1, kSpiSectorBytes, record) &&
         ssd.DeviceWriteBlk(at + kSpiSectorBytes, 1, kSpiSectorBytes, record + kSpiSectorBytes);
}
bool ReadUpdateRecord(QrxSSD& ssd, DWORD at, BYTE (&record)[kUpdateRecordBytes]) {
  return ssd.DeviceReadBlk(at, 1, kSpiSectorBytes, record) &&
         ssd.DeviceReadBlk(at + kSpiSectorBytes, 1, kSpiSectorBytes, record + kSpiSectorBytes);
}

// The registry's copy of what the erase took (in the value `keptAs`)
// forgotten, now that the NOR holds it again.
void ForgetKept(const MPTestOperation& op, const wchar_t* where, const CString& keptAs) {
  const bool forgotten = ForgetKeptNor(keptAs);
  DebugPrint(L"%s -> [DUT %d] Kept record and tag word forgotten: %d\n", where, op.m_nDut,
             forgotten ? 1 : 0);
}

// After a download that failed on its way: the registry's copy forgotten
// when the NOR reads back the record and the tag word as kept; else it
// stays for the next download.
void ForgetKeptIfBack(const MPTestOperation& op, const wchar_t* where, const NorKeep& nor,
                      const CString& keptAs) {
  NorKeep back;
  if (ReadUpdateRecord(*op.m_pSsd, nor.recordAt, back.record) &&
      op.m_pSsd->DeviceReadReg(kChTagAddress, sizeof(back.chTag), &back.chTag) &&
      back.chTag == nor.chTag && std::memcmp(back.record, nor.record, sizeof(back.record)) == 0) {
    ForgetKept(op, where, keptAs);
  }
}

// The update record and the tag word that the erase took, written back
// after a download that failed on its way: the failure's text stands, so a
// write that fails here is only logged.
void PutBackErased(MPTestOperation& op, const wchar_t* where, const NorKeep& nor,
                   const CString& keptAs) {
  const bool recordBack = WriteUpdateRecord(*op.m_pSsd, nor.recordAt, nor.record);
  const bool tagBack = op.m_pSsd->DeviceWriteReg(kChTagAddress, sizeof(nor.chTag), &nor.chTag) != 0;
  if (!recordBack || !tagBack) {
    DebugPrint(L"%s -> [DUT %d] Put back update record: %d, tag word: %d\n", where, op.m_nDut,
               recordBack ? 1 : 0, tagBack ? 1 : 0);
  } else if (!keptAs.IsEmpty()) {
    ForgetKeptIfBack(op, where, nor, keptAs);
  }
}

// A listed drive other than the step's that reports the name `owner`
// reports; nullptr when none.
const DriveMark* OtherDriveOfTheName(const DriveListing& listing, const DriveMark& owner) {
  for (int i = 0; i < static_cast<int>(listing.marks.size()); ++i) {
    if (i != listing.self && owner.ReportsName(listing.marks[i])) return &listing.marks[i];
  }
  return nullptr;
}

// Whether only its place tells the drive a kept copy is for: so it is while
// that drive's work is, whether the program's key keeps the work or it is
// set aside (SetAsideWork.h).
bool CopyBoundByPlace(const KeptCopy& copy, const KeptRecord& kept) {
  if (copy.owner.Text() == kept.mark.Text()) return kept.placeBinds;
  const std::optional<KeptRecord> work = SetAsideWorkMarked(copy.owner.Text());
  return work && work->placeBinds;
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
    NorKeep nor;
    if (!m_pSsd->DeviceReadReg(kRecordLower, sizeof(lowerWord), &lowerWord)) {
      SetDeviceInfo(GetMessageText(kTextReadSpiFail), title.GetString());
      return 0;
    }
    nor.recordAt = lowerWord == 0xFFFFFFFF ? kRecordUpper : kRecordLower;
    if (!ReadUpdateRecord(*m_pSsd, nor.recordAt, nor.record) ||
        !m_pSsd->DeviceReadReg(kChTagAddress, sizeof(m_chTag), &m_chTag)) {
      SetDeviceInfo(GetMessageText(kTextReadSpiFail), title.GetString());
      return 0;
    }
    DebugPrint(L"%s [DUT %d] m_chTag: 0x%x\n", where, m_nDut, m_chTag);
    nor.chTag = m_chTag;
    CString keptAs;
    if (!KeepNorAcrossErase(where, title, nor, &keptAs)) return 0;
    m_chTag = nor.chTag;
    if (!m_pSsd->DeviceEraseNor(0)) {
      SetDeviceInfo(GetMessageText(kTextEraseNorFail), title.GetString());
      // A refused erase may have left the NOR as it was.
      if (!keptAs.IsEmpty()) ForgetKeptIfBack(*this, where, nor, keptAs);
      return 0;
    }
    // From here the record and the tag word are in the registry alone:
    // every failure puts them back before the step ends.
    const auto putBack = [&]() -> BOOL {
      PutBackErased(*this, where, nor, keptAs);
      return 0;
    };
    Sleep(kSpiSettleMs);
    if (!OpenSpiAccess(*this, title)) return putBack();
    Sleep(kSpiSettleMs);
    DebugPrint(L"%s -> [DUT %d] Start to download fw bin file ......\n", where, m_nDut);
    if (!image.Load(*this, title) || !WriteBootCodeAndTag(title, image, &m_chTag)) return putBack();
    if (!WriteUpdateRecord(*m_pSsd, nor.recordAt, nor.record)) {
      SetDeviceInfo(GetMessageText(kTextWriteSpiFail), title.GetString());
      return putBack();
    }
    Sleep(kBlockPauseMs);
    BYTE restored[kUpdateRecordBytes] = {};
    if (!ReadUpdateRecord(*m_pSsd, nor.recordAt, restored)) {
      SetDeviceInfo(GetMessageText(kTextReadSpiFail), title.GetString());
      return 0;
    }
    if (std::memcmp(nor.record, restored, sizeof(restored)) != 0) {
      SetDeviceInfo(GetMessageText(kTextCompareBlockFail), title.GetString(), nor.recordAt);
      return 0;
    }
    // The tag word went back in the verified settings block.
    if (!keptAs.IsEmpty()) ForgetKept(*this, where, keptAs);
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return 1;
  };
  return RunStep(MP_STEP_DOWNLOAD_SPI,
                 {.prepare = measure, .end = StepFrame::End::AfterCloseEvenUnopened}, download);
}

bool MPTestOperationQC1200Nvme::KeepNorAcrossErase(const wchar_t* where, const CString& title,
                                                   NorKeep& nor, CString* keptAs) {
  const DriveListing listing = ListingFor(*m_pSsd, Worker());
  const DriveMark& drive = listing.marks[static_cast<size_t>(listing.self)];
  std::vector<CString> unreadable;
  const std::vector<KeptCopy> copies = KeptNors(&unreadable);
  for (const CString& value : unreadable) {
    // A value there that cannot be read is not taken for none.
    if (MayHoldCopyOf(value, drive)) {
      DebugPrint(L"%s -> [DUT %d] Kept record unreadable\n", where, m_nDut);
      SetDeviceInfo(GetMessageText(kTextKeptNorMisfit), title.GetString());
      return false;
    }
  }
  // A copy is kept while its drive's work lasts: bound to its place as that
  // work is (KeptWork.h).
  const KeptRecord kept = ReadKeptRecord();
  const auto choose = [&](const KeptCopy& copy) {
    return ChooseListedDrive(copy.owner, CopyBoundByPlace(copy, kept), listing.marks);
  };
  const KeptCopy* own = nullptr;
  bool ownShared = false;
  for (const KeptCopy& copy : copies) {
    const ListedChoice choice = choose(copy);
    if (choice.entry == listing.self) {
      own = &copy;
      ownShared = choice.sharedNow;
      break;
    }
  }
  if (own == nullptr) {
    // A copy the list does not tell for sure - its drive of this drive's
    // name not at its place, or told only by a place drives of one name may
    // have swapped - may be this drive's: where its NOR could be what a
    // download left of that copy, neither the copy nor a new one is taken.
    for (const KeptCopy& other : copies) {
      const ListedChoice choice = choose(other);
      const bool unsure = choice.entry == kNoListedEntry || choice.boundByPlace;
      if (unsure && other.owner.ReportsName(drive) && ErasedOrPartOf(nor, other.nor)) {
        DebugPrint(L"%s -> [DUT %d] Kept record of \"%s\" at %s may be this drive's, at %s\n",
                   where, m_nDut, other.owner.model.GetString(), other.owner.instance.GetString(),
                   drive.instance.GetString());
        SetDeviceInfo(GetMessageText(kTextKeptNorMisfit), title.GetString());
        return false;
      }
    }
    // Nothing there the erase could take: nothing to keep.
    if (IsErased(nor)) return true;
    *keptAs = WriteKeptNor(nor, drive);
    if (keptAs->IsEmpty()) SetDeviceInfo(GetMessageText(kTextKeepNorFail), title.GetString());
    return !keptAs->IsEmpty();
  }
  // The drive's copy of an earlier download that did not end, put back
  // only where the NOR shows no more than that download's erase and part of
  // its writes: never over data the drive holds of its own.
  if (ErasedOrPartOf(nor, own->nor)) {
    if (ownShared) {
      const DriveMark* other = OtherDriveOfTheName(listing, own->owner);
      DebugPrint(L"%s -> [DUT %d] Kept record of \"%s\" at %s may be the listed drive's at %s\n",
                 where, m_nDut, own->owner.model.GetString(), own->owner.instance.GetString(),
                 other != nullptr ? other->instance.GetString() : L"");
      SetDeviceInfo(GetMessageText(kTextKeptNorMisfit), title.GetString());
      return false;
    }
    DebugPrint(L"%s -> [DUT %d] Kept record (0x%08x) and tag word 0x%x go back\n", where, m_nDut,
               own->nor.recordAt, own->nor.chTag);
    nor = own->nor;
    *keptAs = own->value;
    return true;
  }
  DebugPrint(
      L"%s -> [DUT %d] Kept record of \"%s\" \"%s\" at %s, this drive \"%s\" "
      L"\"%s\" at %s, its NOR holding its own\n",
      where, m_nDut, own->owner.model.GetString(), own->owner.serial.GetString(),
      own->owner.instance.GetString(), drive.model.GetString(), drive.serial.GetString(),
      drive.instance.GetString());
  SetDeviceInfo(GetMessageText(kTextKeptNorMisfit), title.GetString());
  return false;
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

bool MPTestOperationQC1200Nvme::LlfStageSettingsWritten() {
  int ea = 0;
  if (!IsRunInEaMode(&ea)) return false;
  const DriveSession drive(m_pSsd);
  BYTE block[kSpiSectorBytes] = {};
  if (!drive.IsOpen() ||
      !m_pSsd->DeviceReadBlk(ea ? kSettingsBlockEa : kSettingsBlockRom, 1, sizeof block, block)) {
    return false;
  }
  DWORD flashType = kErasedWord;
  DWORD bankMapping = kErasedWord;
  std::memcpy(&flashType, block + kFlashTypeOffset, sizeof flashType);
  std::memcpy(&bankMapping, block + kBankMappingOffset, sizeof bankMapping);
  return flashType != kErasedWord || bankMapping != kErasedWord;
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
