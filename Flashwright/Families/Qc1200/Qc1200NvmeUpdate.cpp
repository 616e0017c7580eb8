// MPTestOperationQC1200Nvme: the update road of the QC1200 line's NVMe
// drives.
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "DebugPrint.h"
#include "DeviceState.h"
#include "KeptWork.h"
#include "MPTestOperationQC1200Nvme.h"
#include "MessageText.h"
#include "Messages.h"
#include "OperationOwner.h"
#include "PaddedImage.h"
#include "Qc1200FirmwareChecks.h"
#include "Qc1200SystemBlock.h"
#include "Qc1200UpdateRecord.h"
#include "QrxSSD.h"
#include "StepTextIds.h"
#include "UpdateImage.h"
#include "UpdateStep.h"

namespace {

constexpr wchar_t kSystemBusy[] = L"System busy, please close the running program first";
// How many GetSmartCheck calls may fail in a row before a piece; when all four fail, SendPieces
// reports the drive busy.
constexpr int kIdleChecks = 4;
// A 512-byte block read before the NOR erase and written back after the new SPI code; its offset
// into kSpiWindow, 0x3FE00, falls in the last of the 64 sectors.
constexpr DWORD kSpiSettingsBlock = 0x8003FE00;
constexpr DWORD kSpiWindow = 0x80000000;
// 64 sectors of 4096 bytes give 262144 bytes, the bound an SPI code file must fit in once rounded
// up.
constexpr DWORD kNorSectorBytes = 4096;
constexpr int kNorSectors = 64;
// Both download routines log their pieces under the operation's name.
constexpr wchar_t kPieceLogName[] = L"MPTestOperationQC1200Nvme::UpdateFirmware";

DWORD WordAt(const BYTE* data, DWORD offset) {
  DWORD word;
  std::memcpy(&word, data + offset, sizeof(word));
  return word;
}

// The zeroed 16-byte buffer keeps a zero after the 8 or 4 bytes the callers take, so the text
// always ends; a field with an earlier zero stops there.
CString TextAt(const BYTE* data, DWORD offset, int length) {
  char text[16] = {};
  std::memcpy(text, data + offset, static_cast<size_t>(length));
  return CString(text);
}

// Closes the drive when the SPI update leaves, whichever way it leaves, and
// protects the NOR again when it was unprotected.
class SpiSession {
 public:
  explicit SpiSession(QrxSSD* drive) : drive_(drive) {}
  // Locks and closes only what this session unlocked or opened, on every return from the block
  // that holds it.
  ~SpiSession() {
    if (unlocked_) (void)drive_->DeviceLockNor(255);
    if (open_) (void)drive_->DeviceClose();
  }
  SpiSession(const SpiSession&) = delete;
  SpiSession& operator=(const SpiSession&) = delete;
  bool Open() { return open_ = drive_->DeviceOpen() != 0; }
  bool Unlock() { return unlocked_ = drive_->DeviceLockNor(0) != 0; }
  // The flag drops before the call, so a failed relock is left to the caller to report and is not
  // tried again by the destructor.
  bool Relock() {
    unlocked_ = false;
    return drive_->DeviceLockNor(255) != 0;
  }

 private:
  QrxSSD* drive_;
  bool open_ = false;
  bool unlocked_ = false;
};

}  // namespace

int MPTestOperationQC1200Nvme::NeedSeparateSpiUpdate() {
  return RevisionNeedsSeparateSpiUpdate(m_pSsd->m_szFwRevision) ? 1 : 0;
}

int MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi() { return LoadImage(false); }

int MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithSpi() { return LoadImage(true); }

// The version is emptied first so a failed build leaves none. With SPI the buffer begins with
// kSpiCodeBytes of SPI code, so a DRAM drive's version is read at kSpiCodeBytes +
// kVersionOffsetDram.
int MPTestOperationQC1200Nvme::LoadImage(bool withSpi) {
  m_strImageFwVersion.Empty();
  const CString copy = withSpi ? CString(L"Fw_image.bin") : CString();
  const UpdateImageForm form =
      withSpi ? UpdateImageForm::NvmeWithSpi : UpdateImageForm::NvmeWithoutSpi;
  if (!BuildUpdateImage(*this, Owner()->m_strFwPath, form, copy)) return 0;
  // The firmware's own version, at its place in the firmware file.
  const DWORD firmware = withSpi ? kSpiCodeBytes : 0;
  const DWORD version = m_pSsd->m_bDramLess ? kVersionOffsetDramLess : kVersionOffsetDram;
  m_strImageFwVersion = TextAt(m_fwBuffer, firmware + version, 8);
  return 1;
}

BOOL MPTestOperationQC1200Nvme::LoadFwBinaryForUpdate() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::LoadFwBinaryForUpdate";
  OperationOwner* dialog = Owner();
  if (dialog->m_bFwFound && !UpdateFwPakagePath()) {
    DebugPrint(L"%s -> UpdateFwPakagePath fail\n", where);
    return 0;
  }
  m_bSeparateSpiUpdate = dialog->m_bDriverSwitch ? NeedSeparateSpiUpdate() : 0;
  // A DRAM drive with the driver switch on picks its image by revision alone: a separate SPI
  // update takes the image without SPI code, otherwise the one with it.
  if (!m_pSsd->m_bDramLess && dialog->m_bDriverSwitch) {
    return m_bSeparateSpiUpdate ? LoadFwBinaryForUpdateWithoutSpi()
                                : LoadFwBinaryForUpdateWithSpi();
  }
  m_bSeparateSpiUpdate = 0;
  // The feature words are read from the image without SPI code; an image
  // that cannot be built is refused here, before any command.
  if (!LoadFwBinaryForUpdateWithoutSpi()) return 0;
  // Stays 0 when the file's feature words are not valid, since the check then passes without
  // setting it; otherwise bit 6 of the drive's word decides.
  int feature = 0;
  if (!CheckNandFwFeatureForUpdate(&feature)) {
    DebugPrint(L"%s -> Firmware Feature and Nand Frature in FW file is differnt \n", where);
    return 0;
  }
  m_bSpiPackageFeature = feature == 1 ? 1 : 0;
  const bool withSpi = m_bSpiPackageFeature && dialog->m_bDriverSwitch;
  m_bSeparateSpiUpdate = 0;
  // Cleared on the owner after being read, so later tests of m_bDriverSwitch in this file take
  // their no-switch branch; the choice made here lives on only in withSpi.
  dialog->m_bDriverSwitch = 0;
  return withSpi ? LoadFwBinaryForUpdateWithSpi() : LoadFwBinaryForUpdateWithoutSpi();
}

// Passes when the file's feature words are not valid, when the drive's word has no bits beside bit
// 6, or when the file's bits equal it. Bit 6 goes to *feature and is masked out before the
// compare: a word of 0x45 gives feature 1 and compares 0x05.
BOOL MPTestOperationQC1200Nvme::CheckNandFwFeatureForUpdate(int* feature) {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::CheckNandFwFeatureForUpdate";
  const DWORD second = WordAt(m_fwBuffer, kSecondFeatureOffset);
  const DWORD fileFeature = WordAt(m_fwBuffer, kFeatureOffset);
  const DWORD nandFeature = WordAt(m_fwBuffer, kNandFeatureOffset);
  if (!FeatureWordsValid(fileFeature, nandFeature)) return 1;
  const DWORD bits = FileFeatureBits(fileFeature, second);
  DWORD drive = m_pSsd->m_vendorWord1;
  *feature = static_cast<int>(drive >> 6 & 1);
  drive &= ~(1u << 6);
  CString fileText;
  fileText.Format(L"0x%08x", fileFeature);
  CString nandText;
  nandText.Format(L"0x%08x", nandFeature);
  DebugPrint(L"%s -> fwFeatureInFile: %s, nandFeatureInFile: %s\n", where, fileText.GetString(),
             nandText.GetString());
  DebugPrint(L"%s -> [DUT %d] fwFeatureBit:%d ; fwFeature: %d \n", where, m_nDut, bits, drive);
  if (drive == 0 || bits == drive) return 1;
  DebugPrint(
      L"%s -> [DUT %d] Firmware Feature and Nand Frature in FW file is differnt from that "
      L"in device\n",
      where, m_nDut);
  return 0;
}

BOOL MPTestOperationQC1200Nvme::CheckFwVerForUpdate() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::CheckFwVerForUpdate";
  const OperationOwner* dialog = Owner();
  DWORD versionOffset = kVersionOffsetDram;
  DWORD nandOffset = kNandTypeOffsetDram;
  // The offsets move by kSpiCodeBytes whenever the buffer begins with SPI code, by the same flags
  // LoadFwBinaryForUpdate chose the image with: for DRAM drives the switch without a separate SPI
  // update, for DRAM-less ones the switch with the SPI package feature.
  bool shifted = dialog->m_bDriverSwitch && !m_bSeparateSpiUpdate;
  if (m_pSsd->m_bDramLess) {
    versionOffset = kVersionOffsetDramLess;
    nandOffset = kNandTypeOffsetDramLess;
    shifted = dialog->m_bDriverSwitch && m_bSpiPackageFeature;
  }
  if (shifted) {
    versionOffset += kSpiCodeBytes;
    nandOffset += kSpiCodeBytes;
  }
  const CString fileVersion = TextAt(m_fwBuffer, versionOffset, 8);
  const CString fileNand = TextAt(m_fwBuffer, nandOffset, 4);
  CString driveVersion(m_pSsd->m_szLlfFwVersion);
  // Without an LLF version the firmware revision stands in, and on a TK410 model the version in
  // the system block replaces it when the drive opens and the block reads.
  if (driveVersion.IsEmpty()) {
    driveVersion = m_pSsd->m_szFwRevision;
    CString model(m_pSsd->m_szModelNumber);
    model.MakeUpper();
    if (model.Find(L"TK410") >= 0 && m_pSsd->DeviceOpen()) {
      BYTE block[512] = {};
      if (m_pSsd->DeviceReadBlk(kQc1200SblkDramLess, 1, sizeof(block), block)) {
        driveVersion = TextAt(block, kQc1200FwVersionAt, 8);
      }
      (void)m_pSsd->DeviceClose();
    }
  }
  const CString shortDrive = ShortFwVersion(driveVersion);
  const CString shortFile = ShortFwVersion(fileVersion);
  DebugPrint(L"%s -> tempVerInDevice: %s, tempVerInFile: %s\n", where, shortDrive.GetString(),
             shortFile.GetString());
  if (shortDrive != shortFile) {
    DebugPrint(L"%s -> [DUT %d] VersionOnDevice: %s, VersionInFile: %s\n", where, m_nDut,
               driveVersion.GetString(), fileVersion.GetString());
    DebugPrint(L"%s -> [DUT %d] Firmware file is invalid for the selected device\n", where, m_nDut);
    return 0;
  }
  const CString driveNand(m_pSsd->m_szFlashType);
  // A drive that reports no flash type passes; otherwise the file's 4-character type must match,
  // letter case aside.
  if (driveNand.IsEmpty()) return 1;
  if (driveNand.CompareNoCase(fileNand) != 0) {
    DebugPrint(L"%s -> [DUT %d] Nand type in file: %s, Nand type on drive: %s\n", where, m_nDut,
               fileNand.GetString(), driveNand.GetString());
    return 0;
  }
  return 1;
}

BOOL MPTestOperationQC1200Nvme::UpdateFirmware() {
  return m_pSsd->m_bDramLess ? UpdateFirmware23dl() : UpdateFirmware22pd();
}

// Opener for UpdateStep: the drive stays open only when sector 0 reads, and is closed again on a
// failed read.
bool MPTestOperationQC1200Nvme::OpenAndReadFirstSector() {
  if (!m_pSsd->DeviceOpen()) return false;
  BYTE sector[512];
  if (m_pSsd->DeviceRead10(0, 1, sizeof(sector), sector)) return true;
  (void)m_pSsd->DeviceClose();
  return false;
}

// Returns -1 when the drive stays busy, 0 when a piece fails, 1 when every byte went. All pieces
// but the last are pieceBytes long: a size of 300000 with 131072-byte pieces sends 131072, 131072
// and 37856. A size of 0 sends nothing and returns 1.
int MPTestOperationQC1200Nvme::SendPieces(const wchar_t* where, DWORD pieceBytes, bool checkIdle) {
  for (DWORD offset = 0; offset < m_nFwSize;) {
    if (checkIdle) {
      int checks = 0;
      while (checks < kIdleChecks && !GetSmartCheck()) ++checks;
      if (checks == kIdleChecks) return -1;
    }
    const DWORD length = m_nFwSize - offset < pieceBytes ? m_nFwSize - offset : pieceBytes;
    if (!m_pSsd->DeviceFwDownload(offset, length, m_fwBuffer + offset)) {
      ReportDeviceOperationFail();
      return 0;
    }
    DebugPrint(L"%s -> [DUT %d] dataToTx: %d, dataAlreadyTx: %d, pBuffer + dataAlreadyTx: %p\n",
               where, m_nDut, length, offset, static_cast<const void*>(m_fwBuffer + offset));
    offset += length;
  }
  return 1;
}

int MPTestOperationQC1200Nvme::UpdateFirmware22pd() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::UpdateFirmware22pd";
  const OperationOwner* dialog = Owner();
  BOOL result = 0;
  UpdateStep step(*this, [this] { return OpenAndReadFirstSector(); });
  if (step.Opened()) {
    const UpdatePiecePlan plan = Qc1200PiecePlan(false, dialog->m_bUsbDevices != 0);
    // Each round checks the drive idle before every piece; a failed download or activation leaves
    // result at 0 and starts the next round, while a busy drive ends the update at once.
    for (int attempt = 1; attempt <= plan.attempts && !result; ++attempt) {
      DebugPrint(L"%s -> Retry index: %d\n", where, attempt);
      UpdateProgress(20);
      const int sent = SendPieces(kPieceLogName, plan.pieceBytes, true);
      if (sent < 0) {
        (void)m_pSsd->DeviceClose();
        SetDeviceInfo(kSystemBusy);
        // No step end: a busy drive's result goes as the SPI update's and
        // nothing follows it; WM_STEP_END would change nothing on the window.
        step.PostUnended(WM_UPDATE_SPI_RESULT, 1);
        return 0;
      }
      if (sent == 0) continue;
      UpdateProgress(60);
      DebugPrint(L"%s -> [DUT %d] Active fw......\n", where, m_nDut);
      if (m_pSsd->DeviceFwActivate(1, 2)) {
        DebugPrint(L"%s -> [DUT %d] Active fw pass\n", where, m_nDut);
        result = 1;
      } else {
        SetDeviceInfo(L"%s", GetMessageText(kTextActivateFail));
      }
    }
    (void)m_pSsd->DeviceClose();
    if (!result) {
      SetDeviceInfo(kSystemBusy);
      // No step end, as for a busy drive above: the result goes as the SPI
      // update's and ends the update.
      step.PostUnended(WM_UPDATE_SPI_RESULT, 1);
      return 0;
    }
    // The bar stops at 80 with the driver switch on; TryToUpdateSpi takes it to 90 and then 100.
    UpdateProgress(dialog->m_bDriverSwitch ? 80 : 100);
  }
  return FinishUpdate(step, where, result);
}

// One attempt without idle checks; activation runs only when every piece went, and the drive is
// closed on every outcome.
int MPTestOperationQC1200Nvme::UpdateFirmware23dl() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::UpdateFirmware23dl";
  const OperationOwner* dialog = Owner();
  BOOL result = 0;
  UpdateStep step(*this, [this] { return OpenAndReadFirstSector(); });
  if (step.Opened()) {
    const UpdatePiecePlan plan = Qc1200PiecePlan(true, dialog->m_bUsbDevices != 0);
    UpdateProgress(20);
    const bool sent = SendPieces(kPieceLogName, plan.pieceBytes, false) == 1;
    UpdateProgress(60);
    if (sent) {
      DebugPrint(L"%s -> [DUT %d] Active fw......\n", where, m_nDut);
      result = m_pSsd->DeviceFwActivate(1, 2) ? 1 : 0;
      if (result) {
        DebugPrint(L"%s -> [DUT %d] Active fw pass\n", where, m_nDut);
      } else {
        SetDeviceInfo(L"%s", GetMessageText(kTextActivateFail));
      }
    }
    (void)m_pSsd->DeviceClose();
    UpdateProgress(dialog->m_bDriverSwitch ? 80 : 100);
  }
  return FinishUpdate(step, where, result);
}

// Ends the step on both outcomes; a failure then posts the firmware result with 1, a success goes
// on to PostUpdateEnd.
int MPTestOperationQC1200Nvme::FinishUpdate(UpdateStep& step, const wchar_t* where, BOOL result) {
  step.End();
  if (!result) {
    PostResult(WM_UPDATE_FW_RESULT, 1);
    return 0;
  }
  DebugPrint(L"%s -> [DUT %d] After acitve, %d %d\n", where, m_nDut, Owner()->m_bDriverSwitch,
             m_bSeparateSpiUpdate);
  PostUpdateEnd();
  return 1;
}

void MPTestOperationQC1200Nvme::PostUpdateEnd() {
  const OperationOwner* dialog = Owner();
  // Without a reboot prompt, or with several devices, only the last DUT (m_nDeviceCount - 1, or 0
  // without a worker) posts the passing result; with 3 devices only DUT 2 posts, the others reset
  // their bar.
  if (!dialog->m_bPromptReboot || dialog->m_bMultiDevice) {
    const OperationWorker* worker = dialog->OwnerWorker();
    const int last = worker != nullptr ? worker->m_nDeviceCount - 1 : 0;
    if (m_nDut == last) {
      PostResult(WM_UPDATE_FW_RESULT, 0);
    } else {
      UpdateProgress(0);
      DebugPrint(L"%s -> [DUT %d] fw update pass!\n", L"MPTestOperationQC1200Nvme::UpdateFirmware",
                 m_nDut);
    }
    return;
  }
  // With a separate SPI update still to come, TryToUpdateSpi posts the result; otherwise the
  // update is recorded for the check after the reboot.
  if (dialog->m_bDriverSwitch && m_bSeparateSpiUpdate) return;
  RecordUpdateForCheck();
  PostDeviceState(DEVICE_STATE_CHECK_AFTER_REBOOT);
}

void MPTestOperationQC1200Nvme::RecordUpdateForCheck() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::RecordUpdateForCheck";
  // The check the next logon runs is this drive's: whatever another drive
  // left pending is set aside for that drive, and this drive's values are
  // kept whole from here (its selection could keep none of them).
  OperationOwner* dialog = Owner();
  const DriveListing listing = ListingFor(*m_pSsd, Worker());
  const DriveMark& own = listing.marks[static_cast<size_t>(listing.self)];
  const bool takesThePlace = ReadKeptRecord().PendsForAnother(listing);
  if (takesThePlace && !dialog->SetAsideWorkAndItsTask(&own, where)) {
    // Kept nowhere else, the check that waits must still give way.
    ForgetKeptWork(false);
  }
  OperationWorker* worker = dialog->OwnerWorker();
  // The worker's LLF info is saved only when this drive claimed the kept work and took another
  // drive's place.
  if (ClaimKeptWork(listing, where) && takesThePlace && worker != nullptr) {
    (void)worker->SaveLlfInfoToRegistry();
  }
  // The selection stores a version only when none is stored yet, so a value
  // an earlier run left (a package merely opened) would outlive this update.
  const CString serial(m_pSsd->m_szSerialNumber);
  WriteKeptValues({{L"FwVerFile", m_strImageFwVersion}, {L"SerialNum", serial}});
  DebugPrint(L"%s -> [DUT %d] FwVerFile: %s, SerialNum: %s\n", where, m_nDut,
             m_strImageFwVersion.GetString(), serial.GetString());
}

BOOL MPTestOperationQC1200Nvme::TryToUpdateSpi() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::TryToUpdateSpi";
  const OperationOwner* dialog = Owner();
  // DRAM-less drives take no SPI update: the firmware result passes straight away.
  if (m_pSsd->m_bDramLess) {
    DebugPrint(L"%s -> [DUT %d] No need to update spi\n", where, m_nDut);
    UpdateProgress(100);
    PostResult(WM_UPDATE_FW_RESULT, 0);
    return 1;
  }
  const CString path = dialog->m_strFwPath + m_strFwFileName;
  UpdateProgress(90);
  UINT64 fileLength = 0;
  if (!GetFileLen(path, &fileLength)) return 0;
  // The code goes to the NOR window: a file beyond the NOR would be written
  // on into the memory behind it, and an empty one would leave the NOR
  // erased and pass.
  DWORD padded = 0;
  // The length, rounded up to whole kImageUnitBytes, must fit in 262144 bytes; `padded` is that
  // rounded size, and the buffer past the file's bytes stays zero.
  if (fileLength == 0 ||
      !RoundUpWithin(fileLength, kImageUnitBytes, kNorSectors * kNorSectorBytes, &padded)) {
    DebugPrint(L"%s -> SPI code empty or beyond the NOR: %s (%I64u bytes)\n", where,
               path.GetString(), fileLength);
    return 0;
  }
  const auto length = static_cast<DWORD>(fileLength);
  std::vector<BYTE> data(padded, 0);
  BOOL result = ReadFileToBuffer(path, data.data(), length);
  {
    // Every way out of the session closes the drive and protects the NOR.
    SpiSession session(m_pSsd);
    // A failed file read skips the session and falls through to post a failing result; the returns
    // inside the session post nothing.
    if (result && !session.Open()) return 0;
    if (result) {
      if (!session.Unlock()) {
        SetDeviceInfo(L"UnLockNor Fail");
        return 0;
      }
      // The loop below erases sectors 1 to 63, offsets 4096 up to 258048, between the read of the
      // settings block and its write-back.
      BYTE saved[512] = {};
      (void)m_pSsd->DeviceReadBlk(kSpiSettingsBlock, 1, sizeof(saved), saved);
      for (int i = 1; i < kNorSectors; ++i) {
        DebugPrint(L"%s -> addr : %d\n", where, i * kNorSectorBytes);
        if (!m_pSsd->DeviceEraseNorSector(static_cast<DWORD>(i) * kNorSectorBytes)) {
          SetDeviceInfo(L"EraseNorSector Fail");
          return 0;
        }
      }
      Sleep(1000);
      if (!WriteBlocksWithVerify(kSpiWindow, data.data(), static_cast<int>(length))) {
        SetDeviceInfo(L"Update Spi Fail");
        return 0;
      }
      SetDeviceInfo(L"Update Spi Succeed");
      (void)m_pSsd->DeviceWriteBlk(kSpiSettingsBlock, 1, sizeof(saved), saved);
      if (!session.Relock()) {
        SetDeviceInfo(L"UnLockNor Fail");
        return 0;
      }
    }
  }
  UpdateProgress(100);
  // Failure posts 1; success posts 0 only for a separate SPI update with the driver switch on.
  if (!result) {
    PostResult(WM_UPDATE_FW_RESULT, 1);
  } else if (dialog->m_bDriverSwitch && m_bSeparateSpiUpdate) {
    PostResult(WM_UPDATE_FW_RESULT, 0);
  }
  return result;
}

int MPTestOperationQC1200Nvme::SaveUpdateRecord() {
  OperationOwner* dialog = Owner();
  int ea = 0;
  // The record goes at the EA or ROM address; when the first word there is not 0xFFFFFFFF it moves
  // 1024 bytes lower, so a read of 0x12345678 puts it at address - 1024. A failed read keeps the
  // address.
  DWORD address = IsRunInEaMode(&ea) && ea ? kRecordAddressEa : kRecordAddressRom;
  const UpdateRecordTexts texts = ReadKeptRecord().Recovery();
  // Set on the owner before the drive opens, so the path changes even when the write then fails.
  dialog->m_strPackagePath = texts.packagePath;
  BYTE record[kUpdateRecordBytes];
  BuildUpdateRecord(texts, record);
  if (!m_pSsd->DeviceOpen()) return 0;
  DWORD first = 0;
  if (m_pSsd->DeviceReadReg(address, sizeof(first), &first) && first != 0xFFFFFFFF) address -= 1024;
  BYTE readBack[kUpdateRecordBytes] = {};
  const bool written = m_pSsd->DeviceWriteBlk(address, 1, 512, record) &&
                       m_pSsd->DeviceWriteBlk(address + 512, 1, 512, record + 512) &&
                       m_pSsd->DeviceReadBlk(address, 1, 512, readBack) &&
                       m_pSsd->DeviceReadBlk(address + 512, 1, 512, readBack + 512);
  (void)m_pSsd->DeviceClose();
  // Passes only when both 512-byte halves were written and read back and match the built record
  // byte for byte.
  return written && std::memcmp(record, readBack, sizeof(record)) == 0 ? 1 : 0;
}
