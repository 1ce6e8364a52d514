// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds click onsets in a recording and measures them against the exact grid of a tempo.
#include <cstdint>
#include <vector>

struct GridReport {
    std::size_t found = 0;
    std::size_t expected = 0;          // grid points from the first to the last onset
    double p50 = 0, p99 = 0, max = 0;  // |onset - grid| in samples
    double driftPpm = 0;               // fitted period against the exact one
    std::int64_t firstOnset = -1;
};

// The smallest value that at least the share p (0..1] of `values` does not exceed; 0 when empty.
double Percentile(std::vector<double> values, double p);

// First sample of each sound that rises above `threshold` after at least `quietFrames` below it.
std::vector<std::int64_t> FindOnsets(const std::vector<float>& samples, float threshold,
                                     std::int64_t quietFrames);

// Each onset is assigned to its nearest grid point k; the grid's phase is the median of
// (onset - k × period), so a few shifted clicks do not move it; the drift is the least-squares
// slope of onset over k.
GridReport MeasureAgainstGrid(const std::vector<std::int64_t>& onsets, double periodFrames);

// Onsets against the straight grid that fits them best: the least-squares line
// onset ≈ a + b·k over click numbers k, so a card whose clock runs off the nominal rate (which
// stretches every period alike) is not counted as error, while clicks that step, wobble, go
// missing or come twice are. Click numbers are found from the spacing of neighbouring onsets
// (in nominal periods), then every onset is numbered again against the fitted line and the line
// fitted again, so a long run whose total drift exceeds half a period is still numbered right.
struct LineFitReport {
    std::size_t found = 0;
    std::size_t expected = 0;          // click numbers from the first onset's to the last one's
    std::size_t missed = 0;            // click numbers no onset was given
    std::size_t extra = 0;             // onsets beyond the first on the same click number
    double p50 = 0, p99 = 0, max = 0;  // |onset - line| in samples
    double largestStep = 0;            // largest change of that distance from one click to the next
    double periodFrames = 0;           // the fitted spacing b
    double spacingPpm = 0;             // b against the nominal period
    std::vector<std::int64_t> clickNumbers;  // of each onset, the first one's being 0
    std::vector<double> residuals;           // onset - line, samples
};
LineFitReport FitStraightGrid(const std::vector<std::int64_t>& onsets, double nominalPeriodFrames);
