// The sample a cut sweep takes under the sanitizers, and the share of a
// sweep's points one part of it cuts at.
#include "cut_sweep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using Points = std::vector<std::size_t>;

// One case of the sample: the kind of each point, the stride, and the indices the sample must
// keep.
struct SampleRow {
  const char* name;
  std::vector<std::string> kinds;
  std::size_t stride;
  Points expected;
};

TEST(CutSweep, TheSampleTakesEndsStrideAndEachKindsFirst) {
  const std::vector<std::string> ten(10, "set");
  // In the last row, stride 4 keeps 0, 4 and 8, the end keeps 9, and each kind's first adds 0 for
  // set, 2 for create and 5 for delete, giving 0, 2, 4, 5, 8, 9.
  const SampleRow rows[] = {
      {"nothing to cut", {}, 4, {}},
      {"one point", {"set"}, 4, {0}},
      {"one kind: first, every fourth, last", ten, 4, {0, 4, 8, 9}},
      {"the last on the stride", std::vector<std::string>(9, "set"), 4, {0, 4, 8}},
      {"a stride of 0 takes every point", {"a", "a", "a"}, 0, {0, 1, 2}},
      {"each kind's first between the strides",
       {"set", "set", "create", "set", "set", "delete", "set", "create", "set", "set"},
       4,
       {0, 2, 4, 5, 8, 9}},
  };
  for (const SampleRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(test_support::SampledPoints(row.kinds, row.stride), row.expected);
  }
}

TEST(CutSweep, PartsShareThePointsOutWithoutGapOrOverlap) {
  const Points points = {0, 3, 4, 7, 9, 12, 13};
  // Point i goes to part i mod 3: indices 0, 3 and 6 give 0, 7 and 13. A single part takes every
  // point, and part 7 of 3 takes none.
  EXPECT_EQ(test_support::PointsOfPart(points, 0, 3), (Points{0, 7, 13}));
  EXPECT_EQ(test_support::PointsOfPart(points, 1, 3), (Points{3, 9}));
  EXPECT_EQ(test_support::PointsOfPart(points, 2, 3), (Points{4, 12}));
  EXPECT_EQ(test_support::PointsOfPart(points, 0, 1), points);
  EXPECT_TRUE(test_support::PointsOfPart(points, 7, 3).empty());
}

// The environment's choice, restored after the case.
class SweepChoice {
 public:
  explicit SweepChoice(const char* value) {
    // The value from before is saved first, so the destructor can put it back; a null value unsets
    // the variable.
    if (const char* before = std::getenv(kName)) before_ = before;
    if (value == nullptr) {
      (void)unsetenv(kName);
    } else {
      (void)setenv(kName, value, 1);
    }
  }
  ~SweepChoice() {
    if (before_) {
      (void)setenv(kName, before_->c_str(), 1);
    } else {
      (void)unsetenv(kName);
    }
  }
  // Without copies, only one destructor restores the variable.
  SweepChoice(const SweepChoice&) = delete;
  SweepChoice& operator=(const SweepChoice&) = delete;

 private:
  static constexpr char kName[] = "FLASHWRIGHT_CUT_SWEEP";
  std::optional<std::string> before_;
};

TEST(CutSweep, OnlyAnAskedSampleLeavesPointsOut) {
  const std::vector<std::string> kinds(7, "set");
  const Points every = {0, 1, 2, 3, 4, 5, 6};
  // Unset, "whole", empty and "Sample" (capital S) all keep the whole sweep; only "sample" as
  // written below asks for a sample.
  for (const char* whole : {static_cast<const char*>(nullptr), "whole", "", "Sample"}) {
    SCOPED_TRACE(whole == nullptr ? "unset" : whole);
    const SweepChoice choice(whole);
    EXPECT_TRUE(test_support::WholeSweeps());
    EXPECT_EQ(test_support::SweptPoints(kinds, 3), every);
  }
  const SweepChoice choice("sample");
  EXPECT_FALSE(test_support::WholeSweeps());
  // Stride 3 over seven points keeps 0, 3 and 6, and 6 is also the last point.
  EXPECT_EQ(test_support::SweptPoints(kinds, 3), (Points{0, 3, 6}));
}

}  // namespace
