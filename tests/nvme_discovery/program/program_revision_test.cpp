// The program's revision of the shared sources: where it differs from the
// library's, against the discovery machine.
#include <gtest/gtest.h>

#include <winioctl.h>

#include "discovery/DeviceOperation.h"
#include "discovery/DiskOperation.h"
#include "discovery_machine.h"
#include "ini/IniFile.h"
#include "ini_test_support.h"

using discovery_test::CountLines;
using discovery_test::Node;

namespace {

// Compilation fails unless the program's revision of the shared sources is selected, so these
// tests never run against the library's.
static_assert(kProgramRevision);

// The pre-seeded 7 stays first, and both maker controllers, nvme1 and nvme_4c21, are appended
// after it.
TEST(ProgramRevision, FindQxNvmeControllerAppendsEveryMakerController) {
  DevInstList list;
  list.Add(7);
  ASSERT_TRUE(DeviceOperation::FindQxNvmeController(list));
  ASSERT_EQ(list.GetSize(), 3);
  EXPECT_EQ(list[0], 7u);
  EXPECT_EQ(list[1], Node("nvme1"));
  EXPECT_EQ(list[2], Node("nvme_4c21"));
}

TEST(ProgramRevision, NvmeDiskAcceptsEveryMakerController) {
  DevInstList disks;
  // The machine has 12 disks; GetNvmeDisk returns an index into that list, which must be below 12
  // for a disk to have been found.
  ASSERT_EQ(DeviceOperation::EnumDisks(disks), 12);
  const int index = DeviceOperation::GetNvmeDisk(disks);
  ASSERT_LT(index, 12);
  EXPECT_EQ(disks[index], Node("nvme1.disk0"));  // a 4C22, which the library would pass over
}

TEST(ProgramRevision, LogLinesOfTheProgramsBuild) {
  discovery_test::ClearLog();
  EXPECT_TRUE(DeviceOperation::IsNvmeDevice(Node("nvme1")));
  int bus = 0, device = 0, function = 0;
  ASSERT_TRUE(DeviceOperation::GetBDFNumByDevInst(Node("nvme_4c21"), bus, device, function));
  // Bus 3, device 0 and function 0 appear in one line together with the address field.
  EXPECT_EQ(
      CountLines("DeviceOperation::GetBDFNumByDevInst -> busNum 3 devNum 0 funNum 0 address 0x0\n"),
      1);
  // The IsNvmeDevice call must log its compatible-ID line exactly once, matched by prefix only.
  int campatible = 0;
  for (const std::string& line : discovery_test::LogLines()) {
    campatible +=
        line.rfind("DeviceOperation::IsNvmeDevice -> campatible id: PCI\\VEN_1FAB&DEV_4C22", 0) ==
        0;
  }
  EXPECT_EQ(campatible, 1);

  HANDLE disk = DeviceOperation::OpenDevice(&GUID_DEVINTERFACE_DISK, Node("nvme1.disk0"));
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  CloseHandle(disk);
  int diskPath = 0;
  for (const std::string& line : discovery_test::LogLines()) {
    diskPath += line.rfind("DeviceOperation::OpenDevice -> disk path: ", 0) == 0;
  }
  EXPECT_EQ(diskPath, 1);

  discovery_test::ClearLog();
  // ~0 is a sentinel that GetPcieBar must overwrite; the log is cleared first, so the empty check
  // shows this revision logs nothing for it.
  UINT64 base = ~0ULL;
  ASSERT_TRUE(DeviceOperation::GetPcieBar(base));
  EXPECT_EQ(base, 0xE0000000ULL);
  EXPECT_TRUE(discovery_test::LogLines().empty());
}

TEST(ProgramRevision, HexBytesWithoutBlanksOrBreaks) {
  // Only the first 3 of the 20 bytes are converted, each as two upper-case hex digits.
  const BYTE bytes[20] = {0x00, 0x1F, 0xA0};
  CString text;
  HexBytesToString(bytes, 3, text);
  EXPECT_EQ(std::wstring(text.GetString()), L"001FA0");
}

TEST(ProgramRevision, DiskLayoutByDevice) {
  BYTE layout[48] = {};
  ASSERT_TRUE(DiskOperation::GetDiskLayout(Node("nvme_4c21.disk0"), layout, sizeof(layout)));
  EXPECT_EQ(layout[0], 1);  // PARTITION_STYLE_GPT
  discovery_test::ClearLog();
  // nvme_empty has no disk, so the open fails and exactly one CreateFile error line is logged.
  EXPECT_FALSE(DiskOperation::GetDiskLayout(Node("nvme_empty"), layout, sizeof(layout)));
  int createFile = 0;
  for (const std::string& line : discovery_test::LogLines())
    createFile += line.rfind("CreateFile() Error: ", 0) == 0;
  EXPECT_EQ(createFile, 1);
}

TEST(ProgramRevision, IniFileDropsComments) {
  constexpr const wchar_t* kPath = L"C:\\discovery_program.ini";
  ASSERT_TRUE(ini_test::WriteBytes(kPath, ";top\r\n[A]\r\nx=1\r\n#gone\r\nKEY=\r\n"));
  CIniFile ini(kPath);
  ASSERT_TRUE(ini.LoadFile());
  // Section "a" and key "X" find [A] and x, so the look-up ignores case.
  EXPECT_EQ(ini.GetValueInt("a", "X", 0), 1);
  ASSERT_TRUE(ini.SaveFile());
  // The saved file drops both the ';' and the '#' lines, writes the empty-valued KEY without '='
  // and ends with a blank line.
  EXPECT_EQ(ini_test::ReadBytes(kPath), "[A]\r\nx=1\r\nKEY\r\n\r\n");
}

}  // namespace
