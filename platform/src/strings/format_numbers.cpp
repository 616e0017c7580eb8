/*
 * Renders one printf numeric conversion as ASCII text from an already parsed Spec. FormatInteger
 * and FormatFloating each build a sign or base prefix and a digit body and hand both to PadField
 * for width, alignment and zero fill. Digits come from std::to_chars, through ToChars for floating
 * point; %g picks fixed or scientific from the exponent of a first scientific rendering. Uppercase
 * conversions fold the finished text.
 */
#include "format_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform::fmt {
namespace {

// p counts as uppercase, so pointers print as uppercase hex.
bool IsUpperConversion(int conversion) {
  return conversion == 'X' || conversion == 'E' || conversion == 'F' || conversion == 'G' ||
         conversion == 'A' || conversion == 'p';
}

void ToUpperAscii(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string SignPrefix(const Spec& spec, bool negative) {
  if (negative) return "-";
  if (spec.plusSign) return "+";
  if (spec.spaceSign) return " ";
  return {};
}

// std::to_chars into a growing buffer (a large precision needs room).
template <typename... Options>
std::string ToChars(double value, Options... options) {
  // Starts at 64 characters and doubles on each failure; a small value printed with precision 100
  // fits on the second try at 128.
  std::string buffer(64, '\0');
  for (;;) {
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, options...);
    if (ec == std::errc{}) {
      buffer.resize(static_cast<size_t>(end - buffer.data()));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Inserts a decimal point in front of the exponent (or at the end) when the
// text has none; the '#' flag asks for it.
void EnsureDecimalPoint(std::string& body, char exponentMark) {
  if (body.find('.') != std::string::npos) return;
  const size_t at = body.find(exponentMark);
  // With no exponent mark the point goes at the end: 5 becomes "5." and 5e+00 becomes "5.e+00".
  body.insert(at == std::string::npos ? body.size() : at, 1, '.');
}

int DecimalExponent(const std::string& scientific) {
  const size_t at = scientific.find('e');
  // 1.23e+05 gives 5; text with no 'e' counts as exponent 0.
  return at == std::string::npos ? 0 : std::atoi(scientific.c_str() + at + 1);
}

// %g: the shorter of the f and e styles by the C rules, trailing zeros
// removed unless '#'.
std::string GeneralStyle(const Spec& spec, double magnitude) {
  // Here precision counts significant digits, and 0 means 1.
  const int significant = spec.precision < 0 ? 6 : (spec.precision == 0 ? 1 : spec.precision);
  std::string body = ToChars(magnitude, std::chars_format::scientific, significant - 1);
  const int exponent = DecimalExponent(body);
  // Fixed when -4 <= X < P: 123456 at P=6 renders 1.23456e+05, X=5, so it becomes fixed with 0
  // decimals, 123456; 1234567 has X=6 and stays scientific.
  if (exponent >= -4 && exponent < significant) {
    body = ToChars(magnitude, std::chars_format::fixed, significant - 1 - exponent);
  }
  if (spec.alternate) {
    EnsureDecimalPoint(body, 'e');
    return body;
  }
  const size_t point = body.find('.');
  if (point == std::string::npos) return body;
  const size_t exponentAt = body.find('e');
  const size_t fractionEnd = exponentAt == std::string::npos ? body.size() : exponentAt;
  size_t keep = fractionEnd;
  while (keep > point + 1 && body[keep - 1] == '0') --keep;
  if (keep == point + 1) keep = point;
  body.erase(keep, fractionEnd - keep);
  return body;
}

}  // namespace

// A width of 0 or less means no fill and a longer body is never cut. Width 6, prefix "-", body
// "42": "   -42" normally, "-00042" with zeroPad.
std::string PadField(const Spec& spec, std::string_view prefix, std::string_view body,
                     bool zeroPad) {
  const size_t length = prefix.size() + body.size();
  const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
  const size_t fill = width > length ? width - length : 0;
  std::string field;
  field.reserve(length + fill);
  if (spec.leftAlign) {
    field.append(prefix).append(body).append(fill, ' ');
  } else if (zeroPad) {
    field.append(prefix).append(fill, '0').append(body);
  } else {
    field.append(fill, ' ').append(prefix).append(body);
  }
  return field;
}

std::string FormatInteger(const Spec& spec, unsigned long long magnitude, bool negative) {
  const int c = spec.conversion;
  const int base = (c == 'o') ? 8 : (c == 'x' || c == 'X' || c == 'p') ? 16 : 10;
  std::string digits;
  // A zero value at precision 0 prints no digits, so %.0d of 0 is empty; with # and o the rule
  // below then makes it "0".
  if (!(spec.precision == 0 && magnitude == 0)) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base);
    (void)ec;  // 32 characters hold any 64-bit value in any base
    digits.assign(buffer, end);
  }
  if (IsUpperConversion(c)) ToUpperAscii(digits);
  // Precision is a minimum digit count: %.5x of 255 gives 000ff.
  if (spec.precision > 0 && digits.size() < static_cast<size_t>(spec.precision)) {
    digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
  }
  std::string prefix;
  if (c == 'd' || c == 'i') {
    prefix = SignPrefix(spec, negative);
  } else if (spec.alternate && c == 'o' && (digits.empty() || digits[0] != '0')) {
    digits.insert(0, 1, '0');
  } else if (spec.alternate && (c == 'x' || c == 'X' || c == 'p') && magnitude != 0) {
    prefix = (c == 'x') ? "0x" : "0X";
  }
  // Zero fill is dropped under left alignment or when a precision is given.
  const bool zeroPad = spec.zeroPad && !spec.leftAlign && spec.precision < 0;
  return PadField(spec, prefix, digits, zeroPad);
}

std::string FormatFloating(const Spec& spec, double value) {
  const int c = spec.conversion;
  const bool upper = IsUpperConversion(c);
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  std::string prefix = SignPrefix(spec, negative);
  std::string body;
  bool zeroPad = spec.zeroPad && !spec.leftAlign;
  if (std::isinf(magnitude) || std::isnan(magnitude)) {
    // The Windows runtime spells an indeterminate (negative) NaN "-nan(ind)".
    body = std::isinf(magnitude) ? "inf" : (negative ? "nan(ind)" : "nan");
    // inf and nan pad with spaces even under the 0 flag.
    zeroPad = false;
  } else if (c == 'f' || c == 'F') {
    body = ToChars(magnitude, std::chars_format::fixed, spec.precision < 0 ? 6 : spec.precision);
    if (spec.alternate) EnsureDecimalPoint(body, 'e');
  } else if (c == 'e' || c == 'E') {
    body =
        ToChars(magnitude, std::chars_format::scientific, spec.precision < 0 ? 6 : spec.precision);
    if (spec.alternate) EnsureDecimalPoint(body, 'e');
  } else if (c == 'g' || c == 'G') {
    body = GeneralStyle(spec, magnitude);
  } else {  // a, A: the Windows runtime shows 13 hex digits unless told otherwise
    // to_chars writes no 0x, so it is appended after the sign: -1.5 gives -0x1.8000000000000p+0.
    body = ToChars(magnitude, std::chars_format::hex, spec.precision < 0 ? 13 : spec.precision);
    if (spec.alternate) EnsureDecimalPoint(body, 'p');
    prefix += "0x";
  }
  // The prefix folds too, giving 0X and -INF style output.
  if (upper) {
    ToUpperAscii(body);
    ToUpperAscii(prefix);
  }
  return PadField(spec, prefix, body, zeroPad);
}

}  // namespace platform::fmt
