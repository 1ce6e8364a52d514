// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's own arithmetic: numbering clicks against a straight grid when the card's
// clock runs off, and the drifting card's frame count.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DriftingCard.h"
#include "OnsetAnalysis.h"

namespace {

constexpr double kRate = 48000;

struct GridCase {
    std::string name;
    double bpm;
    int divisor;
    double seconds;
    double ppm;  // how much longer every period is in the recording
    // Changes the clean onsets (drops one, adds one, shifts some); may be empty.
    std::function<void(std::vector<std::int64_t>&)> spoil;
    std::size_t missed, extra;
    double maxFrom, maxTo;  // the largest distance from the line lies in [maxFrom, maxTo]
    double largestStepAtLeast;
    double spacingTolerancePpm;  // how far the fitted spacing may be from `ppm`; < 0: not checked
};

std::vector<std::int64_t> Onsets(const GridCase& c) {
    const double period = 60.0 * kRate / (c.bpm * c.divisor) * (1 + c.ppm * 1e-6);
    std::vector<std::int64_t> onsets;
    for (int k = 0; double(k) * period < c.seconds * kRate; ++k) {
        onsets.push_back(1000 + std::llround(double(k) * period));
    }
    if (c.spoil) c.spoil(onsets);
    return onsets;
}

class StraightGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(StraightGrid, NumbersClicksAndMeasuresThemAgainstTheFittedLine) {
    const GridCase& c = GetParam();
    const auto onsets = Onsets(c);
    const LineFitReport r = FitStraightGrid(onsets, 60.0 * kRate / (c.bpm * c.divisor));
    EXPECT_EQ(r.found, onsets.size());
    EXPECT_EQ(r.missed, c.missed);
    EXPECT_EQ(r.extra, c.extra);
    EXPECT_EQ(r.found + r.missed - r.extra, r.expected);
    EXPECT_GE(r.max, c.maxFrom);
    EXPECT_LE(r.max, c.maxTo);
    EXPECT_GE(r.largestStep, c.largestStepAtLeast);
    // The card's rate shows in the spacing, not in the distances.
    if (c.spacingTolerancePpm >= 0) {
        EXPECT_NEAR(r.spacingPpm, c.ppm, c.spacingTolerancePpm);
    }
    ASSERT_EQ(r.clickNumbers.size(), onsets.size());
    EXPECT_EQ(r.clickNumbers.front(), 0);
}

const auto dropTenth = [](std::vector<std::int64_t>& o) { o.erase(o.begin() + 10); };
const auto echoTenth = [](std::vector<std::int64_t>& o) { o.insert(o.begin() + 11, o[10] + 500); };

INSTANTIATE_TEST_SUITE_P(
    Cases, StraightGrid,
    ::testing::Values(
        GridCase{"OnTheNominalRate", 120, 1, 60, 0, nullptr, 0, 0, 0, 0.5, 0, 0.1},
        // 240 ms of drift over four minutes: more than half of a 72 ms period, so numbering
        // onsets by the nominal grid alone would fold them onto the wrong clicks.
        GridCase{"ThousandPpmFastFourMinutesAt208Quadruple", 208, 4, 240, 1000, nullptr, 0, 0, 0,
                 0.5, 0, 0.1},
        GridCase{"ThousandPpmSlowFourMinutes", 120, 1, 240, -1000, nullptr, 0, 0, 0, 0.5, 0, 0.1},
        GridCase{"OneClickMissing", 120, 1, 60, 300, dropTenth, 1, 0, 0, 0.5, 0, 0.1},
        GridCase{"OneClickTwice", 120, 1, 60, 300, echoTenth, 0, 1, 480, 501, 480, 20},
        // A sound layer that re-anchors once: every click after the middle 50 ms late.
        GridCase{"StepHalfWay", 120, 1, 240, 300,
                 [](std::vector<std::int64_t>& o) {
                     for (std::size_t i = o.size() / 2; i < o.size(); ++i) o[i] += 2400;
                 },
                 // Least squares tilts its line towards the later half, so the spacing is
                 // not checked.
                 0, 0, 1100, 2400, 2300, -1}),
    [](const auto& info) { return info.param.name; });

TEST(StraightGrid, NoOnsetsGiveAnEmptyReport) {
    const LineFitReport r = FitStraightGrid({}, 24000);
    EXPECT_EQ(r.found, 0u);
    EXPECT_EQ(r.expected, 0u);
}

struct DueCase {
    std::string name;
    platform::Moment elapsed;
    double framesPerSecond;
    std::int64_t frames;
};

class CardFrames : public ::testing::TestWithParam<DueCase> {};

// The card's frame count is computed from its start each time: whole frames only (a frame is
// played once it is complete), and exact after hours, where summing per-step rounding would
// be off by thousands.
TEST_P(CardFrames, CountsWholeFramesFromTheStart) {
    const DueCase& c = GetParam();
    EXPECT_EQ(DriftingCard::DueFrames(c.elapsed, c.framesPerSecond), c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardFrames,
    ::testing::Values(
        DueCase{"Nothing", 0, 48000, 0}, DueCase{"JustBelowOneFrame", 20833, 48000, 0},
        DueCase{"OneFrame", 20834, 48000, 1}, DueCase{"TwoMsAtPlus300", 2'000'000, 48014.4, 96},
        // A microsecond past the hour, so the count does not hinge on the last bit
        // of 48014.4 in binary.
        DueCase{"OneHourAtPlus300", 3600 * platform::kNsPerSecond + 1000, 48014.4, 172851840},
        DueCase{"FourMinutesAtMinus1000", 240 * platform::kNsPerSecond, 47952, 11508480},
        DueCase{"TenHoursAtPlus100NotQuiteWhole", 36000 * platform::kNsPerSecond - 1, 48004.8,
                1728172799}),
    [](const auto& info) { return info.param.name; });

}  // namespace
