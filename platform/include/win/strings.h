// Text functions of kernel32 and of the Windows C runtime that glibc lacks:
// code-page conversion, the CRT's secure (_s) string, number and printf
// families and the Windows-style scanner. Formatting goes through the one
// platform formatter (platform/format.h), so Windows formats hold here.
// Nothing glibc already has (wcslen, wcscmp, wcstoul, ...) is redeclared.
#pragma once

#include "platform/api.h"

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "guiddef.h"
#include "win/types.h"
#include "winerror.h"

#ifndef TEXT
#define TEXT(quote) L##quote
#endif

#ifndef _countof
#define _countof(array) (sizeof(array) / sizeof((array)[0]))
#endif
#ifndef ARRAYSIZE
#define ARRAYSIZE(array) _countof(array)
#endif

typedef int errno_t;
#define _TRUNCATE (static_cast<size_t>(-1))
#define STRUNCATE 80

// ---- code pages -----------------------------------------------------------
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByteStr,
                                     int multiByteCount, LPWSTR wideCharStr, int wideCharCount);
PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideCharStr,
                                     int wideCharCount, LPSTR multiByteStr, int multiByteCount,
                                     LPCSTR defaultChar, LPBOOL usedDefaultChar);
PLATFORM_API UINT GetACP();
PLATFORM_API UINT GetOEMCP();
PLATFORM_API BOOL IsValidCodePage(UINT codePage);

// ---- kernel32 string helpers --------------------------------------------
PLATFORM_API int lstrlenW(LPCWSTR text);
PLATFORM_API int lstrlenA(LPCSTR text);
PLATFORM_API int lstrcmpiW(LPCWSTR first, LPCWSTR second);
PLATFORM_API LPWSTR lstrcpynW(LPWSTR destination, LPCWSTR source, int maxLength);
#define lstrlen lstrlenW
#define lstrcmpi lstrcmpiW
#define lstrcpyn lstrcpynW

// ---- GUID text (ole32) ----------------------------------------------------
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// Writes "{XXXXXXXX-...}" and returns the characters written including the
// terminator; 0 when the buffer is too small.
PLATFORM_API int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int maxChars);

// ---- CRT: comparison and case (the "C" locale: only ASCII letters fold) ---
PLATFORM_API int _wcsicmp(const wchar_t* first, const wchar_t* second);
PLATFORM_API int _wcsnicmp(const wchar_t* first, const wchar_t* second, size_t count);
PLATFORM_API int _stricmp(const char* first, const char* second);
PLATFORM_API int _strnicmp(const char* first, const char* second, size_t count);
PLATFORM_API errno_t _wcslwr_s(wchar_t* text, size_t size);
PLATFORM_API errno_t _wcsupr_s(wchar_t* text, size_t size);
PLATFORM_API errno_t _strlwr_s(char* text, size_t size);
PLATFORM_API errno_t _strupr_s(char* text, size_t size);

// ---- CRT: bounded copies ---------------------------------------------------
// Errors return EINVAL or ERANGE and leave an empty destination (when there is
// one); count _TRUNCATE copies what fits and returns STRUNCATE.
PLATFORM_API errno_t wcscpy_s(wchar_t* destination, size_t size, const wchar_t* source);
PLATFORM_API errno_t wcsncpy_s(wchar_t* destination, size_t size, const wchar_t* source,
                               size_t count);
PLATFORM_API errno_t wcscat_s(wchar_t* destination, size_t size, const wchar_t* source);
PLATFORM_API errno_t strcpy_s(char* destination, size_t size, const char* source);
PLATFORM_API errno_t strncpy_s(char* destination, size_t size, const char* source, size_t count);
PLATFORM_API errno_t strcat_s(char* destination, size_t size, const char* source);
PLATFORM_API errno_t memcpy_s(void* destination, size_t size, const void* source, size_t count);
PLATFORM_API errno_t memmove_s(void* destination, size_t size, const void* source, size_t count);

// ---- CRT: numbers <-> text -------------------------------------------------
PLATFORM_API int _wtoi(const wchar_t* text);
PLATFORM_API LONG _wtol(const wchar_t* text);
PLATFORM_API __int64 _wtoi64(const wchar_t* text);
PLATFORM_API ULONGLONG _wcstoui64(const wchar_t* text, wchar_t** end, int base);
PLATFORM_API __int64 _wcstoi64(const wchar_t* text, wchar_t** end, int base);
PLATFORM_API ULONGLONG _strtoui64(const char* text, char** end, int base);
PLATFORM_API __int64 _strtoi64(const char* text, char** end, int base);
PLATFORM_API errno_t _itow_s(int value, wchar_t* buffer, size_t size, int radix);
PLATFORM_API errno_t _ultow_s(ULONG value, wchar_t* buffer, size_t size, int radix);
PLATFORM_API errno_t _i64tow_s(__int64 value, wchar_t* buffer, size_t size, int radix);
PLATFORM_API errno_t _ui64tow_s(ULONGLONG value, wchar_t* buffer, size_t size, int radix);
PLATFORM_API errno_t _itoa_s(int value, char* buffer, size_t size, int radix);

// ---- CRT: formatted output (Windows formats) -------------------------------
// The result is the length written; -1 for an invalid format or when the text
// does not fit (then it is cut and terminated); -1 without writing for a null
// buffer or a zero size. Count may be _TRUNCATE for the _sn forms.
PLATFORM_API int vswprintf_s(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);
PLATFORM_API int swprintf_s(wchar_t* buffer, size_t size, const wchar_t* format, ...);
PLATFORM_API int vsprintf_s(char* buffer, size_t size, const char* format, va_list args);
PLATFORM_API int sprintf_s(char* buffer, size_t size, const char* format, ...);
PLATFORM_API int _vsnwprintf_s(wchar_t* buffer, size_t size, size_t count, const wchar_t* format,
                               va_list args);
PLATFORM_API int _snwprintf_s(wchar_t* buffer, size_t size, size_t count, const wchar_t* format,
                              ...);
PLATFORM_API int _vsnprintf_s(char* buffer, size_t size, size_t count, const char* format,
                              va_list args);
PLATFORM_API int _snprintf_s(char* buffer, size_t size, size_t count, const char* format, ...);
// Length the text would have; -1 for an invalid format.
PLATFORM_API int _vscwprintf(const wchar_t* format, va_list args);
PLATFORM_API int _scwprintf(const wchar_t* format, ...);
PLATFORM_API int _vscprintf(const char* format, va_list args);
PLATFORM_API int _scprintf(const char* format, ...);

// ---- CRT: formatted input (Windows formats) --------------------------------
// %c, %s and %[ take a buffer size (unsigned, in characters) after the
// pointer. Returns the fields stored, or EOF when the input ends before the
// first conversion.
PLATFORM_API int vswscanf_s(const wchar_t* input, const wchar_t* format, va_list args);
PLATFORM_API int swscanf_s(const wchar_t* input, const wchar_t* format, ...);
PLATFORM_API int vsscanf_s(const char* input, const char* format, va_list args);
PLATFORM_API int sscanf_s(const char* input, const char* format, ...);

// ---- the CRT's array overloads (C++): the size comes from the array --------
template <size_t N>
errno_t wcscpy_s(wchar_t (&destination)[N], const wchar_t* source) {
  return wcscpy_s(destination, N, source);
}
template <size_t N>
errno_t wcsncpy_s(wchar_t (&destination)[N], const wchar_t* source, size_t count) {
  return wcsncpy_s(destination, N, source, count);
}
template <size_t N>
errno_t wcscat_s(wchar_t (&destination)[N], const wchar_t* source) {
  return wcscat_s(destination, N, source);
}
template <size_t N>
errno_t strcpy_s(char (&destination)[N], const char* source) {
  return strcpy_s(destination, N, source);
}
template <size_t N>
errno_t strncpy_s(char (&destination)[N], const char* source, size_t count) {
  return strncpy_s(destination, N, source, count);
}
template <size_t N>
errno_t strcat_s(char (&destination)[N], const char* source) {
  return strcat_s(destination, N, source);
}
template <size_t N>
errno_t _wcslwr_s(wchar_t (&text)[N]) {
  return _wcslwr_s(text, N);
}
template <size_t N>
errno_t _wcsupr_s(wchar_t (&text)[N]) {
  return _wcsupr_s(text, N);
}
template <size_t N>
errno_t _itow_s(int value, wchar_t (&buffer)[N], int radix) {
  return _itow_s(value, buffer, N, radix);
}
template <size_t N>
errno_t _ultow_s(ULONG value, wchar_t (&buffer)[N], int radix) {
  return _ultow_s(value, buffer, N, radix);
}
template <size_t N>
errno_t _i64tow_s(__int64 value, wchar_t (&buffer)[N], int radix) {
  return _i64tow_s(value, buffer, N, radix);
}
template <size_t N>
errno_t _ui64tow_s(ULONGLONG value, wchar_t (&buffer)[N], int radix) {
  return _ui64tow_s(value, buffer, N, radix);
}
template <size_t N>
errno_t _itoa_s(int value, char (&buffer)[N], int radix) {
  return _itoa_s(value, buffer, N, radix);
}
template <size_t N>
int vswprintf_s(wchar_t (&buffer)[N], const wchar_t* format, va_list args) {
  return vswprintf_s(buffer, N, format, args);
}
template <size_t N>
int swprintf_s(wchar_t (&buffer)[N], const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vswprintf_s(buffer, N, format, args);
  va_end(args);
  return result;
}
template <size_t N>
int vsprintf_s(char (&buffer)[N], const char* format, va_list args) {
  return vsprintf_s(buffer, N, format, args);
}
template <size_t N>
int sprintf_s(char (&buffer)[N], const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vsprintf_s(buffer, N, format, args);
  va_end(args);
  return result;
}
template <size_t N>
int _vsnwprintf_s(wchar_t (&buffer)[N], size_t count, const wchar_t* format, va_list args) {
  return _vsnwprintf_s(buffer, N, count, format, args);
}
template <size_t N>
int _snwprintf_s(wchar_t (&buffer)[N], size_t count, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vsnwprintf_s(buffer, N, count, format, args);
  va_end(args);
  return result;
}
template <size_t N>
int _vsnprintf_s(char (&buffer)[N], size_t count, const char* format, va_list args) {
  return _vsnprintf_s(buffer, N, count, format, args);
}
template <size_t N>
int _snprintf_s(char (&buffer)[N], size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vsnprintf_s(buffer, N, count, format, args);
  va_end(args);
  return result;
}
