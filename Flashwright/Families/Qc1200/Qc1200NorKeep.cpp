/*
 * Keeps in the registry the part of the NOR that the SPI download erases, and checks what the NOR
 * holds against such a copy. WriteKeptNor packs the record's place, the tag word, the record and
 * the drive mark's text into one binary value named by MarkKeyName. KeptNors reads every value
 * under the key back through ParseCopy and sets aside the names of those that fail. ForgetKeptNor
 * deletes one value by its name.
 */
#include "Qc1200/Qc1200NorKeep.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ByteFields.h"
#include "RegistryOp.h"
#include "Utf16Le.h"

namespace {

constexpr DWORD kErasedWord = 0xFFFFFFFF;
// The fixed head of every value is the record's place and the tag word, four bytes each, then
// kUpdateRecordBytes of record; a shorter value cannot be parsed.
constexpr size_t kNorBytes = 2 * sizeof(DWORD) + kUpdateRecordBytes;
// The most bytes read of one value: the head plus kDriveMarkMostChars UTF-16 units of mark text,
// two bytes each.
constexpr DWORD kMostBytes = kNorBytes + kDriveMarkMostChars * 2;

bool IsErased(const BYTE* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](BYTE b) { return b == 0xFF; });
}

void PutWord(std::vector<BYTE>& out, DWORD word) {
  // Low byte first, so 0x11223344 is stored as 44 33 22 11.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(word >> shift));
}

bool ParseCopy(const std::vector<BYTE>& value, KeptCopy* copy) {
  if (value.size() < kNorBytes) return false;
  copy->nor.recordAt = FieldAt<DWORD>(value.data(), 0);
  copy->nor.chTag = FieldAt<DWORD>(value.data(), sizeof(DWORD));
  std::memcpy(copy->nor.record, value.data() + 2 * sizeof(DWORD), sizeof(copy->nor.record));
  return ParseDriveMark(Utf16LeToWide(value.data() + kNorBytes, value.size() - kNorBytes),
                        &copy->owner);
}

}  // namespace

bool IsErased(const NorKeep& nor) {
  return nor.chTag == kErasedWord && IsErased(nor.record, sizeof(nor.record));
}

bool ErasedOrPartOf(const NorKeep& read, const NorKeep& kept) {
  // Read at another place, the record must be erased there.
  if (read.recordAt != kept.recordAt) {
    return IsErased(read.record, sizeof(read.record)) && (read.chTag & kept.chTag) == kept.chTag;
  }
  for (size_t i = 0; i < sizeof(read.record); ++i) {
    // Example at the same place: a kept byte 0x5A matches a read 0xFF (erased) or 0x7A (half
    // written), but not 0x52, where a bit the kept byte has set is cleared.
    if ((read.record[i] & kept.record[i]) != kept.record[i]) return false;
  }
  return (read.chTag & kept.chTag) == kept.chTag;
}

std::vector<KeptCopy> KeptNors(std::vector<CString>* unreadable) {
  std::vector<KeptCopy> copies;
  RegistryOp registry(HKEY_CURRENT_USER);
  std::vector<CString> names;
  if (!registry.OpenExistingKey(kKeptNorKey) || !registry.ListValueNames(&names)) return copies;
  for (const CString& name : names) {
    std::vector<BYTE> value;
    KeptCopy copy;
    copy.value = name;
    // A value that cannot be read, or whose head or mark text does not parse, goes to
    // `unreadable`, which is only appended to and must not be null.
    if (registry.Read(name, &value, kMostBytes) && ParseCopy(value, &copy)) {
      copies.push_back(copy);
    } else {
      unreadable->push_back(name);
    }
  }
  return copies;
}

bool MayHoldCopyOf(const CString& value, const DriveMark& drive) {
  return value.CompareNoCase(MarkKeyName(drive)) == 0 ||
         // An earlier version named the copy by the mark's name alone.
         (!drive.Name().IsEmpty() && value.CompareNoCase(TextKeyName(drive.Name())) == 0);
}

CString WriteKeptNor(const NorKeep& nor, const DriveMark& drive) {
  std::vector<BYTE> value;
  PutWord(value, nor.recordAt);
  PutWord(value, nor.chTag);
  value.insert(value.end(), nor.record, nor.record + sizeof(nor.record));
  const std::vector<BYTE> text = WideToUtf16Le(drive.Text().GetString());
  value.insert(value.end(), text.begin(), text.end());
  const CString name = MarkKeyName(drive);
  RegistryOp registry(HKEY_CURRENT_USER);
  // An empty name means the key could not be opened or the write failed.
  return registry.OpenKey(kKeptNorKey) && registry.Write(name, value) ? name : CString();
}

bool ForgetKeptNor(const CString& value) {
  RegistryOp registry(HKEY_CURRENT_USER);
  return registry.OpenExistingKey(kKeptNorKey) && registry.DeleteValue(value);
}
