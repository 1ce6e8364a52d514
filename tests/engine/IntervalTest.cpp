// SPDX-License-Identifier: GPL-3.0-or-later
// The click interval: whole milliseconds rounded half up, and the exact period behind it that
// the timer follows so that fractional beats keep their grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "EngineFakes.h"
#include "engine/MMTimer10_D05.h"

namespace {

using platform::ExactPeriod;

constexpr std::int64_t kMs = platform::kNsPerMs;
constexpr std::int32_t kMaxTempo = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinTempo = std::numeric_limits<std::int32_t>::min();

struct IntervalCase {
    const char* name;
    std::uint8_t pattern;
    std::int32_t tempo;
    std::int32_t intervalMs;
    ExactPeriod exact;
};

void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.name; }

// Patterns: 0..5 metres, 6 duple, 7 triple, 8 quadruple, 9 and above sub-beat only.
const IntervalCase kIntervals[] = {
    {"Tempo120", 2, 120, 500, {500 * kMs, 1}},
    {"Tempo40", 2, 40, 1500, {1500 * kMs, 1}},
    {"Tempo1", 2, 1, 60000, {60000 * kMs, 1}},
    {"Tempo208", 2, 208, 288, {60000 * kMs, 208}},
    {"Tempo192RoundsHalfUp", 2, 192, 313, {625 * kMs, 2}},
    {"TwoFourAt100", 0, 100, 600, {600 * kMs, 1}},
    {"SevenFourAt100", 5, 100, 600, {600 * kMs, 1}},
    {"QuadrupleAt208", 8, 208, 72, {60000 * kMs, 832}},
    {"QuadrupleAt120", 8, 120, 125, {125 * kMs, 1}},
    {"TripleAt120", 7, 120, 167, {500 * kMs, 3}},
    {"DupleAt96", 6, 96, 313, {625 * kMs, 2}},
    {"TripleAt64", 7, 64, 313, {625 * kMs, 2}},
    {"QuadrupleAt48", 8, 48, 313, {625 * kMs, 2}},
    {"SubBeatOnlyAt120", 9, 120, 500, {500 * kMs, 1}},
    {"Pattern12LikeSubBeatOnly", 12, 192, 313, {625 * kMs, 2}},
    {"Pattern255LikeSubBeatOnly", 255, 120, 500, {500 * kMs, 1}},
    // Tempos below 1 only come from a hand-edited settings file; they count as 1.
    {"Tempo0", 2, 0, 60000, {60000 * kMs, 1}},
    {"NegativeTempo", 2, -40, 60000, {60000 * kMs, 1}},
    {"NegativeTempoQuadruple", 8, -1, 60000, {60000 * kMs, 1}},
    {"MostNegativeTempoQuadruple", 8, kMinTempo, 60000, {60000 * kMs, 1}},
    // Clicks per minute no longer fit in 32 bits; far below a millisecond, which the timer
    // raises to its smallest period.
    {"HugeTempoQuadruple", 8, kMaxTempo, 0, {60000 * kMs, 4 * std::int64_t(kMaxTempo)}},
};

class IntervalTest : public ::testing::TestWithParam<IntervalCase> {
protected:
    EngineBench bench;
};

TEST_P(IntervalTest, IntervalAndExactPeriod) {
    bench.engine.Pattern = GetParam().pattern;
    bench.engine.Speed = GetParam().tempo;
    EXPECT_EQ(bench.engine.GetInterval(), GetParam().intervalMs);
    EXPECT_EQ(InLowestTerms(bench.engine.GetExactPeriod()), InLowestTerms(GetParam().exact));
    // Starting hands the same interval to the window.
    EXPECT_EQ(bench.Build(), GetParam().intervalMs);
}

INSTANTIATE_TEST_SUITE_P(Examples, IntervalTest, ::testing::ValuesIn(kIntervals),
                         [](const auto& info) { return std::string(info.param.name); });

// For every tempo the controls allow, the interval is Trunc(60000 / clicks-per-minute + 0.5)
// (rounding half up, never to even), and the exact period rounds to that same interval, so a
// running timer actually follows it instead of falling back to whole milliseconds.
TEST(IntervalSweepTest, EveryTempoAndPatternRoundsHalfUpAndKeepsItsExactPeriod) {
    TClickList engine;
    TMMTimer10 timer;
    timer.SetEnabled(false);
    const int divisors[] = {1, 1, 1, 1, 1, 1, 2, 3, 4, 1};
    for (int pattern = 0; pattern <= 9; ++pattern) {
        for (int tempo = 1; tempo <= 208; ++tempo) {
            engine.Pattern = std::uint8_t(pattern);
            engine.Speed = tempo;
            const double clicksPerMinute = double(tempo) * divisors[pattern];
            const auto expected = std::int32_t(std::trunc(60000.0 / clicksPerMinute + 0.5));
            ASSERT_EQ(engine.GetInterval(), expected)
                << "pattern " << pattern << ", tempo " << tempo;

            timer.SetInterval(std::uint32_t(engine.GetInterval()));
            timer.SetExactPeriod(engine.GetExactPeriod());
            ASSERT_EQ(InLowestTerms(timer.EffectivePeriod()),
                      InLowestTerms(engine.GetExactPeriod()))
                << "pattern " << pattern << ", tempo " << tempo
                << ": the timer fell back to whole milliseconds";
        }
    }
}

}  // namespace
