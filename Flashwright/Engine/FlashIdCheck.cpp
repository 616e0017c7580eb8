// Checking the 64 flash IDs: one part on every populated position, the
// positions of the configuration's geometry that fail, and the support-list
// entries that match the drive's ID.
#include <cwchar>

#include "DebugPrint.h"
#include "FlashIdentification.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "StepTextIds.h"

namespace {

// kTooFewIds: the list is shorter than the bank count. kNone: every position is empty. kFound: a
// candidate was taken.
enum class Candidate { kTooFewIds, kNone, kFound };

// The drive's part: the first ID in bank order that marks no empty
// position, each outcome logged.
Candidate FindCandidate(const CArray<CString>& ids, const wchar_t* where, int dut,
                        CString* candidate) {
  // A list shorter than kFlashBanks is rejected before any entry is read.
  if (ids.GetSize() < kFlashBanks) {
    DebugPrint(L"%s -> [DUT %d] Flash id count(%d) invalid\n", where, dut,
               static_cast<int>(ids.GetSize()));
    return Candidate::kTooFewIds;
  }
  for (int bank = 0; bank < kFlashBanks; ++bank) {
    if (IsEmptyFlashId(ids[bank])) continue;
    *candidate = ids[bank];
    DebugPrint(L"%s -> [DUT %d] Get flash id: %s\n", where, dut, candidate->GetString());
    return Candidate::kFound;
  }
  DebugPrint(L"%s -> [DUT %d] No valid flash id\n", where, dut);
  return Candidate::kNone;
}

// A geometry item of the configuration bounded by the eight channels or CEs
// of the bank table; a larger one is logged and cut.
int BankTableLimit(BYTE count, const wchar_t* item) {
  // Either item is bounded by kFlashChannels, so a CENum of 12 is checked only up to 8.
  if (count <= kFlashChannels) return count;
  DebugPrint(L"%s -> %s %d beyond the bank table, only %d checked\n",
             L"MPTestOperation::CheckAllFlashId", item, count, kFlashChannels);
  return kFlashChannels;
}

}  // namespace

// Strict form: any populated position whose ID differs from the candidate fails the check.
BOOL MPTestOperation::CheckAndGetFlashId() {
  return CheckFlashIdsAgainstFirst(L"MPTestOperation::CheckAndGetFlashId", true);
}

// m_szValidFlashId is cleared only after the length check, so a short list leaves the previous ID,
// while an all-empty list leaves it empty. With differingFails false, a differing ID is only
// logged. With it true, a differing ID returns 0 and leaves the stored ID cleared.
BOOL MPTestOperation::CheckFlashIdsAgainstFirst(const wchar_t* where, bool differingFails) {
  CString candidate;
  const Candidate found = FindCandidate(FlashIdList, where, m_nDut, &candidate);
  if (found == Candidate::kTooFewIds) return 0;
  std::wmemset(m_szValidFlashId, 0, sizeof(m_szValidFlashId) / sizeof(m_szValidFlashId[0]));
  if (found == Candidate::kNone) return 0;
  for (int bank = 0; bank < kFlashBanks; ++bank) {
    if (IsEmptyFlashId(FlashIdList[bank])) continue;
    // With 8 CEs per channel, bank 19 is CH2 CE3.
    const int channel = bank / kFlashCesPerChannel;
    const int ce = bank % kFlashCesPerChannel;
    if (FlashIdList[bank].CompareNoCase(candidate) != 0) {
      DebugPrint(L"%s -> [DUT %d] flash id(%d, %d) invalid\n", where, m_nDut, channel, ce);
      if (differingFails) return 0;
      continue;
    }
    DebugPrint(L"%s -> [DUT %d] Get next channel and ce: %d %d\n", where, m_nDut, channel, ce);
  }
  DebugPrint(L"%s -> [DUT %d] flash ID len: %d\n", where, m_nDut, candidate.GetLength());
  // m_szValidFlashId keeps a terminator.
  constexpr int kValidIdChars = sizeof m_szValidFlashId / sizeof *m_szValidFlashId - 1;
  // An ID longer than the buffer is cut to kValidIdChars characters, and the terminator stays 0
  // from the wmemset.
  const int chars = candidate.GetLength() < kValidIdChars ? candidate.GetLength() : kValidIdChars;
  std::wmemcpy(m_szValidFlashId, candidate.GetString(), static_cast<size_t>(chars));
  return 1;
}

// Only positions inside the configured geometry get their flags rewritten; the others keep their
// previous flags. An all-empty list sets *bError to 0 and still returns 0. The function returns 1
// only when every position in the geometry carries a flag of 1.
BOOL MPTestOperation::CheckAllFlashId(int* bError, CString* text) {
  const wchar_t* where = L"MPTestOperation::CheckAllFlashId";
  // The flags are written beside the IDs: a list without its 64 flags is
  // as short as one without its IDs.
  if (FlashIdFlags.GetSize() < kFlashBanks) {
    DebugPrint(L"%s -> [DUT %d] Flash id count(%d) invalid\n", where, m_nDut,
               static_cast<int>(FlashIdFlags.GetSize()));
    return 0;
  }
  CString candidate;
  const Candidate found = FindCandidate(FlashIdList, where, m_nDut, &candidate);
  if (found == Candidate::kTooFewIds) return 0;
  if (found == Candidate::kNone) {
    *bError = 0;
    return 0;
  }
  DWORD channels = 0;
  DWORD ces = 0;
  (void)NandFlashConfig::GetConfigValue(CString(L"CHNum"), &channels);
  (void)NandFlashConfig::GetConfigValue(CString(L"CENum"), &ces);
  // The casts keep only the low byte, so a CHNum of 260 is stored as 4.
  FlashChannelCount = static_cast<BYTE>(channels);
  FlashCeCount = static_cast<BYTE>(ces);
  const int channelLimit = BankTableLimit(FlashChannelCount, L"CHNum");
  const int ceLimit = BankTableLimit(FlashCeCount, L"CENum");
  for (int channel = 0; channel < channelLimit; ++channel) {
    for (int ce = 0; ce < ceLimit; ++ce) {
      const int bank = channel * kFlashCesPerChannel + ce;
      DebugPrint(L"%s -> [DUT %d] index: %d, id: %s\n", where, m_nDut, bank,
                 FlashIdList[bank].GetString());
      if (IsEmptyFlashId(FlashIdList[bank])) {
        FlashIdFlags[bank] = 0;
      } else if (FlashIdList[bank].CompareNoCase(candidate) == 0) {
        FlashIdFlags[bank] = 1;
        DebugPrint(L"%s -> [DUT %d] Get next channel and ce: %d %d\n", where, m_nDut, channel, ce);
      } else {
        FlashIdFlags[bank] = 0;
        DebugPrint(L"%s -> [DUT %d] flash id(%d, %d) invalid\n", where, m_nDut, channel, ce);
      }
    }
  }
  DebugPrint(L"%s -> [DUT %d] Get ch %d, ce %d\n", where, m_nDut, FlashChannelCount, FlashCeCount);
  FormatFlashIdFailInfo(bError, text);
  return *bError == 0 ? 1 : 0;
}

// Every position in the geometry whose flag is not 1 counts as a failure, including empty
// positions, and each adds a channel-fail line. The CRLF is appended even when nothing fails.
void MPTestOperation::FormatFlashIdFailInfo(int* bError, CString* text) {
  *bError = 0;
  const int channelLimit = FlashChannelCount < kFlashChannels ? FlashChannelCount : kFlashChannels;
  const int ceLimit = FlashCeCount < kFlashCesPerChannel ? FlashCeCount : kFlashCesPerChannel;
  for (int channel = 0; channel < channelLimit; ++channel) {
    for (int ce = 0; ce < ceLimit; ++ce) {
      const int bank = channel * kFlashCesPerChannel + ce;
      // A position beyond the flag list counts as failing rather than being read.
      if (bank < FlashIdFlags.GetSize() && FlashIdFlags[bank] != 0) continue;
      *bError = 1;
      text->AppendFormat(GetMessageText(kTextChannelFail), channel, ce);
    }
  }
  *text += L"\r\n";
  DebugPrint(L"%s -> [DUT %d] bError: %d, %s\n", L"MPTestOperation::FormatFlashIdFailInfo", m_nDut,
             *bError, text->GetString());
}

// The lookup is keyed by m_szValidFlashId, so CheckAndGetFlashId must have filled it first. An
// empty ID is passed as an empty string.
BOOL MPTestOperation::GetFlashIndexList() {
  return NandFlashConfig::GetFlashIndexList(CString(m_szValidFlashId));
}
