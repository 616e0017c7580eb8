// UTF-8 (CP_UTF8). Decoding follows the Unicode rule of maximal subparts: each
// ill-formed piece becomes one U+FFFD; overlong forms, surrogates and values
// above U+10FFFF are ill-formed.
#include "codepage_codecs.h"

namespace platform::cp {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// True for bytes of the form 10xxxxxx, the only form a non-lead byte may take.
bool IsContinuation(BYTE b) { return (b & 0xC0) == 0x80; }

class Utf8Codec final : public Codec {
 public:
  // 65001 is the value of CP_UTF8 that FindCodec and EncodeOrDefault compare against.
  UINT Id() const override { return 65001; }
  size_t MaxCharBytes() const override { return 4; }

  // data[0] is always read, so size must be at least 1. Bytes 0x80-0xC1 and 0xF5-0xFF cannot start
  // a sequence and give one U+FFFD for one byte. Example: E2 82 AC builds 0x02, then 0x82, then
  // 0x20AC.
  Decoded Decode(const BYTE* data, size_t size) const override {
    const BYTE lead = data[0];
    if (lead < 0x80) return {lead, 1, true};
    size_t length = 0;
    BYTE secondLow = 0x80, secondHigh = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
      if (lead == 0xE0) secondLow = 0xA0;   // no overlong forms
      if (lead == 0xED) secondHigh = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
      if (lead == 0xF0) secondLow = 0x90;
      if (lead == 0xF4) secondHigh = 0x8F;  // nothing above U+10FFFF
    } else {
      return {kReplacement, 1, false};
    }
    // Only the second byte has a narrowed range; later bytes need only be continuations. On a
    // failure the i bytes already accepted count as one ill-formed piece, so E0 80 yields U+FFFD
    // for E0 alone, and 80 becomes its own U+FFFD on the next call.
    for (size_t i = 1; i < length; ++i) {
      if (i >= size) return {kReplacement, i, false};
      const BYTE b = data[i];
      const bool fits = (i == 1) ? (b >= secondLow && b <= secondHigh) : IsContinuation(b);
      if (!fits) return {kReplacement, i, false};
      value = (value << 6) | (b & 0x3F);
    }
    return {value, length, true};
  }

  // Every Unicode scalar value is representable, so bestFit is ignored; a return of 0 marks only
  // surrogates and values above U+10FFFF, for which EncodeOrDefault writes U+FFFD instead.
  size_t Encode(char32_t ch, bool /*bestFit*/, char* out) const override {
    if (ch >= 0xD800 && ch <= 0xDFFF) return 0;
    if (ch < 0x80) {
      out[0] = static_cast<char>(ch);
      return 1;
    }
    // Example: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    if (ch < 0x800) {
      out[0] = static_cast<char>(0xC0 | (ch >> 6));
      out[1] = static_cast<char>(0x80 | (ch & 0x3F));
      return 2;
    }
    if (ch < 0x10000) {
      out[0] = static_cast<char>(0xE0 | (ch >> 12));
      out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (ch & 0x3F));
      return 3;
    }
    if (ch <= 0x10FFFF) {
      out[0] = static_cast<char>(0xF0 | (ch >> 18));
      out[1] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
      out[2] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      out[3] = static_cast<char>(0x80 | (ch & 0x3F));
      return 4;
    }
    return 0;
  }
};

}  // namespace

const Codec& Utf8() {
  static const Utf8Codec codec;
  return codec;
}

}  // namespace platform::cp
