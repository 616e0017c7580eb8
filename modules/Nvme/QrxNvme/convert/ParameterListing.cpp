// The parameter listing: the symbols of the firmware's parameter section
// from its disassembly listing (after "Disassembly of section .const_bss:"
// up to ".comment"), each with its bytes of the parameter image, written
// one line per parameter; the run also reads the three erase parameters
// from the "drammana" and "nandpara" items. Every item must lie inside the
// first 65536 bytes of the image, in ascending order.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "convert/Conversions.h"

namespace {

constexpr std::size_t kLineBytes = 1024;
constexpr std::size_t kMinSymbolLine = 13;
constexpr const char* kSectionStart = "Disassembly of section .const_bss:";
constexpr const char* kSectionEnd = "Disassembly of section .comment:";

// Where the erase parameters lie in their items' data.
constexpr const char* kDramItem = "drammana";
constexpr const char* kNandItem = "nandpara";
struct EraseField {
  DWORD at;
  DWORD bytes;
};
constexpr EraseField kFirst{32, 4};
constexpr EraseField kSecond{48, 4};
constexpr EraseField kThird{18, 2};

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File Open(const char* path, const char* mode) {
  FILE* file = nullptr;
  if (path == nullptr || fopen_s(&file, path, mode) != 0) return File();
  return File(file);
}

bool StartsWith(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// A symbol line: "<hex address> <<name>>:" (case folded).
bool ParseSymbol(const char* line, ParameterItem& item) {
  std::string text(line);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t end = text.find(">:");
  if (text.size() < kMinSymbolLine || end == std::string::npos) return false;
  unsigned address = 0;
  char name[128] = {};
  if (std::sscanf(text.substr(0, end).c_str(), "%x <%127s", &address, name) != 2) return false;
  item.address = address;
  item.offset = address - kParameterBase;
  item.size = 0;
  item.name = name;
  return true;
}

bool ReadListing(const char* listingPath, std::vector<ParameterItem>& items) {
  File file = Open(listingPath, "r");
  if (!file) return false;
  char line[kLineBytes];
  bool inSection = false;
  while (std::fgets(line, sizeof line, file.get()) != nullptr) {
    if (!inSection) {
      inSection = StartsWith(line, kSectionStart);
      continue;
    }
    ParameterItem item;
    if (ParseSymbol(line, item)) {
      items.push_back(std::move(item));
    } else if (StartsWith(line, kSectionEnd)) {
      break;
    }
  }
  return !items.empty();
}

bool SetSizes(std::vector<ParameterItem>& items) {
  if (items.size() < 2) return false;
  for (std::size_t i = 0; i + 1 < items.size(); ++i)
    items[i].size = items[i + 1].offset - items[i].offset;
  return true;
}

// Every item in order and inside the image's first 65536 bytes.
bool ItemsInImage(const std::vector<ParameterItem>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i + 1 < items.size() && items[i + 1].offset < items[i].offset) return false;
    if (ULONGLONG{items[i].offset} + items[i].size > kParameterImageBytes) return false;
  }
  return true;
}

bool LoadValues(const char* parameterPath, std::vector<ParameterItem>& items) {
  if (!ItemsInImage(items)) return false;
  File file = Open(parameterPath, "rb");
  if (!file) return false;
  std::vector<BYTE> image(kParameterImageBytes, 0);
  (void)std::fread(image.data(), 1, image.size(), file.get());
  for (ParameterItem& item : items)
    item.data.assign(image.begin() + item.offset, image.begin() + item.offset + item.size);
  return true;
}

// The field's value, least significant byte first; false when the item's
// data does not hold it.
bool ReadField(const ParameterItem& item, const EraseField& field, DWORD& value) {
  if (item.data.size() < field.at + field.bytes) return false;
  value = 0;
  for (DWORD i = 0; i < field.bytes; ++i) value |= DWORD{item.data[field.at + i]} << (8 * i);
  return true;
}

// One pass over the items in order: the first "drammana" that holds both
// its values gives the first two, the first "nandpara" that holds its value
// the third. Each value found is kept even when the other item is missing
// and the step fails: the parameters read are the image's own.
bool ReadEraseParameters(const std::vector<ParameterItem>& items) {
  EraseParameters& erase = EraseParameterValues();
  erase = {};
  bool dramFound = false;
  bool nandFound = false;
  for (const ParameterItem& item : items) {
    DWORD first = 0;
    DWORD second = 0;
    DWORD third = 0;
    if (!dramFound && item.name == kDramItem && ReadField(item, kFirst, first) &&
        ReadField(item, kSecond, second)) {
      erase.first = first;
      erase.second = second;
      dramFound = true;
    } else if (!nandFound && item.name == kNandItem && ReadField(item, kThird, third)) {
      erase.third = static_cast<WORD>(third);
      nandFound = true;
    }
    if (dramFound && nandFound) return true;
  }
  return false;
}

ULONGLONG LittleEndian(const std::vector<BYTE>& data) {
  ULONGLONG value = 0;
  for (std::size_t i = 0; i < data.size() && i < 8; ++i) value |= ULONGLONG{data[i]} << (8 * i);
  return value;
}

bool WriteLines(const char* outputPath, const std::vector<ParameterItem>& items) {
  File file = Open(outputPath, "w");
  if (!file) return false;
  for (const ParameterItem& item : items) {
    const char* name = item.name.c_str();
    const ULONGLONG value = LittleEndian(item.data);
    const int size = static_cast<int>(item.size);
    int written = 0;
    if (item.size == 0) continue;
    if (item.size == 1) {
      written = std::fprintf(file.get(), "0x%08x_%04d  %s: 0x%02x\n", item.address, size, name,
                             static_cast<unsigned>(value));
    } else if (item.size == 2) {
      written = std::fprintf(file.get(), "0x%08x_%04d  %s: 0x%04x\n", item.address, size, name,
                             static_cast<unsigned>(value));
    } else if (item.size <= 4) {
      written = std::fprintf(file.get(), "0x%08x_%04d  %s: 0x%08x\n", item.address, size, name,
                             static_cast<unsigned>(value));
    } else if (item.size <= 8) {
      written = std::fprintf(file.get(), "0x%08x_%04d  %s: 0x%llx\n", item.address, size, name,
                             static_cast<unsigned long long>(value));
    } else {
      std::string bytes;
      char hex[4];
      for (BYTE b : item.data) {
        std::snprintf(hex, sizeof hex, "%02X ", b);
        bytes += hex;
      }
      written = std::fprintf(file.get(), "0x%08x_%04d  %s: %s\n", item.address, size, name,
                             bytes.c_str());
    }
    if (written < 0) return false;
  }
  return std::fclose(file.release()) == 0;
}

// A listing that could not be written whole is removed.
bool WriteListing(const char* outputPath, const std::vector<ParameterItem>& items) {
  if (WriteLines(outputPath, items)) return true;
  if (outputPath != nullptr) (void)_wremove(CString(outputPath).GetString());
  return false;
}

const wchar_t* RunListing(const char* listingPath, const char* parameterPath,
                          const char* outputPath, std::vector<ParameterItem>& items) {
  if (!ReadListing(listingPath, items)) return L"Parse mapping file fail";
  if (!SetSizes(items)) return L"Get size of parameters fail";
  if (!LoadValues(parameterPath, items)) return L"Parse data of parameters fail";
  if (!ReadEraseParameters(items)) return L"Parse erase count fail";
  if (!WriteListing(outputPath, items)) return L"Write parameters to file fail";
  return nullptr;
}

}  // namespace

int ConvertParameterListing(const char* listingPath, const char* parameterPath,
                            const char* outputPath, bool zeroEraseFirst, CString& failure) {
  std::vector<ParameterItem>& items = ParameterItems();
  items.clear();
  if (zeroEraseFirst) EraseParameterValues() = {};
  const wchar_t* text = RunListing(listingPath, parameterPath, outputPath, items);
  items.clear();
  if (text == nullptr) return 1;
  failure = text;
  return 0;
}
