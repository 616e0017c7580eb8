// MPTestOperationQC1200Nvme: the operation class of the QC1200 line's NVMe
// drives (and, through its subclasses, QC1500 and QC1700). Here: its update
// road - the image with its tables, system block and CRC trailer, its checks
// against the drive, the download in pieces, the SPI update, the end
// messages and the update record; its flash identification and system-block
// information; its LLF and MP flows with the steps they call.
#pragma once

#include "MPTestOperation.h"

class PaddedImage;
struct NorKeep;
class UpdateStep;

class MPTestOperationQC1200Nvme : public MPTestOperation {
 public:
  MPTestOperationQC1200Nvme();
  ~MPTestOperationQC1200Nvme() override;

  BOOL LoadFwBinaryForUpdate() override;
  BOOL CheckFwVerForUpdate() override;
  BOOL CheckNandFwFeatureForUpdate(int* feature) override;
  BOOL UpdateFirmware() override;
  BOOL TryToUpdateSpi() override;

  // ---- flash identification and system block (Qc1200FlashId.cpp,
  // Qc1200SystemBlock.cpp) ----
  BOOL GetSblkInfo() override;
  BOOL GenConfigFromSblk(CString configPath) override;
  CString GetFlashStructure() override;
  void FormatFlashIdFailInfo(int* bError, CString* text) override;
  BOOL CheckAndGetFlashId() override;
  BOOL GetFlashIndexList() override;
  // The engine's detection with this line's bank mapping (its own slot, so
  // that each class of the line maps its banks its own way).
  BOOL AutoDetectFlashType(CString* note) override;

  // ---- LLF and MP flows and their steps (Qc1200Flows.cpp,
  // Qc1200SpiSteps.cpp, Qc1200LlfSteps.cpp) ----
  BOOL StartMPNormalWithoutBridge() override;
  BOOL StartMPWholeSystemWithoutBridge() override;
  BOOL StartRomResetFlowWithoutBridge() override;
  BOOL ResetDeviceToSpiCode() override;
  BOOL DownloadSpi() override;
  BOOL DownloadConfig() override;
  BOOL LlfInit(int waitMs, int timeoutMs) override;
  BOOL WriteSettingToSip() override;
  BOOL DownloadBanka1() override;
  BOOL DoLlf() override;
  BOOL RescanDevice() override;
  // The LLF stage (DEVICE_STATE_SPI_DONE) on a drive that came back in its
  // full firmware with the stage's settings words written: the stage's LLF
  // ran, only its done word is left.
  [[nodiscard]] bool ResumesPastItsLlf(int startState) override;

  // ---- the operations the QC1200 line appends, in their order ----
  // The download tag, flash-type and bank-mapping words of the SPI settings
  // block cleared, so that the next power-on starts the ROM code.
  virtual BOOL ClearSpiTag();
  // This line's drives are not reset this way: 0, the drive untouched.
  using MPTestOperation::ResetDevice;
  virtual BOOL ResetDevice(int mode, int waitMs);
  // The failure lines of an LLF error record (no flow of the line calls it).
  virtual BOOL FlashFailDetailInfo(WORD code, CString category, CString& text);
  // The banks numbered across the channels first and their 8x8 map.
  virtual BOOL ParseIdToGetBankMapping();

  // The controller addresses of the drive's DRAM flag; first in every flow.
  void ResetMPAddress();

  int LoadFwBinaryForUpdateWithSpi();
  int LoadFwBinaryForUpdateWithoutSpi();
  int NeedSeparateSpiUpdate();
  int UpdateFirmware22pd();
  int UpdateFirmware23dl();
  int SaveUpdateRecord();
  // Whether no other program moved the drive's traffic counters between
  // two reads of its SMART log 100 ms apart; the drive is open.
  BOOL GetSmartCheck();
  // The counter text of `length` bytes: each byte as two upper-case hex
  // digits, a blank between two bytes.
  static void FormatBytesAsHex(const BYTE* data, int length, CString& text);

  BYTE m_smartLogFirst[512] = {};
  BYTE m_smartLogSecond[512] = {};
  CString m_durTempStr, m_duwTempStr, m_hrcTempStr, m_hwcTempStr;
  CString m_durStr, m_duwStr, m_hrcStr, m_hwcStr;
  DWORD m_chTag = 0xFFFFFFFF;
  // What ResumesPastItsLlf found: the resumed LLF stage has only its end
  // left.
  bool m_bLlfRanBeforeResume = false;

  // A flash position: channel and CE; -1, -1 for none.
  struct FlashPosition {
    int channel;
    int ce;
  };
  // Bank numbering of the positions that carry the reference ID.
  int m_nBankCount = 0;
  int m_ceCountPerChannel[8] = {};
  FlashPosition m_bank0Position = {-1, -1};
  FlashPosition m_bank1Position = {-1, -1};
  FlashPosition m_bankList[64] = {};
  // Bank number of each position, index channel x 8 + CE.
  BYTE m_bankMapping[64] = {};
  // Failing positions (no step of this line fills them).
  int m_nFailPositionCount = 0;
  FlashPosition m_failPositions[64] = {};

 protected:
  // A line's operation built with its controller's addresses.
  explicit MPTestOperationQC1200Nvme(const ControllerAddresses& addresses);

  // The SPI boot code of the loaded `image` from the start of the NOR, each
  // block read back and compared, then the settings block with the download
  // tag (and `*chTag` at its offset 500 when given); texts 48, 47, 49 or 50
  // with `title`. The drive is open.
  BOOL WriteBootCodeAndTag(const CString& title, PaddedImage& image, const DWORD* chTag);
  // The package's SPI boot code measured into `image` (its path logged
  // under `where`); an image that reaches the NOR address `end` (where what
  // the download keeps or rewrites begins) is refused (text 39) before
  // anything reaches the NOR.
  BOOL MeasureSpiImage(const wchar_t* where, const CString& title, PaddedImage& image, DWORD end);
  // Whether the settings block holds the flash type or bank mapping word
  // that the LLF stage writes first (the SPI download leaves both erased);
  // false when the drive's mode or the block cannot be read.
  bool LlfStageSettingsWritten();
  // The settings writers' read of the drive's mode into `*ea`, logged under
  // `where`; text 33 with `title` when it cannot be read.
  BOOL ReadModeForSettings(const CString& title, const wchar_t* where, int* ea);
  // The end of an LLF stage whose LLF ran before the power went: its LLF
  // step (DoLlfAfterItRan) numbered as the stage's last, progress 100, the
  // chain ended (DEVICE_STATE_IDLE after a pass).
  BOOL FinishLlfThatRan();
  // The LLF step without the LLF, which ran already: its done word only.
  BOOL DoLlfAfterItRan();
  // The done word the LLF leaves set in the NOR cleared and read back, the
  // step's pass text after it; the step's session opened for it.
  BOOL ClearLlfDoneWord(StepRun& run);
  // A chain's LLF part from the configuration on, once `passed`: banka1,
  // configuration, tables, LLF init, the LLF with progress 100; the chain
  // ended (DEVICE_STATE_IDLE after a pass).
  BOOL FinishLlfPart(bool passed);
  // The configuration image beside the program with the serial number and
  // model name, and `extra` patches, in verified pieces at m_dwConfigAddress
  // (an image shorter than `minimumBytes` refused), a step of its own.
  BOOL SendConfigImage(const BlockPatch* extra, int extraCount, DWORD minimumBytes);
  // The banks numbered as ParseIdToGetBankMapping does, the search and the
  // numbering over the first `searchChannels` channels; the rest of the
  // 8x8 map numbered on a group of `searchChannels` channels at a time.
  BOOL NumberBanks(const wchar_t* where, int searchChannels);
  // The system-block information at `base` (vendor word, capacity, geometry,
  // mapping), the EA flag, and the drive's NAND type by `partCode` of the
  // vendor word; logs under `where`.
  BOOL ReadSblkInfo(const wchar_t* where, DWORD base, const char* (*partCode)(DWORD));
  // Sends the image in pieces of `pieceBytes`, logging each under `where`;
  // before each piece, with `checkIdle`, waits for an idle drive. 1 sent, 0
  // a piece failed (status text 32), -1 the drive stayed busy.
  int SendPieces(const wchar_t* where, DWORD pieceBytes, bool checkIdle);

 private:
  // Reads the SMART log into `log` and the four traffic counters' texts
  // into `counters`; false (logged) when the log cannot be read.
  bool ReadSmartCounters(BYTE* log, CString* const (&counters)[4]);
  // Builds the update image, with or without the SPI code in front, and
  // keeps the firmware version it carries.
  int LoadImage(bool withSpi);
  // Leaves for the check after the restart what this update sent: the
  // image's firmware version ("FwVerFile"), the drive's serial number
  // ("SerialNum") and its mark, which tells the drive where the serial
  // number is blank.
  void RecordUpdateForCheck();
  // Ends the update step `step`, then posts the failure result, or the end
  // of a successful download; the routine's result.
  int FinishUpdate(UpdateStep& step, const wchar_t* where, BOOL result);
  // The end of a successful download: the result, or the device state that
  // asks for the power cycle.
  void PostUpdateEnd();
  // Opens the drive and reads its first sector; the drive is left closed
  // when either fails.
  bool OpenAndReadFirstSector();

  // Before the SPI download's erase: the copy in the registry of an earlier
  // download that did not end put in `nor` when it is the drive's own (the
  // listed drives tell it for sure: no other listed drive reports its name)
  // and the NOR shows no more than that download left; else `nor` as read
  // kept there (unless erased). `*keptAs` names the registry value a copy
  // waits in (empty when none); false (text 129 or 130 with `title`) when
  // the erase must not go ahead.
  bool KeepNorAcrossErase(const wchar_t* where, const CString& title, NorKeep& nor,
                          CString* keptAs);

  // The firmware version of the image last built, as the drive reports it
  // once it runs the image.
  CString m_strImageFwVersion;
};
