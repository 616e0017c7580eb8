// MPTestOperation: one job (firmware update, LLF and MP flows, the shell's
// smaller tasks) on one drive, the DUT. Every controller family derives its
// own class from it. The worker thread creates it for the selected drive,
// resets it per DUT, binds the drive's facade and calls its virtual
// operations; the object reaches the window only by posting to its owner
// window and the drive only through the borrowed facade.
//
// The virtual operations keep a fixed order: the controller lines append
// theirs after the last one here.
#pragma once

#include <functional>

#include <afxstr.h>
#include <afxtempl.h>
#include <afxwin.h>
#include <cfgmgr32.h>

#include "FlashIdentification.h"
#include "ini/IniFile.h"

class DriveSession;
class OperationWorker;
class OperationOwner;
struct ControllerAddresses;
class PaddedImage;
class QrxSSD;
class StepRun;
struct StepFrame;

// How one round of an LLF poll reads the controller's response: up to
// `tries` reads, `retryMs` apart (a loader that answers late on some
// links); with `where`, each read is logged under that name.
struct LlfResponseReads {
  int tries = 1;
  int retryMs = 0;
  const wchar_t* where = nullptr;
};

// Failure records of one bank (index channel x 8 + CE), added up over the
// failure translations of one DUT run.
struct BankFailRecord {
  int recordCount;
  int ce;
  int channel;
  int errorType;
  int badBlocks;
  int newBadBlocks;
};

// The code a reboot leaves the controller running.
enum RebootMode : int { kRebootToRom = 0, kRebootToSpiCode = 1, kRebootToFirmware = 2 };
// The loader's LLF codes: the firmware mode that is LLF mode, the init of
// every channel and CE, and the erase of the whole NAND.
inline constexpr BYTE kLlfModeOn = 1;
inline constexpr BYTE kLlfInitAll = 255;
inline constexpr int kEraseAll = 1;

// What CheckFwProgress (and a line's own judge of the LLF response) makes
// of a progress record.
enum FwProgress : int { kFwProgressDone = 0, kFwProgressError = 1, kFwProgressRunning = 2 };
// The controller's failure information, read whole.
inline constexpr int kFailInfoBytes = 4096;

inline constexpr DWORD kFwBufferBytes = 0x200000;
inline constexpr int kMessageChars = 4096;
inline constexpr int kBankFailEntries = 64;

class PaddedImage;
class MPTestOperation {
 public:
  MPTestOperation();
  virtual ~MPTestOperation();
  MPTestOperation(const MPTestOperation&) = delete;
  MPTestOperation& operator=(const MPTestOperation&) = delete;

  // Sets the address members below to the family's record, all at once.
  void UseAddresses(const ControllerAddresses& addresses);

  // ---- virtual operations, in their fixed order ----
  virtual BOOL GetSerialNum();
  virtual BOOL GetModelName();
  virtual BOOL GetSmartInfo();
  virtual BOOL GetFWFeatureSetting();
  virtual BOOL GetSmartInfo1();
  virtual BOOL GetNormalCapacityOP();
  virtual BOOL GetRemapProPerBankSize();
  virtual DWORD GenNewRomConfigValue();
  virtual void ResetState(int dut);
  virtual void InitOperation();
  virtual BOOL StartOperation();
  virtual BOOL StartOperationWithoutBridge(int startState);
  virtual BOOL StartMP();
  virtual BOOL StartMPNormal();
  virtual BOOL StartMPWholeSystem();
  virtual BOOL StartMPWithoutBridge();
  virtual BOOL StartMPNormalWithoutBridge();
  virtual BOOL StartMPWholeSystemWithoutBridge();
  virtual BOOL StartRomResetFlow();
  virtual BOOL StartRomResetFlowWithoutBridge();
  virtual BOOL SwitchToLlfMode();
  virtual BOOL DestroySblock();
  virtual BOOL ResetDeviceToRomCode();
  virtual BOOL ResetDeviceToSpiCode();
  virtual BOOL DownloadSpi();
  virtual BOOL DownloadSpiNew();
  virtual BOOL DownloadConfig();
  virtual BOOL DownloadFcTable();
  virtual BOOL SpiDownloadPrepare();
  virtual BOOL SpiDownloadFinish();
  virtual BOOL LlfInit(int waitMs, int timeoutMs);
  virtual BOOL WriteSettingToSip();
  virtual BOOL WriteSettingToEfuse();
  virtual BOOL CheckFlashType();
  virtual BOOL DownloadBanka1();
  virtual BOOL DownloadBanka1File(CString path);
  virtual BOOL DownloadBanka1ForUnlockSpi();
  virtual BOOL EraseNandFlash(int mode);
  virtual BOOL DoLlf();
  virtual BOOL ResetDevice(int mode);
  virtual BOOL RescanDevice();
  virtual BOOL ReadWriteTest();
  virtual BOOL SaveLogInfo();
  virtual BOOL LoadFwBinaryForUpdate();
  virtual BOOL CheckFwVerForUpdate();
  virtual BOOL CheckNandFwFeatureForUpdate(int* feature);
  virtual BOOL UpdateFirmware();
  virtual BOOL DeletePartitionInfo();
  virtual BOOL ReservedStep();
  virtual BOOL LoadFlashIdTask(CWnd* target);
  virtual BOOL UpdateFirmwareTask();
  virtual BOOL TryToUpdateSpi();
  virtual int CheckFwProgress(const BYTE* record, int length);
  virtual BOOL RescanDeviceWithUsbSataBridge();
  virtual BOOL AutoGenConfig();
  virtual BOOL UpdateSettingToConfig(int* failedPart);
  virtual BOOL GetSblkInfo();
  virtual BOOL GenConfigFromSblk(CString configPath);
  virtual BOOL UpdateFwPakagePath();
  virtual BOOL UpdateLlfFwPakagePath();
  virtual CString GenFwSubPath(CString name);
  virtual CString GenFwSubPathByValue(CString name);
  virtual CString GetFlashStructure();
  virtual BOOL CheckFwExist();
  virtual BOOL DetectFlashProperty();
  virtual BOOL LoadFlashId(int flag);
  virtual BOOL PassReadFlashIdCmd();
  virtual BOOL CheckAllFlashId(int* bError, CString* text);
  virtual void FormatFlashIdFailInfo(int* bError, CString* text);
  virtual BOOL CheckAndGetFlashId();
  virtual BOOL GetFlashIndexList();
  virtual BOOL ReadFlashIdInfo();
  virtual BOOL AutoDetectFlashType(CString* note);
  virtual BOOL CleanSmart();
  virtual BOOL SecurityErase();
  virtual BOOL CheckGPIOState();

  // ---- binding and settings ----
  void SetSsdDevice(BOOL withBridge, QrxSSD* ssd);
  void LoadTestSettings(CIniFile* ini);

  // ---- serial numbers and world wide name ----
  // Reads the serial-number range of the configuration `ini`: 0 ready, 1 a
  // bound that is not a number, 2 start beyond end. A configuration that
  // names the range already in use keeps its place in it.
  static int InitSerialNum(CIniFile* ini);
  // Writes the range's next number back into `ini` when the range was read
  // from it; FALSE (nothing written) otherwise. The caller saves the file.
  static BOOL SaveSerialNumToIni(CIniFile* ini);
  // Writes the range's next number into the configuration file at `path`
  // as it is stored, nothing else of it changed; FALSE when the range was
  // not read from that file or the file cannot be read or written.
  static BOOL SaveSerialNumToFile(const CString& path);
  // Fills m_szSerialNum for the bound drive: 0, or 1 or 2 from the range.
  int GenSerialNum();
  int GetSerialNumStart();
  int GenSerialNumByTime();
  int GenSerialNumSpecified();
  void SetSerialNum(CStringA serial);
  void SetWorldWideName(CStringA wwn);

  // ---- burn-in ----
  // The write, read and compare passes over the drive's first 10 MiB.
  BOOL RawDiskBurnIn();
  // Fills `length` bytes with data pattern `pattern` (-6 to 255); FALSE for
  // another number.
  BOOL FillDataPattern(int pattern, BYTE* buffer, UINT64 length);

  // ---- flow chains ----
  // After a chain step: the pause of m_nStepDelayMs, and the count of a
  // passed step; false when the step failed.
  bool ChainStep(BOOL passed);
  // A chain's end: the firmware log of a failed chain in debug mode,
  // WM_MP_FINISHED with the result, then WM_SET_DEVICE_STATE with
  // `passState` or WM_MP_FLOW_FAIL.
  BOOL FinishChain(BOOL result, int passState);
  // A chain's end that leaves the device state alone: the firmware log of
  // a failed chain in debug mode, then WM_MP_FINISHED with the result.
  BOOL FinishChainWithoutState(BOOL result);
  // A flow whose configuration file could not be read (`path`): its
  // configuration step fails with text 38 before anything reaches the
  // drive, and the flow ends as EndBeforeTheChain.
  BOOL RefuseFlowWithoutConfiguration(const CString& path);
  // A flow that ends before its chain: WM_MP_FINISHED with 0, no device
  // state and no firmware log.
  BOOL EndBeforeTheChain();
  // A chain's stop for a power cycle: WM_SET_DEVICE_STATE with the state to
  // resume from; the chain has passed so far.
  BOOL StopForPowerCycle(int resumeState);
  // The LLF phase, each a chain step: the flash type (its efuse with
  // PROGRAM_EFUSE, else its check), banka1, the configuration, the LLF init
  // and the LLF, after which progress 100 goes whatever its result; true
  // when all passed.
  bool RunLlfPhase();
  // Whether the normal chain resumes after its ROM reset: the start state
  // says so and the drive runs its ROM code (m_bEaMode clear).
  [[nodiscard]] bool ResumesInRomCode() const;
  // Whether the flow resumed from `startState` has only the end of its
  // stage left: the drive went through the stage's LLF before the power
  // went, so nothing of the package is needed to finish it. The request
  // asks before it prepares anything, and prepares no package and no
  // configuration image for such a flow; the answer may take a look at
  // the drive. No chain of the engine ends that way; a line whose chain
  // does says so, and its chain ends so when the request found it.
  [[nodiscard]] virtual bool ResumesPastItsLlf(int startState);
  void PostToOwner(UINT message, WPARAM wParam, LPARAM lParam);
  // Posts WM_SET_DEVICE_STATE for the window to keep, under the hold of the
  // request on the kept work (KeptWorkHold.h) until it is kept.
  void PostDeviceState(DWORD state);

  // ---- step protocol and reporting ----
  // The title of step text `step` (MpStep) with the number m_nStep.
  [[nodiscard]] CString StepTitle(int step) const;
  // One device step in the frame every step shares (StepFrame.h): the
  // title of step text `step` or the one given, the frame's options, then
  // the step's own work, which gives the step's result.
  BOOL RunStep(int step, const StepFrame& frame, const std::function<BOOL(StepRun&)>& body);
  BOOL RunStep(const CString& title, const StepFrame& frame,
               const std::function<BOOL(StepRun&)>& body);
  // The SATA drives' update of the loaded image: the update step, the
  // image in 64 KiB pieces (each logged before it goes; a refused one, text
  // 32, logged too with `logRefusedPiece`), then the download call without
  // data at the image's end, after which the drive checks the image and
  // keeps it for its next power-on (refused: text 121); no activate. Posts
  // WM_UPDATE_FW_RESULT.
  BOOL UpdateWithEndCall(const wchar_t* where, bool logRefusedPiece);
  void ReportDeviceOperationFail();
  void SetDeviceInfo(const wchar_t* format, ...);
  void UpdateProgress(int percent);
  BOOL TraceDataBuffer(CString title, const BYTE* data, int length);
  BOOL ErrorCodeToText(WORD code, CString& text);
  BOOL FlashFailDetailInfo(WORD code, CString category, CString& text);
  BOOL DramFailDetailInfo(WORD code, CString category, CString& text);
  BOOL DumpFwDebugInfo();
  BOOL SaveLlfResp(const void* data, DWORD length);
  // Appends the lines that the failure information `info` (`length` bytes)
  // gives for a flash failure code, and records its banks.
  void AppendFlashFailLines(WORD code, const BYTE* info, int length, CString& text);
  // Appends the DRAM lines of the failure information; `dqWidth` bounds them.
  void AppendDramFailLines(const BYTE* info, int length, DWORD dqWidth, CString& text);

  // The read-ID command for every position, then its response polled
  // until `judge` (a line's progress check) says done or error; a poll that
  // runs out answers `onTimeout`. `where` names the caller in the log.
  // `target` names the positions the command reads and what goes before it
  // (a FALSE from it ends the read).
  struct ReadIdTarget {
    int p0 = 255;
    int p1 = 255;
    std::function<BOOL()> beforeCommand;
  };
  BOOL SendReadIdAndPoll(const wchar_t* where, const std::function<int(const BYTE*, int)>& judge,
                         BOOL onTimeout);
  BOOL SendReadIdAndPoll(const wchar_t* where, const std::function<int(const BYTE*, int)>& judge,
                         BOOL onTimeout, const ReadIdTarget& target);

  // ---- LLF responses (the drive is open) ----
  // How polling the response of the LLF command just sent ended.
  enum class LlfPoll { Done, Error, Running, ReadFail };
  // Up to `rounds` rounds of: pause `pauseMs`, read the 512-byte response
  // into `response` as `reads` says, classify it with CheckFwProgress; ends
  // at done or error.
  [[nodiscard]] LlfPoll PollLlfResponse(int rounds, int pauseMs, BYTE* response,
                                        const LlfResponseReads& reads = {});
  // One round's reads of the 512-byte response into `response`; nonzero
  // once a read succeeded.
  BOOL ReadLlfResponse(BYTE* response, const LlfResponseReads& reads);
  // How a step shows the error code of a failed LLF command: text 107 with
  // the code's category, or text 106 with its two bytes. The QC1600 line's
  // loader answers its sorting result 0x0501 as an error that it shows as
  // passed (text 104), while the step still fails.
  enum class LlfErrorText { Category, CodeBytes, CategorySortingShownPassed };
  // Polls as PollLlfResponse and sets the step's result: text 104 when done,
  // 108 still running after the last round, 58 for an unreadable response;
  // an error keeps the response (KeepLlfResponse under `caption`) and shows
  // its code as `errorText` says.
  BOOL AwaitLlfCommand(const CString& title, int rounds, int pauseMs, const wchar_t* caption,
                       LlfErrorText errorText, const LlfResponseReads& reads = {});
  // Sets the step's result for a poll that ended in `poll` as
  // AwaitLlfCommand does; `response` holds the last 512-byte response.
  BOOL ReportLlfPoll(const CString& title, LlfPoll poll, const BYTE* response,
                     const wchar_t* caption, LlfErrorText errorText);
  // Keeps the 512-byte response of a failed LLF command: in the response
  // file and, under `caption`, in the log.
  void KeepLlfResponse(const BYTE* response, const wchar_t* caption);
  // Logs the response's error code (bytes 2 and 3) and sets text 107 with
  // its category text (text 104 for the sorting result when `errorText`
  // says so).
  void ReportLlfErrorCode(const CString& title, const BYTE* response,
                          LlfErrorText errorText = LlfErrorText::Category);

  // DoLlf between its StepBegin and StepEnd: the bank image of the package
  // into controller memory, the LLF-all command and the wait for its answer,
  // with the step's texts; opens and closes the drive. Without `donePasses`
  // an LLF that ended well sets no text: the caller checks more before the
  // step passes.
  BOOL LoadBankImageAndFormat(const CString& title, bool donePasses = true);
  // How a line runs its format with the bank image (FormatWithBankImage).
  struct BankImageLlf {
    // The SATA lines begin (and end) the step once the drive is open; the
    // NVMe lines' DoLlf has begun it before.
    bool beginsStep = false;
    // The pause after the LLF-all command, before the first poll.
    int settleMs = 0;
    LlfResponseReads reads = {};
    LlfErrorText errorText = LlfErrorText::Category;
    // The drive closes before `whenDone` judges (a judge that opens the
    // drive on a session of its own), so the step that the format began
    // ends after the close.
    bool closesBeforeJudging = false;
    // Judges a format that finished and sets the step's text itself;
    // without, text 104.
    std::function<BOOL()> whenDone = nullptr;
  };
  // The bank image at `path`: its length (text 38; beyond a DWORD text 39),
  // the drive opened (text 31, no step begun), the image and the LLF-all
  // command (SendBankImageAndLlfAll), then m_nLlfPollCount polls
  // m_nLlfPollInterval apart reported as AwaitLlfCommand does under "Do llf
  // get error".
  BOOL FormatWithBankImage(const CString& title, const CString& path, const BankImageLlf& plan);
  // The measured bank image, read and zero-padded to whole blocks, written
  // at m_dwBankImageAddress in verified pieces, then the LLF-all command;
  // texts 39, 45, 44, 46 or 59 name a failure. The drive is open.
  BOOL SendBankImageAndLlfAll(const CString& title, PaddedImage& image);

  // Writes the 4-byte `value` at `address`, pauses 50 ms, reads it back
  // and compares; texts 42, 41 and 43 (with `title` and the address) name
  // a failure. The drive is open.
  BOOL SetRegisterVerified(const CString& title, DWORD address, DWORD value);

  // The loader's execute command that destroys the system block: its
  // command and parameters, and whether an error answer passes (the block
  // is gone either way on some controllers).
  struct SblockExecute {
    BYTE command;
    BYTE parameter;
    DWORD window;
    bool errorPasses;
  };
  // Step "Clear system block" under `where`: the SLC page-block shift word
  // verified at m_dwLlfParamAddress, then `execute` and the wait for its
  // answer: text 104, or 31, 41-43 or 32 ("Device operation fail").
  BOOL DestroySblockBy(const wchar_t* where, const SblockExecute& execute);

  // The bodies the controller classes share with the base steps. Opens the
  // drive and sets its LLF mode: text 104, 37, or 31 when it cannot be
  // opened (`*opened` says which); the caller decides whether a step begins.
  BOOL SetLlfModeOpened(const CString& title, bool* opened = nullptr);
  // Mode register bits 5-7 set (logged under `where`), a second's pause,
  // the LLF firmware mode; texts 41, 42 (with the register) or 37, nothing
  // on success. The drive is open.
  BOOL SetModeBitsAndLlfMode(const CString& title, const wchar_t* where);
  // The ROM reset through the ROM-reset word, from StepBegin to StepEnd:
  // 33 when the mode cannot be read, 81 in ROM code already, 31 (no
  // StepEnd) when the drive cannot be opened, else the word verified.
  BOOL ResetToRomByWord(const CString& title);
  // The LLF init command on the open drive, a pause of `settleMs`, then the
  // polls for `timeoutMs`.
  BOOL InitLlfAndAwait(const CString& title, const wchar_t* where, int settleMs, int timeoutMs);

  // ---- drive mode and flash helpers ----
  // The failure-information words of the last failed LLF command (at most
  // 1020 bytes) and their byte count.
  BOOL RetriveFlashInfo(BYTE* buffer, int* length);
  // The mode tests: each reads the drive once. FALSE when the drive cannot
  // be opened or read; the out value is written only on success.
  BOOL IsDeviceWholeSystem(int* wholeSystem);
  BOOL IsRunInEaMode(int* ea);
  BOOL IsRunInForceLlf(int* forced);
  // The controller's silicon edition is C or D (no device access).
  BOOL IsIcEditionCOrD();
  // The smallest shift that covers `pageCount` pages.
  int GetPageShift(DWORD pageCount);
  // Byte 0: the block shift of the configuration's geometry; byte 1: its
  // page shift or its SLC-page shift, by the bank-mapping kind.
  DWORD GetSlcPageBlockShift();

  // ---- flash identification ----
  // The check of the 64 flash IDs against the first that marks no empty
  // position, which becomes m_szValidFlashId: FALSE for a short list or no
  // such ID, and, when `differingFails`, for any other ID that differs.
  BOOL CheckFlashIdsAgainstFirst(const wchar_t* where, bool differingFails);
  // Clears percent and error code of the LLF response's progress record,
  // keeping its state byte; the drive is open.
  BOOL ClearRespState();
  // Reads the 64 flash IDs afresh into FlashIdList (valid flags 0); opens
  // and closes the drive.
  BOOL RetriveFlashInfo();
  // The CE remapping words, the channel remapping word and the CE counts
  // per channel from the valid flags; always TRUE.
  BOOL ParseIdToGetBankMapping();
  // The flash IDs read afresh, checked, and mapped by `mapBanks` (the
  // class's own bank mapping); the first failure logged under `where` and
  // returned. The caller holds the flash-detection lock.
  BOOL ReadCheckAndMapFlashIds(const wchar_t* where, const std::function<BOOL()>& mapBanks);
  // AutoDetectFlashType with `mapBanks` as its bank mapping: a controller
  // line whose mapping is its own detects through it.
  BOOL DetectFlashType(CString* note, const std::function<BOOL()>& mapBanks);
  // The flash-type word burnt into efuse (index 4); opens and closes the
  // drive.
  BOOL GetFlashTypeFromEfuse(DWORD* value);

  // ---- downloads ----
  // A file of any path into controller memory at `address` in verified
  // pieces; no step, no result text. The drive is open.
  BOOL DownloadFile(DWORD address, CString path);
  // The four addresses of the banka1 image's trailer; FALSE (and nothing
  // written) for an image without a valid trailer inside it.
  BOOL ReadAddressFromBuf(const BYTE* image, int length, DWORD* banka1, DWORD* fcTable,
                          DWORD* config, DWORD* bankImage);
  // The running SPI code's version tag; opens and closes the drive.
  BOOL GetSpiVersionTag(BYTE* tag);

  // ---- controller memory in 512-byte blocks ----
  // What went wrong with one block written and read back.
  enum class BlockFault { None, Write, Read, Compare };
  // Writes the 512-byte `block` at `address`, pauses `pauseAfterWriteMs`,
  // reads it back into `readBack` (zeroed first), pauses `pauseAfterReadMs`
  // and compares the first `compareBytes`; the drive is open.
  [[nodiscard]] BlockFault WriteBlockVerified(DWORD address, const BYTE* block, BYTE* readBack,
                                              int compareBytes, int pauseAfterWriteMs = 0,
                                              int pauseAfterReadMs = 0);
  // The text of a block's fault: 45 write, 44 read, 46 compare.
  [[nodiscard]] static int BlockFaultText(BlockFault fault);
  // Writes `length` bytes (whole blocks) of `data` at `address`, each block
  // read back and compared before the next; the first fault, its block's
  // address into *failedAt. The drive is open.
  [[nodiscard]] BlockFault WriteBlocksUntilFault(DWORD address, const BYTE* data, DWORD length,
                                                 DWORD* failedAt);
  // How a line's banka1 attempts are logged: the "Retry index" line under
  // `where` (with the DUT where `dutInRetryLine`, the first attempt numbered
  // `firstIndex`) and, once the image is in, "PASS" where `logsPass`.
  struct Banka1AttemptLog {
    const wchar_t* where;
    bool dutInRetryLine;
    int firstIndex;
    bool logsPass;
  };
  // The banka1 image into controller RAM in up to two attempts, in a step
  // whose body opens the drive: each attempt opens the step's session
  // (text 31 as the frame says) and runs `write`, which gives the first
  // fault and its address. A failed transfer gets the second attempt; data
  // read back different gets none. Text 104, else 45, 44 or 46 with the
  // address.
  BOOL WriteBanka1Attempts(StepRun& run, const Banka1AttemptLog& log,
                           const std::function<BlockFault(DWORD* failedAt)>& write);
  // How the verified piece loop paces its pieces and what it keeps of a
  // piece that read back different.
  struct PieceLoopOptions {
    int pauseBeforeWriteMs = 0;
    int pauseAfterWriteMs = 0;
    bool setTexts = true;       // texts 45, 44, 46 with the piece's address
    bool keepMismatch = false;  // the ReadBlk and WriteBlk files
  };
  // Writes `length` bytes (a multiple of 512) of `data` at `address` in
  // 512-byte pieces, each read back and compared before the next; stops at
  // the first failure. The drive is open; `title` goes into the texts.
  BOOL WriteVerifiedPieces(const CString& title, DWORD address, const BYTE* data, DWORD length,
                           const PieceLoopOptions& options);
  // The padded SPI image from the SPI window's start in verified pieces
  // (`pieces`), then the download tag (WriteDownloadTag). The drive is open.
  BOOL WriteSpiImageAndTag(const CString& title, const PaddedImage& image,
                           const PieceLoopOptions& pieces);
  // The download tag into the SPI settings sector: the sector read (text 44
  // with its address), tagged, written back and compared after 50 ms
  // (texts 45, 44, 46). The drive is open.
  BOOL WriteDownloadTag(const CString& title);
  // Writes `length` bytes of `data` at `address` in pieces of up to 512
  // bytes, each followed by zeros to the block and compared as far as it
  // carries data; the address advances by the bytes sent. Logs only. The
  // drive is open.
  BOOL WriteMultiBlocks(DWORD address, int length, const BYTE* data);
  // Writes `data` from its 4097th byte on in 512-byte blocks at `address`,
  // each read back and compared; the drive is open.
  BOOL WriteBlocksWithVerify(DWORD address, const BYTE* data, int length);
  // Bytes to put into a 512-byte block at `offset`.
  struct BlockPatch {
    DWORD offset;
    const void* bytes;
    DWORD length;
  };
  // Reads the block at `base`, pauses 50 ms, puts the patches in, writes it,
  // pauses 50 ms and compares all 512 bytes read back. Stops at the first
  // failure with its log line ("Read/Write/Compare block(0x%08x) fail",
  // `where` naming the caller), so a block that could not be read is never
  // written back; refuses a patch that runs past the block. The drive is
  // open.
  BOOL RewriteBlock(DWORD base, const BlockPatch* patches, int count, const wchar_t* where);
  // The `length` bytes at `address` out of the 512-byte block that holds
  // them; refused when they run past that block. Opens the drive.
  BOOL ReadRegByBlock(DWORD address, int length, BYTE* out);
  // Puts `length` bytes at `address` into the 512-byte block that holds
  // them, writes the block and compares it read back; refused when they run
  // past that block. Opens the drive.
  BOOL WriteRegByBlock(DWORD address, int length, const BYTE* data);
  // The padded image written into controller RAM at `address` in 512-byte
  // blocks without read-back, for the controller to copy into the NOR; the
  // first refused block logs its offset and gives text 48. The drive is open.
  BOOL StageSpiImage(const wchar_t* where, const CString& title, const PaddedImage& image,
                     DWORD address);
  // What one check of the NOR after a programming found.
  enum class SpiCheck { Verified, Differs, Failed };
  // The check after each programming: the settings sector read (text 47),
  // tagged (with `besideTag` put in when given), written back (text 48),
  // `pauseMs`; the SPI window compared block by block with the image (a read
  // failure: text 47), then the sector read again (text 47) and compared.
  // Failed ends the step with its text; Differs leaves the text alone. The
  // drive is open.
  SpiCheck TagAndCheckSpi(const wchar_t* where, const CString& title, const PaddedImage& image,
                          int pauseMs, const BlockPatch* besideTag);

  // ---- device control ----
  // Step "Reset Device to ROM Code" through the ROM-reset word: 0 written
  // there and read back, so the next power-on starts the ROM code.
  BOOL ResetDeviceToRomCodeByReg();
  // The reboot command with `mode` (a RebootMode), then a pause of `waitMs`.
  BOOL RebootDevice(int mode, int waitMs);
  // The body of every reboot: the command on a session of its own, then the
  // pause. Logs only when `logged` (the reboot step's own lines); the
  // controller steps that tell a drive that could not be opened from one
  // that refused report each in their texts.
  enum class RebootRun { Rebooted, Refused, NotOpened };
  RebootRun RunReboot(int mode, int waitMs, bool logged);
  // RunReboot as a step's work: text 31 by the frame's rule when the drive
  // cannot be opened, text 63 when it refuses; TRUE once it rebooted.
  BOOL RebootInStep(StepRun& run, int mode, int waitMs);
  // Enables or disables the device through the class installer; a change
  // that waits for a restart of Windows counts as failed.
  BOOL DisableEnable(DEVINST devInst, int enable);
  // Disables the device (up to `tries` attempts), pauses `waitMs` and
  // enables it again (up to `tries` attempts).
  BOOL DisableEnableDevice(DEVINST devInst, int waitMs, int tries);
  // Appends the direct children of `parent`, in the device tree's order.
  BOOL GetAllChildDevice(DEVINST parent, CArray<DEVINST, DEVINST>& children);
  // Whether `candidate`, a child of the AHCI controller, is the drive's
  // port: the port itself when it is the maker's disk, else its child at
  // the drive's address; that disk into *disk.
  BOOL IsDeviceInSataPort(DEVINST candidate, DEVINST* disk);
  BOOL RescanDeviceWithSataPort();
  // The drive found again as the first child of its parent, a round every
  // 2 s for the reboot time-out; logged under `where`, with the DUT in the
  // line of a failed re-enumeration when `dutInRescanFail` is set.
  BOOL RescanFirstChild(const wchar_t* where, bool dutInRescanFail);
  // Binds the facade to the drive found again (slot and interface kind
  // kept) and refreshes its controller data.
  BOOL BindFoundDrive(DEVINST device, const wchar_t* where);
  // The USB device on `port` of the open hub `hub` (the drive's hub), or 0
  // when the port shows none, shows a hub, or cannot be asked (each logged
  // under `where`).
  DEVINST BridgeOnHubPort(HANDLE hub, ULONG port, const wchar_t* where);
  // The bridge on `port` (kept as the facade's parent) and its first child
  // that is one of the maker's disks, or any first child with `anyChild`;
  // 0 when the port shows no bridge (logged) or the bridge no such child.
  DEVINST DiskBehindBridge(HANDLE hub, ULONG port, const wchar_t* where, bool anyChild,
                           DEVINST* bridge);
  // The wait on the drive's hub port after a reset: the hub opened (one
  // that cannot be ends the wait, logged under `where`), then a round a
  // second for twice the reboot time-out, each giving the port's bridge and
  // disk (DiskBehindBridge with `anyChild`) to `take`, which says whether
  // that disk is the drive (rounds count from 1). The disk taken is logged
  // and bound (BindFoundDrive); rounds run out: "Scan device timeout".
  BOOL AwaitDiskOnHubPort(
      const wchar_t* where, bool anyChild,
      const std::function<bool(DEVINST bridge, DEVINST disk, int round, int rounds)>& take);
  // The hub and port of the drive's USB-SATA bridge into the facade.
  BOOL GetHubPortInfo();
  // Whether the disk is driven by one of the maker's controllers.
  BOOL IsQxDisk(DEVINST disk);
  BOOL PatchForNvmeDevicePowerOn();

  // ---- file helpers ----
  // The length in 64 bits: a file of 4 GiB or more is measured whole, and
  // each reader refuses it by its own target (RoundUpWithin).
  BOOL GetFileLen(CString path, UINT64* length);
  BOOL ReadFileToBuffer(CString path, void* buffer, DWORD length);
  BOOL IsBufferEqual(const void* a, const void* b, int length);

  // The flash-type name for the package folders: `*name` as it stands, or,
  // when empty, the support list of the worker's package folder loaded and
  // the flash detected; logs under `where` why neither gives one.
  BOOL DetectFlashTypeName(const wchar_t* where, CString* name);
  // The flash-type name and the sub-folder `*path` the package path takes
  // (GenFwSubPath); false, logged under `where`, when there is no name.
  BOOL FwSubPathForDrive(const wchar_t* where, CString* path);
  // Stores `path` as the dialog's firmware folder; true when it holds the
  // bank image, after the worker took the package version and the recovery
  // values.
  BOOL AdoptFwFolder(const wchar_t* where, const CString& path);

  // Posts `message` with the result text as lParam: an owned copy of
  // m_szMessage, or 0 when `withText` is false.
  void PostResult(UINT message, BOOL withText);

  // The owner window's dialog members and worker (OperationOwner.h);
  // nullptr before InitOperation or for an owner that is not the dialog.
  [[nodiscard]] OperationOwner* Owner() const;
  // The worker that owns the object; nullptr without the dialog.
  [[nodiscard]] OperationWorker* Worker() const;

  // ---- members, in their fixed order ----
  CWnd* m_pOwnerWnd = nullptr;
  int m_nDut = 0;
  QrxSSD* m_pSsd = nullptr;
  BOOL m_bDebugMode = 0;
  BOOL m_bRunBurnin = 0;
  BOOL m_bWithBridge = 0;
  BOOL m_bPostProgress = 1;
  BOOL m_bStepOpen = 0;
  int m_nMpFlow = 0;
  int m_nStep = 0;
  int m_nStepCount = 10;
  wchar_t m_szMessage[kMessageChars] = {};
  double m_dTemperatureLimit = 0.0;
  DWORD m_nAddressInBank1Llf = 0;
  int m_nStartState = 0;
  BOOL m_bWholeSystem = 0;
  BOOL m_bForceLlf = 0;
  BOOL m_bEaMode = 0;
  BOOL m_bDlMode = 0;
  int m_bNewDlSpi = 0;
  BOOL m_bProgramEfuse = 0;
  int m_nSetFlashType = 0;
  int m_bSblkInfoValid = 0;
  int m_bSlcBuffer = 0;
  int m_bMpBlockRemap = 0;
  DWORD m_nSblkFlashVendor = 0;
  DWORD m_sblkBankMapping[16] = {};
  int m_nSblkMaxCapacity = 0;
  int m_nSblkChNum = 0;
  int m_nSblkCeNum = 0;
  int m_nSblkPlaneNum = 0;
  DWORD m_smartInfo = 0;
  DWORD m_fwFeatureSetting = 0;
  DWORD m_smartInfo1 = 0;
  DWORD m_normalCapacityOP = 0;
  DWORD m_remapProPerBankSize = 0;
  int m_nStepDelayMs = 1000;
  int m_nLlfPollCount = 0;
  int m_nLlfAllTimeout = 0;
  int m_nLlfAllWaitTime = 0;
  int m_nLlfPollInterval = 500;
  int m_nLlfInitWaitTime = 0;
  int m_nLlfInitTimeout = 0;
  int m_nStartTime = 0;
  int m_nSelfTestTimeout = 0;
  int m_nResetDeviceTimeout = 0;
  int m_nRebootTimeout = 0;
  DWORD m_nFlashType = 0;
  DWORD m_nMappingValue = 0;
  int m_nLowPower = 0;
  WORD m_wPid = 0;
  WORD m_wSvid = 0;
  WORD m_wSpid = 0;
  WORD m_wPcieSpeed = 0;
  BYTE m_bytePmEnable = 0;
  char m_szSerialNum[24] = {};
  char m_szModelName[48] = {};
  BYTE m_cfgSmartInfo = 0;
  BYTE m_cfgFwFeatureSetting = 0;
  BYTE m_cfgSmartInfo1 = 0;
  BYTE m_cfgNormalCapacityOP = 0;
  WORD m_cfgRemapProPerBankSize = 0;
  BYTE m_worldWideName[8] = {};
  DWORD m_nCeNumPerChannel = 0;
  DWORD m_ceRemapping[8] = {};
  BOOL m_bProgramEfuseLowPower = 0;
  BOOL m_bRebootImprove = 0;
  int m_nDlSpiRetry = 0;
  CString m_strFwFileName;
  CString m_strBankImageName;
  DWORD m_dwLlfParamAddress = 0;
  DWORD m_dwConfigAddress = 0;
  DWORD m_dwBanka1Address = 0;
  DWORD m_dwFcTableAddress = 0;
  DWORD m_dwBankImageAddress = 0;
  DWORD m_dwLlfRespStateAddress = 0;
  DWORD m_dwFlashIdAddress = 0;
  DWORD m_dwFailInfoCountAddress = 0;
  DWORD m_dwFailInfoAddress = 0;
  DWORD m_dwSpiStagingAddress = 0;
  DWORD m_dwDlSpiLoaderAddress = 0;
  CString m_strDlSpiLoaderPath;
  CArray<CString> FlashIdList;
  CArray<int> FlashIdFlags;
  wchar_t m_szValidFlashId[500] = {};
  FlashDetectResult m_flashDetect = FlashDetectResult::NotRun;
  BankFailRecord m_bankFailInfo[kBankFailEntries] = {};
  DWORD m_nFwSize = 0;
  DWORD m_nFwBufferSize = kFwBufferBytes;
  BYTE m_fwBuffer[kFwBufferBytes] = {};
  int m_bSeparateSpiUpdate = 0;
  int m_bSpiPackageFeature = 0;

 protected:
  // A family's operation, built with its controller's addresses.
  explicit MPTestOperation(const ControllerAddresses& addresses);

  // Records one failure record (channel, CE, type, count) in m_bankFailInfo;
  // a channel or CE past the table's eight is logged and skipped. With
  // `countIsBadBlocks` (a sorting result) the count is the bank's bad blocks
  // whatever the record's type.
  void RecordBankFailure(int channel, int ce, int errorType, int blocks,
                         bool countIsBadBlocks = false);
  // The per-bank lines of m_bankFailInfo, logged under `where`; `rdt` picks
  // the RDT texts.
  void AppendBankLines(bool rdt, CString& text, const wchar_t* where);

 private:
  // The step protocol (progress when a step begins, WM_STEP_END when it
  // ends): only the frame (RunStep) and the update step (UpdateStep.h) call
  // it, so that every step begins and ends where its frame's options say.
  // Its own tests reach it through StepProtocolProbe.
  friend class StepProtocolProbe;
  friend class UpdateStep;
  void StepBegin(const CString& title);
  void StepEnd();

  // One mode register read on a drive session of its own, logged.
  BOOL ReadModeRegister(const wchar_t* where, DWORD address, DWORD* value);
  // `execute` sent and its answer awaited; texts 104 or 32. The drive is
  // open.
  BOOL AwaitSblockDestroyed(const CString& title, const wchar_t* where,
                            const SblockExecute& execute);
};

// What an operation that is not built yet does: logs "<operation> -> not
// available in this build" and reports failure.
BOOL ReportNotAvailable(const wchar_t* operation);

// Process-wide map from a firmware error code to its category text, filled
// once, before the first translation.
extern CMap<WORD, WORD, CString, const CString&> ErrorCodeTextMap;
void InitErrorCodeMap();
