// MPTestOperationQC1400Sata: the flash IDs read one position at a time. The
// ROM code answers each read-ID in the first 16 bytes of a RAM block; an x16
// part puts its ID bytes on the even bytes of the 16, an x8 part on the
// first eight.
#include "DebugPrint.h"
#include "DriveSession.h"
#include "FlashIdentification.h"
#include "Qc1400/MPTestOperationQC1400Sata.h"
#include "QrxSSD.h"

namespace {

constexpr DWORD kAnswerBlock = 0x80100000;
constexpr DWORD kAnswerBytes = 512;
constexpr int kAnsweredChannels = 2;
constexpr int kIdBytes = 8;
constexpr wchar_t kUnreadPosition[] = L"00 00 00 00 00 00 00 00";
constexpr wchar_t kNoFlash[] = L"ff ff ff ff ff ff ff ff";

bool AllZero(const BYTE* bytes) {
  for (int i = 0; i < kIdBytes; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

}  // namespace

BOOL MPTestOperationQC1400Sata::RetriveFlashInfoSpecially() {
  return ReadIdsPerPosition(
      L"MPTestOperationQC1400Sata::RetriveFlashInfoSpecially",
      [this](int ce, int channel) { return PassReadFlashIdCmdSpecially(ce, channel); });
}

BOOL MPTestOperationQC1400Sata::ReadIdsPerPosition(const wchar_t* where,
                                                   const ReadIdCommand& command) {
  const DriveSession session(m_pSsd);
  if (!session.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Open device fail\n", where, m_nDut);
    return 0;
  }
  FlashIdList.RemoveAll();
  FlashIdFlags.RemoveAll();
  for (int channel = 0; channel < kAnsweredChannels; ++channel) {
    for (int ce = 0; ce < kFlashCesPerChannel; ++ce) {
      if (!command(ce, channel)) {
        DebugPrint(L"%s -> [DUT %d] Try to read flash id fail\n", where, m_nDut);
        return 0;
      }
      if (!ReadFlashIdInfoSpecially()) {
        DebugPrint(L"%s -> [DUT %d] Read flash info from register fail\n", where, m_nDut);
        return 0;
      }
      DebugPrint(L"%s -> [DUT %d] Ch:%d Ce:%d FlashId: %s\n", where, m_nDut, channel, ce,
                 FlashIdList[channel * kFlashCesPerChannel + ce].GetString());
    }
  }
  // The engine's checks expect all 64 positions; the others are not read.
  for (int position = kAnsweredChannels * kFlashCesPerChannel; position < kFlashBanks; ++position) {
    FlashIdList.Add(kUnreadPosition);
    FlashIdFlags.Add(0);
  }
  return 1;
}

BOOL MPTestOperationQC1400Sata::PassReadFlashIdCmdSpecially(int ce, int channel) {
  const wchar_t* where = L"MPTestOperationQC1400Sata::PassReadFlashIdCmdSpecially";
  DebugPrint(L"%s -> [DUT %d] ......\n", where, m_nDut);
  // A poll that runs out fails: the answer block would hold the last
  // position's ID.
  return SendReadIdAndPoll(
      where,
      [this](const BYTE* response, int length) { return CheckLlfProgress(response, length); }, 0,
      {.p0 = channel + ce * 2, .p1 = 0, .beforeCommand = {}});
}

BOOL MPTestOperationQC1400Sata::ReadFlashIdInfoSpecially() {
  const wchar_t* where = L"MPTestOperationQC1400Sata::ReadFlashIdInfoSpecially";
  DebugPrint(L"%s -> [DUT %d] ......\n", where, m_nDut);
  BYTE block[kAnswerBytes] = {};
  if (!m_pSsd->DeviceReadBlk(kAnswerBlock, 1, kAnswerBytes, block)) {
    DebugPrint(L"%s -> [DUT %d] Read block(0x%08x) fail\n", where, m_nDut, kAnswerBlock);
    return 0;
  }
  return FormatFlashIdText(block);
}

BOOL MPTestOperationQC1400Sata::FormatFlashIdText(const BYTE* block) {
  CString text;
  if (!AllZero(block + kIdBytes)) {
    // An x16 part: its ID on the even bytes.
    BYTE even[kIdBytes];
    for (int i = 0; i < kIdBytes; ++i) even[i] = block[i * 2];
    text = FlashIdText(even);
  } else if (!AllZero(block)) {
    text = FlashIdText(block);
  } else {
    text = kNoFlash;
  }
  FlashIdList.Add(text);
  FlashIdFlags.Add(0);
  return 1;
}
