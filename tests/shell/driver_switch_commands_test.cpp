// The command lines of the NVMe driver switch, and the identifiers from the
// drive that never reach them.
#include <gtest/gtest.h>

#include <string>

#include "DriverSwitchCommands.h"

namespace {

// Converts to std::wstring so that EXPECT_EQ compares the text and prints it on a mismatch.
std::wstring Text(const CString& text) { return text.GetString(); }

// The ID keeps the letter case of its inputs and joins vendor and device with a quoted ampersand.
TEST(DriverSwitchCommands, TheHardwareIdTakesOnlyFourHexDigitsEach) {
  EXPECT_EQ(Text(DevconHardwareId(L"1FAB", L"4C21")), L"PCI\\VEN_1FAB\"&\"DEV_4C21");
  EXPECT_EQ(Text(DevconHardwareId(L"1fab", L"4c21")), L"PCI\\VEN_1fab\"&\"DEV_4c21");
  EXPECT_EQ(Text(DevconHardwareId(L"09AF", L"A090")), L"PCI\\VEN_09AF\"&\"DEV_A090");
  // Each refused pair breaks the rule of four hex digits in some way: an empty part, three or five
  // digits, a non-hex letter, a quote, an ampersand, a slash, a space or an asterisk.
  const struct {
    const wchar_t* vendor;
    const wchar_t* device;
  } refused[] = {
      {L"", L"4C21"},     {L"1FAB", L""},      {L"1FA", L"4C21"},  {L"1FAB0", L"4C21"},
      {L"1FAG", L"4C21"}, {L"1FAB", L"4C2\""}, {L"1FAB", L"4&21"}, {L"GFAB", L"4C21"},
      {L"1FAB", L"/C21"}, {L"1F B", L"4C21"},  {L"1FAB", L"*"},
  };
  for (const auto& each : refused) {
    // On failure this prints the lengths of the two inputs rather than their text.
    EXPECT_TRUE(DevconHardwareId(each.vendor, each.device).IsEmpty())
        << std::wstring(each.vendor).size() << " " << std::wstring(each.device).size();
  }
}

TEST(DriverSwitchCommands, DevconUpdatesTheControllerWithTheKindsInformationFile) {
  // The last argument chooses the x64 or the x86 file names inside the given folder.
  const DriverFiles ofa = DriverFilesFor(kOfaDriver, L"C:\\Tool\\Res\\Driver\\", true);
  EXPECT_EQ(Text(ofa.devcon), L"C:\\Tool\\Res\\Driver\\devcon_x64.exe");
  EXPECT_EQ(Text(ofa.inf), L"C:\\Tool\\Res\\Driver\\inf\\X64_Sign\\Windows10\\nvme.inf");
  const DriverFiles ofa32 = DriverFilesFor(kOfaDriver, L"C:\\T\\", false);
  EXPECT_EQ(Text(ofa32.devcon), L"C:\\T\\devcon_x86.exe");
  EXPECT_EQ(Text(ofa32.inf), L"C:\\T\\inf\\X86_Sign\\Windows10\\nvme.inf");
  // The inbox kind ignores the folder and yields a fixed system path in lower case.
  EXPECT_EQ(Text(DriverFilesFor(kInboxDriver, L"C:\\T\\", false).inf),
            L"c:\\windows\\inf\\stornvme.inf");
  // Any kind other than the two named ones yields an empty inf path.
  EXPECT_TRUE(DriverFilesFor(2, L"C:\\T\\", false).inf.IsEmpty());

  // The devcon path and the inf path are each quoted. The hardware ID is passed unquoted, carrying
  // only its embedded quotes around the ampersand.
  EXPECT_EQ(Text(DevconUpdateCommand(ofa.devcon, ofa.inf, DevconHardwareId(L"1FAB", L"4C21"))),
            L"\"C:\\Tool\\Res\\Driver\\devcon_x64.exe\" update "
            L"\"C:\\Tool\\Res\\Driver\\inf\\X64_Sign\\Windows10\\nvme.inf\" "
            L"PCI\\VEN_1FAB\"&\"DEV_4C21");
  // No hardware ID, no command: devcon is never run over every device.
  EXPECT_TRUE(DevconUpdateCommand(ofa.devcon, ofa.inf, L"").IsEmpty());
}

TEST(DriverSwitchCommands, DevconDisablesOrEnablesTheControllerByItsHardwareId) {
  const CString id = DevconHardwareId(L"1FAB", L"4C22");
  // Action 0 gives "disable" and 1 gives "enable". Any other value leaves the verb empty, which
  // leaves two spaces. Here the devcon path appears unquoted.
  const struct {
    int action;
    const wchar_t* command;
  } cases[] = {
      {0, L"C:\\T\\devcon_x64.exe disable PCI\\VEN_1FAB\"&\"DEV_4C22"},
      {1, L"C:\\T\\devcon_x64.exe enable PCI\\VEN_1FAB\"&\"DEV_4C22"},
      {2, L"C:\\T\\devcon_x64.exe  PCI\\VEN_1FAB\"&\"DEV_4C22"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(Text(DevconEnableCommand(L"C:\\T\\devcon_x64.exe", each.action, id)), each.command)
        << each.action;
  }
  // An empty hardware ID gives an empty command, whatever the action.
  EXPECT_TRUE(DevconEnableCommand(L"C:\\T\\devcon_x64.exe", 0, L"").IsEmpty());
}

TEST(DriverSwitchCommands, CertutilAddsEachCertificateOfTheDriverFolder) {
  // The folder, which ends in a backslash, is joined directly to the file name, and the whole path
  // is quoted.
  EXPECT_EQ(Text(CertutilAddStoreCommand(L"C:\\Tool\\Res\\Driver\\", L"Quenrix.cer")),
            L"certutil -addstore TrustedPublisher \"C:\\Tool\\Res\\Driver\\Quenrix.cer\"");
  EXPECT_EQ(Text(CertutilAddStoreCommand(L"C:\\T\\", L"Quenrix_old.cer")),
            L"certutil -addstore TrustedPublisher \"C:\\T\\Quenrix_old.cer\"");
}

}  // namespace
