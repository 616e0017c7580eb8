// The QC1200 update job through a drive on each route, with the smallest
// image that carries its revision (its last piece a short one):
// the exact requests the drive receives (pieces, idle checks, the read of
// the first sector, the activation), what the job posts, and the revision
// the drive runs after the power cycle.
#include "DriveMark.h"
#include "RegistryOp.h"
#include "SetAsideWork.h"
#include "road_fixture.h"

namespace road_test {
namespace {

// The piece the road sends on a route: 4 KiB over USB whatever the
// controller, else 128 KiB with DRAM and 64 KiB without.
DWORD PieceBytes(const Route& route) {
  if (route.usb) return 0x1000;
  return route.dramLess ? 0x10000 : 0x20000;
}

class RouteRoad : public RoadTest, public ::testing::WithParamInterface<Route> {
 protected:
  // The work set aside under the program's key, as the program reads it.
  static std::vector<SetAsideWork> AllSetAsideWork() {
    std::vector<SetAsideWork> works;
    RegistryOp registry(HKEY_CURRENT_USER);
    if (!registry.OpenExistingKey(kSetAsideWorkKey)) return works;
    for (const CString& name : registry.SubKeyNames()) {
      SetAsideWork each{name, ReadKeptRecord(CString(kSetAsideWorkKey) + L"\\" + name)};
      if (each.record.Pending()) works.push_back(each);
    }
    return works;
  }
  static CString SetAsideText(const SetAsideWork& work, const wchar_t* name) {
    CString text;
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenExistingKey(CString(kSetAsideWorkKey) + L"\\" + work.keyName)) {
      (void)registry.Read(name, &text);
    }
    return text;
  }
};

TEST_P(RouteRoad, SendsTheImageInThePlannedPiecesAndActivatesIt) {
  const Route& route = GetParam();
  Bind(route);
  EXPECT_EQ(Drive().m_bDramLess, route.dramLess ? 1 : 0);
  const std::string revision = std::string("C12R") + route.name[0] + route.name[1] + "01";
  const DWORD firmwareBytes = SmallestFirmwareBytes(route.dramLess);
  WritePackage(revision, firmwareBytes);
  const DWORD imageBytes = firmwareBytes + (kImageBytes - kFirmwareBytes);
  // What an earlier run left: another drive's check after its restart,
  // which this update takes the place of.
  SetRegistryDword(L"DeviceState", 11);
  SetRegistryText(L"UpdatedDriveMark", L"QRX OTHER\tOTHER0000000001\tPCI\\VEN_1FAB&DEV_4C22\\9");
  SetRegistryText(L"FwVerFile", L"C1200R05");
  SetRegistryText(L"SerialNum", L"OTHER0000000001");
  SetRegistryText(L"RebootTimes", L"1");

  ASSERT_EQ(RunJob(), 1) << platform::ToUtf8(Operation().m_szMessage);

  EXPECT_EQ(Operation().m_nFwSize, imageBytes);
  const RoadRequests requests = Requests();
  const DWORD pieces = (imageBytes + PieceBytes(route) - 1) / PieceBytes(route);
  EXPECT_EQ(requests.pieces, PiecePlan(imageBytes, PieceBytes(route), route.commandCap));
  EXPECT_EQ(requests.commits, std::vector<DWORD>{route.commitCdw10});
  // Two reads of the SMART log before each piece with DRAM, none without.
  EXPECT_EQ(requests.smartReads, route.dramLess ? 0 : 2 * static_cast<int>(pieces));
  EXPECT_EQ(requests.mediaReads, 1);
  EXPECT_EQ(requests.failed, 0);
  // A single drive with the reboot prompt: the power cycle comes next.
  EXPECT_EQ(ResultPosts(), std::vector<std::string>{"state 11"});
  // The job's last line, spelled as the program logs it (no driver switch,
  // no separate SPI update).
  const std::string job = route.dramLess ? "UpdateFirmware23dl" : "UpdateFirmware22pd";
  EXPECT_TRUE(Logged("MPTestOperationQC1200Nvme::" + job + " -> [DUT 0] After acitve, 0 0\n"));
  // What the check after the restart compares: the version the image
  // carries, on the drive it went to.
  EXPECT_EQ(RegistryText(L"FwVerFile"), platform::FromUtf8(revision));
  EXPECT_EQ(RegistryText(L"SerialNum"), platform::FromUtf8(Drive().m_szSerialNumber));
  // The other drive's check set aside for it: its state and count gone
  // from the program's key, the mark this drive's (the window stores the
  // new state from the job's post); the check waits under its own key.
  EXPECT_EQ(RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(RegistryText(L"RebootTimes"), L"");
  const std::vector<SetAsideWork> setAside = AllSetAsideWork();
  ASSERT_EQ(setAside.size(), 1u);
  EXPECT_EQ(setAside[0].record.state, 11u);
  EXPECT_EQ(setAside[0].record.mark.Text(),
            L"QRX OTHER\tOTHER0000000001\tPCI\\VEN_1FAB&DEV_4C22\\9");
  EXPECT_EQ(SetAsideText(setAside[0], L"FwVerFile"), L"C1200R05");
  EXPECT_EQ(SetAsideText(setAside[0], L"SerialNum"), L"OTHER0000000001");
  const std::wstring mark = RegistryText(L"UpdatedDriveMark");
  const std::wstring serial = platform::FromUtf8(Drive().m_szSerialNumber);
  EXPECT_NE(mark.find(L"\t" + serial.substr(0, serial.find_last_not_of(L' ') + 1) + L"\t"),
            std::wstring::npos)
      << platform::ToUtf8(mark);
  EXPECT_EQ(revision, RevisionAfterPowerCycle());
}

INSTANTIATE_TEST_SUITE_P(EveryRoute, RouteRoad, ::testing::ValuesIn(Routes()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace road_test
