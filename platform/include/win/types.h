// Windows scalar types at their Windows widths (LLP64: LONG and DWORD are 32-bit).
#pragma once

#include <cstddef>
#include <cstdint>

// BOOL is a 4-byte int (checked below) rather than the C++ bool, so it matches the Windows layout
// in structures and across calls.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned char UCHAR;
typedef unsigned char BOOLEAN;
typedef char CHAR;
typedef char CCHAR;
typedef wchar_t WCHAR;
typedef short SHORT;
typedef unsigned short USHORT;
typedef unsigned short WORD;
typedef int INT;
typedef unsigned int UINT;
// LONG and ULONG are fixed at 32 bits through std::int32_t because plain long is 64 bits on LP64
// platforms; the static_assert further down stops the build if this width changes.
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::uint32_t DWORD;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::uint64_t DWORDLONG;
typedef std::int8_t INT8;
typedef std::uint8_t UINT8;
typedef std::int16_t INT16;
typedef std::uint16_t UINT16;
typedef std::int32_t INT32;
typedef std::uint32_t UINT32;
typedef std::int64_t INT64;
typedef std::uint64_t UINT64;
typedef std::int64_t __int64;
typedef std::int32_t LONG32;
typedef std::uint32_t ULONG32;
typedef std::uint32_t DWORD32;
typedef std::int64_t LONG64;
typedef std::uint64_t ULONG64;
typedef std::uint64_t DWORD64;
// These pointer-sized integers follow intptr_t and uintptr_t, so a pointer or HANDLE cast to one
// of them and back keeps its value.
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;
typedef std::size_t SIZE_T;
typedef std::intptr_t SSIZE_T;
typedef float FLOAT;
typedef double DOUBLE;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef UCHAR* PUCHAR;
typedef BOOLEAN* PBOOLEAN;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef USHORT* PUSHORT;
typedef INT* PINT;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef ULONG* PULONG;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef ULONG_PTR* PULONG_PTR;
typedef LONGLONG* PLONGLONG;
typedef ULONGLONG* PULONGLONG;
typedef DWORDLONG* PDWORDLONG;
typedef ULONG64* PULONG64;
typedef SIZE_T* PSIZE_T;

typedef CHAR* PCHAR;
typedef CHAR* LPCH;
typedef CHAR* PSTR;
typedef CHAR* LPSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* PWCHAR;
typedef WCHAR* PWCH;
typedef WCHAR* LPWCH;
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWCH;
typedef PWSTR* PZPWSTR;

// The system is built with UNICODE: TCHAR is the wide character.
typedef WCHAR TCHAR;
typedef WCHAR* PTCHAR;
typedef WCHAR* LPTSTR;
typedef WCHAR* PTSTR;
typedef const WCHAR* LPCTSTR;
typedef const WCHAR* PCTSTR;

// HANDLE is an untyped pointer, and every H* type below is the same type, so the compiler cannot
// tell one kind of handle from another.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
typedef HANDLE HMODULE;
typedef HANDLE HINSTANCE;
typedef HANDLE HKEY;
typedef HKEY* PHKEY;
typedef HANDLE HWND;
typedef HANDLE HICON;
typedef HANDLE HCURSOR;
typedef HANDLE HBRUSH;
typedef HANDLE HFONT;
typedef HANDLE HDC;
typedef HANDLE HMENU;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HRSRC;
typedef HANDLE SC_HANDLE;
typedef HANDLE HDEVINFO;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD ACCESS_MASK;
typedef DWORD REGSAM;
typedef LONG LSTATUS;
typedef DWORD COLORREF;
typedef int (*FARPROC)();

#define TRUE 1
#define FALSE 0
#ifndef NULL
// NULL is defined only when no standard header has already defined it.
#define NULL nullptr
#endif

#define CONST const
#define WINAPI
#define APIENTRY
#define CALLBACK
#define __stdcall
#define __cdecl
#define STDMETHODCALLTYPE
#define IN
#define OUT
#define OPTIONAL
#define FAR
#define NEAR
#define ANYSIZE_ARRAY 1
#define MAX_PATH 260

// Going through LONG_PTR sign-extends -1 to the width of a pointer, so the value has every bit set
// and is never NULL.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// Each argument is masked to one byte first, so MAKEWORD(0x134, 0x12) still gives 0x1234.
#define MAKEWORD(lo, hi)                              \
  (static_cast<WORD>((static_cast<BYTE>((lo)&0xff)) | \
                     (static_cast<WORD>(static_cast<BYTE>((hi)&0xff)) << 8)))
// The halves are combined as a DWORD and then cast to LONG, so a high word of 0x8000 or more gives
// a negative result; MAKELONG(1, 0x8000) is 0x80000001.
#define MAKELONG(lo, hi)                                \
  (static_cast<LONG>((static_cast<WORD>((lo)&0xffff)) | \
                     (static_cast<DWORD>(static_cast<WORD>((hi)&0xffff)) << 16)))
// Converting through DWORD_PTR lets these macros take pointer-width values such as LPARAM. Only
// bits 0 to 31 are read, so HIWORD(0x12345678) is 0x1234 and any higher bits are ignored.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))

// LowPart is declared first, so it overlays the low 32 bits of QuadPart only on a little-endian
// machine.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// These assertions stop the build on any platform where the Windows widths the typedefs rely on do
// not hold.
static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2 && sizeof(DWORD) == 4);
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(BOOL) == 4);
static_assert(sizeof(ULONGLONG) == 8 && sizeof(LARGE_INTEGER) == 8);
static_assert(sizeof(ULONG_PTR) == sizeof(void*) && sizeof(HANDLE) == sizeof(void*));
