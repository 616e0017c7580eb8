// MPTestOperationQC1400Sata: the operation class of the QC1400 SATA drives,
// built on the QC1300 edition-C class, and the base of the QC1400 edition-B
// class (itself the base of the QC1600 and QC1800 classes).
//
// Its ROM code answers a read-ID for one flash position at a time, in the
// first 16 bytes of a RAM block at 0x80100000 (x16 parts answer on the even
// bytes), so the sixteen positions of channels 0 and 1 are read one by one.
// The SPI image goes in with the SPI controller's prepare and finish steps
// around the erase of NOR sectors 1-4; the settings words (low power at the
// sector's 0x1F8) are followed by an end marker the ROM looks for.
#pragma once

#include <functional>

#include "Qc1300/MPTestOperationQC1300SataVc.h"

class MPTestOperationQC1400Sata : public MPTestOperationQC1300SataVc {
 protected:
  // Built with the addresses of a family further down the line.
  explicit MPTestOperationQC1400Sata(const ControllerAddresses& addresses);

 public:
  MPTestOperationQC1400Sata();
  ~MPTestOperationQC1400Sata() override;

  // ---- engine and line operations this class overrides ----
  // No flow starts it: back to LLF mode (a whole-system drive reloaded and
  // its NAND erased), then the SPI tag cleared.
  BOOL StartRomResetFlowWithoutBridge() override;
  // The SPI image from 0xBFC40000 with the download tag, NOR sectors 1-4
  // erased between the SPI controller's prepare and finish.
  BOOL DownloadSpi() override;
  // Flash type, bank mapping and low power into the settings sector, then
  // the end marker; the ROM addresses in any mode.
  BOOL WriteSettingToSip() override;
  BOOL AutoGenConfig() override;
  // Geometry and vendor word from the facade's system-block copy, the
  // mapping words from the controller, the NAND part code from the vendor.
  BOOL GetSblkInfo() override;
  BOOL DetectFlashProperty() override;
  BOOL LoadFlashId(int postProgress) override;

  // ---- the line's operations declared here ----
  virtual void CheckSpiExist();
  // Erases NOR sectors 1-4: the download tag and settings words go.
  virtual BOOL ClearSpiDlTag();

  // ---- flash IDs, one position at a time ----
  // The sixteen positions of channels 0 and 1 into FlashIdList, padded to 64
  // entries; the drive is opened here.
  BOOL RetriveFlashInfoSpecially();
  // The read-ID of one position and its polled LLF response; the drive is
  // open.
  BOOL PassReadFlashIdCmdSpecially(int ce, int channel);
  // The answer block read and its ID text appended to FlashIdList.
  BOOL ReadFlashIdInfoSpecially();
  // The ID text of an answer block's first 16 bytes, appended; always TRUE.
  BOOL FormatFlashIdText(const BYTE* block);

 protected:
  // The body of RetriveFlashInfoSpecially with the per-position command
  // given: the later classes of the line send their own.
  using ReadIdCommand = std::function<BOOL(int ce, int channel)>;
  BOOL ReadIdsPerPosition(const wchar_t* where, const ReadIdCommand& command);
  // The flash IDs by the controller's block in EA mode or on a later
  // silicon edition, else position by position.
  BOOL ReadFlashIdsByMode();
  // Step "Load flash id" around `read`: the step begun, progress posting
  // set to `postProgress` once the IDs were read, text 104 or 105.
  BOOL LoadFlashIdStep(int postProgress, const std::function<BOOL()>& read);
  // NOR sectors 1-4 (the NOR's quarters) erased, half a second after each;
  // text 40. The drive is open.
  BOOL EraseNorQuarters(const CString& title);
  // The image read and written by the host from the window's start with the
  // download tag after it; texts 39, 44-46, or 104 ("Pass"). The drive is
  // open.
  BOOL HostWritesSpiImage(const wchar_t* where, const CString& title, PaddedImage& image);
};
