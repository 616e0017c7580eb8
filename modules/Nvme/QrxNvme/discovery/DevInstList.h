// A growable array of configuration-manager device instances, in the order
// they were appended.
#pragma once

#include <afxtempl.h>
#include <cfgmgr32.h>

#include <climits>

typedef CArray<DEVINST, DEVINST> DevInstList;

// "No limit" for the scans' capacity argument.
inline constexpr int kUnlimitedScan = INT_MAX;
