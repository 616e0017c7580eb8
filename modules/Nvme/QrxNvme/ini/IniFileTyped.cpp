// CIniFile: typed getters and setters. Number texts follow the C library's
// conversions as the Windows CRT has them (32-bit unsigned long).
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>

#include "ini/IniFile.h"

namespace {

// Formatted texts and defaults fit in 2048 bytes (2047 characters).
constexpr size_t kFormatBuffer = 2048;

// Formats into a 2048-byte stack buffer; a negative result from the formatter gives an empty
// string rather than a partial text.
std::string FormatNumber(const char* format, ...) {
  char buffer[kFormatBuffer] = {};
  va_list args;
  va_start(args, format);
  // The reported length leaves out the terminator, so the string is built from exactly the
  // formatted characters.
  const int length = vsprintf_s(buffer, kFormatBuffer, format, args);
  va_end(args);
  return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
}

// A number text as strtoul with base 0 reads it: white space, an optional
// sign, 0x/0X hexadecimal, 0 octal, else decimal; digits stop at the first
// non-digit; no digit gives 0. The magnitude stops at 2^64-1.
struct NumberText {
  bool negative = false;
  // Saturates at ULLONG_MAX when strtoull reports an overflow.
  unsigned long long magnitude = 0;
};

// The sign is consumed here so strtoull never sees it, and a digit must follow at once. For "
// -0x10", the space is skipped and the minus is noted, so base 0 reads 16. For "- 5" or "abc", the
// result is negative false with magnitude 0.
NumberText ReadNumberText(const std::string& text) {
  NumberText number;
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return {};
  // Cleared first so a stale ERANGE left by an earlier call is not taken for an overflow.
  errno = 0;
  number.magnitude = std::strtoull(text.c_str() + at, nullptr, 0);
  if (errno == ERANGE) number.magnitude = ULLONG_MAX;
  return number;
}

// strtoul as the Windows CRT has it (32-bit unsigned long): a minus negates
// modulo 2^32, and a magnitude past 32 bits gives 0xFFFFFFFF.
DWORD StrToULong32(const std::string& text) {
  // For "-1", magnitude 1 is negated modulo 2^32 to give 0xFFFFFFFF. Any magnitude past 32 bits
  // gives 0xFFFFFFFF whatever the sign, so "-4294967296" does too.
  const NumberText number = ReadNumberText(text);
  if (number.magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  const auto value = static_cast<DWORD>(number.magnitude);
  return number.negative ? static_cast<DWORD>(0u - value) : value;
}

// The literal "0x" must open the text exactly, with no leading space and no "0X"; any other text
// leaves 0. The unsigned bits are returned as int, so "0xffffffff" gives -1.
int ReadHex(const std::string& text) {
  unsigned int value = 0;
  (void)sscanf_s(text.c_str(), "0x%x", &value);
  return static_cast<int>(value);
}

}  // namespace

int CIniFile::GetValueInt(const std::string& section, const std::string& entry,
                          int defaultValue) const {
  return GetValueInt(SectionIndex(section), entry, defaultValue);
}

// The default goes through the same "%d" text and parsing, so -5 becomes "-5", then 0xFFFFFFFB,
// then -5 again. A stored "3000000000" gives -1294967296.
int CIniFile::GetValueInt(int sectionIndex, const std::string& entry, int defaultValue) const {
  return static_cast<int>(
      StrToULong32(GetValue(sectionIndex, entry, FormatNumber("%d", defaultValue))));
}

// Clamps to the long long range. "-9223372036854775808" has magnitude 2^63 and gives LLONG_MIN,
// which is its exact value.
long long CIniFile::WholeNumber(const std::string& text) {
  const NumberText number = ReadNumberText(text);
  if (number.negative) {
    return number.magnitude > static_cast<unsigned long long>(LLONG_MAX)
               ? LLONG_MIN
               : -static_cast<long long>(number.magnitude);
  }
  return number.magnitude > static_cast<unsigned long long>(LLONG_MAX)
             ? LLONG_MAX
             : static_cast<long long>(number.magnitude);
}

int CIniFile::GetValueHex(const std::string& section, const std::string& entry,
                          int defaultValue) const {
  return GetValueHex(SectionIndex(section), entry, defaultValue);
}

int CIniFile::GetValueHex(int sectionIndex, const std::string& entry, int defaultValue) const {
  // The default is written with the "0x" prefix so it passes ReadHex's prefix match and comes back
  // unchanged.
  return ReadHex(GetValue(sectionIndex, entry, FormatNumber("0x%x", defaultValue)));
}

double CIniFile::GetValueFloat(const std::string& section, const std::string& entry,
                               double defaultValue) const {
  // The default passes through "%f" text, so it keeps six decimals and a default of 1e-7 reads
  // back as 0.0. A text that is not a number gives 0.0.
  return std::atof(GetValue(section, entry, FormatNumber("%f", defaultValue)).c_str());
}

int CIniFile::GetValueBool(const std::string& section, const std::string& entry,
                           bool defaultValue) const {
  // The parsed int is returned as it is, so a stored "2" answers 2, not 1.
  return GetValueInt(section, entry, defaultValue ? 1 : 0);
}

int CIniFile::GetValueFormat(const std::string& section, const std::string& entry,
                             const char* format, ...) const {
  // A missing or empty entry returns 0 without scanning. Otherwise the answer is the count
  // vsscanf_s reports, and the _s form needs buffer sizes after %s and %c targets.
  const std::string value = GetValue(section, entry, "");
  if (value.empty()) return 0;
  va_list args;
  va_start(args, format);
  const int converted = vsscanf_s(value.c_str(), format, args);
  va_end(args);
  return converted;
}

bool CIniFile::SetValueInt(const std::string& section, const std::string& entry, int value,
                           bool create) {
  return SetValue(section, entry, FormatNumber("%d", value), create);
}

bool CIniFile::SetValueHex(const std::string& section, const std::string& entry, int value,
                           bool create) {
  return SetValue(section, entry, FormatNumber("0x%x", value), create);
}

bool CIniFile::SetValueFloat(const std::string& section, const std::string& entry, double value,
                             bool create) {
  // Sixteen decimals here, against the six of SetValueFloat6.
  return SetValue(section, entry, FormatNumber("%.16f", value), create);
}

bool CIniFile::SetValueFloat6(const std::string& section, const std::string& entry, double value,
                              bool create) {
  return SetValue(section, entry, FormatNumber("%f", value), create);
}

bool CIniFile::SetValueFormat(const std::string& section, const std::string& entry,
                              const char* format, ...) {
  char buffer[kFormatBuffer] = {};
  va_list args;
  va_start(args, format);
  const int length = vsprintf_s(buffer, kFormatBuffer, format, args);
  va_end(args);
  // The formatter cuts a text that does not fit and reports -1: refuse it.
  if (length < 0) return false;
  // Unlike the other setters, this always creates the entry.
  return SetValue(section, entry, std::string(buffer, static_cast<size_t>(length)), true);
}
