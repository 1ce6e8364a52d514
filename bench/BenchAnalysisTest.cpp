// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's own arithmetic: numbering clicks against a straight grid when the card's
// clock runs off, the drifting card's frame count, and the moments of a practice run's clicks
// with the matching of onsets to them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DriftingCard.h"
#include "OnsetAnalysis.h"
#include "PracticePlan.h"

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

// The benchmark's two runs: count-in 1, trainer 100 -> 120 by 5 every 2 bars; muted 2 + 1 bars.
constexpr PracticeScenario kTrainer{"trainer", 120, 2, 4, 1, true, 100, 120, 5, 2, false, 2, 1};
constexpr PracticeScenario kMuted{"muted", 120, 2, 4, 0, false, 0, 0, 0, 0, true, 2, 1};

struct PlanCase {
    std::string name;
    PracticeScenario scenario;
    std::size_t index;  // click of the run, the count-in's included
    double sample;
    bool countIn;
    std::int64_t bar;
    int tempo;
    bool sounds;
    bool tempoStep;
};

class PracticeClickPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PracticeClickPlan, PutsEachClickWhereTheRunsRulesDo) {
    const PlanCase& c = GetParam();
    const auto plan = PlanPracticeClicks(c.scenario, kRate, 60 * kRate);
    ASSERT_GT(plan.size(), c.index);
    const PlannedClick& click = plan[c.index];
    EXPECT_NEAR(click.sample, c.sample, 1e-6);
    EXPECT_EQ(click.countIn, c.countIn);
    EXPECT_EQ(click.bar, c.bar);
    EXPECT_EQ(click.tempo, c.tempo);
    EXPECT_EQ(click.sounds, c.sounds);
    EXPECT_EQ(click.tempoStep, c.tempoStep);
}

// Periods in samples at 48 kHz: 100 bpm 28800, 105 bpm 2880000/105, 110 bpm 2880000/110,
// 115 bpm 2880000/115, 120 bpm 24000.
INSTANTIATE_TEST_SUITE_P(
    Cases, PracticeClickPlan,
    ::testing::Values(
        PlanCase{"CountInStartsTheRun", kTrainer, 0, 0, true, -1, 100, true, false},
        PlanCase{"CountInAtTheTrainersStartNotTheTempoSet", kTrainer, 3, 3 * 28800.0, true, -1, 100,
                 true, false},
        // The count-in already ran at 100: the first bar is no step.
        PlanCase{"FirstBarAfterTheCountIn", kTrainer, 4, 4 * 28800.0, false, 0, 100, true, false},
        // The interval before the bar line is the old tempo's.
        PlanCase{"FirstStepAtItsBarLine", kTrainer, 12, 12 * 28800.0, false, 2, 105, true, true},
        PlanCase{"SecondClickAfterTheStep", kTrainer, 13, 12 * 28800.0 + 2880000.0 / 105, false, 2,
                 105, true, false},
        PlanCase{"SecondStep", kTrainer, 20, 12 * 28800.0 + 8 * 2880000.0 / 105, false, 4, 110,
                 true, true},
        PlanCase{"TargetReached", kTrainer, 36,
                 12 * 28800.0 + 8 * (2880000.0 / 105 + 2880000.0 / 110 + 2880000.0 / 115), false, 8,
                 120, true, true},
        PlanCase{
            "TargetHeld", kTrainer, 44,
            12 * 28800.0 + 8 * (2880000.0 / 105 + 2880000.0 / 110 + 2880000.0 / 115) + 8 * 24000.0,
            false, 10, 120, true, false},
        PlanCase{"SecondPlayedBar", kMuted, 7, 7 * 24000.0, false, 1, 120, true, false},
        PlanCase{"MutedBar", kMuted, 9, 9 * 24000.0, false, 2, 120, false, false},
        PlanCase{"PlayingAgainAfterTheMutedBar", kMuted, 12, 12 * 24000.0, false, 3, 120, true,
                 false},
        PlanCase{"SecondMutedBar", kMuted, 20, 20 * 24000.0, false, 5, 120, false, false}),
    [](const auto& info) { return info.param.name; });

TEST(PracticeClickPlan, EndsBeforeTheGivenMoment) {
    const auto plan = PlanPracticeClicks(kMuted, kRate, 10 * 24000.0);
    ASSERT_EQ(plan.size(), 10u);
    EXPECT_LT(plan.back().sample, 10 * 24000.0);
}

constexpr double kAnchor = 9600;  // where the run's first click lies in the recording
constexpr double kEnd = 30 * kRate;

// What the player should have played: every sounding click before the end, rounded to a sample.
std::vector<std::int64_t> PlayedOnsets(const PracticeScenario& played) {
    std::vector<std::int64_t> onsets;
    for (const PlannedClick& click : PlanPracticeClicks(played, kRate, kEnd)) {
        if (click.sounds) onsets.push_back(std::llround(click.sample + kAnchor));
    }
    return onsets;
}

struct MatchCase {
    std::string name;
    PracticeScenario planned;
    PracticeScenario played;  // differs from `planned` when the player got the run wrong
    std::function<void(std::vector<std::int64_t>&)> spoil;
    std::size_t missed, extra, extraInMuted, countInFound;
    double maxAtMost;
    double atStepFrom, atStepTo;  // the largest distance at a tempo step lies in [from, to]
    // Where the plan's first click lies in the recording: a beat off is the anchor's fault.
    double offset = kAnchor;
    double driftPpm = 0;
};

class PracticeMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PracticeMatching, CountsAndMeasuresOnsetsAgainstThePlan) {
    const MatchCase& c = GetParam();
    auto onsets = PlayedOnsets(c.played);
    if (c.spoil) c.spoil(onsets);
    const auto plan = PlanPracticeClicks(c.planned, kRate, kEnd + 2 * kRate);
    const PracticeReport r = MatchPractice(onsets, plan, kEnd);
    EXPECT_EQ(r.missed, c.missed);
    EXPECT_EQ(r.extra, c.extra);
    EXPECT_EQ(r.extraInMuted, c.extraInMuted);
    EXPECT_EQ(r.countInFound, c.countInFound);
    EXPECT_EQ(r.found + r.missed, r.expected);
    EXPECT_EQ(r.found + r.extra + r.afterEnd, onsets.size());
    EXPECT_LE(r.max, c.maxAtMost);
    EXPECT_GE(r.largestAtStep, c.atStepFrom);
    EXPECT_LE(r.largestAtStep, c.atStepTo);
    EXPECT_NEAR(r.offset, c.offset, 0.5);
    EXPECT_NEAR(r.driftPpm, c.driftPpm, 0.5);
}

// Onsets are whole samples and the trainer's moments mostly are not, so a perfect run lies up to
// half a sample off, plus the little that rounding moves the median anchor: hence 0.6.
// Bar 2's first click at 100 bpm lies on a whole sample, so one sample late is exactly that.
constexpr std::size_t kFirstStepOnset = 12;
// Bar 2 of the muted run, beat 1: 9 clicks of 24000 samples after the first.
const auto clickInMutedBar = [](std::vector<std::int64_t>& o) {
    o.insert(o.begin() + 8, std::llround(kAnchor + 9 * 24000.0));
};
constexpr PracticeScenario kTrainerWithoutCountIn{"trainer", 120, 2, 4,     0, true, 100,
                                                  120,       5,   2, false, 2, 1};

INSTANTIATE_TEST_SUITE_P(
    Cases, PracticeMatching,
    ::testing::
        Values(MatchCase{"TrainerAsPlanned", kTrainer, kTrainer, nullptr, 0, 0, 0, 4, 0.6, 0, 0.6},
               MatchCase{"MutedAsPlanned", kMuted, kMuted, nullptr, 0, 0, 0, 0, 0.5, 0, 0},
               MatchCase{"OneClickMissing", kTrainer, kTrainer,
                         [](std::vector<std::int64_t>& o) { o.erase(o.begin() + 30); }, 1, 0, 0, 4,
                         0.6, 0, 0.6},
               // The anchor must not slide onto the second click.
               MatchCase{"FirstClickMissing", kTrainer, kTrainer,
                         [](std::vector<std::int64_t>& o) { o.erase(o.begin()); }, 1, 0, 0, 3, 0.6,
                         0, 0.6},
               MatchCase{"ClickInAMutedBar", kMuted, kMuted, clickInMutedBar, 0, 1, 1, 0, 0.5, 0,
                         0},
               MatchCase{"EchoInAPlayedBar", kMuted, kMuted,
                         [](std::vector<std::int64_t>& o) { o.insert(o.begin() + 4, o[3] + 500); },
                         0, 1, 0, 0, 0.5, 0, 0},
               // The click keeps the nearer of two sounds, not the first.
               MatchCase{"StraySoundJustBeforeAClick", kMuted, kMuted,
                         [](std::vector<std::int64_t>& o) { o.insert(o.begin() + 3, o[3] - 700); },
                         0, 1, 0, 0, 0.5, 0, 0},
               // 40 % of a beat late is no late click but a missed one and a stray sound.
               MatchCase{"SoundFarFromItsClick", kMuted, kMuted,
                         [](std::vector<std::int64_t>& o) { o[5] += 9600; }, 1, 1, 0, 0, 0.5, 0, 0},
               MatchCase{"TrainerStepOneSampleLate", kTrainer, kTrainer,
                         [](std::vector<std::int64_t>& o) { o[kFirstStepOnset] += 1; }, 0, 0, 0, 4,
                         1.1, 0.9, 1.1},
               // A player whose clock runs 20 ppm slow: its clicks spread from 14 samples early to
               // 14 late about the median anchor, which the fitted drift takes out again; the
               // anchor is the median click's (about 15.4 s in, 20 ppm of that late). Its onsets
               // are rounded twice, so up to a whole sample is left.
               MatchCase{"PlayerTwentyPpmSlow", kTrainer, kTrainer,
                         [](std::vector<std::int64_t>& o) {
                             for (auto& onset : o) {
                                 onset =
                                     std::llround(kAnchor + double(onset - kAnchor) * (1 + 20e-6));
                             }
                         },
                         0, 0, 0, 4, 1.0, 0, 1.0, kAnchor + 14.8, 20},
               // The first bar where the plan has it, four count-in beats of 28800 after its start.
               MatchCase{"NoCountIn", kTrainer, kTrainerWithoutCountIn, nullptr, 4, 0, 0, 0, 0.6, 0,
                         0.6, kAnchor - 4 * 28800.0}),
    [](const auto& info) { return info.param.name; });

TEST(PracticeMatching, NoOnsetsMissEverything) {
    const auto plan = PlanPracticeClicks(kMuted, kRate, kEnd + 2 * kRate);
    const PracticeReport r = MatchPractice({}, plan, kEnd);
    EXPECT_EQ(r.found, 0u);
    EXPECT_EQ(r.missed, r.expected);
    EXPECT_GT(r.expected, 0u);
}

}  // namespace
