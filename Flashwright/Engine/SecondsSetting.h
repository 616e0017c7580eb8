// Time-outs and waits that INI files give in seconds. Their readers keep
// milliseconds in int, and the reboot rescans wait twice a reboot time-out,
// so a setting is bounded to what twice its milliseconds still fit.
#pragma once

#include <climits>

#include "ini/IniFile.h"

// The longest time-out or wait a setting gives, in seconds (about 12 days).
inline constexpr int kLongestSettingSeconds = INT_MAX / 2 / 1000;

// The setting `key` of `section` in seconds (`seconds` when it is missing),
// bounded to 0 .. kLongestSettingSeconds whatever its size: a value beyond
// is taken as the bound it passed, and a line of `reader` names the setting
// with its value as the file writes it.
[[nodiscard]] int ReadSecondsSetting(const CIniFile& ini, const char* section, const char* key,
                                     int seconds, const wchar_t* reader);
