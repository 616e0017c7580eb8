// The step protocol: progress when a step begins, the step end, the result
// text and the hex dump of device data in the log.
#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"

// The step protocol's begin and end, which only the frame and the update
// form call.
class StepProtocolProbe {
 public:
  // These wrappers only forward to the step protocol calls, so the tests can drive a step's begin
  // and end directly.
  static void Begin(MPTestOperation& operation, const CString& title) {
    operation.StepBegin(title);
  }
  static void End(MPTestOperation& operation) { operation.StepEnd(); }
};

namespace engine_test {
namespace {

// percent is the expected wParam of the progress post. stepCountAfter is the step count the object
// holds after the begin.
struct StepCase {
  int step;
  int stepCount;
  WPARAM percent;
  int stepCountAfter;
};

TEST_F(EngineTest, StepBeginPostsTheStepShareOfTheChain) {
  // The percent is step * 100 / stepCount, truncated, so 1 of 3 gives 33. A step past the count,
  // 12 of 10, raises the count to 13, giving 1200 / 13 = 92.
  const StepCase cases[] = {
      {0, 10, 0, 10}, {3, 10, 30, 10}, {10, 10, 100, 10}, {12, 10, 92, 13}, {1, 3, 33, 3}};
  const auto operation = NewOperation();
  for (const StepCase& each : cases) {
    SCOPED_TRACE(each.step);
    operation->m_nStep = each.step;
    operation->m_nStepCount = each.stepCount;
    StepProtocolProbe::Begin(*operation, L"title");
    EXPECT_EQ(operation->m_nStepCount, each.stepCountAfter);
    EXPECT_EQ(operation->m_bStepOpen, 1);
    const auto posts = TakePosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, WM_UPDATE_PROGRESS);
    EXPECT_EQ(posts[0].wParam, each.percent);
  }
}

// The step end is posted with the DUT number as wParam, and only while a step is open. The second
// call therefore posts nothing.
TEST_F(EngineTest, StepEndPostsOncePerBegunStep) {
  const auto operation = NewOperation();
  operation->ResetState(4);
  StepProtocolProbe::Begin(*operation, L"title");
  (void)TakePosts();
  StepProtocolProbe::End(*operation);
  StepProtocolProbe::End(*operation);  // no step open: nothing
  const auto posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].message, WM_STEP_END);
  EXPECT_EQ(posts[0].wParam, 4u);
  EXPECT_EQ(operation->m_bStepOpen, 0);
}

// With posting off, the begin and end still open and close the step but post nothing.
// UpdateProgress posts regardless.
TEST_F(EngineTest, WithoutProgressPostingOnlyUpdateProgressPosts) {
  const auto operation = NewOperation();
  operation->m_bPostProgress = 0;
  StepProtocolProbe::Begin(*operation, L"title");
  StepProtocolProbe::End(*operation);
  EXPECT_EQ(operation->m_bStepOpen, 0);
  EXPECT_TRUE(TakePosts().empty());
  operation->UpdateProgress(42);
  const auto posts = TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].message, WM_UPDATE_PROGRESS);
  EXPECT_EQ(posts[0].wParam, 42u);
}

// Without an owner window, none of the three calls posts anything.
TEST_F(EngineTest, AnObjectWithoutOwnerPostsNothing) {
  auto operation = std::make_unique<MPTestOperation>();
  StepProtocolProbe::Begin(*operation, L"title");
  operation->UpdateProgress(5);
  operation->PostResult(WM_UPDATE_FW_RESULT, 1);
  EXPECT_TRUE(TakePosts().empty());
}

// The shorter text replaces the longer one. "Step 01 Pass" is 12 characters, so indexes 13 and 16,
// which held text before, must now be zero.
TEST_F(EngineTest, SetDeviceInfoReplacesTheTextAndLogsIt) {
  const auto operation = NewOperation();
  operation->ResetState(2);
  operation->SetDeviceInfo(L"%s Pass and more", L"Step 01");
  operation->SetDeviceInfo(L"%s Pass", L"Step 01");
  EXPECT_EQ(std::wstring(operation->m_szMessage), L"Step 01 Pass");
  // Nothing of the longer text before it stays behind the terminator.
  EXPECT_EQ(operation->m_szMessage[13], 0);
  EXPECT_EQ(operation->m_szMessage[16], 0);
  EXPECT_TRUE(Logged("MPTestOperation::SetDeviceInfo -> [Dut 2] Step 01 Pass\n"));
}

// 4094 characters fit whole. From 4095 characters up, the text is cut to 4095, and the last slot
// holds the terminator.
TEST_F(EngineTest, SetDeviceInfoKeepsAtMost4095CharactersAndTheTerminator) {
  const auto operation = NewOperation();
  for (const size_t length : {4094u, 4095u, 4096u, 5000u}) {
    const std::wstring text(length, L'a');
    operation->SetDeviceInfo(L"%s", text.c_str());
    EXPECT_EQ(operation->m_szMessage[4095], 0) << length;
    EXPECT_EQ(std::wstring(operation->m_szMessage),
              std::wstring(std::min<size_t>(length, 4095), L'a'));
  }
}

// A wParam of 1 carries a copy of the current text. A wParam of 0 carries no text.
TEST_F(EngineTest, PostResultSendsACopyOfTheResultText) {
  const auto operation = NewOperation();
  operation->ResetState(1);
  operation->SetDeviceInfo(L"Load fw file fail");
  operation->PostResult(WM_UPDATE_FW_RESULT, 1);
  operation->SetDeviceInfo(L"overwritten");  // the posted copy stays
  operation->PostResult(WM_UPDATE_FW_RESULT, 0);
  const auto posts = TakePosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].wParam, 1u);
  EXPECT_TRUE(posts[0].hasText);
  EXPECT_EQ(posts[0].text, L"Load fw file fail");
  EXPECT_FALSE(posts[1].hasText);
}

// Byte i holds i * 17 truncated to a byte, so byte 16 is 272 & 0xFF = 0x10. The row labels count
// rows, 0000 and 0001, not byte offsets.
TEST_F(EngineTest, TraceDataBufferWritesATitleAndSixteenBytesPerRow) {
  const auto operation = NewOperation();
  operation->ResetState(1);
  BYTE data[20];
  for (int i = 0; i < 20; ++i) data[i] = static_cast<BYTE>(i * 17);
  platform::debug::ClearCaptured();
  EXPECT_EQ(operation->TraceDataBuffer(L"Identify", data, 20), 1);
  const std::vector<std::string> expected = {
      "[FW_INFO] ->  [DUT 1] Identify\r\n",
      "[FW_INFO] ->  [DUT 1] 0000\t 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff\r\n",
      "[FW_INFO] ->  [DUT 1] 0001\t 10 21 32 43\r\n",
  };
  EXPECT_EQ(Lines(), expected);
}

// Exactly 16 bytes give one full row and no empty row after it.
TEST_F(EngineTest, TraceDataBufferEndsWithTheLastFullRow) {
  const auto operation = NewOperation();
  BYTE data[16] = {};
  platform::debug::ClearCaptured();
  EXPECT_EQ(operation->TraceDataBuffer(L"t", data, 16), 1);
  const std::vector<std::string> expected = {
      "[FW_INFO] ->  [DUT 0] t\r\n",
      "[FW_INFO] ->  [DUT 0] 0000\t 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\r\n",
  };
  EXPECT_EQ(Lines(), expected);
}

// A null pointer and a zero length are each refused with 0 and one logged line.
TEST_F(EngineTest, TraceDataBufferRefusesNoData) {
  const auto operation = NewOperation();
  const BYTE data[1] = {};
  platform::debug::ClearCaptured();
  EXPECT_EQ(operation->TraceDataBuffer(L"x", nullptr, 4), 0);
  EXPECT_EQ(operation->TraceDataBuffer(L"x", data, 0), 0);
  const std::vector<std::string> expected(2, "MPTestOperation::TraceDataBuffer -> Data invalid\n");
  EXPECT_EQ(Lines(), expected);
}

}  // namespace
}  // namespace engine_test
