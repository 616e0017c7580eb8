// The update request: a position outside the list, one drive, and every
// listed drive with MULTI_DEVICE, each reaching the update job - what the
// drives received is read from the machine's trace.
#include <map>

#include "worker_fixture.h"

namespace worker_test {
namespace {

constexpr int kUiTextDeviceUnread = 23;
constexpr BYTE kFirmwareDownload = 0x11;
constexpr BYTE kFirmwareCommit = 0x10;

// Per trace device: the bytes the firmware downloads carried and the commits.
struct Received {
  DWORD downloadBytes = 0;
  int downloads = 0;
  int commits = 0;
};

std::map<std::string, Received> FirmwareRequests(const test_support::TraceWindow& window) {
  std::map<std::string, Received> received;
  for (const auto& record : window.Records()) {
    for (const auto& command : TraceCommands(record)) {
      Received& device = received[record.value("device", std::string())];
      if (CommandNumber(command, "opcode") == kFirmwareDownload) {
        device.downloadBytes += (CommandNumber(command, "cdw10") + 1) * 4;
        ++device.downloads;
      } else if (CommandNumber(command, "opcode") == kFirmwareCommit) {
        ++device.commits;
      }
    }
  }
  return received;
}

using Update = WorkerTest;

TEST_F(Update, APositionOutsideTheListIsRefusedBeforeAnyObject) {
  const test_support::TraceWindow window;
  worker_.OnUpdateFw(kListedDrives, 0);
  const auto posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].message, WM_SHOW_DEVICE_MESSAGE);
  EXPECT_EQ(posts[0].wParam, 0u);
  EXPECT_EQ(posts[0].text, UiText(kUiTextDeviceUnread));
  EXPECT_EQ(worker_.m_pMpTestOperation, nullptr);
  EXPECT_TRUE(FirmwareRequests(window).empty());
}

TEST_F(Update, OneDriveGetsTheWholeImageAndItsCommit) {
  WritePackage();
  worker_.OnSelectDevice(kFirstNvme, 0);
  ASSERT_EQ(Only(TakePosts(), WM_SELECT_DEVICE_RESULT).at(0).wParam, 1u);
  const test_support::TraceWindow window;
  worker_.OnUpdateFw(kFirstNvme, 0);
  const auto posts = TakePosts();
  // No failure; the drive waits for the power cycle.
  EXPECT_TRUE(Only(posts, WM_UPDATE_FW_RESULT).empty());
  const auto states = Only(posts, WM_SET_DEVICE_STATE);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].wParam, static_cast<WPARAM>(DEVICE_STATE_CHECK_AFTER_REBOOT));
  const DWORD imageBytes = worker_.m_pMpTestOperation->m_nFwSize;
  ASSERT_GT(imageBytes, 0x100000u);
  const auto received = FirmwareRequests(window);
  std::vector<std::string> updated;
  for (const auto& [device, requests] : received) {
    if (requests.downloads == 0) continue;
    updated.push_back(device);
    EXPECT_EQ(requests.downloadBytes, imageBytes) << device;
    EXPECT_EQ(requests.commits, 1) << device;
  }
  EXPECT_EQ(updated.size(), 1u);
}

TEST_F(Update, MultiDeviceUpdatesEveryListedDriveWithOneObject) {
  WritePackage();
  dialog_.m_bMultiDevice = 1;
  worker_.OnSelectDevice(kFirstNvme, 0);
  (void)TakePosts();
  const test_support::TraceWindow window;
  worker_.OnUpdateFw(kFirstNvme, 0);
  (void)TakePosts();
  // Every listed drive had the job as its own DUT, the SATA drives too (with
  // the family's job of the drive the request named).
  for (int dut = 0; dut < kListedDrives; ++dut) {
    const std::string tag = "[DUT " + std::to_string(dut) + "] Get fw crc: ";
    bool loaded = false;
    for (const std::string& line : test_support::DebugLines()) {
      loaded = loaded || line.find(tag) != std::string::npos;
    }
    EXPECT_TRUE(loaded) << dut;
  }
  // Both NVMe drives received the whole image and its commit.
  int updated = 0;
  for (const auto& [device, requests] : FirmwareRequests(window)) {
    if (requests.downloads == 0 || requests.commits == 0) continue;
    ++updated;
    EXPECT_EQ(requests.downloadBytes, worker_.m_pMpTestOperation->m_nFwSize) << device;
  }
  EXPECT_EQ(updated, 2);
  EXPECT_EQ(worker_.m_pMpTestOperation->m_nDut, kListedDrives - 1);
}

}  // namespace
}  // namespace worker_test
