// MPTestOperationQC1300Sata: flash detection. The read-ID command and its
// answer, the one flash part every populated position must carry, the banks
// of channels 0 and 1 and the support-list match, all under the detection
// lock, then the configuration written from what was found.
#include <cstring>
#include <cwchar>

#include "DebugPrint.h"
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "FwProgressRecord.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "QrxSSD.h"
#include "StepTextIds.h"

namespace {

// The read-ID answer of some parts carries this code: no failure.
constexpr WORD kIdAnswerNote = 0x202D;

}  // namespace

// Detection order: clear the bank mapping, read the flash info, check the IDs, map the banks,
// match the support list, then write the configuration. Any failure returns 0.
BOOL MPTestOperationQC1300Sata::AutoGenConfig() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::AutoGenConfig";
  DebugPrint(L"%s -> [DUT %d]\n", where, m_nDut);
  // Once the configuration is ready, every later DUT returns at once without taking the guard.
  if (NandFlashConfig::ConfigReady) {
    DebugPrint(L"%s -> [DUT %d] Config is ready\n", where, m_nDut);
    return 1;
  }
  // The guard is taken before the pending flag is read, so the test and the detection below run
  // under one lock.
  const FlashDetectGuard guard;
  // This line never clears the pending flag: every DUT detects again.
  if (!FlashDetectPending) return 1;
  // The bank mapping is cleared only outside EA and whole-system modes.
  if (!m_bEaMode && !m_bWholeSystem && !ClearBankMapping()) return 0;
  if (!RetriveFlashInfo() || !CheckAndGetFlashId() || !ParseIdToGetBankMapping() ||
      !GetFlashIndexList()) {
    return 0;
  }
  // Repeats what GetFlashIndexList already set: the first matching support-list entry.
  NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
  // failedPart is not examined here; only the combined result is returned.
  int failedPart = 0;
  return UpdateSettingToConfig(&failedPart);
}

BOOL MPTestOperationQC1300Sata::CheckAndGetFlashId() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::CheckAndGetFlashId";
  const int count = static_cast<int>(FlashIdList.GetSize());
  // Fewer entries than kFlashBanks means not every position answered, and detection fails.
  if (count < kFlashBanks) {
    DebugPrint(L"%s -> [DUT %d] Flash id count(%d) invalid\n", where, m_nDut, count);
    return 0;
  }
  // Cleared first so a failure below never leaves an older ID in the buffer.
  std::wmemset(m_szValidFlashId, 0, std::size(m_szValidFlashId));
  CString deviceId;
  // Stops at the first non-empty ID, which becomes the reference every other position is compared
  // with.
  for (int i = 0; i < count && deviceId.IsEmpty(); ++i) {
    if (!IsEmptyFlashId(FlashIdList[i])) deviceId = FlashIdList[i];
  }
  if (deviceId.IsEmpty()) {
    DebugPrint(L"%s -> [DUT %d] No valid flash id\n", where, m_nDut);
    return 0;
  }
  DebugPrint(L"%s -> [DUT %d] Get flash id: %s\n", where, m_nDut, deviceId.GetString());
  // One part on the whole drive: every populated position carries its ID.
  for (int i = 0; i < count; ++i) {
    if (IsEmptyFlashId(FlashIdList[i])) continue;
    if (FlashIdList[i].CompareNoCase(deviceId) != 0) {
      // i / 8 and i % 8 split the list index into channel and CE: index 10 is channel 1, CE 2.
      DebugPrint(L"%s -> [DUT %d] flash id(%d, %d) invalid\n", where, m_nDut, i / 8, i % 8);
      return 0;
    }
    DebugPrint(L"%s -> [DUT %d] Get next channel and ce: %d %d\n", where, m_nDut, i / 8, i % 8);
  }
  DebugPrint(L"%s -> [DUT %d] flash ID len: %d\n", where, m_nDut, deviceId.GetLength());
  // m_szValidFlashId keeps a terminator.
  constexpr int kValidIdChars = sizeof m_szValidFlashId / sizeof *m_szValidFlashId - 1;
  // Copies at most the capacity less one, so the terminator written by wmemset above survives.
  const int chars = deviceId.GetLength() < kValidIdChars ? deviceId.GetLength() : kValidIdChars;
  std::wmemcpy(m_szValidFlashId, deviceId.GetString(), static_cast<std::size_t>(chars));
  return 1;
}

BOOL MPTestOperationQC1300Sata::PassReadFlashIdCmd() {
  // A poll that runs out still passes: the flash-ID checks that follow
  // decide on what the block holds.
  return SendReadIdAndPoll(
      L"MPTestOperationQC1300Sata::PassReadFlashIdCmd",
      [this](const BYTE* response, int length) { return CheckLlfProgress(response, length); }, 1);
}

// Any error code other than 0 or kIdAnswerNote is an error. Done requires state 0 and 100 percent;
// state 0 at 99 is still running.
int MPTestOperationQC1300Sata::CheckLlfProgress(const BYTE* record, int) {
  const FwProgressRecord progress = RecordOf(record);
  DebugPrint(L"[FW_INFO] -> [DUT %d] Runing [%d / 100]\n", m_nDut, progress.percent);
  if (progress.errorCode != 0 && progress.errorCode != kIdAnswerNote) {
    DebugPrint(L"[FW_INFO] -> [DUT %d] ErrorCode: 0x%04x\n", m_nDut, progress.errorCode);
    return kFwProgressError;
  }
  return progress.state != 0 || progress.percent != 100 ? kFwProgressRunning : kFwProgressDone;
}

BOOL MPTestOperationQC1300Sata::ParseIdToGetBankMapping() {
  return MapBanksOfFlashId(L"MPTestOperationQC1300Sata::ParseIdToGetBankMapping");
}

// Rebuilds the bank table from scratch on each call. A position counts only if its ID matches the
// stored valid ID.
BOOL MPTestOperationQC1300Sata::MapBanksOfFlashId(const wchar_t* where) {
  const CString deviceId(m_szValidFlashId);
  m_nBankCount = 0;
  std::memset(m_bankTable, 0, sizeof m_bankTable);
  m_firstBankCh0 = {-1, -1};
  m_firstBankCh1 = {-1, -1};
  m_nCh0CeCount = 0;
  m_nCh1CeCount = 0;
  const auto carries = [&](int channel, int ce) {
    const int index = channel * kFlashCesPerChannel + ce;
    // Indexes past the end of FlashIdList count as empty rather than being read.
    return index < FlashIdList.GetSize() && FlashIdList[index].CompareNoCase(deviceId) == 0;
  };
  // Banks alternate channel 0 and channel 1, each in CE order.
  int next[2] = {0, 0};
  FlashPosition* first[2] = {&m_firstBankCh0, &m_firstBankCh1};
  int* ceCount[2] = {&m_nCh0CeCount, &m_nCh1CeCount};
  // Each round takes at most one CE per channel, channel 0 first. CEs 0 and 1 on channel 0 and CE
  // 2 on channel 1 give bank 0 (0,0), bank 1 (1,2), bank 2 (0,1).
  for (int round = 0; round < kFlashCesPerChannel; ++round) {
    for (int channel = 0; channel < 2; ++channel) {
      // Resumes after the CE last taken on this channel, so no position is numbered twice.
      for (int ce = next[channel]; ce < kFlashCesPerChannel; ++ce) {
        if (!carries(channel, ce)) continue;
        if (first[channel]->channel == -1) *first[channel] = {channel, ce};
        m_bankTable[m_nBankCount++] = {channel, ce};
        next[channel] = ce + 1;
        ++*ceCount[channel];
        break;
      }
    }
  }
  // Position -> bank; the empty positions take the numbers after the banks,
  // alternating between the channels as well.
  BYTE map[kQc1300Banks];
  // 0xFF marks a position that has no number yet.
  std::memset(map, 0xFF, sizeof map);
  for (int bank = 0; bank < m_nBankCount; ++bank) {
    map[m_bankTable[bank].channel * kFlashCesPerChannel + m_bankTable[bank].ce] =
        static_cast<BYTE>(bank);
  }
  // Empty positions are numbered after the banks, alternating channels. With 3 banks, channel 0's
  // first free position gets 3 and channel 1's gets 4.
  int number = m_nBankCount;
  // Channel 1's positions start at index kFlashCesPerChannel.
  int free[2] = {0, kFlashCesPerChannel};
  for (int round = 0; round < kFlashCesPerChannel; ++round) {
    for (int channel = 0; channel < 2; ++channel) {
      const int end = (channel + 1) * kFlashCesPerChannel;
      while (free[channel] < end && map[free[channel]] != 0xFF) ++free[channel];
      if (free[channel] < end) map[free[channel]++] = static_cast<BYTE>(number++);
    }
  }
  DebugPrint(L"%s -> [DUT %d] Bank0: CH%d CE%d\n", where, m_nDut, m_firstBankCh0.channel,
             m_firstBankCh0.ce);
  DebugPrint(L"%s -> [DUT %d] Bank1: CH%d CE%d\n", where, m_nDut, m_firstBankCh1.channel,
             m_firstBankCh1.ce);
  DebugPrint(L"%s -> [DUT %d] CHO ce count: %d, CH1 ce count: %d\n", where, m_nDut, m_nCh0CeCount,
             m_nCh1CeCount);
  for (int word = 0; word < 4; ++word) {
    DWORD value = 0;
    std::memcpy(&value, map + word * 4, 4);
    DebugPrint(L"%s -> [DUT %d] Bank mapping %d: 0x%08x\n", where, m_nDut, word, value);
  }
  // Kept for WriteDieMappingToConfig.
  std::memcpy(m_dieMapping, map, sizeof map);
  return 1;
}

BOOL MPTestOperationQC1300Sata::GetFlashIndexList() {
  if (!NandFlashConfig::GetFlashIndexList(ListedFlashId(m_szValidFlashId))) return 0;
  // The first match is taken even when several parts match.
  NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
  return 1;
}

void MPTestOperationQC1300Sata::FormatFlashIdFailInfo(int* bError, CString* text) {
  CollectFlashIdFailures(bError, text);
  DebugPrint(L"%s -> bError: %d, %s\n", L"MPTestOperationQC1300Sata::FormatFlashIdFailInfo",
             *bError, text->GetString());
}

void MPTestOperationQC1300Sata::CollectFlashIdFailures(int* bError, CString* text) {
  *bError = 0;
  // Bounded by both the check count and the array size.
  for (int i = 0; i < m_nCheckBankCount && i < kQc1300Banks; ++i) {
    const FlashPosition& position = m_checkBanks[i];
    const int index = position.channel * kFlashCesPerChannel + position.ce;
    // Positions out of range or with a nonzero flag are skipped. Only a zero flag records a
    // failure line.
    if (index < 0 || index >= FlashIdFlags.GetSize() || FlashIdFlags[index] != 0) continue;
    *bError = 1;
    CString line;
    line.Format(GetMessageText(kTextChannelFail), position.channel, position.ce);
    *text += line;
  }
  *text += L"\r\n";
}
