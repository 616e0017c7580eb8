// The window's own moves of kept work - bringing set-aside work back for a
// chosen drive, setting pending work aside for a drive gone too long - wait
// while a request holds the kept work: an update or a flow keeps its
// drive's work until the window has kept the state it posted, and a move
// meanwhile would put another drive's record under that state. The
// request's own moves (its drive named) go on.
#include "worker_fixture.h"

#include "SetAsideWork.h"

namespace worker_test {
namespace {

constexpr wchar_t kWhere[] = L"the test";
constexpr wchar_t kSetAsideKeyName[] = L"SOFTWARE\\Flashwright\\SetAside\\01DB2C3D4E5F6A7B-2A-1";

class KeptWorkMoves : public WorkerTest {
 protected:
  // Work of the second NVMe drive set aside by the first's flow.
  void KeepSecondsWorkAside() const {
    RegistryOp registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.CreateKey(kSetAsideKeyName));
    ASSERT_TRUE(registry.Write(L"UpdatedDriveMark", SecondMark().GetString()));
    ASSERT_TRUE(registry.Write(L"KeptWorkId", L"01DB2C3D4E5F6A7B-2A-1"));
    ASSERT_TRUE(registry.Write(L"nandType", L"B47R"));
    ASSERT_TRUE(registry.Write(L"SetAsideBy", FirstMark().GetString()));
    ASSERT_TRUE(registry.Write(L"DeviceState", static_cast<DWORD>(3)));
  }
  [[nodiscard]] std::optional<SetAsideWork> SecondsWork() const {
    return SetAsideWorkFor(ListedMarks(&worker_), kSecondNvme);
  }
  [[nodiscard]] CString FirstMark() const { return MarkOf(*worker_.DeviceAt(kFirstNvme)).Text(); }
  [[nodiscard]] CString SecondMark() const { return MarkOf(*worker_.DeviceAt(kSecondNvme)).Text(); }
};

// The first drive's update has posted its state for the check after the
// restart; until the window keeps it, the second drive's set-aside work
// stays where it is, and comes back once the state is kept.
TEST_F(KeptWorkMoves, AnUpdatesHoldKeepsSetAsideWorkAsideUntilItsStateIsKept) {
  WritePackage();
  worker_.OnSelectDevice(kFirstNvme, 0);
  ASSERT_EQ(Only(TakePosts(), WM_SELECT_DEVICE_RESULT).at(0).wParam, 1u);
  ASSERT_NO_FATAL_FAILURE(KeepSecondsWorkAside());
  worker_.OnUpdateFw(kFirstNvme, 0);
  const auto states = Only(TakePosts(), WM_SET_DEVICE_STATE);
  ASSERT_EQ(states.size(), 1u);
  const auto holder = worker_.m_keptWorkHold.Holder();
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->Text(), FirstMark());
  const std::optional<SetAsideWork> work = SecondsWork();
  ASSERT_TRUE(work.has_value());

  EXPECT_FALSE(dialog_.BringBackWorkAndItsTask(*work, nullptr, kWhere));
  EXPECT_TRUE(LoggedStart("the test -> a request holds the kept work: nothing brought back"));
  EXPECT_FALSE(ReadKeptRecord().Pending());
  EXPECT_EQ(RegistryText(L"UpdatedDriveMark"), FirstMark());
  EXPECT_TRUE(SecondsWork().has_value());

  // The window kept the update's state: the hold ends, the move goes.
  worker_.m_keptWorkHold.NoteStateKept();
  EXPECT_FALSE(worker_.m_keptWorkHold.Holder().has_value());
  EXPECT_TRUE(dialog_.BringBackWorkAndItsTask(*work, nullptr, kWhere));
  EXPECT_EQ(RegistryDword(L"DeviceState"), 3u);
  EXPECT_EQ(RegistryText(L"UpdatedDriveMark"), SecondMark());
  EXPECT_FALSE(SecondsWork().has_value());
}

// Pending work of the second drive is not set aside by the window while
// the first drive's request holds the kept work; the request itself may
// set it aside for its own drive.
TEST_F(KeptWorkMoves, TheWindowSetsNothingAsideUnderARequestsHold) {
  SetRegistryDword(L"DeviceState", 3);
  SetRegistryText(L"UpdatedDriveMark", SecondMark().GetString());
  SetRegistryText(L"nandType", L"B47R");
  worker_.m_keptWorkHold.Begin(MarkOf(*worker_.DeviceAt(kFirstNvme)));

  EXPECT_FALSE(dialog_.SetAsideWorkAndItsTask(nullptr, kWhere).has_value());
  EXPECT_TRUE(LoggedStart("the test -> a request holds the kept work: nothing set aside"));
  EXPECT_EQ(RegistryDword(L"DeviceState"), 3u);
  EXPECT_EQ(RegistryText(L"UpdatedDriveMark"), SecondMark());
  EXPECT_FALSE(SecondsWork().has_value());

  const DriveMark first = MarkOf(*worker_.DeviceAt(kFirstNvme));
  const std::optional<SetAsideWork> byTheRequest = dialog_.SetAsideWorkAndItsTask(&first, kWhere);
  ASSERT_TRUE(byTheRequest.has_value());
  EXPECT_EQ(RegistryDword(L"DeviceState"), 0u);
  EXPECT_EQ(RegistryText(L"nandType"), L"");
  EXPECT_TRUE(SecondsWork().has_value());
  worker_.m_keptWorkHold.EndRequest();
  (void)RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Flashwright\\SetAside");
}

}  // namespace
}  // namespace worker_test
