// The step frame: which messages a step posts, which text it leaves and
// whether its work runs, for each of the frame's options, on a drive of the
// machine (one that opens, or one that has left the bus).
#include <string>
#include <string_view>
#include <vector>

#include "StepFrame.h"
#include "drive_fixture.h"
#include "platform/debug_sink.h"

namespace drive_test {
namespace {

// What the body does: pass; reopen the drive; or run a helper that opens
// the drive itself and reports its own failure.
enum class Body { Passes, Reopens, HelperCannotOpen };

struct FrameCase {
  const char* name;
  const char* key;
  bool gone;  // the drive has left the bus: it neither opens nor answers
  StepFrame frame;
  Body body;
  BOOL result;
  std::vector<UINT> posts;
  const wchar_t* text;  // the step's text after the run
  bool bodyRan;
};

constexpr DWORD kDownloadTagWord = 0xBFC7FFFC;  // the ROM code starts the SPI code on its tag
constexpr UINT kBegin = WM_UPDATE_PROGRESS;
constexpr UINT kEnd = WM_STEP_END;
using Begin = StepFrame::Begin;
using Mode = StepFrame::Mode;
using End = StepFrame::End;
using Opener = StepFrame::Opener;

StepFrame Stops(StepGo go) {
  return {.prepare = [go](StepRun& run) {
    EXPECT_FALSE(run.IsOpen());  // the work before the open sees no drive
    return go;
  }};
}

class StepFrameTest : public DriveTest {
 protected:
  // The messages a step posts and the drive's closes (kClosed) in the
  // order they happened: each time the device library logs the drive's
  // handles released, what was posted before is taken from the queue first.
  static constexpr UINT kClosed = 0;
  class PostsAndCloses {
   public:
    PostsAndCloses() {
      platform::debug::SetListener([this](std::wstring_view text) {
        if (text != L"Disk close 1\n") return;
        Take();
        events_.push_back(kClosed);
      });
    }
    ~PostsAndCloses() { platform::debug::SetListener(nullptr); }
    PostsAndCloses(const PostsAndCloses&) = delete;
    PostsAndCloses& operator=(const PostsAndCloses&) = delete;
    [[nodiscard]] std::vector<UINT> Events() {
      Take();
      return events_;
    }

   private:
    void Take() {
      for (const engine_test::Posted& post : TakePosts()) events_.push_back(post.message);
    }
    std::vector<UINT> events_;
  };

  // Earlier tests of the program may leave either drive booted otherwise:
  // the EA drive runs its SPI code without a system, the ROM drive its ROM
  // code.
  void SetUp() override {
    DriveTest::SetUp();
    SetBoot(kEaDrive, true, false);
    sim::nvme::Controller& rom = ControllerOf(kRomDrive);
    const std::vector<BYTE> untagged(4, 0);
    ASSERT_TRUE(rom.WriteMemory(kDownloadTagWord, untagged));
    rom.PowerCycle();
  }
};

TEST_F(StepFrameTest, PostsAndOpensAsItsOptionsSay) {
  // clang-format off
  const FrameCase cases[] = {
      {"opened", kEaDrive, false, {}, Body::Passes,
       1, {kBegin, kEnd}, L"T body", true},
      {"unopened stays unended", kEaDrive, true, {}, Body::Passes,
       0, {kBegin}, L"T Open device fail", false},
      {"unopened ends", kEaDrive, true, {.end = End::BeforeCloseEvenUnopened}, Body::Passes,
       0, {kBegin, kEnd}, L"T Open device fail", false},
      {"begins after the open", kEaDrive, false, {.begin = Begin::BeforeBody}, Body::Passes,
       1, {kBegin, kEnd}, L"T body", true},
      {"unopened never begins", kEaDrive, true, {.begin = Begin::BeforeBody}, Body::Passes,
       0, {}, L"T Open device fail", false},
      {"begins twice", kEaDrive, false, {.begin = Begin::FirstAndBeforeBody}, Body::Passes,
       1, {kBegin, kBegin, kEnd}, L"T body", true},
      {"unopened begins once", kEaDrive, true, {.begin = Begin::FirstAndBeforeBody},
       Body::Passes, 0, {kBegin}, L"T Open device fail", false},
      {"title only", kEaDrive, false, {.begin = Begin::TitleOnly, .end = End::Never}, Body::Passes,
       1, {}, L"T body", true},
      {"never ends", kEaDrive, false, {.end = End::Never}, Body::Passes,
       1, {kBegin}, L"T body", true},
      {"mode unread ends", kEaDrive, true, {.mode = Mode::IntoMember}, Body::Passes,
       0, {kBegin, kEnd}, L"T Get device mode fail", false},
      {"mode unread, never ends", kEaDrive, true, {.mode = Mode::ForBody, .end = End::Never},
       Body::Passes, 0, {kBegin}, L"T Get device mode fail", false},
      {"already in ROM code", kRomDrive, false, {.mode = Mode::RomReset}, Body::Passes,
       1, {kBegin, kEnd}, L"T Already in rom mode", false},
      {"ROM reset of an EA drive", kEaDrive, false, {.mode = Mode::RomReset}, Body::Passes,
       1, {kBegin, kEnd}, L"T body", true},
      {"stopped before the open", kEaDrive, false, Stops(StepGo::Stop), Body::Passes,
       0, {kBegin}, L"", false},
      {"stopped and ended", kEaDrive, false, Stops(StepGo::StopAndEnd), Body::Passes,
       0, {kBegin, kEnd}, L"", false},
      {"the body's reopen fails", kEaDrive, true, {.opener = Opener::Body}, Body::Reopens,
       0, {kBegin}, L"T Open device fail", true},
      {"the body's reopen fails and ends", kEaDrive, true,
       {.opener = Opener::Body, .end = End::BeforeCloseEvenUnopened}, Body::Reopens,
       0, {kBegin, kEnd}, L"T Open device fail", true},
      {"a helper's reported open failure", kEaDrive, false, {.opener = Opener::Helpers},
       Body::HelperCannotOpen, 0, {kBegin}, L"T helper", true},
      {"a helper's reported open failure ends", kEaDrive, false,
       {.opener = Opener::Helpers, .end = End::BeforeCloseEvenUnopened}, Body::HelperCannotOpen,
       0, {kBegin, kEnd}, L"T helper", true},
  };
  // clang-format on
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    BindNvme(c.key);
    if (c.gone) Drive().m_devInst = 0;
    Operation().SetDeviceInfo(L"");
    (void)TakePosts();
    bool ran = false;
    const BOOL result = Operation().RunStep(CString(L"T"), c.frame, [&](StepRun& run) -> BOOL {
      ran = true;
      EXPECT_EQ(run.IsOpen(), c.frame.opener == Opener::Frame);
      if (c.body == Body::Reopens) return run.Open() ? 1 : 0;
      if (c.body == Body::HelperCannotOpen) {
        Operation().SetDeviceInfo(L"%s helper", run.Title().GetString());
        run.NotOpenedReported();
        return 0;
      }
      Operation().SetDeviceInfo(L"%s body", run.Title().GetString());
      return 1;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ran, c.bodyRan);
    EXPECT_EQ(std::wstring(Operation().m_szMessage), c.text);
    std::vector<UINT> posts;
    for (const engine_test::Posted& post : TakePosts()) posts.push_back(post.message);
    EXPECT_EQ(posts, c.posts);
    // A step that ended leaves none open for the chain's next StepEnd.
    const bool ended = !c.posts.empty() && c.posts.back() == kEnd;
    EXPECT_EQ(Operation().m_bStepOpen, c.posts.empty() || ended ? 0 : 1);
  }
}

TEST_F(StepFrameTest, EndsTheStepAndClosesTheDriveInTheOrderItsOptionSays) {
  struct OrderCase {
    End end;
    std::vector<UINT> events;
  };
  const OrderCase cases[] = {{End::BeforeClose, {kBegin, kEnd, kClosed}},
                             {End::AfterClose, {kBegin, kClosed, kEnd}},
                             {End::BeforeCloseEvenUnopened, {kBegin, kEnd, kClosed}},
                             {End::AfterCloseEvenUnopened, {kBegin, kClosed, kEnd}}};
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    BindNvme(kEaDrive);
    (void)TakePosts();
    PostsAndCloses witness;
    ASSERT_EQ(
        Operation().RunStep(CString(L"T"), {.end = c.end}, [](StepRun&) -> BOOL { return 1; }), 1);
    EXPECT_EQ(witness.Events(), c.events) << testing::PrintToString(Lines());
  }
}

TEST_F(StepFrameTest, ReadsTheModeWhereItsOptionSays) {
  for (const char* key : {kEaDrive, kRomDrive}) {
    SCOPED_TRACE(key);
    const int ea = key == std::string(kEaDrive) ? 1 : 0;
    BindNvme(key);
    Operation().m_bEaMode = 1 - ea;
    int seen = -1;
    ASSERT_EQ(Operation().RunStep(CString(L"T"), {.mode = Mode::IntoMember},
                                  [&](StepRun& run) -> BOOL {
                                    seen = run.Ea();
                                    return 1;
                                  }),
              1);
    EXPECT_EQ(Operation().m_bEaMode, ea);
    EXPECT_EQ(seen, 0);  // the member read is not the body's
    Operation().m_bEaMode = 1 - ea;
    ASSERT_EQ(Operation().RunStep(CString(L"T"), {.mode = Mode::ForBody},
                                  [&](StepRun& run) -> BOOL {
                                    seen = run.Ea();
                                    return 1;
                                  }),
              1);
    EXPECT_EQ(seen, ea);
    EXPECT_EQ(Operation().m_bEaMode, 1 - ea);  // the body's read leaves the member
  }
}

}  // namespace
}  // namespace drive_test
