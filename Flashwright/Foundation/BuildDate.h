// The date and time a build fixes ("Mmm dd yyyy" with a blank before a
// one-digit day, and "hh:mm:ss") as a SYSTEMTIME; day of week and
// milliseconds stay 0, an unknown month 0.
#pragma once

#include <windows.h>

[[nodiscard]] SYSTEMTIME BuildDateFromTexts(const char* date, const char* time);
