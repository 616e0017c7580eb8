// MPTestOperationQC1200Nvme: the operation class of the QC1200 line's NVMe
// drives (and, through its subclasses, QC1500 and QC1700). Here: its update
// road - the image with its tables, system block and CRC trailer, its checks
// against the drive, the download in pieces, the SPI update, the end
// messages and the update record. Its flows and the operations the line
// appends join it with their own files.
#pragma once

#include "MPTestOperation.h"

class MPTestOperationQC1200Nvme : public MPTestOperation {
 public:
  MPTestOperationQC1200Nvme();
  ~MPTestOperationQC1200Nvme() override;

  BOOL LoadFwBinaryForUpdate() override;
  BOOL CheckFwVerForUpdate() override;
  BOOL CheckNandFwFeatureForUpdate(int* feature) override;
  BOOL UpdateFirmware() override;
  BOOL TryToUpdateSpi() override;
  // The line's flows replace the base chains; until they are built the
  // flow request refuses, before it touches the drive.
  BOOL StartOperationWithoutBridge(int startState) override;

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

 protected:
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
  // image's firmware version ("FwVerFile") and the drive's serial number
  // ("SerialNum").
  void RecordUpdateForCheck();
  // Ends the update step: the failure result, or the end of a successful
  // download; the routine's result.
  int FinishUpdate(const wchar_t* where, BOOL result);
  // The end of a successful download: the result, or the device state that
  // asks for the power cycle.
  void PostUpdateEnd();
  // Opens the drive and reads its first sector; the drive is left closed
  // when either fails.
  bool OpenAndReadFirstSector();

  // The firmware version of the image last built, as the drive reports it
  // once it runs the image.
  CString m_strImageFwVersion;
};
