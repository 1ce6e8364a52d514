// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's own arithmetic: numbering clicks against a straight grid when the card's
// clock runs off, the drifting card's frame count, the moments of a practice run's clicks
// with the matching of onsets to them, and a shared session's grid put back together from samples
// with heard clicks measured against it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DriftingCard.h"
#include "OnsetAnalysis.h"
#include "PracticePlan.h"
#include "SyncGrid.h"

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

// A session's grid as it really went, written out on its own: beat 0 at second 0, the tempo
// changing at the given seconds.
struct SessionTruth {
    double bpm;
    std::vector<std::pair<double, double>> changes;  // (second, new bpm), in order

    double Beat(double second) const {
        double beat = 0, from = 0, tempo = bpm;
        for (const auto& [at, to] : changes) {
            if (second < at) break;
            beat += (at - from) * tempo / 60;
            from = at;
            tempo = to;
        }
        return beat + (second - from) * tempo / 60;
    }
    double Bpm(double second) const {
        double tempo = bpm;
        for (const auto& [at, to] : changes) {
            if (second >= at) tempo = to;
        }
        return tempo;
    }
    double Second(double beat) const {
        double from = 0, fromBeat = 0, tempo = bpm;
        for (const auto& [at, to] : changes) {
            const double atBeat = fromBeat + (at - from) * tempo / 60;
            if (beat < atBeat) break;
            from = at;
            fromBeat = atBeat;
            tempo = to;
        }
        return from + (beat - fromBeat) * 60 / tempo;
    }
};

constexpr platform::Moment kSessionOrigin = 1000 * platform::kNsPerSecond;
constexpr double kSyncSeconds = 20;

platform::Moment MomentOf(double second) {
    return kSessionOrigin + platform::Moment(std::llround(second * 1e9));
}

struct SyncCase {
    std::string name;
    SessionTruth truth;
    int divisor;
    double firstBeat;  // of the first click
    // The sampled grid moves by this many beats from this second on (a peer renumbering its
    // beats, or moving the phase); 0: never.
    double movedAt, movedBy;
    // Changes the clicks as heard (drops one, shifts some); may be empty.
    std::function<void(const SessionTruth&, std::vector<platform::Moment>&)> spoil;
    std::size_t missed, extra;
    double maxFrom, maxTo;  // ms: the largest distance lies in [maxFrom, maxTo]
    std::size_t changes;
    double afterFirstChangeMax;  // ms, the first clicks after the first change
    double firstFromBar;         // ms
    double gridJump;             // ms
    // Every click heard from `movedAt` on lies this far from the moved grid, ms.
    double offAfterMove = 0;
};

class SessionGrid : public ::testing::TestWithParam<SyncCase> {};

// The peer samples every 5 ms, out of step with the tempo changes, so every change falls between
// two samples, as in the benchmark.
TEST_P(SessionGrid, JudgesEachHeardClickAgainstTheGridOfItsMoment) {
    const SyncCase& c = GetParam();
    std::vector<GridSample> samples;
    for (double second = -1.0013; second < kSyncSeconds + 1; second += 0.005) {
        const double moved = c.movedBy != 0 && second >= c.movedAt ? c.movedBy : 0;
        samples.push_back({MomentOf(second), c.truth.Beat(second) + moved, c.truth.Bpm(second)});
    }
    const std::vector<GridPiece> grid = ReconstructGrid(samples, 4);
    std::vector<platform::Moment> heard;
    for (double beat = c.firstBeat; c.truth.Second(beat) < kSyncSeconds; beat += 1.0 / c.divisor) {
        heard.push_back(MomentOf(c.truth.Second(beat)));
    }
    if (c.spoil) c.spoil(c.truth, heard);

    const SyncReport r = MeasureAgainstSession(grid, heard, c.divisor, 4, 4);
    EXPECT_EQ(r.found, heard.size());
    EXPECT_EQ(r.missed, c.missed);
    EXPECT_EQ(r.extra, c.extra);
    EXPECT_EQ(r.found + r.missed - r.extra, r.expected);
    EXPECT_GE(r.all.max, c.maxFrom);
    EXPECT_LE(r.all.max, c.maxTo);
    ASSERT_EQ(r.changes.size(), c.changes);
    ASSERT_EQ(r.afterChange.size(), c.changes);
    for (std::size_t i = 0; i < c.changes; ++i) {
        // Found where the lines of the samples around it meet, to well under a microsecond.
        EXPECT_NEAR(double(r.changes[i]), double(MomentOf(c.truth.changes[i].first)), 500.0);
        EXPECT_EQ(r.afterChange[i].clicks, 4u);
    }
    if (c.changes > 0) {
        EXPECT_NEAR(r.afterChange[0].max, c.afterFirstChangeMax, 1e-3);
    }
    EXPECT_NEAR(r.firstFromBar, c.firstFromBar, 1e-3);
    EXPECT_NEAR(r.largestGridJump, c.gridJump, 1e-3);
    if (c.movedBy != 0) {
        for (std::size_t i = 0; i < heard.size(); ++i) {
            if (heard[i] >= MomentOf(c.movedAt)) {
                EXPECT_NEAR(r.distances[i], c.offAfterMove, 1e-3) << "click " << i;
            }
        }
    }
}

// The benchmark's own changes: a third of the way to tempo + 7.3, two thirds to tempo − 5.1.
const SessionTruth kSteady120{120, {}};
const SessionTruth kChanging120{120, {{20.0 / 3, 127.3}, {40.0 / 3, 114.9}}};
const SessionTruth kChanging208{208, {{20.0 / 3, 215.3}, {40.0 / 3, 202.9}}};
// Half way through a beat, so the first click after it is half a beat on.
const SessionTruth kChangeMidBeat{120, {{7.75, 127.3}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionGrid,
    ::testing::Values(
        SyncCase{"Steady", kSteady120, 1, 0, 0, 0, nullptr, 0, 0, 0, 1e-3, 0, 0, 0, 0},
        SyncCase{"TempoChangesFollowed", kChanging120, 1, 0, 0, 0, nullptr, 0, 0, 0, 1e-3, 2, 0, 0,
                 0},
        SyncCase{"TempoChangesFollowedQuadruple", kChanging208, 4, 0, 0, 0, nullptr, 0, 0, 0, 1e-3,
                 2, 0, 0, 0},
        // The click after the change placed at the old tempo: half a beat of 500 ms instead of
        // one of 60 / 127.3 s, 14.337 ms late. The click before the change, 20 ms early, is no
        // click after it.
        SyncCase{"FirstClickAfterAChangeAtTheOldTempo", kChangeMidBeat, 1, 0, 0, 0,
                 [](const SessionTruth& t, std::vector<platform::Moment>& o) {
                     const auto k = std::size_t(std::ceil(t.Beat(7.75)));
                     o[k] = o[k - 1] + 500 * platform::kNsPerMs;
                     o[k - 1] -= 20 * platform::kNsPerMs;
                 },
                 0, 0, 20 - 1e-3, 20 + 1e-3, 1, 14.337, 0, 0},
        // Heard after a change, meant for a beat before it: measured on the old tempo's stretch,
        // not on the new line drawn back past the change (which would say 38.853 ms).
        SyncCase{"LateClickMeantForABeatBeforeAChange", SessionTruth{120, {{7.52, 127.3}}}, 1, 0, 0,
                 0,
                 [](const SessionTruth&, std::vector<platform::Moment>& o) {
                     o[15] += 40 * platform::kNsPerMs;
                 },
                 0, 0, 40 - 1e-3, 40 + 1e-3, 1, 40, 0, 0},
        // And the other way: heard before a change, meant for a beat after it (the old line
        // drawn on would say 41.147 ms early).
        SyncCase{"EarlyClickMeantForABeatAfterAChange", SessionTruth{120, {{7.48, 127.3}}}, 1, 0, 0,
                 0,
                 [](const SessionTruth&,
                    std::vector<platform::Moment>& o) { o[15] -= 40 * platform::kNsPerMs; },
                 0, 0, 40 - 1e-3, 40 + 1e-3, 1, 0, 0, 0},
        // Half of a 500 ms beat: a tie, which goes to the click's own beat.
        SyncCase{"ClickHalfABeatLate", kSteady120, 1, 0, 0, 0,
                 [](const SessionTruth&, std::vector<platform::Moment>& o) {
                     o[10] += 250 * platform::kNsPerMs;
                 },
                 0, 0, 250 - 1e-3, 250 + 1e-3, 0, 0, 0, 0},
        // Half a beat is two clicks of the quadruple pattern: on the grid, but one grid point
        // sounds twice and one not at all.
        SyncCase{"ClickHalfABeatLateQuadruple", kSteady120, 4, 0, 0, 0,
                 [](const SessionTruth&, std::vector<platform::Moment>& o) {
                     o[10] += 250 * platform::kNsPerMs;
                 },
                 1, 1, 0, 1e-3, 0, 0, 0, 0},
        SyncCase{
            "ClickMissing", kChanging120, 1, 0, 0, 0,
            [](const SessionTruth&, std::vector<platform::Moment>& o) { o.erase(o.begin() + 14); },
            1, 0, 0, 1e-3, 2, 0, 0, 0},
        // The first click's distance is from the nearest bar line, either side.
        SyncCase{"StartABeatAfterABarLine", kSteady120, 1, 1, 0, 0, nullptr, 0, 0, 0, 1e-3, 0, 0,
                 500, 0},
        SyncCase{"StartABeatBeforeABarLine", kSteady120, 1, 3, 0, 0, nullptr, 0, 0, 0, 1e-3, 0, 0,
                 -500, 0},
        // A peer asks for other beat numbers mid-run; the phase stands, so nothing moved.
        SyncCase{"BeatsRenumberedByABar", kChanging120, 1, 0, 9, 4, nullptr, 0, 0, 0, 1e-3, 2, 0, 0,
                 0, 0},
        // The session's grid moves a quarter beat on and the clicks do not follow: every click
        // from then on is 125 ms late, the first one too, though its beat was due before the
        // move; and the move itself is reported.
        SyncCase{"GridMovedAndNotFollowed", kSteady120, 1, 0, 9.9, 0.25, nullptr, 0, 0, 125 - 1e-3,
                 125 + 1e-3, 0, 0, 0, 125, 125}),
    [](const auto& info) { return info.param.name; });

TEST(SessionGrid, NoClicksGiveAnEmptyReport) {
    const auto grid = ReconstructGrid({{MomentOf(0), 0, 120}, {MomentOf(1), 2, 120}}, 4);
    const SyncReport r = MeasureAgainstSession(grid, {}, 1, 4, 4);
    EXPECT_EQ(r.found, 0u);
    EXPECT_EQ(r.expected, 0u);
}

}  // namespace
