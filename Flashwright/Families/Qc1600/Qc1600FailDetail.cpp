// MPTestOperationQC1600Sata: the failure information of a failed LLF as
// text, by error code. Entries are 8 bytes: channel << 16 | CE, then error
// type << 16 | count (bad blocks, or the temperature of 0xFF07). Banks add
// up over the calls of one DUT.
#include <cstring>

#include "DebugPrint.h"
#include "MessageText.h"
#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "StepTextIds.h"

namespace {

// Each entry is two DWORDs: the position word, then the result word.
constexpr int kEntryBytes = 8;

// One decoded entry: both words split into their high and low 16 bits.
struct FailEntry {
  int channel;
  int ce;
  int errorType;
  int count;
};

// The words are copied out with memcpy, so the offset needs no alignment. For example, position
// 0x00020003 gives CH2 CE3, and result 0x00040010 gives errorType 4 with count 16.
FailEntry EntryAt(const BYTE* info, int offset) {
  DWORD position;
  DWORD result;
  std::memcpy(&position, info + offset, 4);
  std::memcpy(&result, info + offset + 4, 4);
  return {static_cast<int>(position >> 16), static_cast<int>(position & 0xFFFF),
          static_cast<int>(result >> 16), static_cast<int>(result & 0xFFFF)};
}

// How a code's entries are read and its banks shown.
enum class FailKind {
  Rdt,           // 0x0D00
  MatchingType,  // 0x0100, 0x2040: entries of the code's own type
  Sblock,        // 0x0101
  FwBlock,       // 0x0800, 0x0102
  Sorting,       // 0x0501
  BadBlocks,     // high byte 0x04, 0x05, 0x07, 0x08
  Temperature,   // 0xFF07
  Normal,
};

// The exact codes are matched before the high-byte test. So 0x0501 is Sorting and 0x0800 is
// FwBlock even though their high bytes would mean BadBlocks. Likewise 0x0402 is BadBlocks and
// 0x0300 is Normal.
FailKind KindOf(WORD code) {
  switch (code) {
    case 0x0D00: return FailKind::Rdt;
    case 0x0100:
    case 0x2040: return FailKind::MatchingType;
    case 0x0101: return FailKind::Sblock;
    case 0x0800:
    case 0x0102: return FailKind::FwBlock;
    case 0x0501: return FailKind::Sorting;
    case 0xFF07: return FailKind::Temperature;
    default: break;
  }
  const int high = code >> 8;
  if (high == 0x04 || high == 0x05 || high == 0x07 || high == 0x08) return FailKind::BadBlocks;
  return FailKind::Normal;
}

// This picks the log line printed once before the entries; Normal and any unlisted kind share the
// last text.
const wchar_t* FirstLogOf(FailKind kind) {
  switch (kind) {
    case FailKind::Rdt: return L"%s -> [DUT %d] Get rdt error\n";
    case FailKind::MatchingType: return L"%s -> [DUT %d] Calibrate fail\n";
    case FailKind::Sblock: return L"%s -> [DUT %d] Sblock fail\n";
    case FailKind::FwBlock: return L"%s -> [DUT %d] Get fw block fail\n";
    case FailKind::Sorting: return L"%s -> [DUT %d] Get sorting bad blocks\n";
    case FailKind::BadBlocks: return L"%s -> [DUT %d] Get bad blocks error\n";
    case FailKind::Temperature: return L"%s -> [DUT %d] Temperatrue of flash is too high\n";
    case FailKind::Normal: break;
  }
  return L"%s -> [DUT %d] Get normal flash fail\n";
}

}  // namespace

// The method always returns 1, and the result is the text in out. The text starts with the
// category line, then gets per-entry and per-bank lines that depend on the code's kind.
BOOL MPTestOperationQC1600Sata::FlashFailDetailInfo(WORD errorCode, CString title, CString* out) {
  const wchar_t* where = L"MPTestOperationQC1600Sata::FlashFailDetailInfo";
  BYTE info[kFailInfoBytes] = {};
  int length = 0;
  // When the information cannot be retrieved, out holds only the detail-fail text and nothing is
  // recorded.
  if (!RetriveFlashInfo(info, &length)) {
    out->Format(GetMessageText(kTextDetailFail), title.GetString(), errorCode);
    return 1;
  }
  out->Format(GetMessageText(kTextCategoryCode), title.GetString(), errorCode);
  // The kind is fixed here; the 0x2040 special case changes only the first log line.
  const FailKind kind = KindOf(errorCode);
  // 0x2040 is a fw-block failure in the log, shown as 0x0100.
  DebugPrint(errorCode == 0x2040 ? L"%s -> [DUT %d] Get fw block fail\n" : FirstLogOf(kind), where,
             m_nDut);
  // A negative length counts as zero, and a partial trailing entry is dropped. For example, a
  // length of 20 gives 2 entries.
  const int entries = (length < 0 ? 0 : length) / kEntryBytes;
  for (int i = 0; i < entries; ++i) {
    const FailEntry e = EntryAt(info, i * kEntryBytes);
    switch (kind) {
      case FailKind::Rdt:
        DebugPrint(L"[FW_INFO] -> [DUT %d] CH%d CE%d, errorType: %d, get %d bad blocks\n", m_nDut,
                   e.channel, e.ce, e.errorType, e.count);
        RecordBankFailure(e.channel, e.ce, e.errorType, e.count);
        break;
      case FailKind::MatchingType:
        // Only entries whose errorType equals the whole code (0x0100 or 0x2040) are recorded; the
        // others are logged and skipped.
        if (e.errorType != errorCode) {
          DebugPrint(L"%s -> [DUT %d] Skip the fail item\n", where, m_nDut);
          break;
        }
        DebugPrint(L"[FW_INFO] -> [DUT %d] CH%d CE%d fail\n", m_nDut, e.channel, e.ce);
        RecordBankFailure(e.channel, e.ce, e.errorType, e.count);
        break;
      // An Sblock entry adds only a line break to out and records nothing.
      case FailKind::Sblock:
        DebugPrint(L"[FW_INFO] -> [DUT %d] CH%d CE%d Fail\n", m_nDut, e.channel, e.ce);
        *out += L"\r\n";
        break;
      case FailKind::FwBlock:
      case FailKind::Sorting:
      case FailKind::BadBlocks:
        DebugPrint(L"[FW_INFO] -> [DUT %d] CH%d CE%d Get %d bad blocks\n", m_nDut, e.channel, e.ce,
                   e.count);
        // The last argument marks sorting results to RecordBankFailure.
        RecordBankFailure(e.channel, e.ce, e.errorType, e.count, kind == FailKind::Sorting);
        break;
      case FailKind::Temperature:
        DebugPrint(L"[FW_INFO] -> [DUT %d] CH%d CE%d fail Temp%d\n", m_nDut, e.channel, e.ce,
                   e.count);
        RecordBankFailure(e.channel, e.ce, e.errorType, e.count);
        break;
      // Normal entries go straight into out and never into the bank records.
      case FailKind::Normal: {
        CString line;
        line.Format(GetMessageText(kTextChannelFail), e.channel, e.ce);
        *out += line;
        DebugPrint(L"[FW_INFO] -> [DUT %d] %s\n", m_nDut, line.GetString());
        break;
      }
    }
  }
  // After the entries, the bank records are turned into text. Rdt passes true to AppendBankLines,
  // while BadBlocks and Sorting pass false.
  switch (kind) {
    case FailKind::Rdt: AppendBankLines(true, *out, where); break;
    case FailKind::BadBlocks: AppendBankLines(false, *out, where); break;
    case FailKind::Sorting:
      // The sorting result is logged per bank but shown as no text.
      AppendBankLines(false, *out, where);
      // Empty also removes the category line, so a sorting code returns an empty string.
      out->Empty();
      break;
    case FailKind::MatchingType:
    case FailKind::FwBlock:
    case FailKind::Temperature:
      // Each bank with at least one record adds one channel and CE line; banks without records are
      // only logged.
      for (int bank = 0; bank < kBankFailEntries; ++bank) {
        const BankFailRecord& record = m_bankFailInfo[bank];
        if (record.recordCount == 0) {
          DebugPrint(L"%s -> [DUT %d] No bad block info for this bank(%d)\n", where, m_nDut, bank);
          continue;
        }
        CString line;
        line.Format(GetMessageText(kTextChannelFail), record.channel, record.ce);
        *out += line;
        DebugPrint(L"[FW_INFO] -> [DUT %d] %s\n", m_nDut, line.GetString());
      }
      break;
    // Sblock and Normal already wrote their text entry by entry.
    case FailKind::Sblock:
    case FailKind::Normal: break;
  }
  return 1;
}
