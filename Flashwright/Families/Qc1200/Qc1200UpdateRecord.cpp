/*
 * Packs the pending update's texts into the fixed 1024-byte record and reads them back.
 * BuildUpdateRecord zeroes the record, then writes six ANSI fields through PutAnsi and the package
 * path as UTF-16LE at 512. ParseUpdateRecord reads the same offsets and widths through GetAnsi and
 * scans the path two bytes at a time. The offsets written here and the ones read must stay the
 * same on both sides.
 */
#include "Qc1200UpdateRecord.h"

#include <cstring>
#include <string>
#include <vector>

#include "General.h"
#include "Utf16Le.h"

namespace {

constexpr int kTextFieldBytes = 64;
constexpr int kConfigFieldBytes = 128;
constexpr int kPathOffset = 512;
constexpr int kPathChars = 256;

void PutAnsi(BYTE* field, int width, const CString& text) {
  const std::string narrow = CGeneral::CStringToString(text);
  // A text longer than its field is cut to the field's width: a 70-byte serial number keeps its
  // first 64 bytes.
  const size_t count = narrow.size() < static_cast<size_t>(width) ? narrow.size() : width;
  // A fixed-width field of the zeroed record: a text that fills it has no
  // terminator, as the drive reads it.
  std::memcpy(field, narrow.data(), count);  // NOLINT(bugprone-not-null-terminated-result)
}

CString GetAnsi(const BYTE* field, int width) {
  size_t length = 0;
  while (length < static_cast<size_t>(width) && field[length] != 0) ++length;
  CString text =
      CGeneral::StringToCString(std::string(reinterpret_cast<const char*>(field), length));
  return text.TrimRight(L' ');
}

}  // namespace

void BuildUpdateRecord(const UpdateRecordTexts& texts, BYTE (&record)[kUpdateRecordBytes]) {
  std::memset(record, 0, sizeof(record));
  PutAnsi(record + 0, kTextFieldBytes, texts.serialNum);
  PutAnsi(record + 64, kTextFieldBytes, texts.driverName);
  PutAnsi(record + 128, kTextFieldBytes, texts.fwVerFile);
  PutAnsi(record + 192, kTextFieldBytes, texts.fwVerDevice);
  PutAnsi(record + 256, kTextFieldBytes, texts.nandType);
  PutAnsi(record + 320, kConfigFieldBytes, texts.config);
  // Cut at a whole character: a surrogate pair is never split.
  const std::vector<BYTE> path = WideToUtf16Le(texts.packagePath.GetString());
  size_t bytes = path.size() < 2 * kPathChars ? path.size() : 2 * kPathChars;
  // Only a cut path can end in half a pair: when the last kept unit's high byte marks a high
  // surrogate (0xD800-0xDBFF), that unit is dropped, so 512 bytes become 510.
  if (bytes < path.size() && bytes >= 2 && (path[bytes - 1] & 0xFC) == 0xD8) bytes -= 2;
  // An empty path has no data to copy from at all.
  if (bytes != 0) std::memcpy(record + kPathOffset, path.data(), bytes);
}

UpdateRecordTexts ParseUpdateRecord(const BYTE (&record)[kUpdateRecordBytes]) {
  UpdateRecordTexts texts;
  texts.serialNum = GetAnsi(record + 0, kTextFieldBytes);
  texts.driverName = GetAnsi(record + 64, kTextFieldBytes);
  texts.fwVerFile = GetAnsi(record + 128, kTextFieldBytes);
  texts.fwVerDevice = GetAnsi(record + 192, kTextFieldBytes);
  texts.nandType = GetAnsi(record + 256, kTextFieldBytes);
  texts.config = GetAnsi(record + 320, kConfigFieldBytes);
  size_t bytes = 0;
  // The path ends at its first all-zero unit or at the 512-byte field's end; checking bytes + 1
  // keeps both bytes read inside the field.
  while (bytes + 1 < 2 * kPathChars &&
         (record[kPathOffset + bytes] != 0 || record[kPathOffset + bytes + 1] != 0)) {
    bytes += 2;
  }
  texts.packagePath = Utf16LeToWide(record + kPathOffset, bytes).c_str();
  return texts;
}
