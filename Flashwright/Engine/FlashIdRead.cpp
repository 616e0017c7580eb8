// Reading the flash IDs: the RAM loader's read-flash-ID command with its
// response polls, and the 64 ID records of the flash-ID block.
#include <cstring>

#include "DebugPrint.h"
#include "DriveSession.h"
#include "FlashIdentification.h"
#include "MPTestOperation.h"
#include "QrxSSD.h"

namespace {

// Size of the buffer each poll fills; the whole buffer, not only its leading progress bytes, is
// handed to the judge together with this length.
constexpr int kResponseBytes = 512;
// With the 20 ms pause before every read, a command that never finishes is given up after 100
// reads, at least 2 s of pauses plus the time the reads take.
constexpr int kResponseRounds = 100;
constexpr DWORD kResponsePauseMs = 20;

}  // namespace

CString FlashIdText(const BYTE* record) {
  CString text;
  // The first byte gets no leading blank, so eight bytes give 23 characters, as in "2c c3 08 32 ea
  // 30 00 00"; the record must hold at least kFlashIdBytes bytes.
  for (int i = 0; i < kFlashIdBytes; ++i) text.AppendFormat(i == 0 ? L"%02x" : L" %02x", record[i]);
  return text;
}

bool IsEmptyFlashId(const CString& text) {
  return text.CompareNoCase(L"00 00 00 00 00 00 00 00") == 0 ||
         text.CompareNoCase(L"ff ff ff ff ff ff ff ff") == 0;
}

CString ListedFlashId(const wchar_t* validId) {
  CString id(validId);
  // Find matches the prefix anywhere in the text, and the whole text is replaced, so any bytes
  // after the prefix are dropped: "89 a4 64 32 aa 00 00 00" becomes the five-byte "89 b4 78 32
  // aa".
  if (id.Find(L"89 a4 64 32 aa") >= 0) id = L"89 b4 78 32 aa";
  return id;
}

BOOL MPTestOperation::ClearRespState() {
  const wchar_t* where = L"MPTestOperation::ClearRespState";
  BYTE state[4] = {};
  // Read first so that the write below changes only the last three bytes and byte 0 keeps what the
  // drive holds.
  if (!m_pSsd->DeviceReadReg(m_dwLlfRespStateAddress, sizeof(state), state)) {
    DebugPrint(L"%s [DUT %d] Read reg fail\n", where, m_nDut);
    return 0;
  }
  // The state byte stays; percent and error code start again from 0.
  state[1] = state[2] = state[3] = 0;
  if (!m_pSsd->DeviceWriteReg(m_dwLlfRespStateAddress, sizeof(state), state)) {
    DebugPrint(L"%s [DUT %d] Write reg fail\n", where, m_nDut);
    return 0;
  }
  return 1;
}

BOOL MPTestOperation::PassReadFlashIdCmd() {
  // A timeout counts as failure here (onTimeout 0); only a judge result of kFwProgressDone passes.
  return SendReadIdAndPoll(
      L"MPTestOperation::PassReadFlashIdCmd",
      [this](const BYTE* response, int length) { return CheckFwProgress(response, length); }, 0);
}

BOOL MPTestOperation::SendReadIdAndPoll(const wchar_t* where,
                                        const std::function<int(const BYTE*, int)>& judge,
                                        BOOL onTimeout) {
  return SendReadIdAndPoll(where, judge, onTimeout, ReadIdTarget{});
}

BOOL MPTestOperation::SendReadIdAndPoll(const wchar_t* where,
                                        const std::function<int(const BYTE*, int)>& judge,
                                        BOOL onTimeout, const ReadIdTarget& target) {
  BYTE response[kResponseBytes] = {};
  // The record is reset before the command goes out, so the polls read percent and error code as
  // this command leaves them.
  if (!ClearRespState()) {
    DebugPrint(L"%s -> [DUT %d] Clear resp state fail\n", where, m_nDut);
    return 0;
  }
  // A hook that returns false ends the call without sending the command and without a log line
  // here.
  if (target.beforeCommand && !target.beforeCommand()) return 0;
  if (!m_pSsd->DeviceLlfReadId(target.p0, target.p1)) {
    DebugPrint(L"%s -> [DUT %d] Read flash id command fail\n", where, m_nDut);
    return 0;
  }
  for (int round = 0; round < kResponseRounds; ++round) {
    Sleep(kResponsePauseMs);
    DebugPrint(L"%s -> [DUT %d] Retry to get resp: %d\n", where, m_nDut, round);
    // A failed response transfer ends the poll at once; only a response still in progress is
    // polled again.
    if (!m_pSsd->DeviceLlfResp(kResponseBytes, response)) {
      DebugPrint(L"%s -> [DUT %d] Llf response fail\n", where, m_nDut);
      return 0;
    }
    // Any value other than error or done means the command is still running, and the loop goes on.
    const int progress = judge(response, kResponseBytes);
    if (progress == kFwProgressError) {
      DebugPrint(L"%s -> [DUT %d] Llf response get error\n", where, m_nDut);
      return 0;
    }
    if (progress == kFwProgressDone) {
      DebugPrint(L"%s -> [DUT %d] Llf response success\n", where, m_nDut);
      return 1;
    }
  }
  DebugPrint(L"%s -> [DUT %d] Read flash id timeout\n", where, m_nDut);
  // The caller decides whether running out of rounds fails or passes.
  return onTimeout;
}

BOOL MPTestOperation::ReadFlashIdInfo() {
  const wchar_t* where = L"MPTestOperation::ReadFlashIdInfo";
  // 64 banks of 8 bytes make 512 bytes, read in one transfer from m_dwFlashIdAddress.
  BYTE block[kFlashBanks * kFlashIdBytes] = {};
  if (!m_pSsd->DeviceReadBlk(m_dwFlashIdAddress, 1, sizeof(block), block)) {
    DebugPrint(L"%s -> [DUT %d] Read block(0x%08x) fail\n", where, m_nDut, m_dwFlashIdAddress);
    return 0;
  }
  for (int bank = 0; bank < kFlashBanks; ++bank) {
    // Bank n's record starts at byte n x 8; for example, bank 9 (channel 1, CE 1) starts at byte
    // 72.
    const CString id = FlashIdText(block + bank * kFlashIdBytes);
    // Appends one entry to each list, with a flag of 0, so both lists stay the same length; the
    // caller empties them first.
    FlashIdList.Add(id);
    FlashIdFlags.Add(0);
    DebugPrint(L"%s -> [DUT %d] bank: %d, id: %s\n", where, m_nDut, bank, id.GetString());
  }
  return 1;
}

BOOL MPTestOperation::RetriveFlashInfo() {
  const wchar_t* where = L"MPTestOperation::RetriveFlashInfo";
  const DriveSession session(m_pSsd);
  if (!session.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Open device fail\n", where, m_nDut);
    return 0;
  }
  // Emptied before the command, so a failed command or block read leaves both lists empty rather
  // than holding earlier IDs.
  FlashIdList.RemoveAll();
  FlashIdFlags.RemoveAll();
  const BOOL passed = PassReadFlashIdCmd();
  // Short-circuit: the ID block is read only after the command has passed.
  const BOOL read = passed && ReadFlashIdInfo();
  if (!passed) {
    DebugPrint(L"%s -> [DUT %d] Try to read flash id fail\n", where, m_nDut);
  } else if (!read) {
    DebugPrint(L"%s -> [DUT %d] Read flash info from register fail\n", where, m_nDut);
  } else {
    DebugPrint(L"%s -> [DUT %d] success\n", where, m_nDut);
  }
  return read;
}
