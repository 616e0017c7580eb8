// The burn-in's data patterns, byte for byte.
#include <vector>

#include "engine_fixture.h"

namespace engine_test {
namespace {

TEST_F(EngineTest, DataPatternsFillTheBufferByteForByte) {
  const struct {
    int pattern;
    std::vector<BYTE> bytes;
  } cases[] = {
      {-6, {0x55, 0x55, 0xAA, 0xAA, 0x55, 0x55, 0xAA, 0xAA, 0x55}},
      {-6, {0x55, 0x55, 0xAA}},  // the last group is cut at the buffer's end
      {-5, {0x80, 0x7F, 0x7E, 0x7D}},
      {-4, {0x80, 0x81, 0x82}},
      {-3, {0x00, 0xFF, 0xFE, 0xFD}},
      {-2, {0x00, 0x01, 0x02, 0x03}},
      {0, {0x00, 0x00}},
      {7, {0x07, 0x07}},
      {255, {0xFF, 0xFF, 0xFF}},
  };
  const auto operation = NewOperation();
  for (const auto& each : cases) {
    // A guard byte past the length shows that nothing is written beyond it.
    std::vector<BYTE> buffer(each.bytes.size() + 1, 0xEE);
    ASSERT_EQ(operation->FillDataPattern(each.pattern, buffer.data(), each.bytes.size()), 1);
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.end() - 1), each.bytes) << each.pattern;
    EXPECT_EQ(buffer.back(), 0xEE) << each.pattern;
  }
}

TEST_F(EngineTest, RisingAndFallingPatternsWrapAtTheByte) {
  const auto operation = NewOperation();
  std::vector<BYTE> buffer(258);
  ASSERT_EQ(operation->FillDataPattern(-2, buffer.data(), buffer.size()), 1);
  EXPECT_EQ(buffer[255], 0xFF);
  EXPECT_EQ(buffer[256], 0x00);
  ASSERT_EQ(operation->FillDataPattern(-5, buffer.data(), buffer.size()), 1);
  EXPECT_EQ(buffer[128], 0x00);
  EXPECT_EQ(buffer[129], 0xFF);
}

TEST_F(EngineTest, PatternNumbersOutsideTheTableAreRefusedUntouched) {
  const auto operation = NewOperation();
  for (const int pattern : {-7, 256, -1000}) {
    std::vector<BYTE> buffer(4, 0xEE);
    EXPECT_EQ(operation->FillDataPattern(pattern, buffer.data(), buffer.size()), 0) << pattern;
    EXPECT_EQ(buffer, std::vector<BYTE>(4, 0xEE)) << pattern;
  }
}

TEST_F(EngineTest, TheRandomPatternFillsTheWholeBuffer) {
  const auto operation = NewOperation();
  std::vector<BYTE> buffer(4096, 0);
  ASSERT_EQ(operation->FillDataPattern(-1, buffer.data(), buffer.size()), 1);
  // 4096 random bytes are not all one value, and the second half is not a
  // copy of the first.
  int zeros = 0;
  for (const BYTE b : buffer) zeros += b == 0 ? 1 : 0;
  EXPECT_LT(zeros, 256);
  EXPECT_NE(std::vector<BYTE>(buffer.begin(), buffer.begin() + 2048),
            std::vector<BYTE>(buffer.begin() + 2048, buffer.end()));
}

}  // namespace
}  // namespace engine_test
