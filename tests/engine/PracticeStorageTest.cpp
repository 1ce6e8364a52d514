// SPDX-License-Identifier: GPL-3.0-or-later
// What the practice tools keep: [Practice] as a hand-written file has it and as the save writes
// it, the presets' set list, the practice log, and the tap-tempo estimator's arithmetic.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "EngineFakes.h"
#include "engine/PracticeLog.h"
#include "engine/PracticePresets.h"
#include "engine/TapTempo.h"
#include "platform/ProfileFile.h"

namespace fs = std::filesystem;

namespace {

// Reads the file in binary mode, so line endings are compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream truncates any earlier contents. It closes at the end of the statement, so
// the text is on disk before the next line reads it.
void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Each test works in its own folder under the system temp directory. The engine's load and save
// are expected to find ZumbiraMetronome.ini in the current directory, which SetUp moves into this
// folder.
class PracticeFiles : public ::testing::Test {
protected:
    // The starting directory is saved before changing it, so TearDown can return there.
    void SetUp() override {
        home_ = fs::current_path();
        fs::create_directories(dir_);
        fs::current_path(dir_);
        engine_.SoundOutput = &sound_;
    }
    // The test leaves the folder before removing it, so the process is never left in a deleted
    // current directory.
    void TearDown() override {
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    fs::path File() const { return dir_ / "ZumbiraMetronome.ini"; }

    // This is built when gtest constructs the fixture for a test, so current_test_info names that
    // test. The process id in the name keeps parallel runs apart.
    const fs::path dir_ = fs::temp_directory_path() /
                          ("zumbira-practice-" + std::to_string(getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path home_;
    // log_ is declared before sound_ because sound_ is built with a reference to it, and members
    // are built in declaration order.
    ClickLog log_;
    RecordingSound sound_{log_};
    TClickList engine_;
};

// Each key the text gives apart from CountIn, Trainer and MutedBars holds its default value.
// Comparing the whole struct therefore shows that the trailing "; ..." comments were dropped, not
// read into values; for example, Accents stays empty.
TEST_F(PracticeFiles, AHandWrittenSectionWithCommentsAfterTheValues) {
    WriteAll(File(),
             "[Practice]\n"
             "CountIn=1          ; bars of count-in before the first bar\n"
             "Trainer=1          ; 1: the tempo trainer is on\n"
             "TrainerStart=100\nTrainerTarget=120\nTrainerStep=5\n"
             "TrainerEvery=2     ; bars (or seconds) per step\n"
             "TrainerUnit=0\nTrainerLoop=0\nMutedBars=1\nPlayBars=2\nMuteBars=1\nMuteLamps=0\n"
             "Accents=           ; one letter per beat\n"
             "SessionLog=0\n");
    engine_.LoadPracticeSettings();
    TPracticeSettings expected;
    expected.CountIn = 1;
    expected.Trainer = true;
    expected.MutedBars = true;
    EXPECT_EQ(engine_.Practice, expected);
}

// Each line is set on its own; out-of-range numbers go to the nearest bound (CountIn 7 gives 2,
// TrainerTarget 500 gives 208). Text that is not a number gives the default: "two" yields 2, the
// same default the hand-written test expects. A leading + is accepted, and a trailing comment is
// dropped.
TEST_F(PracticeFiles, ValuesOutOfRangeOrNotNumbersAreBroughtIntoRange) {
    const struct {
        const char* line;
        int TPracticeSettings::*field;
        int expected;
    } cases[] = {
        {"CountIn=7", &TPracticeSettings::CountIn, 2},
        {"CountIn=-1", &TPracticeSettings::CountIn, 0},
        {"TrainerStart=0", &TPracticeSettings::TrainerStart, 1},
        {"TrainerTarget=500", &TPracticeSettings::TrainerTarget, 208},
        {"TrainerStep=0", &TPracticeSettings::TrainerStep, 1},
        {"TrainerEvery=two", &TPracticeSettings::TrainerEvery, 2},
        {"TrainerUnit=5", &TPracticeSettings::TrainerUnit, 0},
        {"PlayBars=0", &TPracticeSettings::PlayBars, 1},
        {"RandomMute=150", &TPracticeSettings::RandomMute, 100},
        {"RandomMute=+20 ; a fifth", &TPracticeSettings::RandomMute, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The section is written in lower case, so a match on it must ignore case. The whole file
        // is rewritten each time, so only one key is ever present.
        WriteAll(File(), std::string("[practice]\n") + c.line + "\n");
        engine_.LoadPracticeSettings();
        EXPECT_EQ(engine_.Practice.*c.field, c.expected);
    }
    // Letters are upper-cased, spaces are skipped, and x, being no known letter, becomes N.
    WriteAll(File(), "[Practice]\nAccents=a s x n\n");
    engine_.LoadPracticeSettings();
    EXPECT_EQ(engine_.Practice.Accents, "ASNN") << "spaces separate, unknown letters are N";
}

TEST_F(PracticeFiles, TheSaveWritesThePracticeSectionOnceItIsUsed) {
    // Every tool off in a file that never had them: the save leaves the file as it always was.
    engine_.LoadPracticeSettings();
    engine_.SaveAsDefaults(false);
    EXPECT_EQ(ReadAll(File()).find("[Practice]"), std::string::npos);

    engine_.Practice.Trainer = true;
    engine_.Practice.Accents = "ASNN";
    engine_.SaveAsDefaults(false);
    // The settings are cleared before loading, so the checks below can only pass if the values
    // came from the file.
    engine_.Practice = {};
    engine_.LoadPracticeSettings();
    EXPECT_TRUE(engine_.Practice.Trainer);
    EXPECT_EQ(engine_.Practice.Accents, "ASNN");

    // Turned off again: the keys must say so, or the next start would turn them back on.
    engine_.Practice = {};
    // A fresh engine then reads the file, showing what the next start would see. Finding Trainer=0
    // proves the off state was written, not left out.
    engine_.SaveAsDefaults(false);
    TClickList fresh;
    fresh.SoundOutput = &sound_;
    fresh.LoadPracticeSettings();
    EXPECT_EQ(fresh.Practice, TPracticeSettings{});
    EXPECT_NE(ReadAll(File()).find("Trainer=0"), std::string::npos);
}

TPreset Named(const std::string& name, int speed) {
    TPreset p;
    p.Name = name;
    p.Speed = speed;
    return p;
}

// Put returns the preset's index, or a falsy value for a name with outer spaces or control
// characters. Trace: after Move the list is Intro, Solo, Verse with Current 1. Remove(0) leaves
// Solo, Verse with Current 0. Remove(0) again deletes the current preset, so Current becomes -1.
TEST(PresetList, PutRemoveMoveAndStepKeepTheCurrentOne) {
    TPresetList list;
    EXPECT_FALSE(list.Step(1)) << "an empty list has nothing to step to";
    ASSERT_EQ(list.Put(Named("Intro", 90)), 0);
    ASSERT_EQ(list.Put(Named("Verse", 100)), 1);
    ASSERT_EQ(list.Put(Named("Solo", 140)), 2);
    EXPECT_EQ(list.Put(Named("Verse", 104)), 1) << "the same name replaces in place";
    EXPECT_EQ(list.Presets[1].Speed, 104);
    for (const char* bad : {"", " Lead", "Lead ", "two\nlines", "tab\there"}) {
        EXPECT_FALSE(list.Put(Named(bad, 1))) << "'" << bad << "'";
    }
    EXPECT_EQ(list.Step(1), 0) << "forward from no choice starts at the first";
    EXPECT_EQ(list.Step(-1), 2) << "backward from no choice starts at the last";
    list.Current = 2;
    EXPECT_EQ(list.Step(1), 0) << "wraps";
    list.Move(2, -1);
    EXPECT_EQ(list.Current, 1) << "the current one moves with its preset";
    EXPECT_EQ(list.Presets[1].Name, "Solo");
    list.Remove(0);
    EXPECT_EQ(list.Current, 0);
    list.Remove(0);
    EXPECT_EQ(list.Current, -1) << "the current one removed";
    EXPECT_EQ(list.Presets.size(), 1u);
}

TEST_F(PracticeFiles, PresetsGoThroughTheFileWholeAndARemovedOneStaysGone) {
    TPresetList list;
    TPreset full = Named("Blues in F", 96);
    full.Pattern = 7;
    full.SystemBeep = true;
    full.HighWave = "/home/me/clave.wav";
    full.HighFreq = 1000;
    full.Practice.CountIn = 2;
    full.Practice.Accents = "ANS";
    list.Put(Named("First", 80));
    list.Put(full);
    list.Put(Named("Last", 120));
    list.Current = 1;
    // The round trip keeps every field of the full preset, including its own practice settings and
    // wave path, and keeps Current.
    ASSERT_TRUE(list.Write(File()));
    EXPECT_EQ(TPresetList::Read(File()).Presets, list.Presets);
    EXPECT_EQ(TPresetList::Read(File()).Current, 1);

    // After the removal only two presets are written, but the file still holds a third section
    // from the earlier write. Read must stop at the written count. Current follows the full preset
    // from 1 down to 0.
    list.Remove(0);
    ASSERT_TRUE(list.Write(File()));
    const TPresetList back = TPresetList::Read(File());
    ASSERT_EQ(back.Presets.size(), 2u) << "the old third section is left behind, unread";
    EXPECT_EQ(back.Presets[0], full);
    EXPECT_EQ(back.Current, 0);
}

TEST_F(PracticeFiles, TheLogGetsAHeaderOnceAndALinePerRun) {
    // A fixed UTC time zone makes the formatted date of each epoch-second start the same on any
    // machine.
    setenv("TZ", "UTC", 1);
    tzset();
    const fs::path log = dir_ / "data" / "zumbira-metronome" / "practice-log.csv";
    const TPracticeClock::Run first{1765000000, 90 * platform::kNsPerSecond, 100, 120};
    const TPracticeClock::Run second{1765003600, 30 * 60 * platform::kNsPerSecond, 96, 96};
    ASSERT_TRUE(TPracticeLog::Append(log, first));
    ASSERT_TRUE(TPracticeLog::Append(log, second));
    // Minutes have one decimal: 90 s gives 1.5 and 1800 s gives 30.0. The header appears only
    // once, and the missing data folders were created by the first Append.
    EXPECT_EQ(ReadAll(log),
              "date,minutes,min_bpm,max_bpm\n"
              "2025-12-06 05:46:40,1.5,100,120\n"
              "2025-12-06 06:46:40,30.0,96,96\n");
    // A plain file where a folder is needed makes Append fail and return false rather than throw.
    WriteAll(dir_ / "blocked", "a file where the folder should be");
    EXPECT_FALSE(TPracticeLog::Append(dir_ / "blocked" / "practice-log.csv", first));
}

// Total adds the stopped run's 60 s to the running one's time. Stop without a running Start gives
// nothing. Format adds an hours field only when hours are non-zero, so 90 s is "1:30" and 3723 s
// is "1:02:03".
TEST(PracticeClock, CountsOnlyWhileRunningAndKeepsTheTempoRange) {
    TPracticeClock clock;
    const platform::Moment s = platform::kNsPerSecond;
    EXPECT_FALSE(clock.Stop(5 * s)) << "no run to stop";
    clock.Start(10 * s, 0, 100);
    clock.NoteTempo(120);
    clock.NoteTempo(90);
    EXPECT_EQ(clock.Total(70 * s), 60 * s);
    const auto run = clock.Stop(70 * s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->MinTempo, 90);
    EXPECT_EQ(run->MaxTempo, 120);
    clock.NoteTempo(200);  // stopped: no run to widen
    clock.Start(100 * s, 0, 100);
    EXPECT_EQ(clock.Total(100 * s + 5 * 3600 * s), 60 * s + 5 * 3600 * s);
    EXPECT_EQ(TPracticeClock::Format(clock.Total(130 * s)), "1:30");
    EXPECT_EQ(TPracticeClock::Format(3723 * s), "1:02:03");
}

// The tempo is 60000 ms over the mean gap, rounded and held within 32 to 208. For example, 400 and
// 600 ms average 500, giving 120, and 1900 ms gives 31.6, which rounds to 32. A gap of 2100 ms or
// a backward step clears the earlier taps. Nine taps leave eight gaps; only the last seven, all
// 500 ms, count.
TEST(TapTempo, TheMeanOfTheLastTapsClampedToTheTempoRange) {
    const platform::Moment ms = platform::kNsPerMs;
    const struct {
        const char* what;
        std::vector<platform::Moment> gaps;  // between taps
        std::optional<int> expected;         // after the last tap
    } cases[] = {
        {"one tap", {}, std::nullopt},
        {"steady 500 ms", {500 * ms, 500 * ms, 500 * ms}, 120},
        {"uneven, the mean counts", {400 * ms, 600 * ms}, 120},
        {"only the last eight taps", {1500 * ms, 500 * ms, 500 * ms, 500 * ms, 500 * ms, 500 * ms,
                                      500 * ms, 500 * ms},
         120},
        {"a pause starts over", {500 * ms, 2100 * ms}, std::nullopt},
        {"a pause, then two taps", {500 * ms, 2100 * ms, 1000 * ms}, 60},
        {"too fast for the bar", {100 * ms, 100 * ms}, 208},
        {"slow but under the pause", {1900 * ms}, 32},
        {"a clock that goes back", {500 * ms, -100 * ms}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTapTempo taps;
        platform::Moment at = 1000 * ms;
        std::optional<int> tempo = taps.Tap(at);
        // Each gap moves the tap time forward from the previous tap, and the result checked is the
        // one returned by the last tap.
        for (const platform::Moment gap : c.gaps) tempo = taps.Tap(at += gap);
        EXPECT_EQ(tempo, c.expected);
    }
}

}  // namespace
