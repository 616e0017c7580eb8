// The platform's own text conversions: ANSI code page, UTF-16LE for text that
// leaves the process, UTF-8 for JSON.
#include "platform/text.h"

#include "codepage_codecs.h"
#include "win/strings.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A code point outside the Unicode range, or one in the surrogate block, is not a character on its
// own.
bool IsCharacter(char32_t ch) { return ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF); }

// Each wchar_t here holds a whole code point, as FromUtf16Le shows by storing values above 0xFFFF
// in one element.
std::wstring Decode(const cp::Codec& codec, std::string_view text) {
  std::wstring result;
  result.reserve(text.size());
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
  // Each step decodes one character at the current offset and advances by the byte count the codec
  // reports.
  for (size_t at = 0; at < text.size();) {
    const cp::Decoded decoded = codec.Decode(bytes + at, text.size() - at);
    result.push_back(static_cast<wchar_t>(decoded.ch));
    at += decoded.used;
  }
  return result;
}

std::string Encode(const cp::Codec& codec, std::wstring_view text) {
  std::string result;
  result.reserve(text.size());
  for (wchar_t ch : text) {
    char bytes[4];
    // Each character is encoded into up to 4 bytes, and only the returned count is appended.
    result.append(bytes, cp::EncodeOrDefault(codec, static_cast<char32_t>(ch), bytes));
  }
  return result;
}

void PushUnit(std::vector<BYTE>& out, char32_t unit) {
  // The low byte is written first (little-endian); for example, 0x00E9 becomes E9 00.
  out.push_back(static_cast<BYTE>(unit & 0xFF));
  out.push_back(static_cast<BYTE>((unit >> 8) & 0xFF));
}

}  // namespace

std::wstring AnsiToWide(std::string_view text) { return Decode(cp::AnsiCodec(), text); }

std::string WideToAnsi(std::wstring_view text) { return Encode(cp::AnsiCodec(), text); }

std::string ToUtf8(std::wstring_view text) { return Encode(cp::Utf8(), text); }

std::wstring FromUtf8(std::string_view text) { return Decode(cp::Utf8(), text); }

std::vector<BYTE> ToUtf16Le(std::wstring_view text) {
  std::vector<BYTE> out;
  out.reserve(text.size() * 2);
  for (wchar_t wide : text) {
    char32_t ch = static_cast<char32_t>(wide);
    // Surrogates and values above 0x10FFFF become U+FFFD before encoding.
    if (!IsCharacter(ch)) ch = kReplacement;
    if (ch >= 0x10000) {
      ch -= 0x10000;
      // For example, U+1F600 becomes 0xF600 after subtraction, so the high unit is 0xD800 + 0x3D =
      // 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
      PushUnit(out, 0xD800 + (ch >> 10));
      PushUnit(out, 0xDC00 + (ch & 0x3FF));
    } else {
      PushUnit(out, ch);
    }
  }
  return out;
}

std::wstring FromUtf16Le(const BYTE* data, size_t bytes) {
  std::wstring result;
  if (data == nullptr) return result;
  // An odd trailing byte is dropped.
  const size_t units = bytes / 2;
  auto unitAt = [data](size_t i) {
    return static_cast<char32_t>(data[2 * i] | (data[2 * i + 1] << 8));
  };
  for (size_t i = 0; i < units; ++i) {
    const char32_t unit = unitAt(i);
    // A high surrogate combines only with a following low surrogate; for example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        result.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        ++i;
        continue;
      }
    }
    // An unpaired high or low surrogate becomes U+FFFD.
    result.push_back(
        static_cast<wchar_t>((unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit));
  }
  return result;
}

}  // namespace platform
