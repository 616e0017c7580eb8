// The firmware versions of the release log and their positions.
#include <string>
#include <vector>

#include "config_fixture.h"

namespace {

using namespace NandFlashConfig;
using config_test::ConfigTest;
using config_test::Narrow;

class FwVersionListTest : public ConfigTest {};

// Only the [FE_BE] section is read: its four entries are stored upper case ("Qrx10a02" becomes
// QRX10A02), and an entry written as key=value still counts as one version, so QRX99Z99 under
// [OTHER] is never found.
TEST_F(FwVersionListTest, VersionsAreFoundByTheFirstEntryHoldingThem) {
  WriteIni("res/release_log.ini", {"[OTHER]", "QRX99Z99", "[FE_BE]", "QRX10A01", "Qrx10a02",
                                   "QRX10B01_beta=x", "QRX11A00"});
  ASSERT_TRUE(ReadFwVersionFromIni(L"T:\\res\\release_log.ini"));
  ASSERT_EQ(FwVersionList.GetSize(), 4);
  EXPECT_EQ(std::wstring(FwVersionList[1].GetString()), L"QRX10A02");
  struct Case {
    const wchar_t* version;
    int index;
  };
  // Lookup ignores case and matches the first entry that contains the text: QRX10A0 lies inside
  // both QRX10A01 and QRX10A02, so it yields 0.
  for (const Case& c : std::vector<Case>{{L"qrx10a02", 1},
                                         {L"QRX10B01", 2},  // a part of a longer entry
                                         {L"_BETA", 2},
                                         {L"", 0},
                                         {L"QRX99Z99", -1},
                                         {L"QRX10A0", 0}}) {
    SCOPED_TRACE(Narrow(c.version));
    platform::debug::ClearCaptured();
    // Starting from 5 shows that a miss writes -1 rather than leaving the index untouched.
    int index = 5;
    EXPECT_EQ(GetFwVersionIndex(c.version, &index), c.index >= 0 ? TRUE : FALSE);
    EXPECT_EQ(index, c.index);
    if (c.index >= 0) {
      // The logged version is the stored upper-case entry, not the text that was searched for.
      EXPECT_EQ(Lines(), std::vector<std::string>{"NandFlashConfig::GetFwVersionIndex -> Get fw "
                                                  "verison " +
                                                  Narrow(FwVersionList[c.index]) + "\n"});
    }
  }
}

TEST_F(FwVersionListTest, ALogWithoutItsSectionLeavesTheListEmpty) {
  // The stale entry proves that a failed read still empties the list.
  FwVersionList.Add(L"OLD");
  WriteIni("res/release_log.ini", {"[FE]", "QRX10A01"});
  EXPECT_FALSE(ReadFwVersionFromIni(L"T:\\res\\release_log.ini"));
  EXPECT_TRUE(FwVersionList.IsEmpty());
  int index = 5;
  EXPECT_FALSE(GetFwVersionIndex(L"", &index));
  EXPECT_EQ(index, -1);
  EXPECT_TRUE(Logged("NandFlashConfig::ReadFwVersionFromIni -> Read fw release log fail\n"));
  platform::debug::ClearCaptured();
  EXPECT_FALSE(ReadFwVersionFromIni(L"T:\\res\\none.ini"));
  EXPECT_EQ(Lines(), std::vector<std::string>{"NandFlashConfig::ReadFwVersionFromIni -> Can not "
                                              "find file: T:\\res\\none.ini\n"});
}

}  // namespace
