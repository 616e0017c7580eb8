/*
 * Writes hex digits straight into the grown string. An SSE2 loop converts sixteen bytes per step
 * and the scalar loop handles the tail, and both produce the same text.
 */
#include "common/hex_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sim {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

#if defined(__SSE2__)
// Sixteen nibbles (one a byte) as their digits.
__m128i Digits(__m128i nibbles) {
  // Nibbles above 9 get 'a'-'0'-10 added on top of '0'. For example, 0xB becomes '0'+11+39, which
  // is 'b'.
  const __m128i letters =
      _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
  return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
}
#endif

}  // namespace

void AppendHex(std::string& out, const BYTE* data, std::size_t size) {
  const std::size_t at = out.size();
  out.resize(at + size * 2);
  char* text = out.data() + at;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(0x0F);
  for (; i + 16 <= size; i += 16, text += 32) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    // The 16-bit shift moves bits across byte lanes, and the mask removes them. Interleaving high
    // before low puts each byte's high digit first, so 0x3F gives "3f".
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low);
    const __m128i lowNibbles = _mm_and_si128(bytes, low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text), Digits(_mm_unpacklo_epi8(high, lowNibbles)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 16),
                     Digits(_mm_unpackhi_epi8(high, lowNibbles)));
  }
#endif
  for (; i < size; ++i) {
    *text++ = kDigits[data[i] >> 4];
    *text++ = kDigits[data[i] & 0xF];
  }
}

}  // namespace sim
