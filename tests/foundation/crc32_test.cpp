#include "Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// The CRC-32 of a block from 0xFFFFFFFF is zlib's (the same IEEE 802.3 CRC).
TEST(Crc32, EqualsZlibForATableOfBlocks) {
  std::vector<BYTE> ramp(4099);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<BYTE>(i * 7 + 3);
  const std::string check = "123456789";
  const std::vector<std::vector<BYTE>> blocks = {
      {0x00}, {0xFF}, {check.begin(), check.end()}, std::vector<BYTE>(512, 0xA5), ramp};
  const Crc32 crc;
  for (const auto& block : blocks) {
    SCOPED_TRACE(block.size());
    const auto expected =
        static_cast<DWORD>(::crc32(0, block.data(), static_cast<uInt>(block.size())));
    EXPECT_EQ(crc.Calculate(0xFFFFFFFF, block.data(), static_cast<int>(block.size())), expected);
  }
  EXPECT_EQ(crc.Calculate(0xFFFFFFFF, reinterpret_cast<const BYTE*>(check.data()), 9), 0xCBF43926u);
}

TEST(Crc32, EmptyOrNegativeLengthGivesTheComplementOfTheStart) {
  const Crc32 crc;
  const BYTE byte = 0x5A;
  EXPECT_EQ(crc.Calculate(0xFFFFFFFF, &byte, 0), 0u);
  EXPECT_EQ(crc.Calculate(0xFFFFFFFF, &byte, -4), 0u);
  EXPECT_EQ(crc.Calculate(0x12345678, &byte, 0), 0xEDCBA987u);
}

// A block fed in two calls: the second starts from NOT the first result.
TEST(Crc32, TwoCallsChainThroughTheComplement) {
  const std::string text = "firmware image in two pieces";
  const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
  const Crc32 crc;
  const DWORD whole = crc.Calculate(0xFFFFFFFF, bytes, static_cast<int>(text.size()));
  const DWORD first = crc.Calculate(0xFFFFFFFF, bytes, 10);
  EXPECT_EQ(crc.Calculate(~first, bytes + 10, static_cast<int>(text.size()) - 10), whole);
  EXPECT_NE(crc.Calculate(first, bytes + 10, static_cast<int>(text.size()) - 10), whole);
}

// The table's reflection: the low bits in reverse order, nothing above them.
TEST(Crc32, ReflectReversesTheLowBitsOnly) {
  struct Case {
    DWORD value;
    int bitCount;
    DWORD reflected;
  };
  const Case cases[] = {
      {0x04C11DB7, 32, 0xEDB88320},  // the polynomial the table is built from
      {0x1, 4, 0x8},
      {0xF3, 4, 0xC},  // bits above the count are dropped
      {0x1, 1, 0x1},
      {0xFFFFFFFF, 0, 0x0},
      {0x80000000, 40, 0x1},  // a DWORD has 32 bits to reverse
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc32::Reflect(c.value, c.bitCount), c.reflected)
        << std::hex << c.value << " " << std::dec << c.bitCount;
  }
}

}  // namespace
