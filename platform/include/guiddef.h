/*
 * Defines the 16-byte GUID record with its pointer and reference aliases, a macro for named
 * constants, and equality by raw bytes. IsEqualGUID does the comparison, and operator== reuses it,
 * so both give the same answer for the same pair.
 */
#pragma once

#include <cstring>

#include "win/types.h"

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID;
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;
typedef const GUID& REFGUID;
// Four + two + two + eight bytes with no padding, so memcmp in IsEqualGUID compares exactly the
// four fields and no stray bytes.
static_assert(sizeof(GUID) == 16);

// Defines a named GUID constant; an inline variable, so a header that uses it
// may be included everywhere (no INITGUID dance).
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                               \
  inline constexpr GUID name = {                                                                   \
      static_cast<DWORD>(l),                                                                       \
      static_cast<WORD>(w1),                                                                       \
      static_cast<WORD>(w2),                                                                       \
      {static_cast<BYTE>(b1), static_cast<BYTE>(b2), static_cast<BYTE>(b3), static_cast<BYTE>(b4), \
       static_cast<BYTE>(b5), static_cast<BYTE>(b6), static_cast<BYTE>(b7),                        \
       static_cast<BYTE>(b8)}}

inline BOOL IsEqualGUID(REFGUID first, REFGUID second) {
  // Compares the whole record byte by byte and turns the result into TRUE or FALSE. Equal fields
  // always mean equal bytes, because the record has no padding.
  return std::memcmp(&first, &second, sizeof(GUID)) == 0 ? TRUE : FALSE;
}
#define InlineIsEqualGUID IsEqualGUID

// Turns the BOOL from IsEqualGUID into bool, so GUIDs can be compared with == in ordinary C++
// code.
inline bool operator==(const GUID& first, const GUID& second) {
  return IsEqualGUID(first, second) != FALSE;
}
