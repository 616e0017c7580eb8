// The generic-text (_t) names. The system is built with _UNICODE, so every
// name maps to its wide function.
#pragma once

#include <cwchar>
#include <cwctype>

#include "win/strings.h"

#define _T(x) L##x
#define _TEXT(x) L##x

#define _tcslen wcslen
#define _tcscpy_s wcscpy_s
#define _tcsncpy_s wcsncpy_s
#define _tcscat_s wcscat_s
#define _tcscmp wcscmp
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcsstr wcsstr
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _ttoi _wtoi
#define _tstoi _wtoi
#define _tcstoul wcstoul
#define _tcstol wcstol
#define _tcstoui64 _wcstoui64
#define _tcslwr_s _wcslwr_s
#define _tcsupr_s _wcsupr_s

#define _stprintf_s swprintf_s
#define _vstprintf_s vswprintf_s
#define _sntprintf_s _snwprintf_s
#define _vsntprintf_s _vsnwprintf_s
#define _stscanf_s swscanf_s

#define _istdigit iswdigit
#define _istxdigit iswxdigit
#define _istspace iswspace
#define _totupper towupper
#define _totlower towlower
