// The channel and CE remapping words that the populated flash positions
// give. Nibble n of a CE remapping word is the new CE number of physical
// CE n of that channel (the populated CEs first, in CE order), bit 31 set;
// nibble p of the channel remapping word is the logical channel of physical
// channel p (the populated channels first), bit 31 set. An empty channel's
// CE word is 0xFFFFFFFF; the CE counts per logical channel are kept only
// when the channels differ in CE count.
#include <cstring>

#include "DebugPrint.h"
#include "FlashIdentification.h"
#include "MPTestOperation.h"

namespace {

constexpr DWORD kRemapValid = 0x80000000;
constexpr DWORD kEmptyChannel = 0xFFFFFFFF;

}  // namespace

BOOL MPTestOperation::ParseIdToGetBankMapping() {
  const wchar_t* where = L"MPTestOperation::ParseIdToGetBankMapping";
  m_nMappingValue = 0;
  m_nCeNumPerChannel = 0;
  std::memset(m_ceRemapping, 0, sizeof(m_ceRemapping));
  int ceMap[kFlashChannels][kFlashCesPerChannel];
  int chMap[kFlashChannels];
  int ceCount[kFlashChannels] = {};
  for (int c = 0; c < kFlashChannels; ++c) {
    chMap[c] = -1;
    for (int e = 0; e < kFlashCesPerChannel; ++e) ceMap[c][e] = -1;
  }
  int nextChannel = 0;
  bool uneven = false;
  for (int c = 0; c < kFlashChannels; ++c) {
    int next = 0;
    for (int e = 0; e < kFlashCesPerChannel; ++e) {
      const int bank = c * kFlashCesPerChannel + e;
      if (bank >= FlashIdFlags.GetSize() || FlashIdFlags[bank] == 0) continue;
      ceMap[c][e] = next;
      DebugPrint(L"%s -> [DUT %d] CH%d CE%d mapping to CE%d\n", where, m_nDut, c, e, next);
      ++next;
    }
    const int populated = next;
    if (populated == 0) {
      m_ceRemapping[c] = kEmptyChannel;
      continue;
    }
    DWORD word = 0;
    for (int e = 0; e < kFlashCesPerChannel; ++e) {
      if (ceMap[c][e] == -1) ceMap[c][e] = next++;
      word += static_cast<DWORD>(ceMap[c][e] & 0xF) << (4 * e);
    }
    m_ceRemapping[c] = word | kRemapValid;
    DebugPrint(L"%s -> [DUT %d] CH%d ceremapping: 0x%08x\n", where, m_nDut, c, m_ceRemapping[c]);
    ceCount[nextChannel] = populated;
    chMap[c] = nextChannel++;
    if (populated != ceCount[0]) uneven = true;
    DebugPrint(L"%s -> [DUT %d] CH%d mapping to CH%d\n", where, m_nDut, c, chMap[c]);
    DebugPrint(L"%s -> [DUT %d] CH%d ce count: %d\n", where, m_nDut, c, populated);
  }
  for (int p = 0; p < kFlashChannels; ++p) {
    if (chMap[p] == -1) chMap[p] = nextChannel++;
    m_nMappingValue += static_cast<DWORD>(chMap[p] & 0xF) << (4 * p);
    DebugPrint(L"%s -> [DUT %d] channel remapping: 0x%08x\n", where, m_nDut, m_nMappingValue);
    if (uneven) {
      m_nCeNumPerChannel += static_cast<DWORD>(ceCount[p] & 0xF) << (4 * p);
      DebugPrint(L"%s -> [DUT %d] ce num per channel: 0x%08x\n", where, m_nDut, m_nCeNumPerChannel);
    }
  }
  m_nMappingValue |= kRemapValid;
  return 1;
}
