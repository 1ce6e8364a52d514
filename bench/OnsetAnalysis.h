#pragma once
// Finds click onsets in a recording and measures them against the exact grid of a tempo.
#include <cstdint>
#include <vector>

struct GridReport {
    std::size_t found = 0;
    std::size_t expected = 0;   // grid points from the first to the last onset
    double p50 = 0, p99 = 0, max = 0;  // |onset - grid| in samples
    double driftPpm = 0;        // fitted period against the exact one
    std::int64_t firstOnset = -1;
};

// First sample of each sound that rises above `threshold` after at least `quietFrames` below it.
std::vector<std::int64_t> FindOnsets(const std::vector<float>& samples, float threshold,
                                     std::int64_t quietFrames);

// Each onset is assigned to its nearest grid point k; the grid's phase is the median of
// (onset - k × period), so a few shifted clicks do not move it; the drift is the least-squares
// slope of onset over k.
GridReport MeasureAgainstGrid(const std::vector<std::int64_t>& onsets, double periodFrames);
