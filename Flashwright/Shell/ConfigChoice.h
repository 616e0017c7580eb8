// What the LLF flow reads of a package's configuration files to choose the
// one that fits a drive: the capacity class, the die mapping words and the
// model name of "FW_SECTION", and the capacity rule.
#pragma once

#include <afxcoll.h>
#include <afxstr.h>

#include <windef.h>

inline constexpr int kDieMappingWords = 16;

struct ConfigFileValues {
  int maxCapacity = 0;  // decimal gigabytes; 0 when absent
  DWORD mapping[kDieMappingWords] = {};
  CString model;  // without its double quotes
};

// The values of one configuration file, read apart from the configuration
// model. Items are known by their names whatever offsets their keys carry;
// absent mapping words take their defaults.
[[nodiscard]] ConfigFileValues ReadConfigFileValues(const CString& path);

// A drive of `capacityGiB` fits a class of `maxCapacity` when it is below the
// class and above four fifths of it.
[[nodiscard]] bool FitsCapacityClass(unsigned capacityGiB, int maxCapacity);

// Appends the files a wildcard pattern names, in listing order.
void MatchingFiles(const CString& pattern, CStringArray* files);
