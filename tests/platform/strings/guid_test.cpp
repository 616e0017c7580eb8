/*
 * Checks GUID text conversion both ways. GuidToString writes the braced upper-case form, and
 * GuidFromString accepts braced or bare text in either case. Text that GuidFromString refuses
 * leaves the output GUID as it was. The tests also cover the == and != operators and the
 * buffer-size rule of StringFromGUID2.
 */
#include "platform/guid_text.h"

#include <gtest/gtest.h>

#include "win/strings.h"

namespace {

DEFINE_GUID(kSampleGuid, 0x4d36e967, 0xe325, 0x11ce, 0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03,
            0x18);

TEST(Guid, ToTextAndBack) {
  EXPECT_EQ(platform::GuidToString(kSampleGuid), L"{4D36E967-E325-11CE-BFC1-08002BE10318}");
  for (const wchar_t* text :
       {L"{4D36E967-E325-11CE-BFC1-08002BE10318}", L"4d36e967-e325-11ce-bfc1-08002be10318"}) {
    GUID parsed{};
    EXPECT_TRUE(platform::GuidFromString(text, &parsed)) << text;
    EXPECT_TRUE(IsEqualGUID(parsed, kSampleGuid)) << text;
    // IsEqualGUID and operator== must agree for both spellings of the text.
    EXPECT_TRUE(parsed == kSampleGuid) << text;
  }
  GUID other = kSampleGuid;
  // Flipping one bit of the final byte shows that == looks all the way to the last byte.
  other.Data4[7] ^= 1;
  EXPECT_FALSE(other == kSampleGuid);
  EXPECT_TRUE(other != kSampleGuid);
}

TEST(Guid, BadTextIsRefused) {
  const wchar_t* bad[] = {
      L"",
      L"{4D36E967-E325-11CE-BFC1-08002BE10318",    // missing closing brace
      L"4D36E967-E325-11CE-BFC1-08002BE10318}",    // missing opening brace
      L"{4D36E967-E325-11CE-BFC1-08002BE1031}",    // one digit short
      L"{4D36E967-E325-11CE-BFC1-08002BE103188}",  // one digit long
      L"{4D36E967-E325-11CE-BFC108002BE10318-}",   // dash misplaced
      L"{4D36E967-E325-11CE-BFC1-08002BE1031G}",   // not a hex digit
      L"{4D36E967 E325-11CE-BFC1-08002BE10318}",   // blank for a dash
  };
  for (const wchar_t* text : bad) {
    // The output starts out holding the sample, so a partial write by a refusing parse would fail
    // the check after it.
    GUID parsed = kSampleGuid;
    EXPECT_FALSE(platform::GuidFromString(text, &parsed)) << text;
    EXPECT_TRUE(parsed == kSampleGuid) << text;  // untouched
  }
  // A null output pointer is refused even for valid text.
  EXPECT_FALSE(platform::GuidFromString(L"{4D36E967-E325-11CE-BFC1-08002BE10318}", nullptr));
}

TEST(Guid, StringFromGuid2) {
  // The braced form is 38 characters, and 39 adds the terminator, which the return value counts.
  // With one character less nothing is written, so small keeps its marker.
  wchar_t buffer[39];
  EXPECT_EQ(StringFromGUID2(kSampleGuid, buffer, 39), 39);
  EXPECT_STREQ(buffer, L"{4D36E967-E325-11CE-BFC1-08002BE10318}");
  wchar_t small[38] = {L'#'};
  EXPECT_EQ(StringFromGUID2(kSampleGuid, small, 38), 0);
  EXPECT_EQ(small[0], L'#');
}

}  // namespace
