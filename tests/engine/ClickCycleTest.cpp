// SPDX-License-Identifier: GPL-3.0-or-later
// The click cycle: what each click of each pattern lights and sounds, how a new start resets the
// indicators, and how sound switches reach a running cycle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "EngineFakes.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// What one kind of click lights and whether it sounds high or low. AL/AR: the accent lamp of
// the left/right side, always high; LH/LL and RH/RL: the plain lamp of the left/right side,
// high/low. Every click also lights the pendulum bar of its side.
struct ClickShape {
    std::string lit;
    bool high;
};

ClickShape ShapeOf(const std::string& code) {
    if (code == "AL") return {"leftAccent+leftBar", true};
    if (code == "AR") return {"rightAccent+rightBar", true};
    if (code == "LH") return {"left+leftBar", true};
    if (code == "LL") return {"left+leftBar", false};
    if (code == "RH") return {"right+rightBar", true};
    if (code == "RL") return {"right+rightBar", false};
    ADD_FAILURE() << "unknown click code " << code;
    return {};
}

std::vector<std::string> Split(const std::string& codes) {
    std::istringstream in(codes);
    std::vector<std::string> out;
    for (std::string code; in >> code;) out.push_back(code);
    return out;
}

std::string SoundOf(const ClickShape& shape, bool beep) {
    if (beep) return shape.high ? "beep 1047 30" : "beep 523 30";
    return shape.high ? "wave high.wav" : "wave low.wav";
}

struct CycleCase {
    const char* name;
    std::uint8_t pattern;
    const char* clicks;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

// Metres swing on every beat, with the accent lamp on the first beat of each bar; odd metres
// span two bars so the second bar starts on the right. Subdivisions stay on one side per beat.
const CycleCase kCycles[] = {
    {"TwoFour", 0, "AL RL"},
    {"ThreeFour", 1, "AL RL LL AR LL RL"},
    {"FourFour", 2, "AL RL LL RL"},
    {"FiveFour", 3, "AL RL LL RL LL AR LL RL LL RL"},
    {"SixFour", 4, "AL RL LL RL LL RL"},
    {"SevenFour", 5, "AL RL LL RL LL RL LL AR LL RL LL RL LL RL"},
    {"Duple", 6, "LH LL RH RL"},
    {"Triple", 7, "LH LL LL RH RL RL"},
    {"Quadruple", 8, "LH LL LL LL RH RL RL RL"},
    {"SubBeatOnly", 9, "LL RL"},
    // A hand-edited settings file can hold any byte; everything past the last pattern plays
    // plain sub-beats.
    {"Pattern12", 12, "LL RL"},
    {"Pattern255", 255, "LL RL"},
};

class PatternCycleTest : public ::testing::TestWithParam<CycleCase> {
protected:
    EngineBench bench;
};

TEST_P(PatternCycleTest, EachClickLightsOnlyItsLampAndBarAndSoundsItsSound) {
    bench.engine.Pattern = GetParam().pattern;
    bench.Build();
    const std::vector<std::string> clicks = Split(GetParam().clicks);
    ASSERT_EQ(bench.engine.Count(), int(clicks.size()));

    // The second round crosses the wrap from the last click to the first, and beeps so that
    // the frequencies copied into the items are checked as well as the file names.
    for (bool beep : {false, true}) {
        bench.engine.SystemBeep = beep;
        for (std::size_t i = 0; i < clicks.size(); ++i) {
            SCOPED_TRACE("click " + std::to_string(i + 1) + " (" + clicks[i] + ")" +
                         (beep ? " beeping" : " playing waves"));
            const ClickShape expected = ShapeOf(clicks[i]);
            bench.engine.Tick();
            // Exactly these two: the other side, and the other lamp of the same side (accent
            // versus plain), must be dark.
            EXPECT_EQ(bench.Lit(), expected.lit);
            EXPECT_THAT(bench.sound.Take(), ElementsAre(SoundOf(expected, beep)));
        }
    }
    EXPECT_EQ(bench.engine.CurrentIndex, 0);
}

TEST_P(PatternCycleTest, IndicatorLitOnTwoClicksInARowIsNotHiddenBetweenThem) {
    bench.engine.Pattern = GetParam().pattern;
    bench.Build();
    for (int click = 0; click < 2 * bench.engine.Count(); ++click) {
        std::vector<bool> litBefore;
        std::vector<int> hidesBefore;
        for (const RecordingIndicator* indicator : bench.All()) {
            litBefore.push_back(indicator->Visible());
            hidesBefore.push_back(indicator->Hides());
        }
        bench.engine.Tick();
        for (std::size_t k = 0; k < bench.All().size(); ++k) {
            const RecordingIndicator& indicator = *bench.All()[k];
            if (litBefore[k] && indicator.Visible()) {
                EXPECT_EQ(indicator.Hides(), hidesBefore[k])
                    << indicator.Name() << " flickered on click " << click + 1;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPattern, PatternCycleTest, ::testing::ValuesIn(kCycles),
                         [](const auto& info) { return std::string(info.param.name); });

struct SubdivisionCase {
    const char* name;
    std::uint8_t pattern;
    int clicksPerBeat;
};

void PrintTo(const SubdivisionCase& c, std::ostream* os) { *os << c.name; }

class SubdivisionBeatTest : public ::testing::TestWithParam<SubdivisionCase> {
protected:
    EngineBench bench;
};

// The lamp and bar of a beat stay lit through all its clicks; each side is darkened exactly
// once per beat of the other side, when that beat starts.
TEST_P(SubdivisionBeatTest, LampAndBarOfABeatStayLitThroughItsClicks) {
    bench.engine.Pattern = GetParam().pattern;
    bench.Build();
    for (int beat = 0; beat < 4; ++beat) {
        const bool leftBeat = beat % 2 == 0;
        const std::string lamp = leftBeat ? "left" : "right";
        const std::string other = leftBeat ? "right" : "left";
        SCOPED_TRACE("beat " + std::to_string(beat + 1) + " on the " + lamp);
        bench.log.clear();
        for (int click = 0; click < GetParam().clicksPerBeat; ++click) {
            bench.engine.Tick();
            EXPECT_EQ(bench.Lit(), lamp + "+" + lamp + "Bar");
        }
        EXPECT_EQ(std::ranges::count(bench.log, "hide " + lamp), 0);
        EXPECT_EQ(std::ranges::count(bench.log, "hide " + lamp + "Bar"), 0);
        EXPECT_EQ(std::ranges::count(bench.log, "hide " + other), 1);
        EXPECT_EQ(std::ranges::count(bench.log, "hide " + other + "Bar"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Subdivisions, SubdivisionBeatTest,
                         ::testing::Values(SubdivisionCase{"Duple", 6, 2},
                                           SubdivisionCase{"Triple", 7, 3},
                                           SubdivisionCase{"Quadruple", 8, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

class ClickCycleTest : public ::testing::Test {
protected:
    EngineBench bench;
};

TEST_F(ClickCycleTest, NewEngineHoldsTheDefaultSettingsAndNoCycle) {
    TClickList engine;
    EXPECT_EQ(engine.Pattern, 2);
    EXPECT_EQ(engine.Speed, 120);
    EXPECT_EQ(engine.HighFreq, 880);
    EXPECT_EQ(engine.LowFreq, 440);
    EXPECT_EQ(engine.HighWave, "");
    EXPECT_EQ(engine.LowWave, "");
    EXPECT_FALSE(engine.Silent);
    EXPECT_FALSE(engine.SystemBeep);
    EXPECT_EQ(engine.Count(), 0);
    EXPECT_EQ(engine.CurrentIndex, 0);
    EXPECT_EQ(engine.SoundOutput, &PlatformClickSound());
}

TEST_F(ClickCycleTest, StartAfterAStopHidesAllSixBeforeTheFirstClickLightsAndSounds) {
    bench.engine.Pattern = 2;  // 4/4
    bench.Build();
    bench.engine.Tick();
    bench.engine.Tick();
    ASSERT_EQ(bench.Lit(), "right+rightBar");  // stopped here: the last click stays lit
    ASSERT_EQ(bench.engine.CurrentIndex, 2);
    bench.log.clear();
    bench.sound.Take();

    bench.Build();
    EXPECT_THAT(bench.log, UnorderedElementsAre("hide leftAccent", "hide rightAccent", "hide left",
                                                "hide right", "hide leftBar", "hide rightBar"));
    EXPECT_EQ(bench.Lit(), "");
    EXPECT_EQ(bench.engine.CurrentIndex, 0);

    bench.log.clear();
    bench.engine.Tick();
    EXPECT_EQ(bench.Lit(), "leftAccent+leftBar");
    EXPECT_THAT(bench.sound.Take(), ElementsAre("wave high.wav"));
    // The lamps of a click are lit before its sound starts.
    const auto at = [&](const std::string& entry) {
        return std::ranges::find(bench.log, entry) - bench.log.begin();
    };
    EXPECT_LT(at("show leftAccent"), at("wave high.wav"));
    EXPECT_LT(at("show leftBar"), at("wave high.wav"));
}

TEST_F(ClickCycleTest, PatternChangeTakesEffectAtTheNextStart) {
    bench.engine.Pattern = 1;  // 3/4
    bench.Build();
    bench.engine.Tick();
    bench.engine.Pattern = 8;
    EXPECT_EQ(bench.engine.Count(), 6);
    bench.engine.Tick();
    EXPECT_EQ(bench.Lit(), "right+rightBar");

    bench.Build();
    EXPECT_EQ(bench.engine.Count(), 8);
    bench.sound.Take();
    bench.engine.Tick();
    EXPECT_EQ(bench.Lit(), "left+leftBar");
    EXPECT_THAT(bench.sound.Take(), ElementsAre("wave high.wav"));
}

TEST_F(ClickCycleTest, SoundSettingsAreTakenWhenTheCycleIsBuilt) {
    bench.engine.Pattern = 6;  // duple: high, low on the left, then high, low on the right
    bench.Build();
    bench.engine.HighWave = "new-high.wav";
    bench.engine.LowWave = "new-low.wav";
    bench.engine.HighFreq = 2000;
    bench.engine.LowFreq = 1000;

    bench.engine.Tick();
    bench.engine.Tick();
    bench.engine.SystemBeep = true;
    bench.engine.Tick();
    bench.engine.Tick();
    EXPECT_THAT(bench.sound.Take(),
                ElementsAre("wave high.wav", "wave low.wav", "beep 1047 30", "beep 523 30"));

    bench.Build();
    bench.engine.Tick();
    bench.engine.SystemBeep = false;
    bench.engine.Tick();
    EXPECT_THAT(bench.sound.Take(), ElementsAre("beep 2000 30", "wave new-low.wav"));
}

// Clicks run on the timer thread, which must not read or decode files: every click of a built
// cycle carries its file decoded when the cycle was built.
TEST_F(ClickCycleTest, BuiltCyclesCarryTheirFilesDecoded) {
    for (std::uint8_t pattern : {0, 6, 9}) {
        bench.engine.Pattern = pattern;
        bench.Build();
        for (int i = 0; i < bench.engine.Count(); ++i) {
            const TClickItem& item = *bench.engine.ItemAt(i);
            ASSERT_NE(item.Prepared.pcm, nullptr) << "pattern " << int(pattern) << " click " << i;
            EXPECT_EQ(*static_cast<const std::string*>(item.Prepared.pcm), item.WaveFile);
        }
    }
}

// Sound off and wave/beep are read at every click, so a switch between two clicks already
// changes the next one, while the lamps go on regardless.
TEST_F(ClickCycleTest, SoundSwitchesTakeEffectAtTheNextClick) {
    struct Step {
        bool silent;
        bool beep;
        const char* lit;
        const char* sound;  // nullptr: nothing sounds
    };
    const Step steps[] = {
        {false, false, "leftAccent+leftBar", "wave high.wav"},
        {false, true, "right+rightBar", "beep 523 30"},
        {true, true, "left+leftBar", nullptr},
        {false, true, "rightAccent+rightBar", "beep 1047 30"},
        {true, false, "left+leftBar", nullptr},
        {false, false, "right+rightBar", "wave low.wav"},
        {true, false, "leftAccent+leftBar", nullptr},
    };
    bench.engine.Pattern = 1;  // 3/4: AL RL LL AR LL RL
    bench.Build();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("click " + std::to_string(i + 1));
        bench.engine.Silent = steps[i].silent;
        bench.engine.SystemBeep = steps[i].beep;
        bench.engine.Tick();
        EXPECT_EQ(bench.Lit(), steps[i].lit);
        if (steps[i].sound != nullptr) {
            EXPECT_THAT(bench.sound.Take(), ElementsAre(steps[i].sound));
        } else {
            EXPECT_THAT(bench.sound.Take(), IsEmpty());
        }
    }
}

TEST_F(ClickCycleTest, TickWithoutACycleDoesNothing) {
    bench.engine.Tick();
    EXPECT_THAT(bench.log, IsEmpty());
    EXPECT_EQ(bench.engine.CurrentIndex, 0);

    bench.Build();
    bench.engine.Tick();
    bench.engine.ClearCycle();
    EXPECT_EQ(bench.engine.Count(), 0);
    EXPECT_EQ(bench.engine.CurrentIndex, 0);
    bench.log.clear();
    bench.engine.Tick();
    EXPECT_THAT(bench.log, IsEmpty());
    EXPECT_EQ(bench.Lit(), "leftAccent+leftBar");
}

// A cycle made by hand may leave a slot empty; ticking must skip it, not dereference it.
TEST_F(ClickCycleTest, HandMadeCycleWithEmptySlots) {
    EXPECT_EQ(bench.engine.AddClick(nullptr, &bench.leftBar, "a.wav", 100), 0);
    EXPECT_EQ(bench.engine.AddClick(&bench.right, nullptr, "b.wav", 200), 1);
    EXPECT_EQ(bench.engine.ItemAt(-1), nullptr);
    EXPECT_EQ(bench.engine.ItemAt(2), nullptr);
    ASSERT_NE(bench.engine.ItemAt(0), nullptr);
    ASSERT_NE(bench.engine.ItemAt(1), nullptr);
    EXPECT_FALSE(bench.engine.ItemAt(0)->HasIndicator1);
    EXPECT_TRUE(bench.engine.ItemAt(0)->HasIndicator2);
    EXPECT_TRUE(bench.engine.ItemAt(1)->HasIndicator1);
    EXPECT_FALSE(bench.engine.ItemAt(1)->HasIndicator2);
    EXPECT_EQ(bench.engine.ItemAt(1)->WaveFile, "b.wav");
    EXPECT_EQ(bench.engine.ItemAt(1)->Frequency, 200);

    const char* const lit[] = {"leftBar", "right", "leftBar"};
    for (const char* expected : lit) {
        bench.engine.Tick();
        EXPECT_EQ(bench.Lit(), expected);
    }
    EXPECT_THAT(bench.sound.Take(), ElementsAre("wave a.wav", "wave b.wav", "wave a.wav"));
}

}  // namespace
