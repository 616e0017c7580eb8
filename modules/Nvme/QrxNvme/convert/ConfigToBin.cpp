// The configuration image from a configuration INI: every entry of
// "FW_SECTION" is one item whose key gives its offset, byte count and name
// ("0x040_24_Serial_Number"); numbers go into the image least significant
// byte first, strings as their bytes. Every item must lie inside the image.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/Conversions.h"
#include "ini/IniFile.h"

namespace {

// Codes stored in ConfigItem::type: number of up to 4 bytes, number of 5 to 8 bytes, string.
constexpr int kNumber = 0;
constexpr int kWideNumber = 1;
constexpr int kString = 2;
// Bytes 16 up to 96 start as spaces (0x20) before any item is written; items may overwrite them.
constexpr DWORD kBlankStart = 16;
constexpr DWORD kBlankEnd = 96;
// 63 characters plus the terminator fill a 64-byte field.
constexpr std::size_t kTextChars = 63;  // of a name or value field

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Longer text is cut to 63 characters, and the field is always terminated.
void CopyField(char (&field)[64], const std::string& text) {
  const std::size_t n = std::min(text.size(), kTextChars);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// Summed in 64 bits so an offset near the DWORD limit cannot wrap; e.g. offset 4090 with 8 bytes
// gives 4098 > 4096 and is rejected.
bool FitsImage(DWORD offset, ULONGLONG bytes) {
  return ULONGLONG{offset} + bytes <= kConfigImageBytes;
}

// Parses one entry into `item` (zeroed by the caller); false with the text.
bool ParseEntry(const std::string& name, const std::string& value, ConfigItem& item,
                CString& failure) {
  // The key is lower-cased first, so names and failure texts come out lower-case;
  // "0x040_24_Serial_Number" gives offset 0x40, 24 bytes, name "serial_number".
  const std::string key = Lower(name);
  const std::size_t first = key.find('_');
  const std::size_t second = first == std::string::npos ? first : key.find('_', first + 1);
  if (second == std::string::npos) {
    failure.Format(L"Parsing %S fail, format invalid", key.c_str());
    return false;
  }
  unsigned offset = 0;
  // The offset must be written with "0x" and is read as hexadecimal.
  if (std::sscanf(key.substr(0, first).c_str(), "0x%x", &offset) != 1) {
    failure.Format(L"Get offset for %S fail", key.c_str());
    return false;
  }
  int byteCount = 0;
  if (std::sscanf(key.substr(first + 1, second - first - 1).c_str(), "%d", &byteCount) != 1) {
    failure.Format(L"Get byte couont for %S fail", key.c_str());
    return false;
  }
  item.offset = offset;
  item.byteCount = byteCount;
  CopyField(item.name, key.substr(second + 1));

  std::string text = value;
  // A string must be quoted at both ends. All leading and trailing quotes are stripped, its byte
  // count is not checked, and the fit is checked on the length the 63-character field will keep.
  const bool quoted = text.size() > 1 && text.front() == '"' && text.back() == '"';
  if (quoted) {
    const std::size_t begin = text.find_first_not_of('"');
    text = begin == std::string::npos ? std::string()
                                      : text.substr(begin, text.find_last_not_of('"') - begin + 1);
    item.type = kString;
    if (!FitsImage(offset, std::min(text.size(), kTextChars))) {
      failure.Format(L"Offset of %S invalid", key.c_str());
      return false;
    }
  } else if (text.empty() || text.front() == '"' || text.back() == '"') {
    failure.Format(L"The value format of %S %S invalid", key.c_str(), value.c_str());
    return false;
  } else if (byteCount < 1 || byteCount > 8) {
    failure.Format(L"Byte count of %S invalid", key.c_str());
    return false;
  } else {
    // Numbers of 1 to 4 bytes scan as 32-bit and 5 to 8 bytes as 64-bit.
    item.type = byteCount <= 4 ? kNumber : kWideNumber;
    if (!FitsImage(offset, static_cast<ULONGLONG>(byteCount))) {
      failure.Format(L"Offset of %S invalid", key.c_str());
      return false;
    }
  }
  CopyField(item.value, text);
  return true;
}

// The number a value text gives: "0x" and hexadecimal digits, else decimal;
// text after the number is ignored, as the C library's scan does.
bool ScanNumber(const char* value, bool wide, ULONGLONG& number) {
  const std::string text = Lower(value);
  const bool hex = text.rfind("0x", 0) == 0;
  if (wide) {
    unsigned long long scanned = 0;
    const int fields = std::sscanf(text.c_str(), hex ? "0x%llx" : "%llu", &scanned);
    number = scanned;
    return fields == 1;
  }
  unsigned scanned = 0;
  const int fields = std::sscanf(text.c_str(), hex ? "0x%x" : "%u", &scanned);
  number = scanned;
  return fields == 1;
}

bool PutItem(const ConfigItem& item, BYTE* image) {
  if (item.type == kString) {
    // A string is copied without its terminator, only strlen bytes.
    std::memcpy(image + item.offset, item.value, std::strlen(item.value));
    return true;
  }
  ULONGLONG number = 0;
  // Numbers are scanned only when written, so a bad numeric value fails the conversion here, not
  // during loading.
  if (!ScanNumber(item.value, item.type == kWideNumber, number)) return false;
  // Least significant byte first, byteCount bytes; higher bits are dropped, e.g. 0x1234 with
  // byteCount 1 writes 0x34.
  for (int i = 0; i < item.byteCount; ++i)
    image[item.offset + i] = static_cast<BYTE>(number >> (8 * i));
  return true;
}

bool WriteImage(const char* binPath, const BYTE* image) {
  FILE* file = nullptr;
  if (fopen_s(&file, binPath, "wb") != 0 || file == nullptr) return false;
  const bool written = std::fwrite(image, 1, kConfigImageBytes, file) == kConfigImageBytes;
  const bool closed = std::fclose(file) == 0;
  // A short write or failed close removes the file.
  if (written && closed) return true;
  (void)_wremove(CString(binPath).GetString());  // a failed conversion leaves no file
  return false;
}

}  // namespace

int LoadConfigItems(const char* iniPath, CString& failure) {
  CIniFile ini(CString{});
  ini.AssignPath(CString(iniPath != nullptr ? iniPath : ""));
  (void)ini.LoadFile();  // a missing file simply has no sections
  const int section = ini.SectionIndex("FW_SECTION");
  // A missing section returns 0 with no failure text and keeps the previous items, since they are
  // cleared only after the section is found.
  if (section < 0) return 0;
  auto& items = ConfigItems();
  items.RemoveAll();
  const unsigned count = ini.EntryCount(static_cast<unsigned>(section));
  for (unsigned i = 0; i < count; ++i) {
    ConfigItem item{};
    if (!ParseEntry(ini.EntryName(static_cast<unsigned>(section), i),
                    ini.EntryValue(static_cast<unsigned>(section), i), item, failure)) {
      // A failing entry leaves the items parsed before it in ConfigItems().
      return 0;
    }
    items.Add(item);
  }
  return 1;
}

int ConvertConfigToBin(const char* iniPath, const char* binPath, CString& failure) {
  BYTE image[kConfigImageBytes] = {};
  // The image is zeroed, then blanked, then written item by item in INI order, so a later
  // overlapping item overwrites an earlier one.
  std::fill(image + kBlankStart, image + kBlankEnd, BYTE{0x20});
  if (LoadConfigItems(iniPath, failure) == 0) return 0;
  const auto& items = ConfigItems();
  for (INT_PTR i = 0; i < items.GetSize(); ++i) {
    if (!PutItem(items[i], image)) return 0;
  }
  if (binPath == nullptr || !WriteImage(binPath, image)) return 0;
  return 1;
}
