// MPTestOperationQC1300SataVc: QC1300 SATA drives of silicon edition C, and
// the base of the QC1400, QC1600 and QC1800 classes. It checks the settings
// words against the configuration, can write the SPI image through
// controller RAM, sets the ROM configuration word, and picks its chains by
// the flash vendor.
#pragma once

#include <functional>
#include <optional>

#include "Qc1300/MPTestOperationQC1300SataVb.h"

class MPTestOperationQC1300SataVc : public MPTestOperationQC1300SataVb {
 protected:
  // Built with the addresses of a family further down the line.
  explicit MPTestOperationQC1300SataVc(const ControllerAddresses& addresses);

 public:
  MPTestOperationQC1300SataVc();
  ~MPTestOperationQC1300SataVc() override;

  BOOL StartOperation() override;
  BOOL StartMPNormalWithoutBridge() override;
  BOOL StartMPWholeSystemWithoutBridge() override;
  BOOL StartRomResetFlow() override;
  BOOL StartRomResetFlowWithoutBridge() override;
  BOOL DownloadSpi() override;
  BOOL DownloadSpiNew() override;
  BOOL CheckFlashType() override;

  // The chains, chosen by bits 12-15 of FlashVendorNum (7: the Improve ones).
  BOOL NormalMP();
  BOOL NormalMPImprove();
  BOOL WholeSystemMP();
  BOOL WholeSystemMPImprove();
  // The ROM configuration word 0xFFFFFFF7 at the settings sector's 0x1F0,
  // read back; the chains only log a failure.
  BOOL WriteNewRomConfig();

  // How the controller programs the SPI NOR from RAM: the attempts, and the
  // CRC of the ROM code to keep beside the download tag (asked after each
  // programming's settle; none when empty; nullopt when it could not be
  // computed).
  struct SpiProgramStyle {
    int attempts;
    std::function<std::optional<DWORD>()> romCodeCrc;
  };
  // The padded image staged in RAM at m_dwDlSpiLoaderAddress, then up to
  // `attempts` programmings, each followed by the tag (and CRC) written
  // into the settings sector and the NOR compared with the image; texts
  // 48, 47, 105 (the programming refused, or no CRC where one is asked:
  // then the sector is left untagged), 75 with the attempt, or 49. The
  // image is measured and the drive open.
  BOOL StageAndProgramSpi(const wchar_t* where, const CString& title, PaddedImage& image,
                          const SpiProgramStyle& style);

  int m_bSpiExist = 1;  // the drive carries an SPI NOR (the QC1400 class asks)

 protected:
  // The ROM reset up to its last step: a whole-system drive's configuration
  // generated and the drive reloaded (RunRomResetReload); else a drive in EA
  // mode reset into its ROM code first, then the LLF mode.
  bool RunRomResetHead();
};
