// The QC1600 line's fixed tables and the pure rules its steps apply: the
// NAND part code of the system block's vendor word, the die map with
// several LUNs per CE, the bank count the firmware takes, and the banka1
// image's two sections.
#pragma once

#include <vector>

#include <windows.h>

#include "Qc1300/MPTestOperationQC1300Sata.h"

namespace qc1600 {

// The four-character NAND part code of vendor word `v` (family v & 0xF000,
// part v & 0xFFF); nullptr for a word the table does not know.
[[nodiscard]] const char* PartCodeOf(DWORD vendorWord);

// One number the die map gave a position (for the log).
struct DieNumber {
  int position;
  int number;
};

// How the die map of several LUNs per CE came out.
enum class LunMapResult {
  Kept,     // one LUN, or more than 16 dies: the bank mapping's map stands
  Outside,  // a LUN position fell past the 16 positions: the map stands
  Built,    // `map` holds the new map
};

// The 16-position die map for `bankCount` banks at `banks` with `luns` LUNs
// per CE: each bank's LUN j at its position + (8 / luns) * j numbered
// bankCount * j + bank, then the free positions numbered on, alternating
// the two channels. `numbered` receives the positions in the order they
// were given their number.
[[nodiscard]] LunMapResult BuildLunMap(const FlashPosition* banks, int bankCount, int luns,
                                       BYTE map[kQc1300Banks], std::vector<DieNumber>* numbered);

// The banks the firmware counts: one per die while the dies fit the 16
// positions, else one per CE.
[[nodiscard]] int BankNum(int bankCount, int luns);

// The banka1 image's two sections: the first 204800 bytes go where the
// image's trailer says, the rest to kBanka1SecondSectionAddress.
inline constexpr DWORD kBanka1FirstSectionBytes = 204800;
struct Banka1Sections {
  DWORD first;
  DWORD second;
};
[[nodiscard]] Banka1Sections SplitBanka1(DWORD paddedLength);

}  // namespace qc1600
