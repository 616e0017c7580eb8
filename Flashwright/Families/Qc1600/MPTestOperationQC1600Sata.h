// MPTestOperationQC1600Sata: the operation class of the QC1600 SATA drives.
//
// It reads the system block from controller registers at 0xA0245000, reads
// the flash IDs by the controller's LLF read-ID (in EA mode or on a later
// silicon edition) or one position at a time answered in RAM, numbers the
// dies of several LUNs per CE, and writes the vendor, structure and bank
// values into the configuration. Its chains write the SPI image (through a
// DL-SPI loader when the package or the program folder holds one, else by
// the host), four tagged settings words in the SPI settings sector, and the
// banka1 image in two sections. The QC1800 class derives from it.
#pragma once

#include "Qc1400/MPTestOperationQC1400SataVb.h"

class MPTestOperationQC1600Sata : public MPTestOperationQC1400SataVb {
 protected:
  // Built with the addresses of a family further down the line.
  explicit MPTestOperationQC1600Sata(const ControllerAddresses& addresses);

 public:
  MPTestOperationQC1600Sata();
  ~MPTestOperationQC1600Sata() override;

  // ---- slots it overrides, in their order ----
  BOOL StartMPNormalWithoutBridge() override;
  BOOL StartMPWholeSystemWithoutBridge() override;
  BOOL StartRomResetFlowWithoutBridge() override;
  // Mode register bits 5-7 set, then the LLF firmware mode.
  BOOL SwitchToLlfMode() override;
  // The SPI image by the host: NOR quarters 1-4 erased, the image and the
  // download tag written and compared.
  BOOL DownloadSpi() override;
  // Flash type, bank mapping, ROM word and low power into the settings
  // sector (ROM or EA view), each of the first three with its tag.
  BOOL WriteSettingToSip() override;
  // The banka1 image in two sections, with a second attempt after a failed
  // block transfer.
  BOOL DownloadBanka1() override;
  // The RAM loader, the LLF-all command and its response, each response
  // read up to three times.
  BOOL DoLlf() override;
  BOOL AutoGenConfig() override;
  BOOL UpdateSettingToConfig(int* failedPart) override;
  BOOL GetSblkInfo() override;
  // The QC1300's search of the LLF package folder, in this class's name.
  BOOL UpdateLlfFwPakagePath() override;
  BOOL DetectFlashProperty() override;
  BOOL LoadFlashId(int postProgress) override;
  // The QC1300's failure text, logged in this class's name with the DUT.
  void FormatFlashIdFailInfo(int* bError, CString* text) override;
  BOOL GetFlashIndexList() override;
  BOOL AutoDetectFlashType(CString* note) override;
  // The download tag and the tagged settings words cleared.
  BOOL ClearSpiDlTag() override;

  // ---- operations this class declares ----
  virtual BOOL DetectFlashPropertyUpdateConfig();
  virtual BOOL UpdateBankSettingToConfig();
  // The failure information of error `errorCode` as text; always TRUE.
  virtual BOOL FlashFailDetailInfo(WORD errorCode, CString title, CString* out);
  // The QC1300's bank mapping, in this class's name.
  virtual BOOL ParseIdToGetBankMapping();
  virtual BOOL ParseIdToGetLunMapping();
  virtual BOOL CompareFlashIdWithGolden();
  // Whether the SPI holds tagged settings other than the configuration's.
  virtual BOOL CheckSpiTag();
  // The QC1400's read-ID of one position with the channel's read-ID
  // register set before the command.
  BOOL PassReadFlashIdCmdSpecially(int ce, int channel);

  // ---- parts of the steps ----
  // DetectFlashProperty and DetectFlashPropertyUpdateConfig logged under
  // `where` (the class that runs them).
  BOOL DetectFlashPropertyIn(const wchar_t* where);
  BOOL DetectFlashPropertyUpdateConfigIn(const wchar_t* where);
  // The flash IDs by the class's choice; m_dwFlashIdAddress set first.
  virtual BOOL ReadFlashIds();
  // m_dwFlashIdAddress for the drive's mode: the full firmware's ID block
  // in a whole system, else the LLF response's.
  void SetFlashIdAddress();
  // Step "Generate Config": a ready configuration accepted, else the flash
  // detected and "config.bin" written into the program folder. With
  // `oncePerRun` (the QC1800) the later failures name their stage and a
  // success marks the configuration ready for the run.
  BOOL GenerateConfig(const wchar_t* where, bool oncePerRun);
  // The package's NAND support and timing lists from the worker's package
  // folder, each only when not loaded yet: a drive whose flash type the
  // selection knew never loads the support list, and no flow step loads the
  // timing list, yet generation needs both.
  void LoadMissingPackageLists();
  // The DL-SPI loader in the package folder, else in the program folder's
  // "DLSPI\": m_strDlSpiLoaderPath and m_bNewDlSpi.
  void FindDlSpiLoader(const wchar_t* where);
  // The SPI image through the loader's path, falling back to the host's.
  BOOL DownloadSpiChoice();
  // A chain's start: the step count (kept when 0), step 0, the loader
  // search.
  void BeginQc1600Chain(const wchar_t* where, int stepCount);
  // Banka1, configuration, FC table, LLF init and the LLF, then with
  // `finalProgress` the progress 100 once the LLF ran.
  bool RunLlfPart(bool finalProgress);
  // The SPI image (by the choice), the settings words, the LLF tag and the
  // reboot into the SPI code.
  bool RunSpiPart();
  // TEST_PARAMETER LOW_POWER of the configuration INI, all ones when absent.
  static DWORD LowPowerSetting();
  // Zero written and verified into the download tag, flash type, bank
  // mapping and ROM word (and with `withLowPower` the low-power word) of the
  // settings sector for the drive's mode; texts 42, 41, 43. The drive is
  // open.
  BOOL ClearSettingsWords(const CString& title, bool withLowPower);
  // The flash type, bank mapping, ROM word and download tag of the settings
  // sector from `sector`; text 41 with the address that failed. The drive is
  // open.
  BOOL ReadSettingsWords(const CString& title, DWORD sector, DWORD words[4]);

  CString m_strDlSpiLoaderPattern;
  int m_bSpiTagChanged = 0;
};
