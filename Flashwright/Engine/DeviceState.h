// The resume point kept in the registry across a power cycle, and where the
// shell keeps it.
#pragma once

#include <windef.h>

enum DeviceState : DWORD {
  DEVICE_STATE_IDLE = 0,
  DEVICE_STATE_LLF_MODE_SET = 1,
  DEVICE_STATE_ROM_RESET_DONE = 3,
  DEVICE_STATE_SPI_DONE = 4,
  DEVICE_STATE_CHECK_AFTER_REBOOT = 11,
};

// HKEY_CURRENT_USER's key of the state and the values that go with it.
inline constexpr wchar_t kFlashwrightRegistryKey[] = L"SOFTWARE\\Flashwright";

// DWORD, absent = 0: the QC1500 line's flash part was found only through its
// padded ID, so the LLF part after the power cycle must write the part's
// settings into the controller's OTP. Kept beside the LLF information
// because the operation object that found the part ends with its request,
// and kept until the flow ends.
inline constexpr wchar_t kOtpUpdatePaddingValue[] = L"OtpUpdatePadding";
// Text, absent = empty: the flash ID the lookup decided that flag for (empty
// when no lookup decided it); what binds the flag to a drive that reports
// no serial number.
inline constexpr wchar_t kOtpUpdatePaddingFlashIdValue[] = L"OtpUpdatePaddingFlashId";

// REG_SZ: the mark (DriveMark::Text) of the drive the update went to, for
// the check after the restart where the drive reports no serial number.
inline constexpr wchar_t kUpdatedDriveMarkValue[] = L"UpdatedDriveMark";
