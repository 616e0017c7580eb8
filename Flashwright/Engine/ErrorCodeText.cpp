// Translation of the controller's 16-bit error codes into result texts, with
// the per-bank and per-DRAM detail that the failure information carries.
#include <cstring>

#include "DebugPrint.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "StepTextIds.h"

// Maps each known 16-bit code to the text of its category in the language that was active when the
// map was filled.
CMap<WORD, WORD, CString, const CString&> ErrorCodeTextMap;

namespace {

// An inclusive range of codes that share one category text.
struct CodeRange {
  WORD first;
  WORD last;
  int categoryId;
};

// The ranges do not overlap; if two ranges did, InitErrorCodeMap's later SetAt would overwrite the
// earlier text.
constexpr CodeRange kCodeCategories[] = {
    {0x0100, 0x0100, kTextFlashFail},         {0x0321, 0x0322, kTextFlashFail},
    {0x0400, 0x0406, kTextFlashFail},         {0x0500, 0x0500, kTextFlashFail},
    {0x0600, 0x0600, kTextFlashFail},         {0x0700, 0x0702, kTextFlashFail},
    {0x0800, 0x0802, kTextFlashFail},         {0x0D00, 0x0D00, kTextFlashFail},
    {0x0A00, 0x0A02, kTextDramFail},          {0x0200, 0x0200, kTextTechnicalError},
    {0x0B00, 0x0B00, kTextTechnicalError},    {0xFF01, 0xFF01, kTextTechnicalError},
    {0xFF11, 0xFF11, kTextTechnicalError},    {0xFF20, 0xFF21, kTextTechnicalError},
    {0xFF31, 0xFF31, kTextTechnicalError},    {0xFF40, 0xFF40, kTextTechnicalError},
    {0xFFFF, 0xFFFF, kTextTechnicalError},    {0x0D01, 0x0D01, kTextInheritFail},
    {0x0900, 0x0900, kTextConfigCodeSize},    {0x0B01, 0x0B01, kTextConfigHeaderSize},
    {0x0C00, 0x0C00, kTextConfigDramSetting}, {0xFF00, 0xFF00, kTextConfigCapacity},
};

// Error types carried in the high half of a bank record's result word.
constexpr int kErrorTypePass = 0;
constexpr int kErrorTypeFail = 0xFF00;
constexpr int kErrorTypeBlock0 = 0xFF01;
constexpr int kErrorTypeNewBadBlocks = 0xFF04;

// The text of a bank's line: by its record count (one or two; none for more)
// and, for RDT results, its error type; bad-block results always fail.
int BankLineTextId(bool rdt, int recordCount, int errorType) {
  // The line ids come in threes from each base: pass, fail, block-0 fail. For example, an RDT bank
  // with two records and error type 0xFF01 gets kTextBankPassNewBad + 2. A non-RDT result always
  // gets the fail line, and an unknown RDT type gets the read-error line.
  if (recordCount != 1 && recordCount != 2) return 0;
  const int base =
      recordCount == 1 ? kTextBankPass : kTextBankPassNewBad;  // pass, fail, block-0 fail
  if (!rdt) return base + 1;
  if (errorType == kErrorTypePass) return base;
  if (errorType == kErrorTypeFail) return base + 1;
  if (errorType == kErrorTypeBlock0) return base + 2;
  return kTextBankReadError;
}

// memcpy reads the word whatever the alignment of info + offset, in native byte order.
DWORD WordAt(const BYTE* info, int offset) {
  DWORD word;
  std::memcpy(&word, info + offset, sizeof(word));
  return word;
}

// Compares the code's high byte, so 0x0702 counts as a bad-block code through its 0x07.
bool IsBadBlockCode(WORD code) {
  const int high = code >> 8;
  return high == 0x04 || high == 0x05 || high == 0x07 || high == 0x08;
}

// The text of a category in either language: the map holds the texts of the
// language it was filled in.
bool IsCategory(const CString& category, int id, const wchar_t* english, const wchar_t* chinese) {
  // Compares with the text of the current language and with both fixed texts, so a map filled in
  // the other language still matches.
  return category == GetMessageText(id) || category == english || category == chinese;
}

}  // namespace

// The counter is unsigned rather than WORD so that a range ending at 0xFFFF stops: ++ takes it to
// 0x10000, which ends the loop instead of wrapping to 0.
void InitErrorCodeMap() {
  ErrorCodeTextMap.RemoveAll();
  for (const CodeRange& range : kCodeCategories) {
    for (unsigned code = range.first; code <= range.last; ++code) {
      ErrorCodeTextMap.SetAt(static_cast<WORD>(code), CString(GetMessageText(range.categoryId)));
    }
  }
}

BOOL MPTestOperation::ErrorCodeToText(WORD code, CString& text) {
  // The map is filled on first use.
  if (ErrorCodeTextMap.IsEmpty()) InitErrorCodeMap();
  CString category;
  // An unmapped code such as 0x1234 gets the unknown-error text followed by (0x1234).
  if (!ErrorCodeTextMap.Lookup(code, category)) {
    text.Format(L"%s(0x%04x)", GetMessageText(kTextUnknownError), code);
  } else if (IsCategory(category, kTextFlashFail, L"Flash fail", L"闪存错误")) {
    (void)FlashFailDetailInfo(code, category, text);
  } else if (IsCategory(category, kTextDramFail, L"DRAM fail", L"DRAM错误")) {
    (void)DramFailDetailInfo(code, category, text);
  } else {
    text.Format(GetMessageText(kTextCategoryCode), category.GetString(), code);
  }
  // Always returns 1; the outcome of the detail lookups is dropped.
  return 1;
}

// If the failure information cannot be read, the text falls back to the detail-fail form and still
// returns 1.
BOOL MPTestOperation::FlashFailDetailInfo(WORD code, CString category, CString& text) {
  BYTE info[kFailInfoBytes] = {};
  int length = 0;
  if (!RetriveFlashInfo(info, &length)) {
    text.Format(GetMessageText(kTextDetailFail), category.GetString(), code);
    return 1;
  }
  text.Format(GetMessageText(kTextCategoryCode), category.GetString(), code);
  AppendFlashFailLines(code, info, length, text);
  return 1;
}

// dqWidth starts at 0, so when the configuration read leaves it unset only one DRAM line can be
// printed.
BOOL MPTestOperation::DramFailDetailInfo(WORD code, CString category, CString& text) {
  BYTE info[kFailInfoBytes] = {};
  int length = 0;
  if (!RetriveFlashInfo(info, &length)) {
    text.Format(GetMessageText(kTextDetailFail), category.GetString(), code);
    return 1;
  }
  DWORD dqWidth = 0;
  (void)NandFlashConfig::GetConfigValue(CString(L"gubdram_dq_width"), &dqWidth);
  text.Format(GetMessageText(kTextCategoryCode), category.GetString(), code);
  DebugPrint(L"%s -> Get dram error\n", L"MPTestOperation::DramFailDetailInfo");
  AppendDramFailLines(info, length, dqWidth, text);
  return 1;
}

// Each 8-byte record gives one line, holding the high half of the record's first word, for at most
// dqWidth + 1 records. For example, a length of 24 with dqWidth 1 gives 3 records and prints 2
// lines.
void MPTestOperation::AppendDramFailLines(const BYTE* info, int length, DWORD dqWidth,
                                          CString& text) {
  const DWORD records = static_cast<DWORD>(length < 0 ? 0 : length) / 8;
  const DWORD entries = records < dqWidth + 1 ? records : dqWidth + 1;
  for (DWORD i = 0; i < entries; ++i) {
    text.AppendFormat(GetMessageText(kTextDramLine), WordAt(info, static_cast<int>(i * 8)) >> 16);
  }
  text += L"\r\n";
}

// The bank slot is channel * 8 + ce. recordCount counts every record for the slot. Pass, fail and
// block-0 types set both the type and the bad-block count, 0xFF04 sets only the new bad-block
// count, and any other type sets only the type. countIsBadBlocks forces the type and bad-block
// count in every case.
void MPTestOperation::RecordBankFailure(int channel, int ce, int errorType, int blocks,
                                        bool countIsBadBlocks) {
  // Records of a channel or CE beyond the table's eight have no bank entry.
  if (channel < 0 || channel > 7 || ce < 0 || ce > 7) {
    DebugPrint(L"%s -> [DUT %d] CH%d CE%d outside the bank table, record skipped\n",
               L"MPTestOperation::FlashFailDetailInfo", m_nDut, channel, ce);
    return;
  }
  BankFailRecord& bank = m_bankFailInfo[channel * 8 + ce];
  bank.ce = ce;
  bank.channel = channel;
  bank.recordCount += 1;
  if (errorType == kErrorTypePass || errorType == kErrorTypeFail || errorType == kErrorTypeBlock0) {
    bank.errorType = errorType;
    bank.badBlocks = blocks;
  } else if (errorType == kErrorTypeNewBadBlocks) {
    bank.newBadBlocks = blocks;
  } else {
    bank.errorType = errorType;
  }
  if (countIsBadBlocks) {
    bank.errorType = errorType;
    bank.badBlocks = blocks;
  }
}

// Banks without records are only logged. A bank with more than two records gets id 0, so an empty
// line is appended and logged for it.
void MPTestOperation::AppendBankLines(bool rdt, CString& text, const wchar_t* where) {
  for (int index = 0; index < kBankFailEntries; ++index) {
    const BankFailRecord& bank = m_bankFailInfo[index];
    if (bank.recordCount == 0) {
      DebugPrint(L"%s -> [DUT %d] No bad block info for this bank(%d)\n", where, m_nDut, index);
      continue;
    }
    CString line;
    const int id = BankLineTextId(rdt, bank.recordCount, bank.errorType);
    if (id == kTextBankReadError) {
      line.Format(GetMessageText(id), bank.channel, bank.ce, bank.errorType);
    } else if (id != 0) {
      line.Format(GetMessageText(id), bank.channel, bank.ce, bank.badBlocks, bank.newBadBlocks);
    }
    text += line;
    DebugPrint(L"%s -> [DUT %d] Error info for bank(%d): %s\n", where, m_nDut, index,
               line.GetString());
  }
}

// Three layouts. RDT (0x0D00) and bad-block codes carry 8-byte records: the position word holds
// the channel in its high half and the CE in its low half, and the result word holds the error
// type high and the block count low. Calibrate (0x0100) carries position words followed by a final
// frequency word. Every other code carries only position words.
void MPTestOperation::AppendFlashFailLines(WORD code, const BYTE* info, int length, CString& text) {
  const wchar_t* where = L"MPTestOperation::FlashFailDetailInfo";
  if (length < 0) length = 0;
  if (code == 0x0D00 || IsBadBlockCode(code)) {
    const bool rdt = code == 0x0D00;
    DebugPrint(rdt ? L"%s -> Get rdt error\n" : L"%s -> Get bad blocks error\n", where);
    // A trailing partial record is ignored, so a length of 20 reads records at offsets 0 and 8.
    for (int offset = 0; offset + 8 <= length; offset += 8) {
      const DWORD position = WordAt(info, offset);
      const DWORD result = WordAt(info, offset + 4);
      const int channel = static_cast<int>(position >> 16);
      const int ce = static_cast<int>(position & 0xFFFF);
      const int errorType = static_cast<int>(result >> 16);
      const int blocks = static_cast<int>(result & 0xFFFF);
      if (rdt) {
        DebugPrint(L"[FW_INFO] -> [DUT %d] CH%d CE%d, errorType: %d, get %d bad blocks\n", m_nDut,
                   channel, ce, errorType, blocks);
      } else {
        DebugPrint(L"[FW_INFO] -> [DUT %d] CH%d CE%d Get %d bad blocks\n", m_nDut, channel, ce,
                   blocks);
      }
      RecordBankFailure(channel, ce, errorType, blocks);
    }
    AppendBankLines(rdt, text, where);
  } else if (code == 0x0100) {
    DebugPrint(L"%s -> Calibrate fail\n", where);
    // The step is 4, but the bound of offset + 8 keeps the final word out of the positions. For a
    // length of 12, offsets 0 and 4 are positions and the word at 8 is the frequency.
    for (int offset = 0; offset + 8 <= length; offset += 4) {
      const DWORD position = WordAt(info, offset);
      DebugPrint(L"[FW_INFO] -> [DUT %d] CH%d CE%d Fail\n", m_nDut, position >> 16,
                 position & 0xFFFF);
      text.AppendFormat(GetMessageText(kTextChannelFail), position >> 16, position & 0xFFFF);
    }
    if (length >= 4) {
      // Takes the last whole word, which is at (length / 4 - 1) * 4, so a length of 14 reads the
      // word at offset 8.
      const DWORD frequency = WordAt(info, (length / 4 - 1) * 4);
      DebugPrint(L"[FW_INFO] -> [DUT %d] Fail frequency %d \n", m_nDut, frequency);
      text.AppendFormat(GetMessageText(kTextCalibrateFail), frequency);
    }
  } else {
    DebugPrint(L"%s -> Get normal flash fail\n", where);
    for (int offset = 0; offset + 4 <= length; offset += 4) {
      const DWORD position = WordAt(info, offset);
      CString line;
      line.Format(GetMessageText(kTextChannelFail), position >> 16, position & 0xFFFF);
      text += line;
      DebugPrint(L"[FW_INFO] -> [DUT %d] %s\n", m_nDut, line.GetString());
    }
  }
}
