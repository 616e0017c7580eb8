// The Windows-style printf engine, one template for the wide and the narrow
// formatter. Numeric fields come from format_numbers; text arguments of the
// other width pass through the machine's ANSI code page.
#include "platform/format.h"

#include <climits>
#include <cstring>
#include <cwchar>

#include "codepage_codecs.h"
#include "format_directive.h"
#include "format_numbers.h"

namespace platform {
namespace {

using fmt::ArgSize;
using fmt::Spec;

// strnlen and wcsnlen read at most limit units, so a precision limit is honoured without reading
// past it.
size_t BoundedLength(const char* text, size_t limit) { return strnlen(text, limit); }
size_t BoundedLength(const wchar_t* text, size_t limit) { return wcsnlen(text, limit); }

// Narrow text (up to NUL, at most maxChars characters decoded) as wide text.
std::wstring NarrowToWide(const char* text, size_t maxChars) {
  // The codec is fetched on each call, so a later SetAnsiCodePage applies to the next conversion.
  const cp::Codec& codec = cp::AnsiCodec();
  std::wstring result;
  const BYTE* p = reinterpret_cast<const BYTE*>(text);
  while (*p != 0 && result.size() < maxChars) {
    // Passing only the bytes up to the next NUL, capped at one character's maximum, keeps the
    // decoder from reading past the string's end.
    const size_t available = strnlen(reinterpret_cast<const char*>(p), codec.MaxCharBytes());
    const cp::Decoded decoded = codec.Decode(p, available);
    result.push_back(static_cast<wchar_t>(decoded.ch));
    // p moves by the bytes the decoder reports as used, so maxChars counts output characters, not
    // input bytes.
    p += decoded.used;
  }
  return result;
}

// Wide text (up to NUL) as narrow text of at most maxBytes bytes; a character
// whose bytes would not fit whole is left out.
std::string WideToNarrow(const wchar_t* text, size_t maxBytes) {
  const cp::Codec& codec = cp::AnsiCodec();
  std::string result;
  for (; *text != 0; ++text) {
    char bytes[4];
    // Characters the page cannot encode become the codec's default character or U+FFFD rather than
    // being dropped.
    const size_t length = cp::EncodeOrDefault(codec, static_cast<char32_t>(*text), bytes);
    // Stops at the first character that would overflow, so no later, shorter character is squeezed
    // in after the gap.
    if (result.size() + length > maxBytes) break;
    result.append(bytes, length);
  }
  return result;
}

template <typename CharT>
class Formatter {
 public:
  // va_copy gives the formatter its own list, which the destructor ends; copying is deleted
  // because a second va_list would need its own va_copy.
  Formatter(std::basic_string<CharT>& out, va_list args) : out_(out) { va_copy(args_, args); }
  ~Formatter() { va_end(args_); }
  Formatter(const Formatter&) = delete;
  Formatter& operator=(const Formatter&) = delete;

  bool Run(const CharT* format) {
    // Literal characters are copied as they are; each '%' starts a directive whose parse, star
    // arguments and conversion must all succeed, and the first failure ends formatting.
    for (const CharT* p = format; *p != 0;) {
      if (*p != CharT('%')) {
        out_.push_back(*p++);
        continue;
      }
      ++p;
      Spec spec;
      // Order matters: star width and precision are read from the list before the conversion's own
      // argument, matching their order in the call.
      if (!fmt::ParseSpec(p, spec) || !TakeStarArguments(spec) || !Convert(spec)) return false;
    }
    return true;
  }

 private:
  static constexpr bool kWide = sizeof(CharT) == sizeof(wchar_t);

  bool TakeStarArguments(Spec& spec) {
    if (spec.widthFromArg) {
      const int width = va_arg(args_, int);
      // -INT_MIN does not fit in an int, so this width is refused. A negative width means left
      // alignment: -5 gives width 5, left aligned.
      if (width == INT_MIN) return false;
      if (width < 0) spec.leftAlign = true;
      spec.width = width < 0 ? -width : width;
    }
    if (spec.precisionFromArg) {
      const int precision = va_arg(args_, int);
      // A negative star precision means no precision at all, stored as -1.
      spec.precision = precision < 0 ? -1 : precision;
    }
    return true;
  }

  bool Convert(const Spec& spec) {
    switch (spec.conversion) {
      case '%': out_.push_back(CharT('%')); return true;
      case 'd':
      case 'i': return ConvertSigned(spec);
      case 'u':
      case 'o':
      case 'x':
      case 'X': return ConvertUnsigned(spec);
      case 'p': return ConvertPointer(spec);
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A': return ConvertFloating(spec);
      case 's':
      case 'S':
      case 'c':
      case 'C': return ConvertText(spec);
      default:  // %n is refused like any unknown conversion
        return false;
    }
  }

  bool ConvertSigned(const Spec& spec) {
    long long value = 0;
    switch (spec.size) {
      // Small types arrive promoted to int and are narrowed back: 300 with kChar becomes 44.
      case ArgSize::kChar: value = static_cast<signed char>(va_arg(args_, int)); break;
      case ArgSize::kShort: value = static_cast<short>(va_arg(args_, int)); break;
      case ArgSize::kDefault:
      case ArgSize::kLong:
      // kLong reads an int, matching the 32-bit long of Windows.
      case ArgSize::kInt32: value = va_arg(args_, int); break;
      case ArgSize::kLongLong:
      case ArgSize::kPointer: value = va_arg(args_, long long); break;
      default: return false;
    }
    // A wide marker has no meaning for integers and fails the whole call.
    if (spec.wideMarker) return false;
    const bool negative = value < 0;
    // Unsigned negation keeps LLONG_MIN correct, where -value would overflow.
    const unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                                  : static_cast<unsigned long long>(value);
    AppendAscii(fmt::FormatInteger(spec, magnitude, negative));
    return true;
  }

  bool ConvertUnsigned(const Spec& spec) {
    unsigned long long value = 0;
    switch (spec.size) {
      case ArgSize::kChar: value = static_cast<unsigned char>(va_arg(args_, unsigned)); break;
      case ArgSize::kShort: value = static_cast<unsigned short>(va_arg(args_, unsigned)); break;
      case ArgSize::kDefault:
      case ArgSize::kLong:
      case ArgSize::kInt32: value = va_arg(args_, unsigned); break;
      case ArgSize::kLongLong:
      case ArgSize::kPointer: value = va_arg(args_, unsigned long long); break;
      default: return false;
    }
    if (spec.wideMarker) return false;
    AppendAscii(fmt::FormatInteger(spec, value, false));
    return true;
  }

  // %p: all 16 hex digits of the 64-bit pointer, upper case, no prefix.
  bool ConvertPointer(Spec spec) {
    if (spec.wideMarker || spec.size == ArgSize::kLongDouble) return false;
    const auto value = reinterpret_cast<uintptr_t>(va_arg(args_, void*));
    // The precision asks FormatInteger for sizeof(void*) * 2 digits, 16 on a 64-bit build.
    spec.precision = static_cast<int>(sizeof(void*) * 2);
    AppendAscii(fmt::FormatInteger(spec, value, false));
    return true;
  }

  bool ConvertFloating(const Spec& spec) {
    double value = 0;
    switch (spec.size) {
      case ArgSize::kDefault:
      case ArgSize::kLong: value = va_arg(args_, double); break;
      // long double is narrowed to double before formatting.
      case ArgSize::kLongDouble: value = static_cast<double>(va_arg(args_, long double)); break;
      default: return false;
    }
    if (spec.wideMarker) return false;
    AppendAscii(fmt::FormatFloating(spec, value));
    return true;
  }

  bool ConvertText(const Spec& spec) {
    const bool upper = spec.conversion == 'S' || spec.conversion == 'C';
    bool wideArgument = false;
    switch (spec.size) {
      // Without a size, the plain conversion takes the formatter's own width and the upper-case
      // one the other: in the wide formatter %s reads wchar_t text and %S char text. h forces
      // narrow and l forces wide.
      case ArgSize::kDefault: wideArgument = (kWide != upper); break;
      case ArgSize::kShort: wideArgument = false; break;
      case ArgSize::kLong: wideArgument = true; break;
      default: return false;
    }
    std::basic_string<CharT> text;
    if (spec.conversion == 'c' || spec.conversion == 'C') {
      text = CharacterText(wideArgument);
    } else {
      text = StringText(wideArgument, spec.precision);
    }
    const size_t width = static_cast<size_t>(spec.width);
    // Width counts output units after conversion, so a two-byte character counts as two in the
    // narrow formatter.
    const size_t fill = width > text.size() ? width - text.size() : 0;
    // The Windows runtime pads text with zeros too when asked to.
    const CharT pad = (spec.zeroPad && !spec.leftAlign) ? CharT('0') : CharT(' ');
    if (!spec.leftAlign) out_.append(fill, pad);
    out_ += text;
    // Left alignment always pads with spaces after the text.
    if (spec.leftAlign) out_.append(fill, CharT(' '));
    return true;
  }

  // One character; a NUL character is written like any other.
  std::basic_string<CharT> CharacterText(bool wideArgument) {
    const int raw = va_arg(args_, int);
    // A NUL is emitted directly, since converting it as a string would stop at the terminator and
    // give nothing.
    if (raw == 0 || wideArgument == kWide)
      return std::basic_string<CharT>(1, static_cast<CharT>(raw));
    if (wideArgument) {
      const wchar_t ch[2] = {static_cast<wchar_t>(raw), 0};
      // A character of the other width goes through the ANSI code page like a one-character
      // string.
      return Same(ch, SIZE_MAX);
    }
    const char ch[2] = {static_cast<char>(raw), 0};
    return Same(ch, SIZE_MAX);
  }

  std::basic_string<CharT> StringText(bool wideArgument, int precision) {
    // A negative precision means no limit; otherwise it caps output units: bytes for narrow
    // output, characters decoded for wide output.
    const size_t limit = precision < 0 ? SIZE_MAX : static_cast<size_t>(precision);
    if (wideArgument) {
      const wchar_t* text = va_arg(args_, const wchar_t*);
      // A null pointer prints "(null)" instead of being read.
      return Same(text != nullptr ? text : L"(null)", limit);
    }
    const char* text = va_arg(args_, const char*);
    return Same(text != nullptr ? text : "(null)", limit);
  }

  // Text of either width as the output's width, at most limit output units.
  static std::basic_string<CharT> Same(const wchar_t* text, size_t limit) {
    // if constexpr picks the branch at compile time, so only the conversion this output width
    // needs is instantiated.
    if constexpr (kWide) {
      return std::basic_string<CharT>(text, BoundedLength(text, limit));
    } else {
      return WideToNarrow(text, limit);
    }
  }
  static std::basic_string<CharT> Same(const char* text, size_t limit) {
    if constexpr (kWide) {
      return NarrowToWide(text, limit);
    } else {
      return std::basic_string<CharT>(text, BoundedLength(text, limit));
    }
  }

  // Numeric fields are ASCII, so each byte widens to one output unit without a code page.
  void AppendAscii(const std::string& field) { out_.append(field.begin(), field.end()); }

  std::basic_string<CharT>& out_;
  va_list args_;
};

template <typename CharT>
int FormatInto(std::basic_string<CharT>& out, const CharT* format, va_list args) {
  // Clearing first means every failure path, including a null format, leaves out empty.
  out.clear();
  if (format == nullptr) return -1;
  bool ok = false;
  // The formatter lives inside the try, so its destructor ends the va_list copy even when an
  // exception leaves Run.
  try {
    Formatter<CharT> formatter(out, args);
    ok = formatter.Run(format);
  } catch (...) {  // out of memory: reported like any failure
    ok = false;
  }
  // The length must fit the int return value; longer output counts as a failure too.
  if (!ok || out.size() > static_cast<size_t>(INT_MAX)) {
    out.clear();
    return -1;
  }
  return static_cast<int>(out.size());
}

}  // namespace

int FormatV(std::wstring& out, const wchar_t* format, va_list args) {
  return FormatInto(out, format, args);
}

int FormatV(std::string& out, const char* format, va_list args) {
  return FormatInto(out, format, args);
}

std::wstring FormatW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  // The count is dropped: on failure the string comes back empty.
  std::wstring out;
  (void)FormatV(out, format, args);
  va_end(args);
  return out;
}

std::string FormatA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out;
  (void)FormatV(out, format, args);
  va_end(args);
  return out;
}

}  // namespace platform
