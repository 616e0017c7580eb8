// The QC1600 line's tables and pure rules.
#include "Qc1600/Qc1600Tables.h"

#include <algorithm>

#include "NandPartCode.h"

namespace qc1600 {

namespace {

// Looked up through FindNandPartCode by vendor word. Several entries share the same code.
constexpr NandPartCode kPartCodes[] = {
    {0x2000, 5, "A61B"},  {0x2000, 6, "A71B"},  {0x2000, 8, "A72B"},  {0x2000, 9, "A81N"},
    {0x2000, 10, "B72B"}, {0x2000, 11, "A82N"}, {0x2000, 15, "R73B"}, {0x2000, 16, "R74B"},
    {0x2000, 17, "R63B"}, {0x2000, 18, "A83N"}, {0x2000, 19, "R84N"}, {0x6000, 1, "4VSS"},
    {0x6000, 2, "4VSS"},  {0x6000, 3, "5VSS"},  {0x6000, 4, "5VSS"},  {0x6000, 5, "6VSS"},
    {0x6000, 6, "6VSS"},  {0x6000, 9, "7VSS"},  {0x6000, 10, "2VSS"}, {0x3000, 6, "4V3H"},
    {0x3000, 7, "4V3H"},  {0x3000, 8, "5V3H"},  {0x3000, 9, "6V3H"},  {0x3000, 11, "6V3H"},
    {0x3000, 10, "5VQH"}, {0x3000, 12, "7V3H"}, {0x3000, 13, "7V3H"}, {0x3000, 14, "3V3H"},
    {0x7000, 1, "T2GY"},  {0x7000, 3, "T2GY"},  {0x7000, 2, "T2XY"},  {0x7000, 4, "Q2XY"},
    {0x1000, 13, "SCIB"}, {0x1000, 15, "SCIB"}, {0x1000, 16, "4IBT"}, {0x1000, 17, "4IBT"},
    {0x1000, 18, "4QBT"}, {0x1000, 21, "5IBT"}, {0x5000, 2, "CIBS"},  {0x5000, 3, "CIBS"},
    {0x5000, 16, "4IBS"}, {0x5000, 17, "4IBS"}, {0x5000, 18, "4IBS"}, {0x5000, 19, "4IBS"},
    {0x5000, 20, "5IBS"}, {0x5000, 22, "5IBS"}, {0x5000, 21, "4QBS"}, {0x5000, 24, "5QBS"},
};

constexpr int kPositions = kQc1300Banks;
constexpr int kCesPerChannel = 8;
// Marks a position not yet numbered. BuildLunMap fills all unmatched positions before returning.
constexpr BYTE kFree = 0xFF;

}  // namespace

const char* PartCodeOf(DWORD vendorWord) { return FindNandPartCode(kPartCodes, vendorWord); }

// Returns Kept with the outputs untouched when luns is 1 or less, or when the dies exceed the
// positions. On Outside, `numbered` may be partly filled but `map` is unchanged.
LunMapResult BuildLunMap(const FlashPosition* banks, int bankCount, int luns,
                         BYTE map[kQc1300Banks], std::vector<DieNumber>* numbered) {
  if (luns <= 1 || bankCount * luns > kPositions) return LunMapResult::Kept;
  BYTE built[kPositions];
  std::fill(std::begin(built), std::end(built), kFree);
  numbered->clear();
  const auto give = [&](int position, int number) {
    built[position] = static_cast<BYTE>(number);
    numbered->push_back({position, number});
  };
  for (int lun = 0; lun < luns; ++lun) {
    for (int bank = 0; bank < bankCount; ++bank) {
      const int position =
          banks[bank].channel * kCesPerChannel + banks[bank].ce + (kCesPerChannel / luns) * lun;
      if (position < 0 || position >= kPositions) return LunMapResult::Outside;
      give(position, bankCount * lun + bank);
    }
  }
  // The free positions, alternating the channels: the next free of bytes
  // 0-7, then the next free of bytes 8-15.
  int next = bankCount * luns;
  int cursor[2] = {0, kCesPerChannel};
  for (int pass = 0; pass < kCesPerChannel; ++pass) {
    for (int half = 0; half < 2; ++half) {
      const int end = (half + 1) * kCesPerChannel;
      while (cursor[half] < end && built[cursor[half]] != kFree) ++cursor[half];
      if (cursor[half] < end) give(cursor[half]++, next++);
    }
  }
  std::copy(std::begin(built), std::end(built), map);
  return LunMapResult::Built;
}

// If luns is 1, or the dies fit the positions, returns bankCount * luns; otherwise returns
// bankCount alone. For example, 4 banks with 2 LUNs give 8, and luns 0 gives 0.
int BankNum(int bankCount, int luns) {
  return luns == 1 || bankCount * luns <= kPositions ? bankCount * luns : bankCount;
}

// The first section is capped at kBanka1FirstSectionBytes and the second takes the rest. An image
// within the cap has an empty second section.
Banka1Sections SplitBanka1(DWORD paddedLength) {
  const DWORD first = std::min(paddedLength, kBanka1FirstSectionBytes);
  return {first, paddedLength - first};
}

}  // namespace qc1600
