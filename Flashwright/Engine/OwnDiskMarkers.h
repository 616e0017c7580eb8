// What tells the maker's disks in their ATA IDENTIFY data (512 bytes): the
// maker's name in the model number (words 27-46), or words 129-136 as
// stored beginning with the name and an underscore in ATA byte-swapped
// order ("uqneir_x"), compared in lower case.
#pragma once

#include <windows.h>

[[nodiscard]] BOOL IdentifyNamesMaker(const BYTE* identify);
