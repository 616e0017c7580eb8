// The QC1200 line's flash identification: a lenient ID check (a differing
// position is only logged), the part that the support list knows under
// another ID, the die structure from position 2, and the banks numbered
// across the channels first with the 8x8 map the firmware takes.
#include <cstring>

#include "DebugPrint.h"
#include "FlashIdentification.h"
#include "NandFlashConfig.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"

namespace {

constexpr wchar_t kEmptyZeros[] = L"00 00 00 00 00 00 00 00";
constexpr wchar_t kEmptyOnes[] = L"ff ff ff ff ff ff ff ff";
// Position 2 (channel 0, CE 2) is fitted on a two-die part only.
constexpr int kStructureProbe = 2;
// Marks a map cell not yet numbered; bank numbers stay below the 64 cells, so 0xFF never clashes
// with one.
constexpr BYTE kUnnumbered = 0xFF;

}  // namespace

BOOL MPTestOperationQC1200Nvme::CheckAndGetFlashId() {
  return CheckFlashIdsAgainstFirst(L"MPTestOperationQC1200Nvme::CheckAndGetFlashId", false);
}

BOOL MPTestOperationQC1200Nvme::GetFlashIndexList() {
  // A failed lookup returns before the current flash index is touched; on success the list's first
  // index becomes the current flash.
  if (!NandFlashConfig::GetFlashIndexList(ListedFlashId(m_szValidFlashId))) return 0;
  NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
  return 1;
}

CString MPTestOperationQC1200Nvme::GetFlashStructure() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::GetFlashStructure";
  // With fewer IDs than banks, position 2 may not exist, so the empty result stands for no
  // structure found.
  if (FlashIdList.GetSize() < kFlashBanks) {
    DebugPrint(L"%s -> Flash id count(%d) invalid\n", where,
               static_cast<int>(FlashIdList.GetSize()));
    return CString();
  }
  // Compared exactly: an upper-case empty pattern counts as an ID.
  const CString& probe = FlashIdList[kStructureProbe];
  // Any other text at position 2, an unreadable one included, counts as a fitted die and gives
  // DDP; only the two empty patterns give QDP.
  if (probe != kEmptyZeros && probe != kEmptyOnes) {
    DebugPrint(L"%s -> Get flash id: %s, DDP\n", where, probe.GetString());
    return L"DDP";
  }
  DebugPrint(L"%s -> Get flash id: %s, QDP\n", where, probe.GetString());
  return L"QDP";
}

// Never reports an error: the flag is cleared whatever it held, and the text only gains a line
// break.
void MPTestOperationQC1200Nvme::FormatFlashIdFailInfo(int* bError, CString* text) {
  *bError = 0;
  *text += L"\r\n";
  DebugPrint(L"%s -> [DUT %d] bError: %d, %s\n",
             L"MPTestOperationQC1200Nvme::FormatFlashIdFailInfo", m_nDut, *bError,
             text->GetString());
}

BOOL MPTestOperationQC1200Nvme::FlashFailDetailInfo(WORD code, CString category, CString& text) {
  return MPTestOperation::FlashFailDetailInfo(code, category, text);
}

// The callback calls through the virtual, so a subclass's ParseIdToGetBankMapping does the
// numbering.
BOOL MPTestOperationQC1200Nvme::AutoDetectFlashType(CString* note) {
  return DetectFlashType(note, [this] { return ParseIdToGetBankMapping(); });
}

BOOL MPTestOperationQC1200Nvme::ParseIdToGetBankMapping() {
  // All channels are searched, so the fill below numbers the empty cells as one group spanning
  // every channel.
  return NumberBanks(L"MPTestOperationQC1200Nvme::ParseIdToGetBankMapping", kFlashChannels);
}

BOOL MPTestOperationQC1200Nvme::NumberBanks(const wchar_t* where, int searchChannels) {
  const CString reference(m_szValidFlashId);
  auto matches = [&](int channel, int ce) {
    const int index = channel * kFlashCesPerChannel + ce;
    return index < FlashIdList.GetSize() && FlashIdList[index].CompareNoCase(reference) == 0;
  };
  m_nBankCount = 0;
  std::memset(m_ceCountPerChannel, 0, sizeof(m_ceCountPerChannel));
  std::memset(m_bankList, 0, sizeof(m_bankList));
  m_bank0Position = {-1, -1};
  m_bank1Position = {-1, -1};
  // The loop stops once bank1 is set: bank0 and bank1 are the first matching CE of the first two
  // channels with a match, never two CEs of one channel.
  for (int channel = 0; channel < searchChannels && m_bank1Position.channel < 0; ++channel) {
    for (int ce = 0; ce < kFlashCesPerChannel; ++ce) {
      if (!matches(channel, ce)) continue;
      (m_bank0Position.channel < 0 ? m_bank0Position : m_bank1Position) = {channel, ce};
      break;
    }
  }
  DebugPrint(L"%s -> [DUT %d] Bank0: CH%d CE%d\n", where, m_nDut, m_bank0Position.channel,
             m_bank0Position.ce);
  DebugPrint(L"%s -> [DUT %d] Bank1: CH%d CE%d\n", where, m_nDut, m_bank1Position.channel,
             m_bank1Position.ce);
  // Each round takes every channel's next matching CE.
  int nextCe[kFlashChannels] = {};
  // Each position is taken at most once, so m_nBankCount never passes the 64 cells; a channel's
  // cursor stays at the end once it runs past its last CE.
  for (int round = 0; round < kFlashCesPerChannel; ++round) {
    for (int channel = 0; channel < searchChannels; ++channel) {
      int& ce = nextCe[channel];
      while (ce < kFlashCesPerChannel && !matches(channel, ce)) ++ce;
      if (ce == kFlashCesPerChannel) continue;
      DebugPrint(L"%s -> [DUT %d] Bank%d: CH%d CE%d\n", where, m_nDut, m_nBankCount, channel, ce);
      m_bankList[m_nBankCount++] = {channel, ce};
      ++m_ceCountPerChannel[channel];
      ++ce;
    }
  }
  BYTE map[kFlashBanks];
  // Every cell starts unnumbered so the fill can tell matched positions from empty ones.
  std::memset(map, kUnnumbered, sizeof(map));
  for (int bank = 0; bank < m_nBankCount; ++bank) {
    map[m_bankList[bank].channel * kFlashCesPerChannel + m_bankList[bank].ce] =
        static_cast<BYTE>(bank);
  }
  // The positions without the part are numbered on, across the channels
  // of each group of `searchChannels` in turn.
  int number = m_nBankCount;
  // Example, reference ID at CH0 CE0, CH0 CE1 and CH1 CE0: the rounds give banks 0 (CH0 CE0), 1
  // (CH1 CE0), 2 (CH0 CE1); the fill then gives CH0 CE2 3, CH1 CE1 4, CH2 CE0 5, and so on across
  // the channels.
  for (int group = 0; group < kFlashChannels; group += searchChannels) {
    for (int round = 0; round < kFlashCesPerChannel; ++round) {
      for (int channel = group; channel < group + searchChannels; ++channel) {
        BYTE* row = map + channel * kFlashCesPerChannel;
        for (int ce = 0; ce < kFlashCesPerChannel; ++ce) {
          if (row[ce] != kUnnumbered) continue;
          row[ce] = static_cast<BYTE>(number++);
          break;
        }
      }
    }
  }
  for (int channel = 0; channel < searchChannels; ++channel) {
    DebugPrint(L"%s -> [DUT %d] CH%d ce count: %d\n", where, m_nDut, channel,
               m_ceCountPerChannel[channel]);
    for (int half = 0; half < 2; ++half) {
      DWORD word = 0;
      // memcpy takes the four cells in host byte order, so on a little-endian host the half's
      // first CE is the word's lowest byte.
      std::memcpy(&word, map + channel * kFlashCesPerChannel + half * 4, sizeof(word));
      DebugPrint(L"%s -> [DUT %d] Bank mapping %d: 0x%08x\n", where, m_nDut, channel * 2 + half,
                 word);
    }
  }
  // The whole map is kept, channels past the search included; with no match the count is 0, every
  // cell is numbered by the fill, and the result is still 1.
  std::memcpy(m_bankMapping, map, sizeof(m_bankMapping));
  return 1;
}
