// SPDX-License-Identifier: GPL-3.0-or-later
// The practice plan click by click: count-in, the trainer's tempo per bar and where its steps
// fall, muted bars and beats, and what the engine's clicks light and sound under the plan.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineFakes.h"
#include "engine/PracticeRun.h"

using ::testing::ElementsAreArray;

namespace {

constexpr std::int64_t kNsPerMinute = 60'000'000'000;

TPracticeSettings Trainer(int start, int target, int step, int every) {
    TPracticeSettings s;
    s.Trainer = true;
    s.TrainerStart = start;
    s.TrainerTarget = target;
    s.TrainerStep = step;
    s.TrainerEvery = every;
    return s;
}

// The tempo of the first click of each of the first `bars` bars.
std::vector<int> BarTempos(TPracticeRun& run, int beats, int perBeat, int bars) {
    std::vector<int> tempos;
    for (int bar = 0; bar < bars; ++bar) {
        for (int click = 0; click < beats * perBeat; ++click) {
            const TPlannedClick c = run.Next();
            if (click == 0) tempos.push_back(c.Tempo);
        }
    }
    return tempos;
}

TEST(PracticeRun, TheTrainerExampleLandsEveryClickOnItsExactMoment) {
    // 4/4, one bar of count-in, 100 -> 120 by 5 every 2 bars: four count-in clicks at 100, two
    // bars each at 100, 105, 110, 115, then 120 held.
    TPracticeSettings s = Trainer(100, 120, 5, 2);
    s.CountIn = 1;
    TPracticeRun run(s, 4, 1, /*tempo=*/90);
    EXPECT_EQ(run.StartTempo(), 100);
    // The moment of each click in exact nanoseconds times the tempos' common multiple, so that
    // no rounding hides a click that is a nanosecond off.
    std::vector<int> expectedTempo = {100, 100, 100, 100};
    for (int t : {100, 105, 110, 115, 120, 120}) expectedTempo.insert(expectedTempo.end(), 8, t);
    __int128 planned = 0;  // sum of the run's periods so far
    __int128 expected = 0;
    for (std::size_t i = 0; i < expectedTempo.size(); ++i) {
        const TPlannedClick c = run.Next();
        SCOPED_TRACE("click " + std::to_string(i));
        EXPECT_EQ(c.CountIn, i < 4);
        EXPECT_EQ(c.Tempo, expectedTempo[i]);
        ASSERT_EQ(planned, expected) << "the click is off its moment";
        planned += __int128(c.Period.numeratorNs) * 1'000'000 / c.Period.denominator;
        expected += __int128(kNsPerMinute) * 1'000'000 / expectedTempo[i];
    }
}

TEST(PracticeRun, TrainerTempoPerBar) {
    TPracticeSettings looped = Trainer(100, 110, 5, 1);
    looped.TrainerLoop = true;
    TPracticeSettings everyThree = Trainer(100, 110, 5, 3);
    const struct {
        const char* what;
        TPracticeSettings settings;
        std::vector<int> tempos;
    } cases[] = {
        {"down", Trainer(120, 100, 5, 1), {120, 115, 110, 105, 100, 100}},
        {"a last step shorter than the others", Trainer(100, 112, 5, 1), {100, 105, 110, 112, 112}},
        {"start over at the target", looped, {100, 105, 110, 100, 105, 110, 100}},
        {"start is target", Trainer(100, 100, 5, 1), {100, 100, 100}},
        {"every three bars", everyThree, {100, 100, 100, 105, 105, 105, 110, 110}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPracticeRun run(c.settings, 3, 2, 60);
        EXPECT_EQ(BarTempos(run, 3, 2, int(c.tempos.size())), c.tempos);
    }
}

TEST(PracticeRun, AStepInSecondsWaitsForTheNextBarLine) {
    // 4/4 at 60 bpm: 4 s bars. A step every 5 s comes due during the second bar and is taken at
    // the third's line (8 s); the 70 bpm bar then ends at 8 + 24/7 s, past 10 s.
    TPracticeSettings s = Trainer(60, 80, 10, 5);
    s.TrainerUnit = 1;
    TPracticeRun run(s, 4, 1, 60);
    EXPECT_EQ(BarTempos(run, 4, 1, 5), (std::vector<int>{60, 60, 70, 80, 80}));
}

TEST(PracticeRun, StatusCountsTheBarsToTheNextStep) {
    TPracticeRun run(Trainer(100, 110, 5, 2), 2, 1, 60);
    std::vector<int> barsToChange;
    for (int bar = 0; bar < 6; ++bar) {
        run.Next();
        barsToChange.push_back(run.Status().BarsToChange);
        run.Next();
    }
    // 100 for bars 0-1, 105 for 2-3, then 110 held: nothing more to come.
    EXPECT_EQ(barsToChange, (std::vector<int>{2, 1, 2, 1, 0, 0}));
    EXPECT_EQ(run.Status().Steps, 2);
    EXPECT_EQ(run.Status().Step, 2);
}

TEST(PracticeRun, MutedBarsRepeatFromTheFirstBarAfterTheCountIn) {
    for (const bool darkLamps : {false, true}) {
        SCOPED_TRACE(darkLamps ? "lamps dark" : "lamps keep time");
        TPracticeSettings s;
        s.CountIn = 1;
        s.MutedBars = true;
        s.PlayBars = 2;
        s.MuteBars = 1;
        s.MuteLamps = darkLamps;
        TPracticeRun run(s, 3, 1, 120);
        std::string sounds, lights;
        for (int i = 0; i < 3 * 7; ++i) {
            const TPlannedClick c = run.Next();
            sounds += c.Sounds ? 'x' : '.';
            lights += c.Lights ? 'x' : '.';
        }
        // Count-in, then play play mute, play play mute.
        EXPECT_EQ(sounds, "xxx" "xxx" "xxx" "..." "xxx" "xxx" "..." );
        EXPECT_EQ(lights, darkLamps ? sounds : std::string(21, 'x'));
    }
}

TEST(PracticeRun, ACountInHasOneClickPerBeatThenTheSubdivisionsStart) {
    TPracticeSettings s;
    s.CountIn = 2;
    TPracticeRun run(s, 4, 4, 120);
    for (int i = 0; i < 8; ++i) {
        const TPlannedClick c = run.Next();
        EXPECT_TRUE(c.CountIn);
        EXPECT_EQ(c.Count, i % 4 + 1);
        EXPECT_EQ(InLowestTerms(c.Period), InLowestTerms({kNsPerMinute, 120}));
    }
    const TPlannedClick first = run.Next();
    EXPECT_FALSE(first.CountIn);
    EXPECT_EQ(first.Bar, 0);
    EXPECT_EQ(InLowestTerms(first.Period), InLowestTerms({kNsPerMinute, 480}));
}

TEST(PracticeRun, SilentAccentsAndBeatsLeftOutAtRandom) {
    TPracticeSettings s;
    s.Accents = "ansn";
    TPracticeRun accents(s, 4, 2, 100);
    std::string sounds;
    for (int i = 0; i < 16; ++i) sounds += accents.Next().Sounds ? 'x' : '.';
    EXPECT_EQ(sounds, "xxxx..xx" "xxxx..xx") << "both clicks of the third beat are silent";

    for (const int percent : {0, 30, 100}) {
        SCOPED_TRACE(percent);
        TPracticeSettings r;
        r.RandomMute = percent;
        TPracticeRun run(r, 4, 2, 100, /*seed=*/7);
        int silentBeats = 0;
        for (int beat = 0; beat < 2000; ++beat) {
            const TPlannedClick onBeat = run.Next();
            const TPlannedClick inside = run.Next();
            EXPECT_EQ(onBeat.Sounds, inside.Sounds) << "a beat is left out whole";
            silentBeats += onBeat.Sounds ? 0 : 1;
        }
        EXPECT_NEAR(silentBeats, 20 * percent, 100);
    }
}

TEST(PracticeRun, TheUsersTempoHoldsUntilTheTrainersNextStep) {
    TPracticeRun run(Trainer(100, 110, 5, 2), 2, 1, 60);
    run.Next();
    run.Next();
    run.Next();  // bar 1, beat 0
    run.SetTempo(90);
    EXPECT_EQ(InLowestTerms(run.CurrentPeriod()), InLowestTerms({kNsPerMinute, 90}));
    EXPECT_EQ(run.Next().Tempo, 90) << "at once, within the bar";
    EXPECT_EQ(run.Next().Tempo, 105) << "the next step comes at its bar line";
}

// The engine's clicks under a plan: the count-in has its own sound and lamp, accents change the
// lamps and sounds of their beats, and a dark bar hides what the bar before lit.
class RecordingCount final : public TCountIndicator {
public:
    explicit RecordingCount(ClickLog& log) : log_(log) {}
    void ShowCount(int count) override { log_.push_back("count " + std::to_string(count)); }
    void Hide() override { log_.push_back("count off"); }

private:
    ClickLog& log_;
};

TEST(PracticeClicks, CountInThenAccentedBars) {
    EngineBench bench;
    RecordingCount count(bench.log);
    bench.engine.Pattern = 0;  // 2/4
    bench.engine.Practice.CountIn = 1;
    bench.engine.Practice.Accents = "NA";
    bench.Build();
    bench.engine.BeginPractice(&count);
    bench.log.clear();
    std::vector<std::string> lit;
    for (int i = 0; i < 6; ++i) {
        bench.engine.Tick();
        lit.push_back(bench.Lit());
    }
    EXPECT_THAT(bench.sound.Take(),
                ElementsAreArray({"beep 1760 30", "beep 1320 30", "wave low.wav", "wave high.wav",
                                  "wave low.wav", "wave high.wav"}));
    EXPECT_THAT(lit, ElementsAreArray({"", "", "left+leftBar", "rightAccent+rightBar",
                                       "left+leftBar", "rightAccent+rightBar"}));
    EXPECT_EQ(std::count(bench.log.begin(), bench.log.end(), "count off"), 1);
    EXPECT_FALSE(bench.engine.TakeNextPeriod()) << "a beat is a click in 2/4";
}

TEST(PracticeClicks, TheTimerIsToldWhenACountInBeatGivesWayToSubdivisions) {
    EngineBench bench;
    bench.engine.Pattern = 6;  // two clicks a beat
    bench.engine.Practice.CountIn = 1;
    bench.Build();
    bench.engine.BeginPractice(nullptr);
    std::vector<std::string> periods;
    for (int i = 0; i < 7; ++i) {
        bench.engine.Tick();
        const auto period = bench.engine.TakeNextPeriod();
        periods.push_back(period ? InLowestTerms(*period) : "-");
    }
    const std::string beat = InLowestTerms({kNsPerMinute, 120});
    const std::string click = InLowestTerms({kNsPerMinute, 240});
    EXPECT_EQ(periods, (std::vector<std::string>{beat, "-", "-", "-", click, "-", "-"}));
}

TEST(PracticeClicks, ADarkMutedBarLightsNothing) {
    EngineBench bench;
    bench.engine.Pattern = 0;
    bench.engine.Practice.MutedBars = true;
    bench.engine.Practice.PlayBars = 1;
    bench.engine.Practice.MuteBars = 1;
    bench.engine.Practice.MuteLamps = true;
    bench.Build();
    bench.engine.BeginPractice(nullptr);
    std::vector<std::string> lit;
    for (int i = 0; i < 4; ++i) {
        bench.engine.Tick();
        lit.push_back(bench.Lit());
    }
    EXPECT_THAT(lit, ElementsAreArray({"leftAccent+leftBar", "right+rightBar", "", ""}));
    EXPECT_THAT(bench.sound.Take(), ElementsAreArray({"wave high.wav", "wave low.wav"}));
}

TEST(PracticeClicks, WithEveryToolOffTheCycleIsTheSameAndNoRunStarts) {
    EngineBench plain, practised;
    practised.engine.Practice.ShowClock = true;  // watches only
    practised.engine.Practice.SessionLog = true;
    for (EngineBench* bench : {&plain, &practised}) {
        bench->engine.Pattern = 3;
        bench->Build();
        bench->engine.BeginPractice(nullptr);
        for (int i = 0; i < 12; ++i) bench->engine.Tick();
    }
    EXPECT_EQ(practised.engine.PracticeRun(), nullptr);
    EXPECT_EQ(practised.log, plain.log);
    EXPECT_FALSE(practised.engine.TakeNextPeriod());
}

}  // namespace
