/*
 * Picks which cut-sweep indices a run takes. SweptPoints asks WholeSweeps about the environment
 * and returns either every index or SampledPoints' subset. PointsOfPart deals a list out
 * round-robin among parts, and RecordSweep writes the chosen list into the gtest report.
 */
#include "cut_sweep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string_view>

namespace test_support {

bool WholeSweeps() {
  const char* chosen = std::getenv("FLASHWRIGHT_CUT_SWEEP");
  // Any value other than "sample" counts as whole.
  return chosen == nullptr || std::string_view(chosen) != "sample";
}

std::vector<std::size_t> SampledPoints(const std::vector<std::string>& kinds, std::size_t stride) {
  std::vector<std::size_t> points;
  if (kinds.empty()) return points;
  // A stride of 0 becomes 1, which selects every point.
  if (stride == 0) stride = 1;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const bool firstOfKind = seen.insert(kinds[i]).second;
    // Example with kinds a,a,b,a,a and stride 3: index 0 is picked for the stride, 2 as the first
    // b, 3 for the stride and 4 as the last, giving 0,2,3,4.
    if (i % stride == 0 || i + 1 == kinds.size() || firstOfKind) points.push_back(i);
  }
  return points;
}

std::vector<std::size_t> SweptPoints(const std::vector<std::string>& kinds, std::size_t stride) {
  if (!WholeSweeps()) return SampledPoints(kinds, stride);
  std::vector<std::size_t> points(kinds.size());
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = i;
  return points;
}

std::vector<std::size_t> PointsOfPart(const std::vector<std::size_t>& points, int part, int parts) {
  std::vector<std::size_t> mine;
  if (parts <= 0 || part < 0) return mine;
  // Example with parts 3 and part 1 over seven points: entries 1 and 4 are taken.
  for (std::size_t j = static_cast<std::size_t>(part); j < points.size();
       j += static_cast<std::size_t>(parts)) {
    mine.push_back(points[j]);
  }
  return mine;
}

void RecordSweep(const std::vector<std::size_t>& points, std::size_t of) {
  // The text reads like "3 of 10: 0 4 9".
  std::string text = std::to_string(points.size()) + " of " + std::to_string(of) + ":";
  for (const std::size_t point : points) text += " " + std::to_string(point);
  ::testing::Test::RecordProperty("cut_points", text);
}

}  // namespace test_support
