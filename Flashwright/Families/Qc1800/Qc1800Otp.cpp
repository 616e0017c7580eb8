// The QC1800's OTP slot and low-power rules.
#include "Qc1800/Qc1800Otp.h"

#include "SettingsSector.h"

namespace qc1800 {

namespace {

// A word with every bit set: ClassifySlot reads a slot of three such words as empty, and the
// MarkUsed move writes it, which sets bit 31 along with everything else.
constexpr DWORD kBlank = 0xFFFFFFFF;
constexpr DWORD kUsedUp = 0x80000000;
constexpr DWORD kHalf = 0xFFFF;

// Formats and passes on a line only when the access carries a log callback, so tests or callers
// without a log pay nothing.
template <typename... Args>
void Log(const OtpAccess& otp, const wchar_t* format, Args... args) {
  if (!otp.log) return;
  CString line;
  line.Format(format, args...);
  otp.log(line);
}

// The three words of `slot` in their order (flash type, mapping, ROM word),
// logged; false when one cannot be read.
bool ReadSlot(const OtpAccess& otp, int slot, const int indices[3], DWORD words[3]) {
  // Stops at the first word that cannot be read, so the words after it are left unset and the slot
  // is not logged.
  for (int i = 0; i < 3; ++i) {
    if (!otp.read(indices[i], &words[i])) return false;
  }
  Log(otp, L"Get setting(%d) from otp 0x%08x 0x%08x 0x%08x\n", slot, words[0], words[1], words[2]);
  return true;
}

}  // namespace

// Ready is tested before Empty, so wanted settings that are themselves all blank count as ready.
// Empty needs all three words blank; one blank word among others falls through to the tag test.
SlotState ClassifySlot(const DWORD words[3], const DWORD wanted[3]) {
  if (words[0] == wanted[0] && words[1] == wanted[1] && words[2] == wanted[2])
    return SlotState::Ready;
  if (words[0] == kBlank && words[1] == kBlank && words[2] == kBlank) return SlotState::Empty;
  if (!SettingsSector::SettingsTagged(words[0], words[1], words[2])) return SlotState::Untagged;
  return SlotState::Other;
}

// Example with lowPower 5: word 0x00000003 has a used low half that is not 5 and a free high half,
// so WriteHigh. Word 0x00050003 gives KeepHigh. Word 0x00070003 gives MarkUsed. Any word with bit
// 31 set is skipped whatever its halves hold.
LowPowerMove NextLowPowerMove(DWORD word, DWORD lowPower) {
  const DWORD value = lowPower & kHalf;
  if ((word & kUsedUp) != 0) return LowPowerMove::NextWord;
  if ((word & kHalf) == 0) return LowPowerMove::WriteLow;
  if ((word >> 16) == 0)
    return (word & kHalf) == value ? LowPowerMove::KeepLow : LowPowerMove::WriteHigh;
  return (word >> 16) == value ? LowPowerMove::KeepHigh : LowPowerMove::MarkUsed;
}

// WriteHigh keeps the low half at 0xFFFF, so lowPower 5 writes 0x0005FFFF. Moves that write
// nothing give 0.
DWORD LowPowerWrite(LowPowerMove move, DWORD lowPower) {
  switch (move) {
    case LowPowerMove::WriteLow: return lowPower & kHalf;
    case LowPowerMove::WriteHigh: return lowPower << 16 | kHalf;
    case LowPowerMove::MarkUsed: return kBlank;
    default: break;
  }
  return 0;
}

LowPowerResult PutLowPower(const OtpAccess& otp, DWORD lowPower) {
  int index = kFirstLowPowerWord;
  DWORD word = 0;
  if (!otp.read(index, &word)) return LowPowerResult::ReadFailed;
  Log(otp, L"Get otp data0: %d 0x%08x\n", index, word);
  // A zero first word with an all-ones value means nothing was ever stored and nothing is asked,
  // so no word is touched.
  if (word == 0 && lowPower == kBlank) {
    Log(otp, L"Skip low power setting\n");
    return LowPowerResult::Done;
  }
  // Each pass either finishes or moves one word on, so at most words 12 to 15 are visited before
  // NoWordLeft.
  for (;;) {
    // Past the low-power words lie the setting slots: OTP cannot be undone.
    if (index > kLastLowPowerWord) return LowPowerResult::NoWordLeft;
    if (!otp.read(index, &word)) return LowPowerResult::ReadFailed;
    Log(otp, L"Get otp data1: %d 0x%08x\n", index, word);
    const LowPowerMove move = NextLowPowerMove(word, lowPower);
    switch (move) {
      case LowPowerMove::NextWord: ++index; continue;
      case LowPowerMove::KeepLow:
        Log(otp, L"Skip low power setting0, 0x%08x 0x%08x\n", word, lowPower);
        return LowPowerResult::Done;
      case LowPowerMove::KeepHigh:
        Log(otp, L"Skip low power setting1, 0x%08x 0x%08x\n", word, lowPower);
        return LowPowerResult::Done;
      case LowPowerMove::MarkUsed:
        Log(otp, L"Write otp data2: %d 0x%08x\n", index, kBlank);
        if (!otp.write(index, kBlank)) return LowPowerResult::WriteFailed;
        ++index;
        continue;
      case LowPowerMove::WriteLow:
      case LowPowerMove::WriteHigh: break;
    }
    const DWORD value = LowPowerWrite(move, lowPower);
    Log(otp,
        move == LowPowerMove::WriteLow ? L"Write otp data0: %d 0x%08x\n"
                                       : L"Write otp data1: %d 0x%08x\n",
        index, value);
    if (!otp.write(index, value)) return LowPowerResult::WriteFailed;
    if (!otp.read(index, &word)) return LowPowerResult::ReadFailed;
    Log(otp, L"LowPower Tag -> addr: %d,value: 0x%x\n", index, word);
    // Only the half just written is compared, against the value's low 16 bits.
    const DWORD half = move == LowPowerMove::WriteHigh ? word >> 16 : word & kHalf;
    return half == (lowPower & kHalf) ? LowPowerResult::Done : LowPowerResult::VerifyFailed;
  }
}

SlotCheck CheckSettingSlots(const OtpAccess& otp, const DWORD wanted[3]) {
  // Slots are tried in kOtpSlots order; only an untagged slot lets the search reach the next one.
  for (int slot = 0; slot < kOtpSlotCount; ++slot) {
    const int indices[3] = {kOtpSlots[slot].flashType, kOtpSlots[slot].mapping,
                            kOtpSlots[slot].romWord};
    DWORD words[3];
    if (!ReadSlot(otp, slot, indices, words)) return SlotCheck::ReadFailed;
    switch (ClassifySlot(words, wanted)) {
      case SlotState::Ready: Log(otp, L"Setting(%d) in otp ready\n", slot); return SlotCheck::Ready;
      case SlotState::Empty: Log(otp, L"Setting(%d) in otp empty\n", slot); return SlotCheck::Empty;
      case SlotState::Untagged: break;
      case SlotState::Other:
        Log(otp, L"Setting(%d) in otp invalid\n", slot);
        return SlotCheck::Other;
    }
  }
  return SlotCheck::Undecided;
}

SlotWriteResult WriteSettingSlots(const OtpAccess& otp, const DWORD wanted[3], int* failedIndex) {
  constexpr int kPasses = 10;
  int slot = 0;
  // A written slot is read again on the next pass instead of advancing, so the pass count bounds
  // the loop. Ten passes cover three slots with room for a write and its re-read in each.
  for (int pass = 0; pass < kPasses && slot < kOtpSlotCount; ++pass) {
    const int indices[3] = {kOtpSlots[slot].flashType, kOtpSlots[slot].mapping,
                            kOtpSlots[slot].romWord};
    DWORD words[3];
    if (!ReadSlot(otp, slot, indices, words)) return SlotWriteResult::ReadFailed;
    // Points either at the caller's wanted words or at the local blank words, both alive for the
    // whole pass.
    const DWORD* values = nullptr;
    const DWORD blank[3] = {kBlank, kBlank, kBlank};
    switch (ClassifySlot(words, wanted)) {
      case SlotState::Ready:
        Log(otp, L"Setting(%d) in otp ready\n", slot);
        return SlotWriteResult::Ready;
      case SlotState::Empty:
        Log(otp, L"Write setting(%d) in otp \n", slot);
        values = wanted;
        break;
      case SlotState::Untagged:
        Log(otp, L"Setting(%d) in otp invalid\n", slot);
        ++slot;
        continue;
      case SlotState::Other:
        Log(otp, L"Mark setting(%d) in otp invalid\n", slot);
        values = blank;
        break;
    }
    // Written, then the same slot is read again.
    for (int i = 0; i < 3; ++i) {
      if (!otp.write(indices[i], values[i])) {
        *failedIndex = indices[i];
        return SlotWriteResult::WriteFailed;
      }
    }
  }
  return SlotWriteResult::RanOut;
}

}  // namespace qc1800
