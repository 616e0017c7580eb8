/*
 * Decides whether text is a single JSON value using a hand-written recursive checker. Anything the
 * checker does not handle is passed to nlohmann::json::accept: numbers with a fraction or
 * exponent, numbers longer than 19 characters, and nesting deeper than kMaxDepth. Value, Object
 * and Array pass a non-Valid verdict straight up, so AskLibrary reaches IsJsonText from any depth.
 * Inside strings, PlainStringBytes skips runs of ordinary ASCII, and only escapes and multibyte
 * UTF-8 are checked byte by byte.
 */
#include "common/json_check.h"

#include <cstring>

#include <nlohmann/json.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sim {
namespace {

enum class Verdict { Valid, Invalid, AskLibrary };

// Deeper nesting than this goes to the library, which has no such limit.
constexpr int kMaxDepth = 64;

constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

class Checker {
 public:
  explicit Checker(std::string_view text)
      : at_(reinterpret_cast<const unsigned char*>(text.data())), end_(at_ + text.size()) {}

  Verdict Check() {
    // The library skips a leading byte-order mark, but a record's line
    // cannot carry one inside it: such a text is kept as a string.
    if (at_ != end_ && *at_ == 0xEF) return Verdict::Invalid;
    SkipSpace();
    if (const Verdict value = Value(0); value != Verdict::Valid) return value;
    SkipSpace();
    // Any non-space byte after the first complete value makes the text invalid, for example "1 2".
    return at_ == end_ ? Verdict::Valid : Verdict::Invalid;
  }

 private:
  void SkipSpace() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  bool Take(unsigned char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  // Depth rises only when entering an object or array, so scalars never count toward the limit.
  Verdict Value(int depth) {
    if (at_ == end_) return Verdict::Invalid;
    switch (*at_) {
      case '{': return Object(depth + 1);
      case '[': return Array(depth + 1);
      case '"': return String() ? Verdict::Valid : Verdict::Invalid;
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default: return Number();
    }
  }

  Verdict Object(int depth) {
    if (depth > kMaxDepth) return Verdict::AskLibrary;
    ++at_;
    SkipSpace();
    if (Take('}')) return Verdict::Valid;
    for (;;) {
      // Object keys must be strings. A missing key after a comma, as in {"a":1,}, fails here.
      if (at_ == end_ || *at_ != '"' || !String()) return Verdict::Invalid;
      SkipSpace();
      if (!Take(':')) return Verdict::Invalid;
      SkipSpace();
      if (const Verdict value = Value(depth); value != Verdict::Valid) return value;
      SkipSpace();
      if (Take('}')) return Verdict::Valid;
      if (!Take(',')) return Verdict::Invalid;
      SkipSpace();
    }
  }

  Verdict Array(int depth) {
    if (depth > kMaxDepth) return Verdict::AskLibrary;
    ++at_;
    SkipSpace();
    if (Take(']')) return Verdict::Valid;
    for (;;) {
      if (const Verdict value = Value(depth); value != Verdict::Valid) return value;
      SkipSpace();
      if (Take(']')) return Verdict::Valid;
      if (!Take(',')) return Verdict::Invalid;
      SkipSpace();
    }
  }

  Verdict Literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::memcmp(at_, word.data(), word.size()) != 0) {
      return Verdict::Invalid;
    }
    at_ += word.size();
    return Verdict::Valid;
  }

  Verdict Number() {
    const unsigned char* start = at_;
    (void)Take('-');
    if (at_ == end_ || !IsDigit(*at_)) return Verdict::Invalid;
    // After a leading 0 no further digits are taken, so "01" stops after the 0 and Check then
    // finds the 1 left over, which makes it invalid.
    if (!Take('0')) {
      while (at_ != end_ && IsDigit(*at_)) ++at_;
    }
    // A fraction or exponent goes to the library without being scanned here.
    if (at_ != end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return Verdict::AskLibrary;
    // Beyond 64 bits the library reads the number as a double.
    return at_ - start > 19 ? Verdict::AskLibrary : Verdict::Valid;
  }

  bool String() {
    ++at_;
    for (;;) {
      // The whole run of plain bytes is skipped first, and then exactly one byte is examined: a
      // quote, a backslash, a control character or a byte of 0x80 or above.
      at_ += PlainStringBytes(std::string_view(reinterpret_cast<const char*>(at_),
                                               static_cast<std::size_t>(end_ - at_)));
      if (at_ == end_) return false;
      const unsigned char c = *at_;
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        if (!Escape()) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++at_;
      } else if (!Utf8()) {
        return false;
      }
    }
  }

  // Four hex digits as a number, or -1.
  int Hex4() {
    // Hex4 advances at_ as it reads and returns -1 at the first byte that is not a hex digit.
    if (end_ - at_ < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      const unsigned char c = *at_;
      int digit = -1;
      if (IsDigit(c)) digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  bool Escape() {
    ++at_;
    if (at_ == end_) return false;
    switch (*at_++) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': return true;
      case 'u': {
        const int unit = Hex4();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;  // a lone low half
        if (unit < 0xD800 || unit > 0xDBFF) return true;
        // A high surrogate half needs its low half at once.
        if (!Take('\\') || !Take('u')) return false;
        const int low = Hex4();
        return low >= 0xDC00 && low <= 0xDFFF;
      }
      default: return false;
    }
  }

  // One well-formed UTF-8 sequence of two to four bytes (no overlong forms,
  // no surrogates, nothing beyond U+10FFFF).
  bool Utf8() {
    const unsigned char lead = *at_++;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    int following = 0;
    // C0 and C1 are excluded because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
      following = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      following = 2;
      // These bounds narrow the second byte's range. E0 needs at least A0 (no overlong forms), ED
      // at most 9F (no surrogates, so ED A0 80 fails), F0 at least 90 (no overlong forms), and F4
      // at most 8F (nothing above U+10FFFF).
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      following = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (int i = 0; i < following; ++i, ++at_) {
      if (at_ == end_ || *at_ < low || *at_ > high) return false;
      // Only the first continuation byte uses the narrowed range; the later ones accept 80..BF.
      low = 0x80;
      high = 0xBF;
    }
    return true;
  }

  const unsigned char* at_;
  const unsigned char* end_;
};

}  // namespace

// Returns how many leading bytes are printable ASCII other than the quote and backslash; the scan
// stops at the first byte that is not.
std::size_t PlainStringBytes(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0;
#if defined(__SSE2__)
  // A signed compare with 0x20 finds the control characters and every byte
  // from 0x80 at once.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    // As signed bytes, values of 0x80 and above are negative, so the single less-than-0x20 compare
    // also catches them.
    const __m128i stop =
        _mm_or_si128(_mm_cmplt_epi8(chunk, space),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
    if (const int mask = _mm_movemask_epi8(stop); mask != 0) {
      // The lowest set bit of the mask marks the first stopping byte in the chunk. For example,
      // mask 0b1000 gives at + 3.
      return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  for (; at < text.size(); ++at) {
    const unsigned char c = bytes[at];
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
  }
  return at;
}

bool IsJsonText(std::string_view text) {
  switch (Checker(text).Check()) {
    case Verdict::Valid: return true;
    case Verdict::Invalid: return false;
    case Verdict::AskLibrary: break;
  }
  // The library is asked only for texts the checker returned as AskLibrary.
  return nlohmann::json::accept(text);
}

}  // namespace sim
