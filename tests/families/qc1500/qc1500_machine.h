// The drives of the QC1500 line's machine (qc1500_machine.cpp).
#pragma once

namespace qc1500_test {

inline constexpr char kFullDrive[] = "q15Full";
inline constexpr char kSpiDrive[] = "q15Spi";
inline constexpr char kDeadDrive[] = "q15Dead";
inline constexpr char kQc1700Drive[] = "q17Full";
inline constexpr char kBlankDrive[] = "q15Blank";
inline constexpr char kQc1700BlankDrive[] = "q17Blank";

}  // namespace qc1500_test
