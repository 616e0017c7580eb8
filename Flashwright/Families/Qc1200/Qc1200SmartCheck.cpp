// MPTestOperationQC1200Nvme: the idle check before each piece of an update.
// Another program that reads or writes the drive while the image goes down
// moves the drive's traffic counters; the check reads the SMART log twice,
// 100 ms apart, and passes only when none of the four moved.
#include "DebugPrint.h"
#include "MPTestOperationQC1200Nvme.h"
#include "NvmeSmartAttributeTable.h"
#include "QrxSSD.h"

namespace {

constexpr int kSmartLogBytes = 512;
constexpr int kSmartLogId = 2;
constexpr DWORD kIdlePauseMs = 100;
// Records of this many bytes or fewer hold no traffic counter.
constexpr int kCounterMinBytes = 9;

// The four traffic counters by attribute id: data units read and written,
// host read and write commands.
constexpr int kFirstCounterId = 6;
constexpr int kCounterCount = 4;

}  // namespace

void MPTestOperationQC1200Nvme::FormatBytesAsHex(const BYTE* data, int length, CString& text) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  if (data == nullptr || length <= 0) {
    text.Empty();
    return;
  }
  // Two digits and a blank a byte; the last blank is trimmed.
  const int chars = length * 3 - 1;
  wchar_t* out = text.GetBufferSetLength(chars);
  for (int i = 0; i < length; ++i) {
    out[3 * i] = kDigits[data[i] >> 4];
    out[3 * i + 1] = kDigits[data[i] & 0xF];
    if (i + 1 < length) out[3 * i + 2] = L' ';
  }
  text.ReleaseBufferSetLength(chars);
}

bool MPTestOperationQC1200Nvme::ReadSmartCounters(BYTE* log, CString* const (&counters)[4]) {
  if (!m_pSsd->DeviceGetSmartLog(kSmartLogId, kSmartLogBytes, log)) {
    DebugPrint(L"%s -> [DUT %d] Device Get Log fail\n", L"MPTestOperationQC1200Nvme::GetSmartCheck",
               m_nDut);
    return false;
  }
  for (const NvmeSmartAttribute& record : NvmeSmartAttributeTable) {
    if (record.id == kNvmeSmartTableEnd) break;
    if (record.byteLength < kCounterMinBytes) continue;
    const int counter = record.id - kFirstCounterId;
    if (counter < 0 || counter >= kCounterCount) continue;
    if (record.byteOffset + record.byteLength > kSmartLogBytes) continue;
    FormatBytesAsHex(log + record.byteOffset, record.byteLength, *counters[counter]);
  }
  return true;
}

BOOL MPTestOperationQC1200Nvme::GetSmartCheck() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::GetSmartCheck";
  CString* const first[kCounterCount] = {&m_durTempStr, &m_duwTempStr, &m_hrcTempStr,
                                         &m_hwcTempStr};
  CString* const second[kCounterCount] = {&m_durStr, &m_duwStr, &m_hrcStr, &m_hwcStr};
  if (!ReadSmartCounters(m_smartLogFirst, first)) return 0;
  Sleep(kIdlePauseMs);
  if (!ReadSmartCounters(m_smartLogSecond, second)) return 0;
  bool idle = true;
  for (int i = 0; i < kCounterCount; ++i) idle = idle && first[i]->CompareNoCase(*second[i]) == 0;
  if (idle) {
    DebugPrint(L"%s -> m_durTempStr:%s  m_duwTempStr:%s  m_hrcTempStr:%s  m_hwcTempStr:%s pass\n",
               where, m_durTempStr.GetString(), m_duwTempStr.GetString(), m_hrcTempStr.GetString(),
               m_hwcTempStr.GetString());
    return 1;
  }
  DebugPrint(L"%s -> m_durStr:%s  m_duwStr:%s  m_hrcStr:%s  m_hwcStr:%s empty\n", where,
             m_durStr.GetString(), m_duwStr.GetString(), m_hrcStr.GetString(),
             m_hwcStr.GetString());
  DebugPrint(L"%s -> m_durTempStr:%s  m_duwTempStr:%s  m_hrcTempStr:%s  m_hwcTempStr:%s fail\n",
             where, m_durTempStr.GetString(), m_duwTempStr.GetString(), m_hrcTempStr.GetString(),
             m_hwcTempStr.GetString());
  return 0;
}
