// The SPI NOR keeps what the vendor commands write, erase and lock across
// power cycles, and another process that opens the machine sees it.
#include "sim/machine.h"
#include "sim/nvme/nvme_drive_model.h"
#include "vendor_rows.h"

namespace vendor_test {
namespace {

using namespace device_test;

constexpr DWORD kRam = 0xA0040000;
constexpr DWORD kNorWindow = 0xBFC40000;  // the NOR as the ROM code sees it
constexpr DWORD kSector = 0x21000;
constexpr DWORD kBytes = 512;

class NorPersistence : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Open();
    ASSERT_EQ(device_.LockNor(0), 1);
    ASSERT_EQ(device_.EraseNorSector(kSector), 1);
  }
  void TearDown() override {
    (void)device_.LockNor(0);
    DeviceTest::TearDown();
  }
  void Open() { ASSERT_EQ(device_.OpenController(ControllerOf(kOfaKey)), 1); }
  void PowerCycle() {
    device_.Close();
    sim::Machine::Current().PowerCycle();
    Open();
  }
  std::vector<BYTE> Nor(DWORD offset = kSector) {
    std::vector<BYTE> bytes(kBytes);
    if (device_.ReadReg(kNorWindow + offset, kBytes, bytes.data()) != 1) return {};
    return bytes;
  }
  // The drive's NOR as a process that opens the machine afresh finds it.
  static std::vector<BYTE> NorInAnotherProcess(DWORD offset = kSector) {
    sim::Machine::Current().Save();  // what this process leaves on exit
    std::string error;
    auto other = sim::Machine::Open(sim::Machine::Current().Folder(), &error);
    if (!other) return {};
    auto* drive = dynamic_cast<sim::nvme::NvmeDriveModel*>(other->Model(kOfaKey));
    std::vector<BYTE> bytes(kBytes);
    if (drive == nullptr || !drive->GetController().ReadMemory(kNorWindow + offset, bytes))
      return {};
    return bytes;
  }
  // Stages `data` in RAM and downloads it into the NOR at `offset`.
  int Download(const std::vector<BYTE>& data, DWORD offset = kSector) {
    std::vector<BYTE> copy = data;
    if (device_.WriteReg(kRam, static_cast<DWORD>(copy.size()), copy.data()) != 1) return 0;
    return device_.ManualDlSpi(kRam, offset, static_cast<DWORD>(copy.size()));
  }
};

TEST_F(NorPersistence, DownloadSurvivesPowerCycleAndProcess) {
  const std::vector<BYTE> data = Pattern(kBytes, 0x40);
  ASSERT_EQ(Download(data), 1);
  EXPECT_EQ(Nor(), data);
  PowerCycle();
  EXPECT_EQ(Nor(), data);
  std::vector<BYTE> ram(kBytes);
  ASSERT_EQ(device_.ReadReg(kRam, kBytes, ram.data()), 1);
  EXPECT_EQ(ram, std::vector<BYTE>(kBytes, 0));  // the staging RAM did not survive
  EXPECT_EQ(NorInAnotherProcess(), data);
}

TEST_F(NorPersistence, SectorEraseSurvivesPowerCycleAndProcess) {
  ASSERT_EQ(Download(Pattern(kBytes)), 1);
  ASSERT_EQ(device_.EraseNorSector(kSector), 1);
  PowerCycle();
  EXPECT_EQ(Nor(), std::vector<BYTE>(kBytes, 0xFF));
  EXPECT_EQ(NorInAnotherProcess(), std::vector<BYTE>(kBytes, 0xFF));
}

TEST_F(NorPersistence, LockHoldsAcrossPowerCycleUntilUnlocked) {
  const std::vector<BYTE> data = Pattern(kBytes, 0x80);
  ASSERT_EQ(Download(data), 1);
  ASSERT_EQ(device_.LockNor(1), 1);
  PowerCycle();
  EXPECT_EQ(device_.EraseNorSector(kSector), 0);
  EXPECT_EQ(device_.EraseNor(0), 0);
  EXPECT_EQ(Download(Pattern(kBytes)), 0);
  EXPECT_EQ(Nor(), data);
  EXPECT_EQ(NorInAnotherProcess(), data);
  ASSERT_EQ(device_.LockNor(0), 1);
  EXPECT_EQ(device_.EraseNorSector(kSector), 1);
  EXPECT_EQ(Nor(), std::vector<BYTE>(kBytes, 0xFF));
}

// The whole NOR, settings sector included, reads all ones after EraseNor.
TEST_F(NorPersistence, WholeEraseSurvivesPowerCycle) {
  ASSERT_EQ(Download(Pattern(kBytes)), 1);
  ASSERT_EQ(device_.EraseNor(0), 1);
  PowerCycle();
  EXPECT_EQ(Nor(), std::vector<BYTE>(kBytes, 0xFF));
  EXPECT_EQ(Nor(0), std::vector<BYTE>(kBytes, 0xFF));
  EXPECT_EQ(NorInAnotherProcess(0), std::vector<BYTE>(kBytes, 0xFF));
}

}  // namespace
}  // namespace vendor_test
