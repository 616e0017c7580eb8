// MPTestOperationQC1500Nvme: the operation class of the QC1500 NVMe drives
// (and, through its subclass, the QC1700's). It keeps the QC1200 update, its
// SMART check and LLF init; it differs in the LLF mode switch (a controller
// register patch), the SPI settings words and their tags, a two-section
// banka1, flash detection over four CEs of four channels with a padded-ID
// fallback, its NAND part table, a whole-system chain that leaves the drive
// in LLF mode, and the settings kept in the controller's OTP.
//
// The OTP: 1024 bits behind a few controller registers, programmed one byte
// at a time and only ever appended to. From bit 0 it holds records: a header
// byte (bit i clear: word first + i follows), the first word index, then one
// 16-bit word per clear header bit, low byte first; a header that reads 0xFF
// (never programmed) ends the list, and a later record for a word overrides
// the earlier ones.
#pragma once

#include <map>
#include <vector>

#include "Qc1200/MPTestOperationQC1200Nvme.h"

// One OTP record in memory.
struct OtpCommand {
  BYTE header;
  BYTE first;     // the word index of header bit 0
  int wordCount;  // the header's clear bits
  WORD words[8];  // in ascending bit order
};

// One OTP word in memory.
struct OtpInfo {
  int index;
  WORD value;
};

inline constexpr int kOtpBits = 1024;
inline constexpr int kOtpMaxRecords = 128;

class MPTestOperationQC1500Nvme : public MPTestOperationQC1200Nvme {
 public:
  MPTestOperationQC1500Nvme();
  ~MPTestOperationQC1500Nvme() override;

  BOOL StartMPNormalWithoutBridge() override;
  BOOL StartMPWholeSystemWithoutBridge() override;
  BOOL StartRomResetFlowWithoutBridge() override;
  BOOL SwitchToLlfMode() override;
  BOOL DownloadSpi() override;
  BOOL DownloadConfig() override;
  BOOL WriteSettingToSip() override;
  BOOL DownloadBanka1() override;
  BOOL DoLlf() override;
  BOOL LoadFwBinaryForUpdate() override;
  BOOL CheckFwVerForUpdate() override;
  BOOL GetSblkInfo() override;
  BOOL DetectFlashProperty() override;
  BOOL LoadFlashId(int flag) override;
  BOOL GetFlashIndexList() override;
  BOOL ReadFlashIdInfo() override;
  BOOL ClearSpiTag() override;
  BOOL ParseIdToGetBankMapping() override;
  // None: the line's whole-system chain starts a drive that runs its
  // firmware over from its LLF mode, whatever the state, with the package
  // prepared as for a new flow.
  [[nodiscard]] bool ResumesPastItsLlf(int startState) override;

  // ---- the operations this class appends ----
  // The controller addresses of the line; first in every flow and flash
  // detection.
  virtual void ResetMPAddress();
  // No caller: the tag cleared after the SPI lock is lifted.
  virtual BOOL TryUnlockAndClearSpiTag();

  // The part the support list knows only by the drive's ID shifted one byte
  // ("xx" dropped in front, "00" added behind): CurrentFlashIndex and
  // m_bOtpUpdatePadding set when found.
  int FindFlashIndexByPaddedId();

  // ---- the OTP's register driver (Qc1500OtpRegisters.cpp) ----
  // Powers the OTP and starts it; 1 ready, with the drive left open.
  int DeviceInitOtp();
  // Reads `bitCount` bits at `bitAddress` into *data; opens and closes the
  // drive.
  int DeviceReadOtp(int bitAddress, unsigned bitCount, int* data);
  // Programs `bitCount` bits of `data` at `bitAddress`; opens and closes the
  // drive.
  int DeviceWriteOtp(int bitAddress, int bitCount, int data);
  // Stops the OTP and takes its power; the drive is open.
  int DeviceShuntDownOtp();

  // ---- the OTP's records (Qc1500OtpRecords.cpp) ----
  // Reads the records into m_otpCommands; *bOtpEmpty = 1 for an OTP that
  // holds none. 1 read.
  int ReadOtpInfoFromDevice(int* bOtpEmpty);
  // The current value of every word of the records, the latest winning.
  void OtpCommandToMap();
  int FindOtpInfo(int index, int* position, WORD* value);
  int DoNeedToUpdateOtp(int index, WORD value);
  // The records for the words of `indices` (ascending) with their values
  // in `map`, appended to `commands`: one per run of indices within 8 of
  // its first. 1 (also for nothing to write), 0 a run that makes no record.
  int GenOtpCommand(const std::map<UINT, WORD>& map, const std::vector<UINT>& indices,
                    std::vector<OtpCommand>& commands);
  // One record of 1 to 8 words within 8 of the first, appended.
  int GenOtpCommand(const std::vector<OtpInfo>& group, std::vector<OtpCommand>& commands);
  static void OtpCommandToBytes(const std::vector<OtpCommand>& commands, std::vector<BYTE>& bytes);
  // Programs `bytes` after the records read last, a byte at a time, each
  // read back; nothing when they would run past the OTP's last bit or land
  // on a programmed bit, or when the byte behind them is programmed.
  int WriteOtpToDevice(const std::vector<BYTE>& bytes);
  // The step that writes the flash type, bank mapping and ROM configuration
  // words that differ from the OTP's; text 104 or 105. A kept flag that only
  // the drive's flash ID can bind is bound first (RestoreOtpUpdatePadding):
  // text 107 with text 70 when the ID cannot be read, 123 when the flag is
  // not the drive's.
  int WriteSettingToOtp();

  OtpCommand m_otpCommands[kOtpMaxRecords] = {};
  int m_nOtpCommandCount = 0;
  OtpInfo m_otpInfos[kOtpMaxRecords] = {};
  int m_nOtpInfoCount = 0;
  // The flash part was found only through the padded flash ID.
  int m_bOtpUpdatePadding = 0;

  // ---- the padding flag across the power cycle (Qc1500OtpPadding.cpp) ----
  // Sets m_bOtpUpdatePadding and keeps it in the registry beside the LLF
  // information, bound to the flash ID the lookup decided it for
  // (m_szValidFlashId), for the request that runs the LLF part after the
  // power cycle.
  void KeepOtpUpdatePadding(int flag);
  // No decision kept for the drive: the flag cleared and bound to no flash
  // ID. Neither keeps anything while another drive's work is pending.
  void UndecideOtpUpdatePadding();
  // The kept flag for the LLF part. On the drive the kept work is for, told
  // by its own name, m_bOtpUpdatePadding as kept (absent: 0); on a drive
  // that only its place tells (KeptWork.h), the OTP step binds it by the
  // drive's flash ID; another drive's flag binds only where it owes the OTP
  // nothing.
  void RestoreOtpUpdatePadding();
  // Whether the LLF part runs the OTP step: the flag is set, or only the
  // OTP step can tell what the drive is owed.
  [[nodiscard]] bool OtpStepDue() const;

 protected:
  // A line's operation built with its controller's addresses.
  explicit MPTestOperationQC1500Nvme(const ControllerAddresses& addresses);

  // The bytes of the records read last.
  [[nodiscard]] int OtpBytesInUse() const;

 private:
  // Reads a settings word of the OTP register interface; logs the failing
  // access by `line`. The drive is open.
  bool ReadOtpRegister(DWORD address, DWORD* value, int line);
  bool WriteOtpRegister(DWORD address, DWORD value, int line);
  // Polls `address` every 100 ms until (value & mask) == want, on the
  // machine clock; false (logged by `line`) when it does not come.
  bool AwaitOtpStatus(DWORD address, DWORD mask, DWORD want, int line);
  // The OTP command word: the kept bits of the register's value, then the
  // opcode, the bit address and the count field; logs by `line`.
  bool StartOtpCommand(DWORD opcode, int bitAddress, DWORD countField, int line);
  // One OTP byte at `bitAddress`; a failed read logged under `where`.
  bool ReadOtpByte(const wchar_t* where, int bitAddress, BYTE* byte);
  // Whether the OTP bytes from `first` up to `end` (not included) read
  // blank; logged under `where` when one does not.
  bool OtpBytesBlank(const wchar_t* where, int first, int end);
  // The settings words' three values: flash type, bank mapping and ROM
  // configuration value.
  void SettingsValues(DWORD values[3]);

  // What binds the kept flag to the bound drive.
  enum class OtpPaddingBinding {
    Kept,     // nothing to bind: m_bOtpUpdatePadding holds the decision
    FlashId,  // the drive's flash ID must be the one the flag was kept for
    Nothing,  // no drive of the flow: the OTP step fails
  };
  // Why the OTP step could not bind the kept flag to the drive.
  enum class OtpPaddingRefusal { None, FlashIdUnread, NotThisDrive };
  // Binds the kept flag by the drive's flash ID, read again: on the part it
  // was kept for m_bOtpUpdatePadding takes it; else the refusal.
  OtpPaddingRefusal BindOtpUpdatePadding(const wchar_t* where);

  OtpPaddingBinding m_otpPaddingBinding = OtpPaddingBinding::Kept;
  DWORD m_keptOtpPadding = 0;
  CString m_keptOtpPaddingFlashId;
};

// The 4-character NAND part code of a system block's vendor word on this
// line (bits 12-15 the vendor family, the low 12 bits the member); nullptr
// for a word that names none.
[[nodiscard]] const char* Qc1500PartCode(DWORD vendorWord);
