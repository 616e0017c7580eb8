// A request's hold on the kept work: it lasts from the request's start
// until the window has kept every state the request posted, and only the
// request's own states keep it. The window's and the worker's own device
// states, taken in the order all were posted, never end it early; a state
// an earlier request posted keeps no hold of the next. The window's own
// move runs only while no request holds the work.
#include "KeptWorkHold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const DriveMark kFlowDrive{L"QRX QC1500 1TB", L"QC15A0000000001",
                           L"PCI\\VEN_1FAB&DEV_5016&SUBSYS_00000000&REV_01\\4&1A2B3C4D&0&0200"};
const DriveMark kNextDrive{L"QRX QC1500 1TB", L"QC15A0000000002",
                           L"PCI\\VEN_1FAB&DEV_5016&SUBSYS_00000000&REV_01\\4&1A2B3C4D&0&0300"};

// The posts a test makes, in order, as the window's queue would hold them.
class PostedStates {
 public:
  void Post(KeptWorkHold& hold, bool ofRequest, const std::string& what) {
    hold.PostState(ofRequest, [this, &what] { queue_.push_back(what); });
  }
  [[nodiscard]] const std::vector<std::string>& Queue() const { return queue_; }

 private:
  std::vector<std::string> queue_;
};

bool HeldFor(const KeptWorkHold& hold, const DriveMark& drive) {
  const auto holder = hold.Holder();
  return holder && holder->Text() == drive.Text();
}

TEST(KeptWorkHold, TheWindowsOwnStatesNeverEndTheRequestsHold) {
  KeptWorkHold hold;
  PostedStates posted;
  hold.Begin(kFlowDrive);
  // The window's own state (a check waiting for its drive) queued first,
  // then the flow's, then the worker's wait for the power-off.
  posted.Post(hold, false, "window 11");
  posted.Post(hold, true, "flow 3");
  posted.Post(hold, false, "wait 11");
  hold.EndRequest();
  EXPECT_EQ(posted.Queue(), (std::vector<std::string>{"window 11", "flow 3", "wait 11"}));
  EXPECT_TRUE(HeldFor(hold, kFlowDrive));
  // The window keeps the states in the order posted: the window's own
  // leaves the hold as it is, the flow's ends it.
  hold.NoteStateKept();
  EXPECT_TRUE(HeldFor(hold, kFlowDrive));
  hold.NoteStateKept();
  EXPECT_FALSE(hold.Holder().has_value());
  hold.NoteStateKept();
  EXPECT_FALSE(hold.Holder().has_value());
}

TEST(KeptWorkHold, ARequestWithoutStatesEndsItsHoldAtItsEnd) {
  KeptWorkHold hold;
  PostedStates posted;
  hold.Begin(kFlowDrive);
  posted.Post(hold, false, "window 11");
  EXPECT_TRUE(HeldFor(hold, kFlowDrive));
  hold.EndRequest();
  EXPECT_FALSE(hold.Holder().has_value());
}

TEST(KeptWorkHold, AnEarlierRequestsStateKeepsNoHoldOfTheNext) {
  KeptWorkHold hold;
  PostedStates posted;
  hold.Begin(kFlowDrive);
  posted.Post(hold, true, "first 1");
  hold.EndRequest();
  // The next request begins before the window kept the first's state, and
  // posts one of its own.
  hold.Begin(kNextDrive);
  posted.Post(hold, true, "next 3");
  hold.EndRequest();
  EXPECT_TRUE(HeldFor(hold, kNextDrive));
  hold.NoteStateKept();  // the first request's state
  EXPECT_TRUE(HeldFor(hold, kNextDrive));
  hold.NoteStateKept();  // the next request's
  EXPECT_FALSE(hold.Holder().has_value());
}

TEST(KeptWorkHold, AStatePostedOutsideARequestHoldsNothing) {
  KeptWorkHold hold;
  PostedStates posted;
  posted.Post(hold, true, "no request 11");
  EXPECT_FALSE(hold.Holder().has_value());
  hold.Begin(kFlowDrive);
  hold.EndRequest();
  EXPECT_FALSE(hold.Holder().has_value());
}

TEST(KeptWorkHold, TheWindowsMoveRunsOnlyWhileNoRequestHoldsTheWork) {
  KeptWorkHold hold;
  int moves = 0;
  const auto move = [&moves] { ++moves; };
  EXPECT_TRUE(hold.UnlessHeld(move));
  EXPECT_EQ(moves, 1);
  hold.Begin(kFlowDrive);
  EXPECT_FALSE(hold.UnlessHeld(move));
  EXPECT_EQ(moves, 1);
  hold.EndRequest();
  EXPECT_TRUE(hold.UnlessHeld(move));
  EXPECT_EQ(moves, 2);
}

}  // namespace
