/*
 * Reads one seconds setting from an INI file and bounds it to 0 .. kLongestSettingSeconds, with a
 * log line whenever the bound changes the value.
 */
#include "SecondsSetting.h"

#include <algorithm>
#include <string>

#include "DebugPrint.h"

int ReadSecondsSetting(const CIniFile& ini, const char* section, const char* key, int seconds,
                       const wchar_t* reader) {
  // The default goes in as its decimal text, so a missing key is parsed back to `seconds` by the
  // same path as a written one.
  const std::string written = ini.GetValue(section, key, std::to_string(seconds));
  const long long read = CIniFile::WholeNumber(written);
  // The bounding happens in long long before the narrowing cast, so the cast at the end always
  // receives a value that fits an int; for example "-5" becomes 0 and is logged.
  const long long bounded = std::clamp(read, 0LL, static_cast<long long>(kLongestSettingSeconds));
  if (bounded != read) {
    DebugPrint(L"%s -> %S=%S is out of range (0 to %d s), taken as %d\n", reader, key,
               written.c_str(), kLongestSettingSeconds, static_cast<int>(bounded));
  }
  return static_cast<int>(bounded);
}
