// Single-byte code pages: Windows-1252 (the Western ANSI page) and 437 (the
// US OEM page). Bytes below 0x80 are ASCII; the upper half comes from a table.
#include <array>

#include "codepage_codecs.h"

namespace platform::cp {
namespace {

using HighHalf = std::array<char16_t, 128>;

// 0x80-0x9F differ from Latin-1; the five bytes Windows leaves undefined map
// to the C1 control of the same value, as Windows does. 0xA0-0xFF are Latin-1.
constexpr HighHalf MakeWindows1252() {
  // Index i holds the code point for byte 0x80 + i, the layout SingleByteCodec reads; being
  // constexpr, the whole table is built at compile time into kWindows1252.
  HighHalf table{};
  constexpr char16_t kC1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // The first 32 slots, bytes 0x80-0x9F, take kC1 in byte order.
  for (int i = 0; i < 32; ++i) table[static_cast<size_t>(i)] = kC1[i];
  // From slot 32 on, the code point equals the byte: slot 32 is byte 0xA0 and maps to U+00A0, and
  // slot 127 is byte 0xFF and maps to U+00FF.
  for (int i = 32; i < 128; ++i) table[static_cast<size_t>(i)] = static_cast<char16_t>(0x80 + i);
  return table;
}

// Entry i is the code point of byte 0x80 + i, in byte order, the same layout as the Windows-1252
// table.
constexpr HighHalf kOem437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The table is held by reference; both tables have static storage, so the reference outlives every
// codec built over them.
class SingleByteCodec final : public Codec {
 public:
  SingleByteCodec(UINT id, const HighHalf& high) : id_(id), high_(high) {}

  UINT Id() const override { return id_; }
  size_t MaxCharBytes() const override { return 1; }

  // Every byte decodes on its own, so size is not read and the result always uses one byte and
  // succeeds; the caller must still supply at least one byte.
  Decoded Decode(const BYTE* data, size_t /*size*/) const override {
    const BYTE b = data[0];
    return {b < 0x80 ? char32_t{b} : char32_t{high_[b - 0x80u]}, 1, true};
  }

  // Exact match first, then the best-fit substitute. Example: U+FF21 is in no table, so
  // BestFitFallback gives 0xFF21 - 0xFF01 + 0x21 = 0x41 and 'A' is written. Returns 0 when neither
  // fits, leaving the choice of a default to the caller.
  size_t Encode(char32_t ch, bool bestFit, char* out) const override {
    if (EncodeExact(ch, out)) return 1;
    const char32_t near = bestFit ? BestFitFallback(ch) : 0;
    return near != 0 && EncodeExact(near, out) ? 1 : 0;
  }

 private:
  // Linear search of the 128 upper entries; the first matching slot i gives byte 0x80 + i.
  bool EncodeExact(char32_t ch, char* out) const {
    if (ch < 0x80) {
      *out = static_cast<char>(ch);
      return true;
    }
    for (size_t i = 0; i < high_.size(); ++i) {
      if (high_[i] == ch) {
        *out = static_cast<char>(0x80 + i);
        return true;
      }
    }
    return false;
  }

  UINT id_;
  const HighHalf& high_;
};

constexpr HighHalf kWindows1252 = MakeWindows1252();

}  // namespace

// Built on first call as a function-local static, so its initialization is thread-safe, and the
// table it refers to is already constant-initialized by then.
const Codec& Windows1252() {
  static const SingleByteCodec codec(1252, kWindows1252);
  return codec;
}

const Codec& Oem437() {
  static const SingleByteCodec codec(437, kOem437);
  return codec;
}

// Zero means no substitute; U+0000 itself never gets here, because EncodeExact takes it as ASCII.
char32_t BestFitFallback(char32_t ch) {
  if (ch >= 0xFF01 && ch <= 0xFF5E) return ch - 0xFF01 + 0x21;  // full-width ASCII
  if (ch == 0x3000) return U' ';                                // ideographic space
  return 0;
}

}  // namespace platform::cp
