// The library's log lines: ATL trace records that name the QRX_LOG call they
// come from, its source file and the line the call starts on.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "discovery/DeviceOperation.h"
#include "discovery/DiskOperation.h"
#include "discovery_machine.h"
#include "platform/debug_sink.h"
#include "platform/text.h"

namespace {

// Line `number` (from 1) of the file at `path`; "" when there is none.
std::string SourceLine(const std::string& path, int number) {
  std::ifstream file(path);
  std::string text;
  for (int at = 1; std::getline(file, text); ++at) {
    if (at == number) return text;
  }
  return {};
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
       "DiskOperation::OpenDevice -> Open disk Fail, Getlasterror: 2!\n", "/discovery/DiskOperation.cpp"},
      {"call over two lines",
       [] {
         int index = -1;
         (void)DiskOperation::GetPartitionDriveLetter(3, 1, index);
       },
       "DiskOperation::GetPartitionDriveLetter -> driveLetter: C, diskIndex: 0, partitionIndex: 3\n",
       "/discovery/DiskOperation.cpp"},
      {"another source",
       [] {
         UINT64 base = 0;
         (void)DeviceOperation::GetPcieBar(base);
       },
       "DeviceOperation::GetPcieBar -> pciebar: 0xe0000000\n", "/discovery/DeviceOperationFirmwareTables.cpp"},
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
      EXPECT_NE(SourceLine(record.file, record.line).find("QRX_LOG("), std::string::npos)
          << record.file << ":" << record.line;
    }
    EXPECT_EQ(found, 1);
  }
}

}  // namespace
