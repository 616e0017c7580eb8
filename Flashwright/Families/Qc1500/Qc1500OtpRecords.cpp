// The OTP's records: read from bit 0 up to the first unprogrammed header (or
// the OTP's end), merged into the current value of each word, and the
// settings words that differ appended as new records after the last one.
// A new record goes in only when all of it fits on blank bits: a partial
// record would turn the words behind it into a header for the next reader,
// and a programmed bit never goes back. Every byte written is read back.
#include <algorithm>
#include <bit>
#include <cstring>

#include "DebugPrint.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr int kByteBits = 8;
constexpr int kRecordWords = 8;
constexpr BYTE kUnprogrammed = 0xFF;

// The OTP words of the three settings, each 32-bit value as its low and
// high 16 bits.
constexpr UINT kFlashTypeWord = 2;
constexpr UINT kBankMappingWord = 4;
constexpr UINT kRomConfigWord = 10;
constexpr UINT kSettingWords[] = {kFlashTypeWord, kBankMappingWord, kRomConfigWord};

int RecordBytes(int wordCount) { return 2 + 2 * wordCount; }

}  // namespace

int MPTestOperationQC1500Nvme::OtpBytesInUse() const {
  int bytes = 0;
  for (int i = 0; i < m_nOtpCommandCount; ++i) bytes += RecordBytes(m_otpCommands[i].wordCount);
  return bytes;
}

int MPTestOperationQC1500Nvme::ReadOtpInfoFromDevice(int* bOtpEmpty) {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::ReadOtpInfoFromDevice";
  std::memset(m_otpCommands, 0, sizeof(m_otpCommands));
  m_nOtpCommandCount = 0;
  *bOtpEmpty = 0;
  int position = 0;
  // The next byte of the OTP into *byte; false when it cannot be read.
  auto readByte = [&](BYTE* byte) {
    if (!ReadOtpByte(where, position, byte)) return false;
    position += kByteBits;
    return true;
  };
  int result = 1;
  // A record starts only where its header and first index fit; the rest of
  // a record that runs past the end is left unread.
  while (position + 2 * kByteBits <= kOtpBits && m_nOtpCommandCount < kOtpMaxRecords) {
    OtpCommand record = {};
    if (!readByte(&record.header)) {
      result = 0;
      break;
    }
    if (record.header == kUnprogrammed) {
      if (position == kByteBits) *bOtpEmpty = 1;
      break;
    }
    DebugPrint(L"%s -> [DUT %d] Get OTP header: 0x%02x\n", where, m_nDut, record.header);
    if (!readByte(&record.first)) {
      result = 0;
      break;
    }
    DebugPrint(L"%s -> [DUT %d] Get OTP offset: 0x%02x\n", where, m_nDut, record.first);
    record.wordCount = kRecordWords - std::popcount(static_cast<unsigned>(record.header));
    for (int i = 0; i < record.wordCount && result; ++i) {
      BYTE low = 0;
      BYTE high = 0;
      if (position + 2 * kByteBits > kOtpBits) {
        // Words cut off by the OTP's end: no record.
        record.wordCount = -1;
        break;
      }
      if (!readByte(&low) || !readByte(&high)) {
        result = 0;
        break;
      }
      record.words[i] = static_cast<WORD>(low | (high << 8));
      DebugPrint(L"%s -> [DUT %d] Get OTP data: 0x%04x\n", where, m_nDut, record.words[i]);
    }
    if (!result || record.wordCount < 0) break;
    m_otpCommands[m_nOtpCommandCount++] = record;
  }
  DebugPrint(L"%s -> [DUT %d] Ret: %d, OTP empty: %d\n", where, m_nDut, result, *bOtpEmpty);
  return result;
}

void MPTestOperationQC1500Nvme::OtpCommandToMap() {
  std::memset(m_otpInfos, 0, sizeof(m_otpInfos));
  m_nOtpInfoCount = 0;
  for (int r = 0; r < m_nOtpCommandCount; ++r) {
    const OtpCommand& record = m_otpCommands[r];
    int next = 0;
    for (int bit = 0; bit < kRecordWords && next < record.wordCount; ++bit) {
      if (record.header & (1u << bit)) continue;
      const int index = record.first + bit;
      const WORD value = record.words[next++];
      int position = 0;
      WORD old = 0;
      if (FindOtpInfo(index, &position, &old)) {
        m_otpInfos[position].value = value;
      } else if (m_nOtpInfoCount < kOtpMaxRecords) {
        m_otpInfos[m_nOtpInfoCount++] = {index, value};
      }
      DebugPrint(L"%s -> [DUT %d] OTP Map: %d 0x%04x\n",
                 L"MPTestOperationQC1500Nvme::OtpCommandToMap", m_nDut, index, value);
    }
  }
}

int MPTestOperationQC1500Nvme::FindOtpInfo(int index, int* position, WORD* value) {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::FindOtpInfo";
  for (int i = 0; i < m_nOtpInfoCount; ++i) {
    if (m_otpInfos[i].index != index) continue;
    DebugPrint(L"%s -> [DUT %d] OTP[%d] 0x%04x\n", where, m_nDut, index, m_otpInfos[i].value);
    *position = i;
    *value = m_otpInfos[i].value;
    return 1;
  }
  DebugPrint(L"%s -> [DUT %d] No OTP[%d] find\n", where, m_nDut, index);
  return 0;
}

int MPTestOperationQC1500Nvme::DoNeedToUpdateOtp(int index, WORD value) {
  int position = 0;
  WORD old = 0;
  if (!FindOtpInfo(index, &position, &old)) return 1;
  DebugPrint(L"%s -> [DUT %d] OTP[%d] Old 0x%04x New 0x%04x\n",
             L"MPTestOperationQC1500Nvme::DoNeedToUpdateOtp", m_nDut, index, old, value);
  return old != value ? 1 : 0;
}

int MPTestOperationQC1500Nvme::GenOtpCommand(const std::map<UINT, WORD>& map,
                                             const std::vector<UINT>& indices,
                                             std::vector<OtpCommand>& commands) {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::GenOtpCommand";
  if (map.empty() || indices.empty()) {
    DebugPrint(L"%s -> [DUT %d] No OTP info\n", where, m_nDut);
    return 1;
  }
  if (map.size() != indices.size()) {
    DebugPrint(L"%s -> [DUT %d] OTP info invaid %d %d\n", where, m_nDut,
               static_cast<int>(map.size()), static_cast<int>(indices.size()));
    return 1;
  }
  DebugPrint(L"%s -> [DUT %d] Get otp info word: %d\n", where, m_nDut,
             static_cast<int>(indices.size()));
  std::vector<OtpInfo> group;
  auto close = [&]() {
    if (GenOtpCommand(group, commands)) return true;
    DebugPrint(L"%s -> [DUT %d] Gen OTP command fail\n", where, m_nDut);
    return false;
  };
  for (const UINT index : indices) {
    const auto value = map.find(index);
    if (value == map.end()) return 0;
    if (!group.empty() && index > static_cast<UINT>(group.front().index) + 7) {
      if (!close()) return 0;
      group.clear();
    }
    group.push_back({static_cast<int>(index), value->second});
  }
  return close() ? 1 : 0;
}

int MPTestOperationQC1500Nvme::GenOtpCommand(const std::vector<OtpInfo>& group,
                                             std::vector<OtpCommand>& commands) {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::GenOtpCommand";
  if (group.empty() || group.size() > kRecordWords) {
    DebugPrint(L"%s -> [DUT %d] OTP info invalid\n", where, m_nDut);
    return 0;
  }
  const int first = group.front().index;
  const int last = group.back().index;
  if (last - first >= kRecordWords || last < first) {
    DebugPrint(L"%s -> [DUT %d] OTP info invalid %d %d\n", where, m_nDut, first, last);
    return 0;
  }
  OtpCommand record = {};
  record.header = kUnprogrammed;
  record.first = static_cast<BYTE>(first);
  record.wordCount = static_cast<int>(group.size());
  for (std::size_t i = 0; i < group.size(); ++i) {
    const int bit = group[i].index - first;
    if (bit < 0 || bit >= kRecordWords) {
      DebugPrint(L"%s -> [DUT %d] OTP info invalid %d %d\n", where, m_nDut, first, last);
      return 0;
    }
    record.header = static_cast<BYTE>(record.header & ~(1u << bit));
    record.words[i] = group[i].value;
  }
  DebugPrint(L"%s -> [DUT %d] OTP header: 0x%x, offset: 0x%x\n", where, m_nDut, record.header,
             record.first);
  commands.push_back(record);
  return 1;
}

void MPTestOperationQC1500Nvme::OtpCommandToBytes(const std::vector<OtpCommand>& commands,
                                                  std::vector<BYTE>& bytes) {
  bytes.clear();
  for (const OtpCommand& record : commands) {
    bytes.push_back(record.header);
    bytes.push_back(record.first);
    for (int i = 0; i < record.wordCount; ++i) {
      bytes.push_back(static_cast<BYTE>(record.words[i]));
      bytes.push_back(static_cast<BYTE>(record.words[i] >> 8));
    }
  }
}

bool MPTestOperationQC1500Nvme::ReadOtpByte(const wchar_t* where, int bitAddress, BYTE* byte) {
  int data = 0;
  if (!DeviceReadOtp(bitAddress, kByteBits, &data)) {
    DebugPrint(L"%s -> [DUT %d] Read OTP addr: %d fail\n", where, m_nDut, bitAddress);
    return false;
  }
  *byte = static_cast<BYTE>(data);
  return true;
}

bool MPTestOperationQC1500Nvme::OtpBytesBlank(const wchar_t* where, int first, int end) {
  for (int at = first; at < end; ++at) {
    BYTE byte = 0;
    if (!ReadOtpByte(where, at * kByteBits, &byte)) return false;
    if (byte != kUnprogrammed) {
      DebugPrint(L"%s -> [DUT %d] Addr: %d (bit) not blank: 0x%02x\n", where, m_nDut,
                 at * kByteBits, byte);
      return false;
    }
  }
  return true;
}

int MPTestOperationQC1500Nvme::WriteOtpToDevice(const std::vector<BYTE>& bytes) {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::WriteOtpToDevice";
  const int start = OtpBytesInUse();
  const int end = start + static_cast<int>(bytes.size());
  if (end * kByteBits > kOtpBits) {
    DebugPrint(L"%s -> [DUT %d] OTP addr 0x%x invalid\n", where, m_nDut, end * kByteBits);
    return 0;
  }
  // A programmed bit stays programmed: the records go only where every bit
  // is blank, and the byte behind them must stay the blank header that
  // ends the list for the next reader. Contents this writer did not put
  // there (a record cut off by the OTP's end, bytes after the end header)
  // fail the write before a bit changes.
  if (!OtpBytesBlank(where, start, std::min(end + 1, kOtpBits / kByteBits))) return 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int address = (start + static_cast<int>(i)) * kByteBits;
    DebugPrint(L"%s -> [DUT %d] Addr: %d (bit) value : 0x%02x\n", where, m_nDut, address, bytes[i]);
    if (!DeviceWriteOtp(address, kByteBits, bytes[i])) {
      DebugPrint(L"%s -> [DUT %d] Addr: %d fail\n", where, m_nDut, address);
      return 0;
    }
    BYTE stored = 0;
    if (!ReadOtpByte(where, address, &stored)) return 0;
    if (stored != bytes[i]) {
      DebugPrint(L"%s -> [DUT %d] Addr: %d (bit) reads 0x%02x after the write\n", where, m_nDut,
                 address, stored);
      return 0;
    }
  }
  return 1;
}

void MPTestOperationQC1500Nvme::SettingsValues(DWORD values[3]) {
  DWORD bankMapping = 0;
  (void)NandFlashConfig::GetConfigValue(CString(L"SYS_BANKMAPPING"), &bankMapping);
  values[0] = NandFlashConfig::FlashTypeValue;
  values[1] = bankMapping;
  values[2] = GenNewRomConfigValue();
}

int MPTestOperationQC1500Nvme::WriteSettingToOtp() {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::WriteSettingToOtp";
  const CString title = StepTitle(MP_STEP_SET_FLASH_TYPE);
  OtpPaddingRefusal refusal = OtpPaddingRefusal::None;
  const auto write = [&](StepRun&) -> BOOL {
    if (m_otpPaddingBinding != OtpPaddingBinding::Kept) {
      refusal = BindOtpUpdatePadding(where);
      if (refusal != OtpPaddingRefusal::None) return 0;
      // The drive's part needs no settings in its OTP.
      if (m_bOtpUpdatePadding != 1) return 1;
    }
    int empty = 0;
    if (!ReadOtpInfoFromDevice(&empty)) {
      DebugPrint(L"%s -> [DUT %d] Read OTP from device fail\n", where, m_nDut);
      return 0;
    }
    OtpCommandToMap();
    DWORD values[3] = {};
    SettingsValues(values);
    DebugPrint(L"%s -> [DUT %d] OTP value: 0x%08x 0x%08x 0x%08x\n", where, m_nDut, values[0],
               values[1], values[2]);
    std::map<UINT, WORD> map;
    std::vector<UINT> indices;
    for (int i = 0; i < 3; ++i) {
      const UINT low = kSettingWords[i];
      const WORD lowValue = static_cast<WORD>(values[i]);
      const WORD highValue = static_cast<WORD>(values[i] >> 16);
      // Both words go again when either differs: they make one value.
      if (!DoNeedToUpdateOtp(static_cast<int>(low), lowValue) &&
          !DoNeedToUpdateOtp(static_cast<int>(low + 1), highValue)) {
        continue;
      }
      map[low] = lowValue;
      map[low + 1] = highValue;
      indices.push_back(low);
      indices.push_back(low + 1);
    }
    if (indices.empty()) {
      DebugPrint(L"%s -> [DUT %d] OTP info ready\n", where, m_nDut);
      return 1;
    }
    std::vector<OtpCommand> commands;
    if (!GenOtpCommand(map, indices, commands)) {
      DebugPrint(L"%s -> [DUT %d] Generate OTP command fail\n", where, m_nDut);
      return 0;
    }
    std::vector<BYTE> bytes;
    OtpCommandToBytes(commands, bytes);
    if (!WriteOtpToDevice(bytes)) {
      DebugPrint(L"%s -> [DUT %d] Write OTP info to device fail\n", where, m_nDut);
      return 0;
    }
    return 1;
  };
  // The result's text comes after the step's end.
  const BOOL written = RunStep(title, StepFrame::HelpersOpen(), write);
  if (refusal == OtpPaddingRefusal::FlashIdUnread) {
    SetDeviceInfo(GetMessageText(kTextFailWith), title.GetString(),
                  GetMessageText(kTextGetFlashIdFail));
  } else if (refusal == OtpPaddingRefusal::NotThisDrive) {
    SetDeviceInfo(GetMessageText(kTextOtpSettingUnknown), title.GetString());
  } else {
    SetDeviceInfo(GetMessageText(written ? kTextPass : kTextFail), title.GetString());
  }
  // A failed write fails the step: the flow must not format a drive whose
  // settings did not reach the OTP. The kept flag stays with the pending
  // flow until the flow ends: a later run (on this drive, or on a blank one
  // its flash ID binds the flag to) reads the OTP's words again and appends,
  // as whole records, whatever they lack.
  if (written) m_bOtpUpdatePadding = 0;
  return written ? 1 : 0;
}
