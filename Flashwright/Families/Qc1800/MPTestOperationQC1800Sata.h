// MPTestOperationQC1800Sata: the operation class of the QC1800 SATA drives,
// the last of the QC1300 line. It keeps the QC1600's detection and steps
// and changes four things: the settings words also go into three OTP
// setting slots (and the low-power tag into OTP words from 12), the SPI
// image is programmed by the controller from RAM with the ROM code's CRC
// (asked of the window) kept beside the tag, the system block is destroyed
// by an LLF execute naming the bank count, and the configuration is
// generated once per run.
#pragma once

#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "Qc1800/Qc1800Otp.h"

class MPTestOperationQC1800Sata : public MPTestOperationQC1600Sata {
 public:
  MPTestOperationQC1800Sata();
  ~MPTestOperationQC1800Sata() override;

  BOOL StartMPNormalWithoutBridge() override;
  BOOL StartMPWholeSystemWithoutBridge() override;
  // LLF execute 5 with the bank count; an error response passes too.
  BOOL DestroySblock() override;
  // The image staged in RAM, programmed by the controller and checked, the
  // window's CRC of the ROM code beside the tag.
  BOOL DownloadSpiNew() override;
  BOOL AutoGenConfig() override;
  // The QC1600's detection with this class's flash-ID choice.
  BOOL DetectFlashProperty() override;
  BOOL LoadFlashId(int postProgress) override;
  BOOL DetectFlashPropertyUpdateConfig() override;
  // The full firmware's ID block in a whole system, else position by
  // position.
  BOOL ReadFlashIds() override;

  // ---- operations this class declares ----
  virtual BOOL WriteSettingToOtp();
  virtual BOOL CheckFlashTypeInOtp();
  // The sixteen positions, each with the OTP-side read-ID register set.
  virtual BOOL RetriveFlashInfoSpecially();

  BOOL SetLpInOtp();
  // In ROM mode only when the SPI holds tagged settings or the download
  // tag: the NOR unlocked by the LLF mode, then tag and words cleared.
  BOOL TryUnlockAndClearSpiTag();
  // The ROM's FC default mode from the configuration's FLASHTYPE; the drive
  // is open. No flow calls it.
  BOOL PatchRomFcConfiguration();

  // The OTP words through the facade's efuse access, logged under `where`.
  qc1800::OtpAccess Otp(const wchar_t* where);
  // The wanted settings: flash type, bank mapping, ROM word.
  void WantedOtpSettings(DWORD wanted[3]);
  // The settings part of both chains; the drive's mode as the chain found.
  bool RunSettings();
  bool RunChain(const wchar_t* where, bool wholeSystem);

  int m_bOtpSettingReady = 0;
};
