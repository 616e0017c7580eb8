// The registry: keys and values in the machine's hive (registry.json in the
// machine folder). Every function returns its Windows error code and leaves
// the thread's last error alone, as advapi32 does.
#pragma once

#include "platform/api.h"

#include "win/time.h"
#include "win/types.h"
#include "winerror.h"

// Predefined root keys: sign-extended 32-bit values, as on 64-bit Windows.
#define FW_PREDEFINED_HKEY(value) \
  (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(value))))
// Example: 0x80000002 read as a LONG is negative, so widening it to a 64-bit ULONG_PTR gives
// 0xFFFFFFFF80000002. On a 32-bit build it stays 0x80000002.
#define HKEY_CLASSES_ROOT FW_PREDEFINED_HKEY(0x80000000)
#define HKEY_CURRENT_USER FW_PREDEFINED_HKEY(0x80000001)
#define HKEY_LOCAL_MACHINE FW_PREDEFINED_HKEY(0x80000002)
#define HKEY_USERS FW_PREDEFINED_HKEY(0x80000003)
// No root key is defined here for 0x80000004.
#define HKEY_CURRENT_CONFIG FW_PREDEFINED_HKEY(0x80000005)

// Value types.
#define REG_NONE 0UL
#define REG_SZ 1UL
#define REG_EXPAND_SZ 2UL
#define REG_BINARY 3UL
#define REG_DWORD 4UL
// This has the same value as REG_DWORD, and REG_QWORD_LITTLE_ENDIAN likewise equals REG_QWORD.
// Only REG_DWORD_BIG_ENDIAN is a separate type.
#define REG_DWORD_LITTLE_ENDIAN 4UL
#define REG_DWORD_BIG_ENDIAN 5UL
#define REG_LINK 6UL
#define REG_MULTI_SZ 7UL
#define REG_QWORD 11UL
#define REG_QWORD_LITTLE_ENDIAN 11UL

// Key access rights. KEY_READ/KEY_WRITE/KEY_ALL_ACCESS include the standard
// rights (READ_CONTROL, and DELETE | WRITE_DAC | WRITE_OWNER for all access).
#define KEY_QUERY_VALUE 0x0001UL
#define KEY_SET_VALUE 0x0002UL
#define KEY_CREATE_SUB_KEY 0x0004UL
#define KEY_ENUMERATE_SUB_KEYS 0x0008UL
#define KEY_NOTIFY 0x0010UL
#define KEY_CREATE_LINK 0x0020UL
#define KEY_WOW64_64KEY 0x0100UL
#define KEY_WOW64_32KEY 0x0200UL
// Both view bits together, 0x100 | 0x200. Testing against it catches a request for either view.
#define KEY_WOW64_RES 0x0300UL
// 0x20019 is READ_CONTROL 0x20000 | KEY_QUERY_VALUE 1 | KEY_ENUMERATE_SUB_KEYS 8 | KEY_NOTIFY
// 0x10. KEY_EXECUTE is the same mask.
#define KEY_READ 0x20019UL
#define KEY_EXECUTE 0x20019UL
// 0x20006 is READ_CONTROL | KEY_SET_VALUE 2 | KEY_CREATE_SUB_KEY 4.
#define KEY_WRITE 0x20006UL
// 0xF003F is 0xF0000 (DELETE, READ_CONTROL, WRITE_DAC and WRITE_OWNER) | 0x3F, which covers the
// six key rights from 1 to 0x20.
#define KEY_ALL_ACCESS 0xF003FUL

// RegCreateKeyEx options and dispositions.
#define REG_OPTION_RESERVED 0x0000UL
// Reserved and non-volatile are both 0, so an options value of 0 asks for a non-volatile key.
#define REG_OPTION_NON_VOLATILE 0x0000UL
#define REG_OPTION_VOLATILE 0x0001UL
#define REG_OPTION_CREATE_LINK 0x0002UL
#define REG_OPTION_BACKUP_RESTORE 0x0004UL
#define REG_OPTION_OPEN_LINK 0x0008UL
// These are the values written through the disposition pointer of RegCreateKeyEx.
#define REG_CREATED_NEW_KEY 1UL
#define REG_OPENED_EXISTING_KEY 2UL

// RegGetValue flags: accepted types, then behaviour.
#define RRF_RT_REG_NONE 0x00000001UL
#define RRF_RT_REG_SZ 0x00000002UL
#define RRF_RT_REG_EXPAND_SZ 0x00000004UL
#define RRF_RT_REG_BINARY 0x00000008UL
#define RRF_RT_REG_DWORD 0x00000010UL
#define RRF_RT_REG_MULTI_SZ 0x00000020UL
#define RRF_RT_REG_QWORD 0x00000040UL
// A DWORD read accepts REG_DWORD or REG_BINARY: 0x08 | 0x10 = 0x18. RRF_RT_QWORD is likewise 0x08
// | 0x40 = 0x48.
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
// This covers every type bit in the low word. The behaviour flags sit above it, so flags & 0xFFFF
// isolates the accepted types.
#define RRF_RT_ANY 0x0000FFFFUL
#define RRF_SUBKEY_WOW6464KEY 0x00010000UL
#define RRF_SUBKEY_WOW6432KEY 0x00020000UL
#define RRF_NOEXPAND 0x10000000UL
#define RRF_ZEROONFAILURE 0x20000000UL

typedef DWORD SECURITY_INFORMATION;
// The type is only declared: the create functions take it by pointer, so this header needs no
// definition of it.
struct _SECURITY_ATTRIBUTES;

PLATFORM_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                                     DWORD options, REGSAM desired, _SECURITY_ATTRIBUTES* security,
                                     PHKEY result, LPDWORD disposition);
PLATFORM_API LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass,
                                     DWORD options, REGSAM desired, _SECURITY_ATTRIBUTES* security,
                                     PHKEY result, LPDWORD disposition);
PLATFORM_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired,
                                   PHKEY result);
PLATFORM_API LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired,
                                   PHKEY result);
PLATFORM_API LSTATUS RegCloseKey(HKEY key);
PLATFORM_API LSTATUS RegFlushKey(HKEY key);

PLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                      LPBYTE data, LPDWORD dataBytes);
PLATFORM_API LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                      LPBYTE data, LPDWORD dataBytes);
PLATFORM_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                                    const BYTE* data, DWORD dataBytes);
PLATFORM_API LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                                    const BYTE* data, DWORD dataBytes);
// RegGetValue, RegEnumValue, RegQueryInfoKey and RegDeleteKeyEx are declared in wide form only.
PLATFORM_API LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags,
                                  LPDWORD type, PVOID data, LPDWORD dataBytes);
PLATFORM_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
PLATFORM_API LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);

PLATFORM_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars,
                                   LPDWORD reserved, LPWSTR keyClass, LPDWORD classChars,
                                   PFILETIME lastWriteTime);
PLATFORM_API LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars,
                                   LPDWORD reserved, LPSTR keyClass, LPDWORD classChars,
                                   PFILETIME lastWriteTime);
PLATFORM_API LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameChars,
                                   LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataBytes);
PLATFORM_API LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classChars,
                                      LPDWORD reserved, LPDWORD subKeys, LPDWORD maxSubKeyChars,
                                      LPDWORD maxClassChars, LPDWORD values,
                                      LPDWORD maxValueNameChars, LPDWORD maxValueBytes,
                                      LPDWORD securityDescriptorBytes, PFILETIME lastWriteTime);

PLATFORM_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
PLATFORM_API LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
PLATFORM_API LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD reserved);
PLATFORM_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
PLATFORM_API LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey);
