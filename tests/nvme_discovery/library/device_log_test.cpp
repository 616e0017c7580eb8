// The library's log lines: ATL trace records that name the QRX_LOG call they
// come from, its source file and a line of the call (compilers name the first
// or the last line of a call that spans lines).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "discovery/DeviceOperation.h"
#include "discovery/DiskOperation.h"
#include "discovery_machine.h"
#include "platform/debug_sink.h"
#include "platform/text.h"

namespace {

// Whether line `number` (from 1) of the file at `path` lies in a QRX_LOG call:
// the call starts on it or on one of the two lines before it, and no statement
// ends in between.
// A relative source name (a build through a compiler cache) is relative to the
// build root, where the compiler ran.
bool InLogCall(const std::string& path, int number) {
  const std::filesystem::path source(path);
  std::ifstream file(source.is_absolute() ? source
                                          : std::filesystem::path(FLASHWRIGHT_BUILD_ROOT) / source);
  if (!file) return false;
  std::vector<std::string> lines;
  for (std::string text; std::getline(file, text);) lines.push_back(text);
  for (int start = number; start >= 1 && start > number - 3; --start) {
    const std::string& text = lines.at(static_cast<std::size_t>(start - 1));
    if (start < number && text.find(';') != std::string::npos) return false;
    if (text.find("QRX_LOG(") != std::string::npos) return true;
  }
  return false;
}

struct LogCase {
  const char* what;
  std::function<void()> action;
  std::string text;        // the one record of this text that the action writes
  std::string fileSuffix;  // the source of the QRX_LOG call
};

TEST(DeviceLog, RecordsNameTheCallingSourceAndLine) {
  const LogCase cases[] = {
      {"call on one line", [] { (void)DiskOperation::OpenDevice(L"\\\\.\\PhysicalDrive99"); },
       "DiskOperation::OpenDevice -> Open disk Fail, Getlasterror: 2!\n",
       "/discovery/DiskOperation.cpp"},
      {"call over two lines",
       [] {
         int index = -1;
         (void)DiskOperation::GetPartitionDriveLetter(3, 1, index);
       },
       "DiskOperation::GetPartitionDriveLetter -> driveLetter: C, diskIndex: 0, partitionIndex: "
       "3\n",
       "/discovery/DiskOperation.cpp"},
      {"another source",
       [] {
         UINT64 base = 0;
         (void)DeviceOperation::GetPcieBar(base);
       },
       "DeviceOperation::GetPcieBar -> pciebar: 0xe0000000\n",
       "/discovery/DeviceOperationFirmwareTables.cpp"},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::debug::ClearCaptured();
    c.action();
    int found = 0;
    for (const platform::debug::Record& record : platform::debug::Captured()) {
      if (platform::ToUtf8(record.text) != c.text) continue;
      ++found;
      ASSERT_GE(record.file.size(), c.fileSuffix.size());
      EXPECT_EQ(record.file.substr(record.file.size() - c.fileSuffix.size()), c.fileSuffix);
      EXPECT_TRUE(InLogCall(record.file, record.line)) << record.file << ":" << record.line;
    }
    EXPECT_EQ(found, 1);
  }
}

}  // namespace
