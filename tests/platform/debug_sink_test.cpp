// The debug sink: OutputDebugString, ATL trace, capture, echo and the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <atltrace.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/debug_sink.h"

namespace {

// Each test starts with echo off, no capture file and an empty record list, so Captured() holds
// only its own output; TearDown restores the echo and file settings but not the records.
class DebugSink : public ::testing::Test {
 protected:
  void SetUp() override {
    savedEcho_ = platform::debug::EchoToStderr();
    savedCapture_ = platform::debug::CaptureFile();
    platform::debug::SetEchoToStderr(false);
    platform::debug::SetCaptureFile({});
    platform::debug::ClearCaptured();
  }
  void TearDown() override {
    platform::debug::SetCaptureFile(savedCapture_);
    platform::debug::SetEchoToStderr(savedEcho_);
  }

 private:
  bool savedEcho_ = false;
  std::filesystem::path savedCapture_;
};

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size check comes first, so the unsigned subtraction below cannot wrap around.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(DebugSink, PlainOutputHasNoSourceLocation) {
  OutputDebugStringW(L"plain text\n");
  OutputDebugStringW(nullptr);  // ignored
  const auto records = platform::debug::Captured();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, L"plain text\n");
  EXPECT_TRUE(records[0].file.empty());
  EXPECT_EQ(records[0].line, 0);
}

TEST_F(DebugSink, NarrowOutputIsConvertedThroughTheAnsiCodePage) {
  OutputDebugStringA("caf\xE9 100%\n");  // 1252: 0xE9 is e with acute accent
  const auto records = platform::debug::Captured();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, L"caf\u00E9 100%\n");
}

struct TraceCase {
  const char* what;
  std::wstring expected;
};

TEST_F(DebugSink, AtlTraceFormatsAndKeepsFileAndLine) {
  // Record i must come from line firstLine + i, so the four trace calls below have to stay on
  // consecutive lines.
  const int firstLine = __LINE__ + 1;
  ATLTRACE(L"%s -> [DEV %d] reg 0x%08x fail\n", L"QrxSSD::GetDramInfo", 2, 0xff501018u);
  // The text is an argument, not the format, so its %d is printed as it stands.
  ATLTRACE2(atlTraceGeneral, 0, L"%s\n", L"100%d stays as it is");
  // %S takes a wide string inside a narrow format, and %I64u prints the largest 64-bit unsigned
  // value.
  ATLTRACE("%s -> %S %I64u\n", "narrow", L"wide", 18446744073709551615ULL);
  // Level 4 is still captured, and %% collapses to a single percent sign.
  ATLTRACE2(atlTraceGeneral, 4, "%d%%\n", 50);

  const TraceCase expected[] = {
      {"wide", L"QrxSSD::GetDramInfo -> [DEV 2] reg 0xff501018 fail\n"},
      {"wide with category", L"100%d stays as it is\n"},
      {"narrow", L"narrow -> wide 18446744073709551615\n"},
      {"narrow with category", L"50%\n"},
  };
  const auto records = platform::debug::Captured();
  ASSERT_EQ(records.size(), std::size(expected));
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(expected[i].what);
    EXPECT_EQ(records[i].text, expected[i].expected);
    EXPECT_TRUE(EndsWith(records[i].file, "debug_sink_test.cpp")) << records[i].file;
    EXPECT_EQ(records[i].line, firstLine + static_cast<int>(i));
  }
}

TEST_F(DebugSink, RefusedFormatTracesNothing) {
  // %k is not a valid conversion, so the whole trace is dropped rather than printed in part.
  ATLTRACE(L"%k\n", 1);
  EXPECT_TRUE(platform::debug::Captured().empty());
}

TEST_F(DebugSink, KeepsOnlyTheMostRecentRecords) {
  // Five more records than the limit: the oldest five, "0" to "4", fall out, so the first one kept
  // is "5".
  const std::size_t total = platform::debug::kMaxCapturedRecords + 5;
  for (std::size_t i = 0; i < total; ++i) platform::debug::Emit(std::to_wstring(i));
  const auto records = platform::debug::Captured();
  ASSERT_EQ(records.size(), platform::debug::kMaxCapturedRecords);
  EXPECT_EQ(records.front().text, L"5");
  EXPECT_EQ(records.back().text, std::to_wstring(total - 1));
  platform::debug::ClearCaptured();
  EXPECT_TRUE(platform::debug::Captured().empty());
}

TEST_F(DebugSink, EchoSwitchControlsStderr) {
  // Only the line written while echo is on reaches stderr, encoded as UTF-8.
  testing::internal::CaptureStderr();
  OutputDebugStringW(L"silent\n");
  platform::debug::SetEchoToStderr(true);
  OutputDebugStringW(L"\u4E2D\u6587 echoed\n");
  platform::debug::SetEchoToStderr(false);
  OutputDebugStringW(L"silent again\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "\xE4\xB8\xAD\xE6\x96\x87 echoed\n");  // UTF-8
  EXPECT_EQ(platform::debug::Captured().size(), 3u);    // captured either way
}

TEST_F(DebugSink, CaptureFileAppendsUntilStopped) {
  // The process ID keeps test processes that run in parallel from sharing one file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("flashwright_debug_capture_" + std::to_string(GetCurrentProcessId()) + ".log");
  std::filesystem::remove(path);
  { std::ofstream(path) << "before\n"; }

  // The file already holds "before", so the expected content shows that the sink appends instead
  // of truncating.
  platform::debug::SetCaptureFile(path);
  EXPECT_EQ(platform::debug::CaptureFile(), path);
  OutputDebugStringW(L"first\n");
  ATLTRACE(L"caf\u00E9\n");
  platform::debug::SetCaptureFile({});
  OutputDebugStringW(L"after the stop\n");

  std::ifstream in(path, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The accented e is written as the UTF-8 bytes C3 A9, and the line emitted after
  // SetCaptureFile({}) is absent.
  EXPECT_EQ(content, "before\nfirst\ncaf\xC3\xA9\n");
  std::filesystem::remove(path);
}

TEST_F(DebugSink, UnopenableCaptureFileCapturesNothingAndDoesNotFail) {
  // The folder does not exist, so the file cannot be opened; the record still goes to memory and
  // no file appears.
  platform::debug::SetCaptureFile("/nonexistent-folder/flashwright/debug.log");
  OutputDebugStringW(L"still kept in memory\n");
  ASSERT_EQ(platform::debug::Captured().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/flashwright/debug.log"));
}

}  // namespace
