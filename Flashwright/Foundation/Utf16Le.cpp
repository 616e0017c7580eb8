/*
 * Converts wide text to little-endian UTF-16 bytes and back, handling surrogate pairs whether
 * wchar_t is 16 or 32 bits; both functions keep no state between calls.
 */
#include "Utf16Le.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

bool IsCharacter(char32_t ch) { return ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF); }

// Writes one 16-bit unit low byte first, so unit 0x00E9 becomes the bytes E9 00.
void PushUnit(std::vector<BYTE>& out, char32_t unit) {
  out.push_back(static_cast<BYTE>(unit & 0xFF));
  out.push_back(static_cast<BYTE>((unit >> 8) & 0xFF));
}

}  // namespace

std::vector<BYTE> WideToUtf16Le(std::wstring_view text) {
  std::vector<BYTE> out;
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    auto ch = static_cast<char32_t>(text[i]);
    // Where WCHAR is 16 bits the text is UTF-16 already: a pair stands for
    // one character.
    if (kWideIsUtf16 && ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      PushUnit(out, ch);
      PushUnit(out, static_cast<char32_t>(text[++i]));
      continue;
    }
    if (!IsCharacter(ch)) ch = kReplacement;
    // Only reachable where wchar_t is 32 bits: U+1F600 leaves 0xF600 after the subtraction, giving
    // units 0xD83D and 0xDE00.
    if (ch >= 0x10000) {
      ch -= 0x10000;
      PushUnit(out, 0xD800 + (ch >> 10));
      PushUnit(out, 0xDC00 + (ch & 0x3FF));
    } else {
      PushUnit(out, ch);
    }
  }
  return out;
}

std::wstring Utf16LeToWide(const BYTE* data, size_t bytes) {
  std::wstring result;
  if (data == nullptr) return result;
  // An odd trailing byte falls out of this division and is never read.
  const size_t units = bytes / 2;
  auto unitAt = [data](size_t i) {
    return static_cast<char32_t>(data[2 * i] | (data[2 * i + 1] << 8));
  };
  for (size_t i = 0; i < units; ++i) {
    const char32_t unit = unitAt(i);
    // A high surrogate in the last unit, or one followed by a unit that is not a low surrogate,
    // falls through to the replacement below.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        if (kWideIsUtf16) {
          result.push_back(static_cast<wchar_t>(unit));
          result.push_back(static_cast<wchar_t>(low));
        } else {
          // The units D83D DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          result.push_back(
              static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        }
        ++i;
        continue;
      }
    }
    result.push_back(
        static_cast<wchar_t>((unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit));
  }
  return result;
}
