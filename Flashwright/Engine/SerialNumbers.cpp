// Serial numbers for the drives of a mass-production run: the drive's own,
// a fixed one, one made from the time, or the next of the range given in the
// configuration; and the world wide name as hexadecimal text.
#include <cstring>

#include "DebugPrint.h"
#include "EngineLocks.h"
#include "General.h"
#include "MPTestOperation.h"
#include "NandFlashConfig.h"
#include "OperationOwner.h"
#include "QrxSSD.h"
#include "SerialNumRange.h"

CStringA SerialNumCurrent;
CStringA SerialNumEnd;
int SerialNumEndIndex = 1000000;
int SerialNumFixed = 0;
int SerialNumByTime = 0;
CStringA SerialNumReadStart;
int SerialNumFromConfig = 0;
std::map<std::string, CStringA> SerialNumReached;

namespace {

constexpr char kSection[] = "TEST_PARAMETER";
constexpr char kStartKey[] = "SERIAL_NUM_START";
constexpr char kEndKey[] = "SERIAL_NUM_END";
constexpr char kFixKey[] = "SERIAL_NUM_FIX";
constexpr char kConfigSerialItem[] = "0x040_24_Serial_Number";
constexpr char kNoRange[] = "999999";
constexpr int kIndexDigits = 6;
constexpr int kMacTailChars = 8;
constexpr int kDriveSerialChars = 20;
constexpr int kNoValidIndex = -1;

// The number the last six characters of `text` form; false when they are
// not all decimal digits (a shorter text gives all of its characters).
bool ReadSerialIndex(const CStringA& text, int* index) {
  const CStringA tail = text.Right(kIndexDigits);
  if (tail.IsEmpty()) return false;
  int value = 0;
  for (int i = 0; i < tail.GetLength(); ++i) {
    const char c = tail[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *index = value;
  return true;
}

// A value of the configuration's TEST_PARAMETER section; empty when absent.
CStringA RangeValue(CIniFile* ini, const char* key) {
  return CStringA(ini->GetValue(kSection, key, "").c_str());
}

// Blanks over the whole field, then `text` from its start, cut at the field.
void FillSerialField(char* field, const char* text, size_t length) {
  std::memset(field, ' ', kSerialNumChars);
  std::memcpy(field, text, length < kSerialNumChars ? length : kSerialNumChars);
}

void FillSerialField(char* field, const CStringA& text) {
  FillSerialField(field, text.GetString(), static_cast<size_t>(text.GetLength()));
}

CStringA Unquoted(CStringA text) { return text.Trim('"'); }

CStringA Quoted(const CStringA& text) { return "\"" + text + "\""; }

// The key of a range in SerialNumReached.
std::string RangeKey(const CStringA& start, const CStringA& end) {
  return std::string(start.GetString()) + '\n' + end.GetString();
}

}  // namespace

int MPTestOperation::InitSerialNum(CIniFile* ini) {
  const wchar_t* where = L"MPTestOperation::InitSerialNum";
  const CStringA startText = RangeValue(ini, kStartKey);
  const CStringA start = startText.IsEmpty() ? CStringA(kNoRange) : startText;
  CStringA end = RangeValue(ini, kEndKey);
  if (end.IsEmpty()) end = kNoRange;
  SerialNumFixed = ini->GetValueInt(kSection, kFixKey, 0);
  // A range already in use goes on from the number it reached.
  const auto reached = SerialNumReached.find(RangeKey(startText, end));
  SerialNumCurrent =
      reached != SerialNumReached.end() && !startText.IsEmpty() ? reached->second : Quoted(start);
  SerialNumEnd = end;
  SerialNumReadStart = startText;
  SerialNumFromConfig = startText.IsEmpty() ? 0 : 1;
  DebugPrint(L"%s -> Get serial num: %S, serial num end: %S\n", where, SerialNumCurrent.GetString(),
             SerialNumEnd.GetString());
  SerialNumByTime = SerialNumCurrent == Quoted(kNoRange) ? 1 : 0;
  if (SerialNumByTime) return 0;
  int startIndex = 0;
  int endIndex = 0;
  const bool startRead = ReadSerialIndex(start, &startIndex);
  const bool endRead = ReadSerialIndex(end, &endIndex);
  // The end of this range bounds the numbers given from now on, never the
  // end of a range read before: an unreadable end leaves no number valid.
  SerialNumEndIndex = endRead ? endIndex : kNoValidIndex;
  if (!startRead || !endRead) {
    DebugPrint(L"%s -> Get serial number index fail, %S, %S\n", where,
               start.Right(kIndexDigits).GetString(), end.Right(kIndexDigits).GetString());
    return 1;
  }
  if (startIndex > endIndex) {
    DebugPrint(L"%s -> %d %d No more serial number valid\n", where, startIndex, endIndex);
    return 2;
  }
  DebugPrint(L"%s -> Get serial number end index: %d\n", where, SerialNumEndIndex);
  return 0;
}

BOOL MPTestOperation::SaveSerialNumToIni(CIniFile* ini) {
  const wchar_t* where = L"MPTestOperation::SaveSerialNumToIni";
  // Only the configuration the range came from gets it back: a default
  // range, or one read from another configuration, is never written over.
  if (!SerialNumFromConfig || RangeValue(ini, kStartKey) != SerialNumReadStart ||
      RangeValue(ini, kEndKey) != SerialNumEnd) {
    DebugPrint(L"%s -> Serial number range not read from this configuration, not saved\n", where);
    return 0;
  }
  const CStringA next = Unquoted(SerialNumCurrent);
  (void)ini->SetValue("FW_SECTION", kConfigSerialItem, SerialNumCurrent.GetString(), true);
  (void)ini->SetValue(kSection, kStartKey, next.GetString(), true);
  SerialNumReadStart = next;
  return 1;
}

BOOL MPTestOperation::SaveSerialNumToFile(const CString& path) {
  // The configuration in use carries what the request set for one drive
  // (model name, version): only the range goes back into the file.
  CIniFile stored(path);
  return !path.IsEmpty() && stored.LoadFile() && SaveSerialNumToIni(&stored) && stored.SaveFile();
}

int MPTestOperation::GenSerialNum() {
  if (m_bWholeSystem) {
    // A drive in full firmware keeps its own serial number.
    const char* own = m_pSsd->m_szSerialNumber;
    FillSerialField(m_szSerialNum, own, strnlen(own, kDriveSerialChars));
    return 0;
  }
  if (SerialNumFixed) return GetSerialNumStart();
  if (SerialNumByTime) return GenSerialNumByTime();
  return GenSerialNumSpecified();
}

int MPTestOperation::GetSerialNumStart() {
  std::memset(m_szSerialNum, ' ', sizeof(m_szSerialNum));
  CString start;
  (void)NandFlashConfig::GetConfigValue(CString(L"TEST_PARAMETER"), CString(L"SERIAL_NUM_START"),
                                        &start);
  EnterCriticalSection(&SerialNumLock);
  FillSerialField(m_szSerialNum, CStringA(CGeneral::CStringToString(start).c_str()));
  LeaveCriticalSection(&SerialNumLock);
  return 0;
}

int MPTestOperation::GenSerialNumByTime() {
  std::memset(m_szSerialNum, ' ', sizeof(m_szSerialNum));
  const OperationOwner* owner = Owner();
  const CStringA tail(CGeneral::CStringToString(
                          owner != nullptr ? owner->m_strMacTail.Left(kMacTailChars) : CString())
                          .c_str());
  SYSTEMTIME now;
  GetLocalTime(&now);
  CStringA serial;
  serial.Format("%s%02d%02d%02d%02d%02d%1d", tail.GetString(), now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, m_nDut);
  EnterCriticalSection(&SerialNumLock);
  FillSerialField(m_szSerialNum, serial);
  LeaveCriticalSection(&SerialNumLock);
  return 0;
}

int MPTestOperation::GenSerialNumSpecified() {
  const wchar_t* where = L"MPTestOperation::GenSerialNumSpecified";
  std::memset(m_szSerialNum, ' ', sizeof(m_szSerialNum));
  EnterCriticalSection(&SerialNumLock);
  CStringA current = Unquoted(SerialNumCurrent);
  // The drive gets the number even when it lies past the range's end.
  FillSerialField(m_szSerialNum, current);
  DebugPrint(L"%s -> [DUT %d] Serial num: %S\n", where, m_nDut, current.GetString());
  const CStringA prefix = current.Left(current.GetLength() - kIndexDigits);
  int index = 0;
  int result = 0;
  if (!ReadSerialIndex(current, &index)) {
    DebugPrint(L"%s -> [DUT %d] Get current serial number index fail\n", where, m_nDut);
    result = 1;
  } else if (index > SerialNumEndIndex) {
    DebugPrint(L"%s -> [DUT %d] -> %d %d No more serial number valid\n", where, m_nDut, index,
               SerialNumEndIndex);
    result = 2;
  } else {
    current.Format("%s%06d", prefix.GetString(), index + 1);
    DebugPrint(L"%s -> [DUT %d] Next valid serial num: %S\n", where, m_nDut, current.GetString());
  }
  SerialNumCurrent = Quoted(current);
  if (SerialNumFromConfig) {
    SerialNumReached[RangeKey(SerialNumReadStart, SerialNumEnd)] = SerialNumCurrent;
  }
  LeaveCriticalSection(&SerialNumLock);
  return result;
}

void MPTestOperation::SetSerialNum(CStringA serial) {
  FillSerialField(m_szSerialNum, serial);
  DebugPrint(L"%s -> [DUT %d] Serial num: %S\n", L"MPTestOperation::SetSerialNum", m_nDut,
             serial.GetString());
}

void MPTestOperation::SetWorldWideName(CStringA wwn) {
  std::memset(m_worldWideName, 0, sizeof(m_worldWideName));
  // Two digits a byte, high nibble first; the name ends at the first
  // character that is not a hexadecimal digit, or when the field is full.
  for (int i = 0; i < wwn.GetLength() && i < kWorldWideNameDigits; ++i) {
    const wchar_t c = static_cast<unsigned char>(wwn[i]);
    if (!CGeneral::IsHexChar(c)) break;
    const BYTE nibble = CGeneral::HexCharToValue(c);
    m_worldWideName[i / 2] |= static_cast<BYTE>(i % 2 == 0 ? nibble << 4 : nibble);
  }
}
