// Parsing of printf conversion specifications, shared by the wide and the
// narrow formatter; the size prefixes are shared with the scanner too.
#pragma once

#include <climits>
#include <cstddef>

namespace platform::fmt {

// Size prefix of a conversion, in Windows terms.
enum class ArgSize {
  kDefault,
  kChar,        // hh
  kShort,       // h
  kLong,        // l (32-bit, as LONG), also w for text
  kLongLong,    // ll, I64
  kInt32,       // I32
  kPointer,     // I, z, t, j (pointer-sized)
  kLongDouble,  // L
};

struct Spec {
  bool leftAlign = false;  // -
  bool plusSign = false;   // +
  bool spaceSign = false;  // ' '
  bool alternate = false;  // #
  bool zeroPad = false;    // 0
  bool widthFromArg = false;
  bool precisionFromArg = false;
  int width = 0;
  int precision = -1;  // -1: none given
  ArgSize size = ArgSize::kDefault;
  bool wideMarker = false;  // the 'w' prefix (only valid with s/c)
  int conversion = 0;       // the conversion character
};

// Reads the decimal number at *p; false when it does not fit an int.
template <typename CharT>
bool ReadNumber(const CharT*& p, int& value) {
  long long v = 0;
  while (*p >= CharT('0') && *p <= CharT('9')) {
    v = v * 10 + (*p - CharT('0'));
    if (v > INT_MAX) return false;
    ++p;
  }
  value = static_cast<int>(v);
  return true;
}

// Reads a size prefix (hh h l ll w L z t j I I32 I64) if one stands at *p.
template <typename CharT>
void ParseSizePrefix(const CharT*& p, ArgSize& size, bool& wideMarker) {
  switch (*p) {
    case CharT('h'):
      ++p;
      if (*p == CharT('h')) {
        ++p;
        size = ArgSize::kChar;
      } else {
        size = ArgSize::kShort;
      }
      break;
    case CharT('l'):
      ++p;
      if (*p == CharT('l')) {
        ++p;
        size = ArgSize::kLongLong;
      } else {
        size = ArgSize::kLong;
      }
      break;
    case CharT('w'):
      ++p;
      size = ArgSize::kLong;
      wideMarker = true;
      break;
    case CharT('L'):
      ++p;
      size = ArgSize::kLongDouble;
      break;
    case CharT('z'):
    case CharT('t'):
    case CharT('j'):
      ++p;
      size = ArgSize::kPointer;
      break;
    case CharT('I'):
      ++p;
      if (p[0] == CharT('6') && p[1] == CharT('4')) {
        p += 2;
        size = ArgSize::kLongLong;
      } else if (p[0] == CharT('3') && p[1] == CharT('2')) {
        p += 2;
        size = ArgSize::kInt32;
      } else {
        size = ArgSize::kPointer;
      }
      break;
    default: break;
  }
}

// Parses the conversion directive that follows a '%'; p points behind the '%' and
// is left behind the conversion character. False for a malformed one (the
// conversion character is not checked here beyond being present).
template <typename CharT>
bool ParseSpec(const CharT*& p, Spec& spec) {
  for (;; ++p) {
    if (*p == CharT('-'))
      spec.leftAlign = true;
    else if (*p == CharT('+'))
      spec.plusSign = true;
    else if (*p == CharT(' '))
      spec.spaceSign = true;
    else if (*p == CharT('#'))
      spec.alternate = true;
    else if (*p == CharT('0'))
      spec.zeroPad = true;
    else
      break;
  }
  if (*p == CharT('*')) {
    spec.widthFromArg = true;
    ++p;
  } else if (!ReadNumber(p, spec.width)) {
    return false;
  }
  if (*p == CharT('.')) {
    ++p;
    if (*p == CharT('*')) {
      spec.precisionFromArg = true;
      ++p;
    } else {
      spec.precision = 0;
      if (!ReadNumber(p, spec.precision)) return false;
    }
  }
  ParseSizePrefix(p, spec.size, spec.wideMarker);
  if (*p == CharT(0)) return false;
  spec.conversion = static_cast<int>(*p);
  ++p;
  return true;
}

}  // namespace platform::fmt
