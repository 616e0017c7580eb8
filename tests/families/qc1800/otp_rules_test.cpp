// The QC1800's OTP slot and low-power rules: how a slot's words stand
// against the settings wanted, and each half of a low-power word used once.
#include <gtest/gtest.h>

#include <ios>

#include "Qc1800/Qc1800Otp.h"

namespace {

TEST(Qc1800Otp, SlotStates) {
  using S = qc1800::SlotState;
  const DWORD wanted[3] = {0x12345675, 0x01302006, 0xFFFFFFF7};
  struct Case {
    DWORD words[3];
    S state;
  };
  const Case cases[] = {
      {{0x12345675, 0x01302006, 0xFFFFFFF7}, S::Ready},
      {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, S::Empty},
      {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFF7}, S::Untagged},
      {{0x00000000, 0x00000000, 0x00000000}, S::Untagged},
      {{0x12345675, 0x01302006, 0xFFFFFFF6}, S::Untagged},
      {{0x11111115, 0x01302006, 0xFFFFFFF7}, S::Other},
      {{0x12345675, 0x22222226, 0x00000007}, S::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qc1800::ClassifySlot(c.words, wanted), c.state) << std::hex << c.words[0];
  }
  // The slots' word indices, in the order they are tried.
  EXPECT_EQ(qc1800::kOtpSlots[0].flashType, 1);
  EXPECT_EQ(qc1800::kOtpSlots[0].mapping, 2);
  EXPECT_EQ(qc1800::kOtpSlots[0].romWord, 5);
  EXPECT_EQ(qc1800::kOtpSlots[1].flashType, 16);
  EXPECT_EQ(qc1800::kOtpSlots[2].romWord, 21);
}

// Low-power value 0x1234: each half of a word is used once.
TEST(Qc1800Otp, LowPowerHalves) {
  using M = qc1800::LowPowerMove;
  struct Case {
    DWORD word;
    M move;
    DWORD written;
  };
  const Case cases[] = {
      {0x00000000, M::WriteLow, 0x00001234},  {0x00001234, M::KeepLow, 0},
      {0x00005678, M::WriteHigh, 0x1234FFFF}, {0x12345678, M::KeepHigh, 0},
      {0x5678ABCD, M::MarkUsed, 0xFFFFFFFF},  {0x80000000, M::NextWord, 0},
      {0xFFFFFFFF, M::NextWord, 0},           {0x12340000, M::WriteLow, 0x00001234},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qc1800::NextLowPowerMove(c.word, 0x00001234), c.move) << std::hex << c.word;
    EXPECT_EQ(qc1800::LowPowerWrite(c.move, 0x00001234), c.written) << std::hex << c.word;
  }
  // Only the low 16 bits of the setting count.
  EXPECT_EQ(qc1800::NextLowPowerMove(0x00001234, 0xFFFF1234), M::KeepLow);
  EXPECT_EQ(qc1800::kFirstLowPowerWord, 12);
  EXPECT_EQ(qc1800::kLastLowPowerWord, 15);
}

}  // namespace
