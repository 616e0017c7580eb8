// The QC1800's one-time-programmable words as its steps use them: three
// setting slots of three words (flash type, bank mapping, ROM word), tried
// in order, and the low-power words from index 12, each two 16-bit halves
// (0 unused) with bit 31 marking a word used up. OTP bits cannot be undone,
// so the rules here say what a step may write before it writes.
#pragma once

#include <afxstr.h>

#include <functional>

#include <windows.h>

namespace qc1800 {

struct OtpSlot {
  int flashType;
  int mapping;
  int romWord;
};
inline constexpr OtpSlot kOtpSlots[] = {{1, 2, 5}, {16, 17, 18}, {19, 20, 21}};
inline constexpr int kOtpSlotCount = 3;

// What a slot holds against the wanted settings.
enum class SlotState {
  Ready,     // the wanted settings
  Empty,     // all three words blank
  Untagged,  // not the settings words (tags 5, 6, 7): the next slot
  Other,     // tagged settings that are not the wanted ones
};
[[nodiscard]] SlotState ClassifySlot(const DWORD words[3], const DWORD wanted[3]);

// The low-power words: from 12 up to the last before the setting slots.
inline constexpr int kFirstLowPowerWord = 12;
inline constexpr int kLastLowPowerWord = 15;

// The next move on low-power word `word` for low-power value `lowPower`
// (its low 16 bits are stored).
enum class LowPowerMove {
  NextWord,   // used up: the next word
  WriteLow,   // the low half is free
  KeepLow,    // the low half holds the value: done
  WriteHigh,  // the high half is free
  KeepHigh,   // the high half holds the value: done
  MarkUsed,   // both halves hold other values: mark it used up
};
[[nodiscard]] LowPowerMove NextLowPowerMove(DWORD word, DWORD lowPower);
// The word a move writes.
[[nodiscard]] DWORD LowPowerWrite(LowPowerMove move, DWORD lowPower);

// The OTP words as the steps reach them (the facade's efuse access), and
// the step's log (each line without the step's name and DUT).
struct OtpAccess {
  std::function<bool(int index, DWORD* value)> read;
  std::function<bool(int index, DWORD value)> write;
  std::function<void(const CString& line)> log;
};

// How putting the low-power value into the OTP words ended.
enum class LowPowerResult {
  Done,        // written and verified, present already, or nothing to do
  ReadFailed,  // a word could not be read
  WriteFailed,
  NoWordLeft,  // the low-power words are used up: the slots after them
               // are never touched
  VerifyFailed,
};
[[nodiscard]] LowPowerResult PutLowPower(const OtpAccess& otp, DWORD lowPower);

// What the first slot that decides holds, slots tried in order; an
// untagged slot decides nothing.
enum class SlotCheck {
  Ready,       // the wanted settings
  Empty,       // free for them
  Other,       // tagged with other settings
  Undecided,   // no slot decided
  ReadFailed,  // a word could not be read
};
[[nodiscard]] SlotCheck CheckSettingSlots(const OtpAccess& otp, const DWORD wanted[3]);

// How writing the settings into the slots ended.
enum class SlotWriteResult {
  Ready,  // a slot holds the wanted settings (written or found)
  ReadFailed,
  WriteFailed,  // `failedIndex` names the word
  RanOut,       // no slot took the settings within the passes
};
[[nodiscard]] SlotWriteResult WriteSettingSlots(const OtpAccess& otp, const DWORD wanted[3],
                                                int* failedIndex);

}  // namespace qc1800
