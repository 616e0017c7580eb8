// MPTestOperationQC1300Sata: the operation class of the QC1300 SATA drives,
// silicon edition A, and the root of the QC1300 line (the edition B and C
// classes and the QC1400, QC1600 and QC1800 classes derive from it).
//
// Its configuration generation reads the drive's system block (a 16-block
// copy at 0xAFF05000, the bank-mapping words from 0xAFF05790), detects the
// flash part from the flash IDs of channels 0 and 1 and writes the derived
// values into the configuration INI and items. The line appends its own
// virtual operations after the engine's, in a fixed order; the later
// classes of the line override some of them.
#pragma once

#include <functional>
#include <span>

#include "MPTestOperation.h"
#include "NandPartCode.h"
#include "StepFrame.h"

class PaddedImage;

// A flash position: channel and CE; -1, -1 for none.
struct FlashPosition {
  int channel;
  int ce;
};

inline constexpr int kQc1300Banks = 16;  // two channels of eight CEs

class MPTestOperationQC1300Sata : public MPTestOperation {
 protected:
  // Built with the addresses of a family further down the line.
  explicit MPTestOperationQC1300Sata(const ControllerAddresses& addresses);

 public:
  MPTestOperationQC1300Sata();
  ~MPTestOperationQC1300Sata() override;

  // ---- engine operations this class overrides ----
  BOOL AutoGenConfig() override;
  BOOL UpdateSettingToConfig(int* failedPart) override;
  BOOL GetSblkInfo() override;
  BOOL GenConfigFromSblk(CString configPath) override;
  BOOL PassReadFlashIdCmd() override;
  void FormatFlashIdFailInfo(int* bError, CString* text) override;
  BOOL CheckAndGetFlashId() override;
  BOOL GetFlashIndexList() override;
  BOOL UpdateFwPakagePath() override;
  BOOL UpdateLlfFwPakagePath() override;
  // The SPI image into the NOR through the ROM's window, tagged for the ROM.
  BOOL DownloadSpi() override;
  // Sets the SPI controller for host writes; the drive is open.
  BOOL SpiDownloadPrepare() override;
  // Flash type, bank mapping and low-power word into the SPI settings
  // sector, or into efuse (each word written only while blank).
  BOOL WriteSettingToSip() override;
  BOOL WriteSettingToEfuse() override;

  // The MP chains; the shell starts the two ...WithoutBridge ones.
  BOOL StartOperation() override;
  BOOL StartMPNormal() override;
  BOOL StartMPWholeSystem() override;
  BOOL StartMPNormalWithoutBridge() override;
  BOOL StartMPWholeSystemWithoutBridge() override;
  BOOL StartRomResetFlow() override;
  BOOL StartRomResetFlowWithoutBridge() override;
  // LLF mode with its pins set first.
  BOOL SwitchToLlfMode() override;
  // Reboot into the SPI code, then the drive found again on its link.
  BOOL ResetDeviceToSpiCode() override;
  // The LLF init (255, 255) and its polls; behind a bridge the drive is
  // closed and opened again between them.
  BOOL LlfInit(int waitTime, int timeout) override;
  // The drive found again on its link: behind its bridge or on its port.
  BOOL RescanDevice() override;
  BOOL RescanDeviceWithUsbSataBridge() override;
  // The update image with tables, system block and trailer; its version
  // against the drive's; the download in 64 KiB pieces and the end call.
  BOOL LoadFwBinaryForUpdate() override;
  BOOL CheckFwVerForUpdate() override;
  BOOL UpdateFirmware() override;

  // ---- the line's own virtual operations, in their fixed order ----
  // The package sub-folders of flash type `flashType` (full paths with a
  // trailing backslash, into `out`): the update's below the firmware folder
  // the selection chose, the LLF candidates below the LLF folder (and the
  // package's version sub-folder) with the system block's geometry and
  // features in their names.
  virtual CString& GenFwSubPathByDevice(CString& out, CString flashType);
  virtual CString& GenFwSubPathVariantB(CString& out, CString flashType);
  virtual CString& GenFwSubPathVariantC(CString& out, CString flashType);
  virtual CString& GenFwSubPathFull(CString& out, CString flashType);
  virtual CString& GenFwSubPathVariantE(CString& out, CString flashType);
  virtual CString& GenFwSubPathPlain(CString& out, CString flashType);
  virtual BOOL PatchForVersionA();
  // Erases the SPI NOR unless its bank-mapping word is blank already.
  virtual BOOL ClearBankMapping();
  // Releases the SPI NOR: the LLF init code of the unlock image.
  virtual BOOL UnlockSpi();
  virtual BOOL ResetDevice(int mode, int toggleDone);
  using MPTestOperation::RescanDeviceWithUsbSataBridge;
  using MPTestOperation::ResetDevice;

  // ---- resets and the link ----
  // The wait on the bridge's hub port for the drive; the bridge is disabled
  // and enabled once unless `toggleDone` says it was.
  BOOL RescanDeviceWithUsbSataBridge(int toggleDone);
  BOOL ResetDeviceWithUsbSataBridge(int mode, int toggleDone);
  BOOL ResetDeviceNormal(int mode);
  BOOL LlfInitWithHub(int waitTime, int timeout);
  BOOL LlfInitWithoutHub(int waitTime, int timeout);
  // The pin words of the LLF mode, each written only after it was read.
  BOOL SetLlfModePins();
  // A hub's rescan between the LLF init and its polls; none is needed.
  int HubRescanHook();
  // A reset step's result: text 104 or 56 with `title` as `found` says.
  BOOL FindDriveAgain(const CString& title, BOOL found);
  // The LLF init's polls; the drive is open.
  BOOL AwaitInit(const CString& title, int timeout);

  // ---- chain parts ----
  void BeginChain(const wchar_t* where);
  // Check (or, with `efuseChoice` and PROGRAM_EFUSE, efuse), banka1,
  // configuration, FC table, LLF init, LLF and the final progress.
  bool RunLlfTail(bool efuseChoice);
  // [Boot ROM patch], SPI image, settings words, [LLF tag], reboot into the
  // SPI code.
  bool RunSpiBody(bool withTag, bool patchesBootRom = true);
  bool RunNormal(bool bridgeForm);
  // How a slot runs the whole-system chain.
  struct WholeSystemForm {
    // The bridge slots: the efuse choice in the LLF tail, and the burn-in
    // after it.
    bool bridgeForm = false;
    // Edition A: the boot ROM's patch (PatchForVersionA) before the SPI
    // download, and a drive without DL_MODE counted as 10 steps. Edition B
    // does neither.
    bool editionA = true;
  };
  // Back to LLF mode (partitions cleared in EA mode), the SPI part with
  // DL_MODE (from the ROM code: a reset in EA mode, else a pause), else a
  // reset into the firmware; then the LLF tail.
  bool RunWholeSystem(const WholeSystemForm& form);
  // The ROM reset of a whole-system drive: its partitions cleared in EA
  // mode, then RunRomResetReload.
  bool RunRomResetWholeSystem();
  // The ROM reset's reload of a whole-system drive: back to LLF mode and its
  // firmware, the LLF files, init and the NAND erased.
  bool RunRomResetReload();

  // ---- SPI steps ----
  // How an edition writes the SPI image: NOR erases after the preparation
  // (each followed by a second's pause), the pause around each block, the
  // controller given back before the data (else after the tag), and the
  // texts 45, 44, 46 with the block's address (else 48, 47, 49 and 50).
  struct SpiDownloadStyle {
    int erases;
    int blockPauseMs;
    bool finishFirst;
    bool addressTexts;
  };
  BOOL DownloadSpiAs(const wchar_t* where, const SpiDownloadStyle& style);
  // The SPI download step around `body`: the image of m_strFwFileName
  // measured (text 38) and held below the settings sector (text 39), the drive
  // opened (text 31), each failure leaving the step unended there; the step
  // begun before the image is looked at, or with `begins` BeforeBody once the
  // drive is open (a missing image or a closed drive then posts no
  // progress); then `body` with the step's title and the image on the open
  // drive, and the step ended before the drive is closed.
  BOOL RunSpiDownloadStep(const wchar_t* where,
                          const std::function<BOOL(const CString& title, PaddedImage& image)>& body,
                          StepFrame::Begin begins = StepFrame::Begin::First);
  // Step "Set LLF Tag": the tag word into the LLF tag register.
  BOOL SetLlfTag();
  // Puts the download-mode tag into the settings sector, verified; texts 47,
  // 48 and 50 with `title`. The drive is open.
  bool TagSettingsSector(const CString& title);
  // The NOR's bank-mapping word: blank, set, or not readable (logged under
  // `where`). The drive is open.
  enum class MappingWord { Blank, Set, Unreadable };
  MappingWord BankMappingBlank(const wchar_t* where);

  // ---- package paths ----
  // The drive's flash-type text (its NAND part code reversed) when it is
  // four letters or digits, else detected from the package's support list.
  BOOL PrepareFlashType(const wchar_t* where, CString* flashType);
  // UpdateLlfFwPakagePath logged under `where` (the class that runs it).
  BOOL FindLlfFwPackage(const wchar_t* where);
  // LLF folder [+ version sub-folder] + `name` + "\"; empty for a name that
  // cannot stand as one folder.
  [[nodiscard]] CString LlfSubFolder(const CString& name) const;

  // ---- parts of the configuration generation ----
  // The system block read through the facade: geometry and vendor word
  // from its copy, the mapping words from the controller, the NAND part
  // code by `partCodes`; `withAreaFlags` also judges the SLC buffer and the
  // MP-block remap area.
  BOOL ReadSystemBlock(const wchar_t* where, std::span<const NandPartCode> partCodes,
                       bool withAreaFlags);
  BOOL UpdateFlashParameterToConfig();
  BOOL UpdateTimeDriveSettingToConfig();
  BOOL UpdateBankSettingToConfig();
  // How a class finds the code of a flash part's name or structure text.
  using PartCodeLookup = bool (*)(const CString& text, DWORD* code);
  // The flash part's vendor and structure codes (by the class's lookups)
  // composed with the first banks into m_nMappingValue, written as
  // TEST_PARAMETER "MAPPING_VALUE". FALSE, logged under `where`, when the
  // part's name or structure cannot be read; FALSE without a log when either
  // is outside the lookups.
  BOOL ComposeMappingFromFlashPart(const wchar_t* where, PartCodeLookup vendorCode,
                                   PartCodeLookup structureCode);
  // The four FC_DIE_MAPPING words of m_dieMapping into the configuration.
  void WriteDieMappingToConfig();
  // The geometry the configuration now holds, logged under `where`.
  void LogConfiguredGeometry(const wchar_t* where);
  // Banks of the device's flash ID on channels 0 and 1, alternating, and the
  // position map; hides the engine's remapping of the same name.
  BOOL ParseIdToGetBankMapping();
  // The same, logged under `where` (the class that runs it).
  BOOL MapBanksOfFlashId(const wchar_t* where);
  // FormatFlashIdFailInfo without its log line: text 92 for each checked
  // bank whose ID is not valid, then a line break.
  void CollectFlashIdFailures(int* bError, CString* text);
  // The LLF response's progress record: 0 done, 1 an error (0x202D, which
  // the read-ID answer carries on some parts, counts as none), 2 running.
  int CheckLlfProgress(const BYTE* record, int length);

  // ---- members, in their fixed order ----
  DWORD m_dwSblkAddress = 0;  // the system block's copy in controller memory
  int m_nCheckBankCount = 0;
  int m_nBankCount = 0;
  int m_nCh0CeCount = 0;
  int m_nCh1CeCount = 0;
  FlashPosition m_firstBankCh0 = {-1, -1};
  FlashPosition m_firstBankCh1 = {-1, -1};
  FlashPosition m_bankTable[kQc1300Banks] = {};
  FlashPosition m_checkBanks[kQc1300Banks] = {};
  BYTE m_dieMapping[kQc1300Banks] = {};
  // The device's flash ID; the line reads and writes only this one.
  wchar_t m_szValidFlashId[500] = {};
  DWORD m_nFlashVendorNum = 0;
};
