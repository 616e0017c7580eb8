// The Windows-style scanner (sscanf_s, swscanf_s), one template for both
// widths. Sizes follow Windows: %ld/%lx store 32 bits, %I64d/%lld 64 bits;
// %c, %s and %[ take a buffer size (unsigned, in characters) after the
// pointer, and a field that does not fit ends the scan with an empty buffer.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <string>
#include <vector>

#include "format_directive.h"
#include "platform/text.h"
#include "win/strings.h"

namespace platform {
namespace {

using fmt::ArgSize;

template <typename CharT>
bool IsSpace(CharT c) {
  // Space plus tab through carriage return.
  return c == CharT(' ') || (c >= CharT('\t') && c <= CharT('\r'));
}

template <typename CharT>
int DigitValue(CharT c) {
  if (c >= CharT('0') && c <= CharT('9')) return static_cast<int>(c - CharT('0'));
  if (c >= CharT('a') && c <= CharT('z')) return static_cast<int>(c - CharT('a')) + 10;
  if (c >= CharT('A') && c <= CharT('Z')) return static_cast<int>(c - CharT('A')) + 10;
  // 99 lies above any base, so the callers' DigitValue < base test rejects non-digits as well;
  // letters of either case give 10-35.
  return 99;
}

template <typename CharT>
CharT LowerAscii(CharT c) {
  // Folds only A-Z, which is enough to match the x of 0x, the e of an exponent and the lowercase
  // words inf and nan.
  return (c >= CharT('A') && c <= CharT('Z')) ? static_cast<CharT>(c + 32) : c;
}

// The members of a %[...] set.
template <typename CharT>
class ScanSet {
 public:
  // Parses the set; p points behind the '['. False when the ']' is missing.
  bool Parse(const CharT*& p) {
    if (*p == CharT('^')) {
      negated_ = true;
      ++p;
    }
    if (*p == CharT(']')) {  // a ']' right at the start is a member
      AddRange(*p, *p);
      ++p;
    }
    for (; *p != CharT(']'); ++p) {
      if (*p == 0) return false;
      // x-y forms a range only when a real bound follows the dash, so a dash right before ']' is a
      // member; reversed bounds such as z-a are swapped by AddRange.
      if (p[1] == CharT('-') && p[2] != CharT(']') && p[2] != 0) {
        AddRange(p[0], p[2]);
        p += 2;
      } else {
        AddRange(*p, *p);
      }
    }
    ++p;
    return true;
  }

  bool Contains(CharT c) const {
    bool member = false;
    // With ^ the answer flips, so [^,] accepts anything but a comma.
    for (const auto& [low, high] : ranges_) member = member || (c >= low && c <= high);
    return member != negated_;
  }

 private:
  void AddRange(CharT a, CharT b) { ranges_.emplace_back(std::min(a, b), std::max(a, b)); }
  std::vector<std::pair<CharT, CharT>> ranges_;
  bool negated_ = false;
};

enum class Outcome { kStored, kMatchingFailure, kInputFailure };

struct FieldSpec {
  bool suppress = false;
  size_t width = 0;  // 0: no limit
  ArgSize size = ArgSize::kDefault;
  bool wideMarker = false;
  int conversion = 0;
};

template <typename CharT>
class Scanner {
 public:
  // Reads through its own va_copy, released by the destructor; each stored field consumes its
  // pointers in format order.
  Scanner(const CharT* input, va_list args) : in_(input), start_(input) { va_copy(args_, args); }
  ~Scanner() { va_end(args_); }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Walks format and input in step: format whitespace skips any amount of input whitespace,
  // including none, literals and %% must match the next input character, and each directive is
  // parsed and converted. Returns the stored count, or EOF as Result decides.
  int Run(const CharT* format) {
    for (const CharT* p = format; *p != 0;) {
      if (IsSpace(*p)) {
        while (IsSpace(*p)) ++p;
        SkipSpace();
        continue;
      }
      if (*p != CharT('%') || p[1] == CharT('%')) {
        // For %% p moves onto the second %, which is the character to match.
        const CharT literal = (*p == CharT('%')) ? *++p : *p;
        ++p;
        // Input ending at a literal is an input failure, so sscanf_s("", "x") returns EOF.
        if (*in_ == 0) return Result(Outcome::kInputFailure);
        if (*in_ != literal) return Result(Outcome::kMatchingFailure);
        ++in_;
        continue;
      }
      ++p;
      FieldSpec field;
      ScanSet<CharT> set;
      if (!ParseField(p, field, set)) return Result(Outcome::kMatchingFailure);
      const Outcome outcome = Convert(field, set);
      if (outcome != Outcome::kStored) return Result(outcome);
    }
    return assigned_;
  }

 private:
  static constexpr bool kWide = sizeof(CharT) == sizeof(wchar_t);

  int Result(Outcome outcome) const {
    // "12" with "%d %d" returns 1, since the first field took input, while "" with "%d" returns
    // EOF.
    return (outcome == Outcome::kInputFailure && !converted_) ? EOF : assigned_;
  }

  void SkipSpace() {
    while (IsSpace(*in_)) ++in_;
  }

  static bool ParseField(const CharT*& p, FieldSpec& field, ScanSet<CharT>& set) {
    if (*p == CharT('*')) {
      field.suppress = true;
      ++p;
    }
    int width = 0;
    // A width that overflows int fails the directive; 0 means unlimited.
    if (!fmt::ReadNumber(p, width)) return false;
    field.width = static_cast<size_t>(width);
    fmt::ParseSizePrefix(p, field.size, field.wideMarker);
    if (*p == 0) return false;
    field.conversion = static_cast<int>(*p++);
    // Only [ has a tail, the set, parsed here so p ends past the ']'.
    return field.conversion != '[' || set.Parse(p);
  }

  Outcome Convert(const FieldSpec& field, const ScanSet<CharT>& set) {
    const int c = field.conversion;
    if (c == 'n') {
      // %n does not skip whitespace and does not count as an assignment.
      if (!field.suppress) StoreInteger(field.size, static_cast<unsigned long long>(in_ - start_));
      return Outcome::kStored;
    }
    // c and [ take whitespace as data, so only the others skip it.
    if (c != 'c' && c != '[') SkipSpace();
    if (*in_ == 0) return Outcome::kInputFailure;
    switch (c) {
      case 'd': return ConvertInteger(field, 10);
      case 'i': return ConvertInteger(field, 0);
      case 'u': return ConvertInteger(field, 10);
      case 'o': return ConvertInteger(field, 8);
      case 'x':
      case 'X': return ConvertInteger(field, 16);
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A': return ConvertFloating(field);
      case 'c':
      case 'C':
      case 's':
      case 'S':
      case '[': return ConvertText(field, set);
      default: return Outcome::kMatchingFailure;
    }
  }

  // Takes one character when the field's width allows another.
  bool Room(size_t used, size_t width) const { return width == 0 || used < width; }

  // Sign, an optional 0 or 0x, then digits, each counted against the width. %i on "0x1A" sees the
  // x, switches to base 16 and gives 26; %i on "017" has no x, so the base becomes 8 and gives 15.
  Outcome ConvertInteger(const FieldSpec& field, int base) {
    size_t used = 0;
    bool negative = false;
    if ((*in_ == CharT('-') || *in_ == CharT('+')) && Room(used, field.width)) {
      negative = *in_ == CharT('-');
      ++in_, ++used;
    }
    bool digits = false;
    if ((base == 0 || base == 16) && *in_ == CharT('0') && Room(used, field.width)) {
      // The leading 0 counts as a digit, so "0" alone converts.
      ++in_, ++used, digits = true;
      if (LowerAscii(*in_) == CharT('x') && Room(used, field.width)) {
        ++in_, ++used, base = 16;
      } else if (base == 0) {
        base = 8;
      }
    }
    if (base == 0) base = 10;
    unsigned long long value = 0;
    while (Room(used, field.width) && DigitValue(*in_) < base) {
      value = value * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(*in_));
      ++in_, ++used, digits = true;
    }
    if (!digits) return Outcome::kMatchingFailure;
    converted_ = true;
    if (field.suppress) return Outcome::kStored;
    // A negative value is stored as its two's complement: -5 into 32 bits is 0xFFFFFFFB, which
    // reads back as -5 in an int.
    StoreInteger(field.size, negative ? 0ull - value : value);
    ++assigned_;
    return Outcome::kStored;
  }

  // L and the pointer-sized prefixes also store 64 bits; every other prefix stores 32.
  void StoreInteger(ArgSize size, unsigned long long value) {
    switch (size) {
      case ArgSize::kChar:
        *va_arg(args_, unsigned char*) = static_cast<unsigned char>(value);
        break;
      case ArgSize::kShort:
        *va_arg(args_, unsigned short*) = static_cast<unsigned short>(value);
        break;
      case ArgSize::kLongLong:
      case ArgSize::kPointer:
      case ArgSize::kLongDouble: *va_arg(args_, unsigned long long*) = value; break;
      default:
        *va_arg(args_, unsigned*) = static_cast<unsigned>(value);
        break;  // int, l (32-bit), I32
    }
  }

  // Compares against a lowercase word case-insensitively within the width; in_, used and text
  // change only on a full match.
  bool TakeWord(std::string& text, size_t& used, size_t width, const char* word) {
    const CharT* probe = in_;
    size_t count = used;
    for (const char* w = word; *w != 0; ++w, ++probe, ++count) {
      if (!Room(count, width) || LowerAscii(*probe) != CharT(*w)) return false;
    }
    text += word;
    in_ = probe;
    used = count;
    return true;
  }

  Outcome ConvertFloating(const FieldSpec& field) {
    size_t used = 0;
    bool negative = false;
    if ((*in_ == CharT('-') || *in_ == CharT('+')) && Room(used, field.width)) {
      negative = *in_ == CharT('-');
      ++in_, ++used;
    }
    std::string text;
    // "infinity" is taken whole when it fits, otherwise "inf" alone.
    if (TakeWord(text, used, field.width, "inf")) {
      (void)TakeWord(text, used, field.width, "inity");
    } else if (!TakeWord(text, used, field.width, "nan")) {
      auto takeDigits = [&] {
        while (Room(used, field.width) && *in_ >= CharT('0') && *in_ <= CharT('9')) {
          text.push_back(static_cast<char>(*in_++));
          ++used;
        }
      };
      takeDigits();
      if (*in_ == CharT('.') && Room(used, field.width)) {
        text.push_back('.');
        ++in_, ++used;
        takeDigits();
      }
      if (text.find_first_of("0123456789") == std::string::npos) return Outcome::kMatchingFailure;
      // The exponent counts only when a digit follows the 'e' (and its sign).
      if (LowerAscii(*in_) == CharT('e')) {
        const bool signedExponent = in_[1] == CharT('-') || in_[1] == CharT('+');
        const size_t exponentLead = signedExponent ? 2 : 1;
        const CharT firstDigit = in_[exponentLead];
        if (firstDigit >= CharT('0') && firstDigit <= CharT('9') &&
            (field.width == 0 || used + exponentLead < field.width)) {
          for (size_t i = 0; i < exponentLead; ++i, ++used)
            text.push_back(static_cast<char>(*in_++));
          takeDigits();
        }
      }
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (ec == std::errc::invalid_argument) return Outcome::kMatchingFailure;
    if (ec == std::errc::result_out_of_range) {  // as strtod: overflow gives HUGE_VAL, underflow 0
      // An exponent written with e- counts as underflow to 0, anything else as overflow.
      value = text.find("e-") != std::string::npos ? 0.0 : HUGE_VAL;
    }
    if (negative) value = -value;
    converted_ = true;
    if (field.suppress) return Outcome::kStored;
    // l stores a double, L a long double, no prefix a float.
    if (field.size == ArgSize::kLong)
      *va_arg(args_, double*) = value;
    else if (field.size == ArgSize::kLongDouble)
      *va_arg(args_, long double*) = value;
    else
      *va_arg(args_, float*) = static_cast<float>(value);
    ++assigned_;
    return Outcome::kStored;
  }

  Outcome ConvertText(const FieldSpec& field, const ScanSet<CharT>& set) {
    const int c = field.conversion;
    const bool isChar = c == 'c' || c == 'C';
    std::basic_string<CharT> text;
    if (isChar) {
      // %c takes exactly width characters (1 by default), whitespace included.
      const size_t count = field.width == 0 ? 1 : field.width;
      while (text.size() < count && *in_ != 0) text.push_back(*in_++);
      if (text.size() < count) return Outcome::kInputFailure;
    } else {
      while (Room(text.size(), field.width) && *in_ != 0 &&
             (c == '[' ? set.Contains(*in_) : !IsSpace(*in_))) {
        text.push_back(*in_++);
      }
      // An empty field is a mismatch, as with %[a-z] facing a digit.
      if (text.empty()) return Outcome::kMatchingFailure;
    }
    converted_ = true;
    if (field.suppress) return Outcome::kStored;

    bool wideTarget = false;
    switch (field.size) {
      // With no prefix s and c match the scanner's own width and S and C the other, so in
      // swscanf_s %S fills char; h forces narrow and l or w wide.
      case ArgSize::kDefault: wideTarget = kWide != (c == 'S' || c == 'C'); break;
      case ArgSize::kShort: wideTarget = false; break;
      case ArgSize::kLong: wideTarget = true; break;
      default: return Outcome::kMatchingFailure;
    }
    void* target = va_arg(args_, void*);
    const size_t capacity = va_arg(args_, unsigned);
    // The capacity check applies to the converted text, not to the characters read.
    const bool stored = wideTarget
                            ? Store(static_cast<wchar_t*>(target), capacity, Wide(text), !isChar)
                            : Store(static_cast<char*>(target), capacity, Narrow(text), !isChar);
    if (!stored) return Outcome::kMatchingFailure;
    ++assigned_;
    return Outcome::kStored;
  }

  static std::wstring Wide(const std::basic_string<CharT>& text) {
    if constexpr (kWide)
      return text;
    else
      return AnsiToWide(text);
  }
  static std::string Narrow(const std::basic_string<CharT>& text) {
    if constexpr (kWide)
      return WideToAnsi(text);
    else
      return text;
  }

  template <typename TargetT>
  static bool Store(TargetT* target, size_t capacity, const std::basic_string<TargetT>& text,
                    bool terminate) {
    if (target == nullptr) return false;
    // %c gets no terminator, so %2c fits a capacity of 2 while %2s needs 3.
    if (text.size() + (terminate ? 1 : 0) > capacity) {
      if (capacity > 0) target[0] = 0;
      return false;
    }
    std::copy(text.begin(), text.end(), target);
    if (terminate) target[text.size()] = 0;
    return true;
  }

  const CharT* in_;
  const CharT* start_;
  va_list args_;
  int assigned_ = 0;
  bool converted_ = false;  // some conversion took input (even one not stored)
};

template <typename CharT>
int ScanV(const CharT* input, const CharT* format, va_list args) {
  // Null input or format returns EOF before any argument is read.
  if (input == nullptr || format == nullptr) return EOF;
  try {
    Scanner<CharT> scanner(input, args);
    return scanner.Run(format);
  } catch (...) {  // out of memory: nothing more was stored
    return EOF;
  }
}

}  // namespace
}  // namespace platform

// The Scanner works on a copy of args, so the caller still owns and ends its list.
int vswscanf_s(const wchar_t* input, const wchar_t* format, va_list args) {
  return platform::ScanV(input, format, args);
}

int swscanf_s(const wchar_t* input, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = platform::ScanV(input, format, args);
  va_end(args);
  return result;
}

int vsscanf_s(const char* input, const char* format, va_list args) {
  return platform::ScanV(input, format, args);
}

int sscanf_s(const char* input, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = platform::ScanV(input, format, args);
  va_end(args);
  return result;
}
