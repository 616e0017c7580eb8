/*
 * Reads typed fields out of nlohmann::json objects with a fallback, and writes and parses the hex,
 * GUID and byte texts used in these files. ParseNumber is the one number parser. Number calls it
 * directly, while ParseGuid and HexToBytes call it by wrapping pieces of text as "0x..." JSON
 * strings. The UTF-8 and wide conversions forward to the platform layer.
 */
#include "common/json_util.h"

#include <cstdio>
#include <cwctype>

#include "common/hex_text.h"
#include "platform/text.h"

namespace sim::json_util {

std::optional<ULONGLONG> ParseNumber(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<ULONGLONG>();
  // A negative integer wraps modulo 2^64: -1 becomes 0xFFFFFFFFFFFFFFFF.
  if (value.is_number_integer()) return static_cast<ULONGLONG>(value.get<LONGLONG>());
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  int base = 10;
  std::size_t start = 0;
  // The prefix counts only with a digit after it, so "0x" alone is read as decimal and fails at
  // the 'x'. No sign or whitespace is accepted: "-1" and " 42" both fail.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  ULONGLONG result = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // A number past 64 bits is no number here, not what is left of it.
    if (result > (~0ULL - static_cast<ULONGLONG>(digit)) / static_cast<ULONGLONG>(base))
      return std::nullopt;
    result = result * static_cast<ULONGLONG>(base) + static_cast<ULONGLONG>(digit);
  }
  return result;
}

ULONGLONG Number(const nlohmann::json& object, std::string_view key, ULONGLONG fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  // A value that is present but not a number also gives the fallback.
  return ParseNumber(*it).value_or(fallback);
}

std::string Text(const nlohmann::json& object, std::string_view key, std::string_view fallback) {
  if (!object.is_object()) return std::string(fallback);
  auto it = object.find(key);
  // Only a JSON string counts; a number under this key gives the fallback, not its text.
  if (it == object.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

std::wstring WideText(const nlohmann::json& object, std::string_view key,
                      std::wstring_view fallback) {
  if (!object.is_object()) return std::wstring(fallback);
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::wstring(fallback);
  return Widen(it->get_ref<const std::string&>());
}

bool Flag(const nlohmann::json& object, std::string_view key, bool fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

std::string Hex(ULONGLONG value, int digits) {
  char buffer[32];
  // Pads with zeros to at least `digits` upper-case digits: Hex(0x1FAB, 8) gives "0x00001FAB".
  std::snprintf(buffer, sizeof buffer, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return buffer;
}

std::wstring Widen(std::string_view utf8) { return platform::FromUtf8(utf8); }

std::string Narrow(std::wstring_view text) { return platform::ToUtf8(text); }

std::string GuidText(const GUID& guid) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return buffer;
}

std::optional<GUID> ParseGuid(std::string_view text) {
  // The braces are optional, and are stripped only when both are there around 36 characters.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
      text[23] != '-') {
    return std::nullopt;
  }
  auto field = [&](std::size_t at, std::size_t digits) -> std::optional<ULONGLONG> {
    // Parsed as "0x" followed by the field, so hex digits of either case pass and anything else
    // refuses the whole GUID.
    return ParseNumber(nlohmann::json("0x" + std::string(text.substr(at, digits))));
  };
  GUID guid{};
  auto d1 = field(0, 8), d2 = field(9, 4), d3 = field(14, 4);
  if (!d1 || !d2 || !d3) return std::nullopt;
  guid.Data1 = static_cast<DWORD>(*d1);
  guid.Data2 = static_cast<WORD>(*d2);
  guid.Data3 = static_cast<WORD>(*d3);
  // Where the eight bytes of Data4 start: two before the dash at 23, six after it.
  const std::size_t byteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    auto b = field(byteAt[i], 2);
    if (!b) return std::nullopt;
    guid.Data4[i] = static_cast<BYTE>(*b);
  }
  return guid;
}

std::string BytesToHex(const BYTE* data, std::size_t size) {
  std::string out;
  AppendHex(out, data, size);
  return out;
}

std::optional<std::string> HexToBytes(std::string_view hex) {
  std::string clean;
  for (char c : hex) {
    // Spaces, newlines and tabs are dropped anywhere, even between the two digits of a byte. Any
    // other character, such as '\r', fails as a digit below. An empty text gives empty bytes.
    if (c != ' ' && c != '\n' && c != '\t') clean.push_back(c);
  }
  if (clean.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(clean.size() / 2);
  for (std::size_t i = 0; i < clean.size(); i += 2) {
    auto value = ParseNumber(nlohmann::json("0x" + clean.substr(i, 2)));
    if (!value) return std::nullopt;
    out.push_back(static_cast<char>(*value));
  }
  return out;
}

}  // namespace sim::json_util
