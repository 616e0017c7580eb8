// The bridge library's log line by level, the system-message text, the
// CRC-32 and the flash page splitter.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bridge_log.h"
#include "crc32.h"
#include "page_split.h"
#include "platform/debug_sink.h"
#include "platform/text.h"

namespace {

// Returns the text of each captured debug-sink record in order, so tests compare whole lines
// including the trailing newline.
std::vector<std::wstring> Captured() {
  std::vector<std::wstring> out;
  for (const auto& record : platform::debug::Captured()) out.push_back(record.text);
  return out;
}

struct LevelCase {
  BYTE level;
  const wchar_t* expected;  // empty: nothing logged
};

// Levels 1 to 4 add a bracketed tag, level 5 writes the bare line and level 0 writes nothing; the
// narrow logger must cut the pretty signature down to "SptiUsb_p::read_flash" and so match the
// wide one, which is given that name directly.
TEST(BridgeLog, LineCarriesTagFunctionAndLineByLevel) {
  const LevelCase cases[] = {
      {0, L""},
      {1, L"[DEBUG]SptiUsb_p::read_flash(136) value 7 text\n"},
      {2, L"[WARNING]SptiUsb_p::read_flash(136) value 7 text\n"},
      {3, L"[CRITICAL]SptiUsb_p::read_flash(136) value 7 text\n"},
      {4, L"[FATAL]SptiUsb_p::read_flash(136) value 7 text\n"},
      {5, L"SptiUsb_p::read_flash(136) value 7 text\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // Cleared before each call so only this level's line is checked.
    platform::debug::ClearCaptured();
    bridge_log(c.level, "bridge.cpp", "int SptiUsb_p::read_flash(const dHandle&, VendorCommand)",
               136, "value %d %s", 7, "text");
    const auto lines = Captured();
    if (*c.expected == L'\0') {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.expected);
    }
    platform::debug::ClearCaptured();
    bridge_log_w(c.level, "bridge.cpp", "SptiUsb_p::read_flash", 136, L"value %d %s", 7, L"text");
    const auto wide = Captured();
    if (*c.expected == L'\0') {
      EXPECT_TRUE(wide.empty());
    } else {
      ASSERT_EQ(wide.size(), 1u);
      EXPECT_EQ(wide[0], c.expected);
    }
  }
}

// The 5000-character argument comes back as 4095 characters; the tag, the "f(1) " prefix and the
// newline are added outside that cap.
TEST(BridgeLog, OverlongMessageIsCutToTheLineBuffer) {
  platform::debug::ClearCaptured();
  const std::string longText(5000, 'x');
  bridge_log(kLogCritical, "f.cpp", "f", 1, "%s", longText.c_str());
  const auto lines = Captured();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], L"[CRITICAL]f(1) " + std::wstring(4095, L'x') + L"\n");
}

TEST(BridgeLog, QualifiedNameComesFromThePrettySignature) {
  EXPECT_EQ(qualified_function_name("int SptiNvme::nvme_read(const dHandle&, BYTE)"),
            "SptiNvme::nvme_read");
  EXPECT_EQ(qualified_function_name("const char* scsi_status_name(int)"), "scsi_status_name");
  EXPECT_EQ(qualified_function_name("SptiUsb_p::read_flash"), "SptiUsb_p::read_flash");
}

// An unknown code gets the fallback text, which carries 317 rather than the code that was asked
// for.
TEST(BridgeLog, SystemMessageTextOrFallback) {
  EXPECT_STREQ(format_error_w(0x1F), L"A device attached to the system is not functioning.\r\n");
  EXPECT_STREQ(format_error(0x1F), "A device attached to the system is not functioning.\r\n");
  EXPECT_STREQ(format_error_w(0xABCDE), L"Format message failed.Error: 317");
}

// 0xCBF43926 is the standard check value for "123456789"; seeding with the CRC of "ab" and adding
// "c" must equal the CRC of "abc", so a buffer can be summed in pieces.
TEST(BridgeCrc32, MatchesTheStandardValueAndContinues) {
  EXPECT_EQ(calc_crc32("abc", 3, 0), 0x352441C2u);
  EXPECT_EQ(calc_crc32("c", 1, calc_crc32("ab", 2, 0)), 0x352441C2u);
  EXPECT_EQ(calc_crc32("123456789", 9, 0), 0xCBF43926u);
  EXPECT_EQ(calc_crc32("", 0, 0), 0u);
}

struct SplitCase {
  const char* name;
  uint32_t start, total, maxChunk;
  std::vector<std::array<uint32_t, 3>> pieces;  // address, chunk, length
};

// From the table: 10000 bytes under a 16384 limit split into an 8192-byte whole-page chunk, then a
// one-page chunk carrying the last 1808 bytes; 0x200 bytes from 0xF00 are cut at 0x1000 into two
// 0x100 pieces.
TEST(BridgePageSplit, PiecesByCase) {
  const SplitCase cases[] = {
      {"two chunks",
       0xAC004000,
       0x4000,
       8192,
       {{0xAC004000, 8192, 8192}, {0xAC006000, 8192, 8192}}},
      {"page chunks",
       0xAC004000,
       0x4000,
       4096,
       {{0xAC004000, 4096, 4096},
        {0xAC005000, 4096, 4096},
        {0xAC006000, 4096, 4096},
        {0xAC007000, 4096, 4096}}},
      {"tail below a page", 0, 10000, 16384, {{0, 8192, 8192}, {8192, 4096, 1808}}},
      {"inside a page", 0xF00, 0x200, 8192, {{0xF00, 4096, 0x100}, {0x1000, 4096, 0x100}}},
      {"nothing", 0x1000, 0, 4096, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<page_piece> pieces;
    ASSERT_TRUE(split_pages(pieces, c.start, c.total, c.maxChunk, 4096));
    ASSERT_EQ(pieces.size(), c.pieces.size());
    uint32_t offset = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].address, c.pieces[i][0]);
      EXPECT_EQ(pieces[i].chunk, c.pieces[i][1]);
      EXPECT_EQ(pieces[i].length, c.pieces[i][2]);
      // src_offset is the running sum of earlier lengths, that is, where each piece's bytes start
      // in the caller's buffer.
      EXPECT_EQ(pieces[i].page_offset, pieces[i].address % 4096);
      EXPECT_EQ(pieces[i].page_base, pieces[i].address - pieces[i].page_offset);
      EXPECT_EQ(pieces[i].src_offset, offset);
      offset += pieces[i].length;
    }
  }
}

// 1000 and 6000 are not multiples of the 4096-byte page, so the split fails and adds no piece.
TEST(BridgePageSplit, RefusesAChunkThatIsNotWholePages) {
  std::vector<page_piece> pieces;
  EXPECT_FALSE(split_pages(pieces, 0, 8192, 1000, 4096));
  EXPECT_FALSE(split_pages(pieces, 0, 8192, 6000, 4096));
  EXPECT_TRUE(pieces.empty());
}

}  // namespace
