// The code pages the platform converts, one codec each, behind one interface
// that MultiByteToWideChar, WideCharToMultiByte, the formatter and the text
// helpers share.
#pragma once

#include <cstddef>

#include "win/types.h"

namespace platform::cp {

struct Decoded {
  char32_t ch;  // the character, or the page's replacement when !valid
  size_t used;  // bytes consumed, at least 1
  bool valid;
};

class Codec {
 public:
  virtual ~Codec() = default;
  [[nodiscard]] virtual UINT Id() const = 0;
  // Longest byte sequence of one character.
  [[nodiscard]] virtual size_t MaxCharBytes() const = 0;
  // Decodes the character at data; size (>= 1) bytes are readable.
  [[nodiscard]] virtual Decoded Decode(const BYTE* data, size_t size) const = 0;
  // Encodes one character into out (room for MaxCharBytes()); returns the
  // byte count, 0 when the page has no bytes for it. With bestFit a page may
  // use a close character (a full-width letter as the plain one).
  [[nodiscard]] virtual size_t Encode(char32_t ch, bool bestFit, char* out) const = 0;
  // The byte(s) that stand for a character the page lacks.
  [[nodiscard]] virtual char DefaultChar() const { return '?'; }
};

// Concrete codecs.
[[nodiscard]] const Codec& Windows1252();
[[nodiscard]] const Codec& Oem437();
[[nodiscard]] const Codec& Gbk936();
[[nodiscard]] const Codec& Utf8();

// CP_ACP, CP_OEMCP and CP_THREAD_ACP resolved to the machine's pages; other
// values unchanged.
[[nodiscard]] UINT ResolveCodePage(UINT codePage);
// The codec for a code page (after resolving); nullptr for an unknown page.
[[nodiscard]] const Codec* FindCodec(UINT codePage);

// The codec of the machine's ANSI code page.
[[nodiscard]] const Codec& AnsiCodec();

// A plain character close to ch that single-byte pages may use instead
// (full-width ASCII forms); 0 when there is none.
[[nodiscard]] char32_t BestFitFallback(char32_t ch);

// Encoded text of one character through a codec: the page's bytes, or the
// default character when the page lacks it (with best fit).
size_t EncodeOrDefault(const Codec& codec, char32_t ch, char* out);

}  // namespace platform::cp
