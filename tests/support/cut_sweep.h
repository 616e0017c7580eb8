// Which points of a cut sweep (a power cut at each request or registry
// change of a stretch of work, one run of the program per point) a run of
// the sweep takes. A fault of behaviour shows the same in every build, so
// the clang suite cuts at every point; under the sanitizers, where a sweep
// looks for memory faults and each run costs several times as much, it
// takes a fixed sample that still reaches every kind of point.
//
// FLASHWRIGHT_CUT_SWEEP chooses: "whole" (also when unset: a sweep run by
// hand is whole) or "sample". CTest sets it per build (tests/CMakeLists.txt).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

// The indices of the points to cut, in order, of a sweep whose points have
// the given kinds (one per point, in order; the kind of a point is what its
// cut exercises: an opcode, a registry operation on a kind of key). Whole:
// every index. Sampled: the first and the last point, every `stride`-th
// from the first, and the first point of every kind.
[[nodiscard]] std::vector<std::size_t> SweptPoints(const std::vector<std::string>& kinds,
                                                   std::size_t stride);

// The sample's rule alone, whatever the environment says.
[[nodiscard]] std::vector<std::size_t> SampledPoints(const std::vector<std::string>& kinds,
                                                     std::size_t stride);

// The points of `part` of `parts` (a sweep shared out among several tests,
// each on a machine of its own): every parts-th of `points` from the part's
// place on.
[[nodiscard]] std::vector<std::size_t> PointsOfPart(const std::vector<std::size_t>& points,
                                                    int part, int parts);

// Records in the test's report (property "cut_points") which of the
// sweep's `of` points the run cut at, 0-based, and whether it was whole.
void RecordSweep(const std::vector<std::size_t>& points, std::size_t of);

// True when this run takes the whole sweep.
[[nodiscard]] bool WholeSweeps();

}  // namespace test_support
