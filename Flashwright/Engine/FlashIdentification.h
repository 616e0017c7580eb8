// The drive's flash positions as the operation engine sees them: 8 channels
// of 8 CEs, bank = channel x 8 + CE, one 8-byte ID record per bank in the
// controller's flash-ID block. An ID travels as text: its bytes as lower-case
// hex pairs separated by blanks ("2c c3 08 32 ea 30 00 00"); all zeros and
// all 0xFF mark an empty position.
//
// The detection state every operation object shares (program-wide, taken
// under FlashDetectLock by the detection and the configuration generation).
#pragma once

#include <afxstr.h>

#include <windows.h>

inline constexpr int kFlashChannels = 8;
inline constexpr int kFlashCesPerChannel = 8;
inline constexpr int kFlashBanks = kFlashChannels * kFlashCesPerChannel;  // 64
inline constexpr int kFlashIdBytes = 8;

// Channel count (configuration item "CHNum") and CEs per channel ("CENum")
// of the last full flash-ID check; 0 until one ran.
extern BYTE FlashChannelCount;
extern BYTE FlashCeCount;
// Flash detection is still to be done; starts set. The QC1600 and QC1800
// classes clear it.
extern int FlashDetectPending;
// The last load of a NAND support list (the worker's LoadFlashInfo)
// succeeded.
extern int FlashListLoaded;

// What the last flash detection of an operation object learnt from the
// drive: a detection that could not read the IDs, or read IDs that name no
// one part, learnt nothing, which is not the same as a part the support list
// does not know.
enum class FlashDetectResult {
  NotRun,      // no detection since the object was made
  Found,       // the part is the support list's current entry
  Unread,      // the flash IDs could not be read
  InvalidIds,  // the IDs name no one part (none, or parts that differ)
  NotListed,   // the drive's part is not in the support list
};

// The text of one 8-byte ID record.
[[nodiscard]] CString FlashIdText(const BYTE* record);
// Whether the text marks an empty position (all zeros or all 0xFF, either
// case).
[[nodiscard]] bool IsEmptyFlashId(const CString& text);
// The valid flash ID as the support list knows it: one part answers with
// the ID prefix "89 a4 64 32 aa" and is listed as "89 b4 78 32 aa".
[[nodiscard]] CString ListedFlashId(const wchar_t* validId);
