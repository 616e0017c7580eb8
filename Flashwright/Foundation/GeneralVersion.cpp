// CGeneral: the program's version resource, build date and bitness.
#include <cstdlib>
#include <vector>

#include "BuildDate.h"
#include "General.h"

namespace {

constexpr DWORD kModulePathChars = 500;

// A non-digit counts as 0, so the blank of a one-digit day adds nothing.
WORD Digit(char c) { return c >= '0' && c <= '9' ? static_cast<WORD>(c - '0') : 0; }

// The first letter picks the month unless shared: A by p for Apr else Aug, J by a for Jan then n
// for Jun else Jul, M by r for Mar else May.
WORD MonthOf(const char* date) {
  switch (date[0]) {
    case 'A': return date[1] == 'p' ? 4 : 8;
    case 'D': return 12;
    case 'F': return 2;
    case 'J': return date[1] == 'a' ? 1 : (date[2] == 'n' ? 6 : 7);
    case 'M': return date[2] == 'r' ? 3 : 5;
    case 'N': return 11;
    case 'O': return 10;
    case 'S': return 9;
    default: return 0;
  }
}

}  // namespace

// The date text is laid out as Mmm dd yyyy with a blank for the tens of a small day, the time as
// hh:mm:ss; fields such as the weekday stay 0.
SYSTEMTIME BuildDateFromTexts(const char* date, const char* time) {
  SYSTEMTIME built{};
  built.wYear = static_cast<WORD>(std::atoi(date + 7));
  built.wDay = Digit(date[5]);
  if (date[4] != ' ') built.wDay = static_cast<WORD>(built.wDay + 10 * Digit(date[4]));
  built.wMonth = MonthOf(date);
  built.wHour = static_cast<WORD>(Digit(time[0]) * 10 + Digit(time[1]));
  built.wMinute = static_cast<WORD>(Digit(time[3]) * 10 + Digit(time[4]));
  built.wSecond = static_cast<WORD>(Digit(time[6]) * 10 + Digit(time[7]));
  return built;
}

// __DATE__ and __TIME__ are those of compiling this file.
void CGeneral::GetBuildDate(SYSTEMTIME* date) { *date = BuildDateFromTexts(__DATE__, __TIME__); }

void CGeneral::GetFileVersion(CString& version) {
  wchar_t program[kModulePathChars + 1] = {};
  (void)GetModuleFileNameW(nullptr, program, kModulePathChars);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(program, &handle);
  // On any failure `version` is left as it was.
  if (size == 0) return;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(program, 0, size, block.data())) return;
  void* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation, &length) ||
      length < 2 * sizeof(WORD)) {
    return;
  }
  const auto* pair = static_cast<const WORD*>(translation);
  CString key;
  // The first language and code-page pair names the string table: 0x0409 and 0x04b0 give
  // \StringFileInfo\040904b0\FileVersion.
  key.Format(L"\\StringFileInfo\\%04x%04x\\FileVersion", pair[0], pair[1]);
  void* text = nullptr;
  if (VerQueryValueW(block.data(), key.GetString(), &text, &length) && length > 0) {
    version.Format(L"%s", static_cast<const wchar_t*>(text));
  }
}

void CGeneral::GetFileVersionShort(char* out, UINT size) {
  if (out == nullptr || size < 4) return;
  std::memset(out, 0, size);
  CString version;
  GetFileVersion(version);
  if (version.GetLength() < 4) return;
  const wchar_t first = version[0];
  const wchar_t third = version[2];
  const wchar_t fourth = version[3];
  WideCharToAnsiChar(&first, &out[0]);
  out[1] = '.';
  WideCharToAnsiChar(&third, &out[2]);
  WideCharToAnsiChar(&fourth, &out[3]);
}

void CGeneral::IsWow64(BOOL* isWow64) {
  *isWow64 = FALSE;
  using IsWow64ProcessFunction = BOOL (*)(HANDLE, PBOOL);
  // IsWow64Process is looked up at run time; where kernel32 lacks it the answer stays FALSE.
  const HMODULE kernel = GetModuleHandleW(L"kernel32");
  if (kernel == nullptr) return;
  // Through void(*)(), the generic function type, to the real signature.
  const auto query = reinterpret_cast<IsWow64ProcessFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "IsWow64Process")));
  if (query == nullptr) return;
  BOOL answer = FALSE;
  // TRUE means a 32-bit process running on 64-bit Windows.
  if (query(GetCurrentProcess(), &answer)) *isWow64 = answer;
}
