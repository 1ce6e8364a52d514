// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's settings file: what each operation reads and writes, in which order, and what a
// refused write leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "EngineFakes.h"
#include "FolderEvents.h"
#include "engine/MetronomeCommon.h"
#include "platform/ProfileFile.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file byte for byte, so the comparisons below see CRLF endings and a byte-order
// mark exactly as stored. A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces any earlier content with the given bytes unchanged. This lets a test plant CRLF lines,
// a byte-order mark or binary noise for the engine to find.
void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs each test in a fresh current directory, as the settings file lives there.
class SettingsFile : public ::testing::Test {
protected:
    // root_ is built before SetUp runs, so MakeDir can already use it. The engine's sounds go to
    // sound_, whose log_ the loading tests compare.
    void SetUp() override {
        home_ = fs::current_path();
        dir_ = MakeDir("a");
        fs::current_path(dir_);
        engine_.SoundOutput = &sound_;
    }
    // The test leaves the directory before the tree under root_ is removed, so the process never
    // stays in a deleted working directory.
    void TearDown() override {
        fs::current_path(home_);
        fs::remove_all(root_);
    }
    // Creates any missing parents under root_ and returns the folder. A second call with the same
    // name reuses the folder.
    fs::path MakeDir(const std::string& name) {
        const fs::path dir = root_ / name;
        fs::create_directories(dir);
        return dir;
    }
    // Resolved against the current directory each time it is called, so after a test changes
    // directory it names that folder's file.
    fs::path File() const { return fs::current_path() / "ZumbiraMetronome.ini"; }

    // A parameterised test's name holds a '/', which would leave its parent folder behind.
    const fs::path root_ = [] {
        // Built while the fixture is constructed, when gtest already reports the running test. The
        // process id and the test name keep runs and tests apart. For example,
        // "ReachTheEngineAsTheFileEncodesThem/Case3" becomes
        // "ReachTheEngineAsTheFileEncodesThem-Case3".
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return fs::temp_directory_path() /
               ("zumbira-settings-" + std::to_string(getpid()) + "-" + name);
    }();
    // home_ is where the test binary started, and TearDown returns to it. dir_ is the test's own
    // folder "a" and its starting working directory.
    fs::path home_, dir_;
    // Declared before sound_, which is built from it, so it exists first.
    ClickLog log_;
    RecordingSound sound_{log_};
    // Declared after sound_. SetUp routes its sound output to sound_.
    TClickList engine_;
};

TEST_F(SettingsFile, SavingTheDefaultsOnANewInstallationWritesTheseKeysInThisOrder) {
    // What the save-as-default command does: step settings, colour scheme, sounds.
    engine_.SaveStepSettings();
    engine_.WriteUseSystemColors(false);
    engine_.SaveCurrentSoundSettings();
    // [Sounds] stands before [Color] although the sounds are saved last. The step save already
    // writes Silent under [Sounds], as the hand-written-file test below shows, and later keys go
    // into that existing section.
    EXPECT_EQ(ReadAll(File()),
              "[Step]\nPattern=2\nSpeed=120\n"
              "[Sounds]\nSilent=0\nHigh=\nLow=\nSystemBeep=0\nHighFreq=880\nLowFreq=440\n"
              "[Color]\nUseSystemColors=0\n");
}

// Values other than the defaults, so that every key the save writes shows in the file.
void SetSavedValues(TClickList& engine) {
    // LowWave, LowFreq and SystemBeep keep their defaults.
    engine.Pattern = 7;
    engine.Speed = 96;
    engine.HighWave = "hi.wav";
    engine.Silent = true;
    engine.HighFreq = 1000;
}

// The save-as-default command reads the file once and replaces it once, and leaves it exactly as
// its three groups of keys saved one after the other do.
TEST_F(SettingsFile, SavingTheDefaultsReadsAndReplacesTheFileOnce) {
    // The three starts are: no file; a hand-written CRLF file with a comment, lower-case names, a
    // padded value, an own key and a foreign section; and a file with a byte-order mark whose
    // sections come in another order than the save writes them.
    const std::optional<std::string> starts[] = {
        std::nullopt,
        "; mine\r\n[step]\r\n  pattern = 2 \r\nOwn=kept\r\n\r\n[Other]\r\nx=1\r\n",
        "\xEF\xBB\xBF[Step]\nSpeed=120\n[Color]\nUseSystemColors=0\n[Sounds]\nLowFreq=1\n",
    };
    // The reference folder. The same start is saved there group by group, and the one-call save in
    // dir_ must produce the same bytes, whatever they are.
    const fs::path groupByGroup = MakeDir("b");
    SetSavedValues(engine_);
    for (const auto& start : starts) {
        SCOPED_TRACE(start.value_or("(no file)"));
        for (const fs::path& dir : {dir_, groupByGroup}) {
            // Removing the file first makes the nullopt case truly start without a file in both
            // folders.
            fs::remove(dir / "ZumbiraMetronome.ini");
            if (start) WriteAll(dir / "ZumbiraMetronome.ini", *start);
        }
        // The same three saves the defaults test uses, with true for the colour flag as
        // SaveAsDefaults(true) receives it.
        fs::current_path(groupByGroup);
        engine_.SaveStepSettings();
        engine_.WriteUseSystemColors(true);
        engine_.SaveCurrentSoundSettings();
        // The test returns to dir_ before the watch starts, so the reference saves are not
        // counted.
        fs::current_path(dir_);

        FolderEvents events(dir_);
        ASSERT_TRUE(events.Watching());
        engine_.SaveAsDefaults(true);
        const FolderEvents::Counts counts = events.For("ZumbiraMetronome.ini");
        // With no file there is nothing to read, so zero opens is expected. One rename into the
        // name means the new content is written elsewhere and moved over the file once, not
        // rewritten group by group.
        EXPECT_EQ(counts.opened, start ? 1 : 0) << "times the file was read";
        EXPECT_EQ(counts.renamedInto, 1) << "times the file was replaced";
        EXPECT_EQ(ReadAll(File()), ReadAll(groupByGroup / "ZumbiraMetronome.ini"));
    }
}

// A wave file name with a line break cannot be stored: the keys before it are saved, in one
// replacement, and the error names the file.
TEST_F(SettingsFile, ASaveRefusedAtAKeyKeepsTheKeysBeforeIt) {
    // The file starts with a comment and the default pattern. The kept comment and the changed
    // Pattern then show that one replacement happened.
    WriteAll(File(), "; mine\n[Step]\nPattern=2\n");
    SetSavedValues(engine_);
    // The line break makes High the key the save refuses.
    engine_.HighWave = "a\nb.wav";
    FolderEvents events(dir_);
    ASSERT_TRUE(events.Watching());
    try {
        engine_.SaveAsDefaults(true);
        FAIL() << "the save was not refused";
    } catch (const ESettingsWriteError& error) {
        EXPECT_STREQ(error.what(), "./ZumbiraMetronome.ini に書き込めません");
    }
    // Even the refused save replaces the file exactly once, committing what was written up to the
    // refusal.
    EXPECT_EQ(events.For("ZumbiraMetronome.ini").renamedInto, 1);
    // SaveAsDefaults writes the step group (with Silent), then the colour key, then the sounds.
    // Every key before High is kept, and High, Low, SystemBeep, HighFreq and LowFreq are missing.
    EXPECT_EQ(ReadAll(File()),
              "; mine\n[Step]\nPattern=7\nSpeed=96\n[Sounds]\nSilent=1\n"
              "[Color]\nUseSystemColors=1\n");
}

// A save killed at any moment (a crash, SIGKILL, a power cut) leaves the values of one save,
// never some keys of the last save and some of the one before. The saves run in a child process
// that is killed after a random delay, many times.
TEST_F(SettingsFile, ASaveKilledAtAnyMomentLeavesTheOldValuesOrTheNew) {
    // A baseline that already passes the checks below: Speed and LowFreq are 0, and
    // UseSystemColors is false because 0 is even.
    engine_.Speed = 0;
    engine_.LowFreq = 0;
    engine_.SaveAsDefaults(false);
    constexpr int kKills = 60;
    // A fixed seed repeats the same kill delays on every run.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> delayUs(0, 15000);
    const platform::ProfileFile file(File());
    int lastSpeed = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        // Flushed before fork, so output buffered in the parent is not written a second time by
        // the child.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves until it is killed. A thrown save ends it through _exit, which skips the
        // inherited gtest teardown, and the parent's WIFSIGNALED check then fails.
        if (child == 0) {
            try {
                // Speed first and LowFreq last of the keys, UseSystemColors in between.
                for (int speed = lastSpeed + 1;; ++speed) {
                    // Each child numbers its saves on from the last speed found, so a stale file
                    // shows as a lower speed. UseSystemColors follows the parity of the speed.
                    engine_.Speed = speed;
                    engine_.LowFreq = speed;
                    engine_.SaveAsDefaults(speed % 2 == 1);
                }
            } catch (...) {
                ::_exit(2);
            }
        }
        // A delay from 0 to 15 ms lands the kill at different points within a save.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself";
        // -1 marks a missing key. Example: if the child is killed while writing save 8 after save
        // 7 finished, the file must still hold Speed=7, LowFreq=7 and UseSystemColors=1. Speed is
        // written first and LowFreq last, so a half-written save would make them differ.
        const int speed = file.ReadInteger("Step", "Speed", -1);
        ASSERT_EQ(file.ReadInteger("Sounds", "LowFreq", -1), speed) << "after kill " << kill;
        ASSERT_EQ(file.ReadBool("Color", "UseSystemColors", false), speed % 2 == 1)
            << "after kill " << kill;
        // Equal is allowed, since a child may be killed before completing any save.
        ASSERT_GE(speed, lastSpeed);
        lastSpeed = speed;
    }
    // lastSpeed equals the number of saves completed by all children together, as each child
    // continues the numbering.
    std::printf("%d kills, %d saves completed in all\n", kKills, lastSpeed);
}

// An editor that saves the file with a UTF-8 byte-order mark must not hide the first section:
// its values load, and a save replaces them instead of adding a second section.
TEST_F(SettingsFile, AByteOrderMarkHidesNoSection) {
    const std::string mark = "\xEF\xBB\xBF";
    // The mark comes before the first section, and loading must still see [Step].
    WriteAll(File(), mark + "[Step]\r\nPattern=5\r\nSpeed=90\r\n");
    engine_.LoadSettings();
    EXPECT_EQ(engine_.Pattern, 5);
    EXPECT_EQ(engine_.Speed, 90);
    engine_.Speed = 144;
    engine_.SaveAsDefaults(false);
    // The mark stays in front and Pattern keeps its loaded 5. The sections the save adds use the
    // file's CRLF endings.
    EXPECT_EQ(ReadAll(File()),
              mark +
                  "[Step]\r\nPattern=5\r\nSpeed=144\r\n"
                  "[Sounds]\r\nSilent=0\r\nHigh=\r\nLow=\r\nSystemBeep=0\r\nHighFreq=880\r\n"
                  "LowFreq=440\r\n[Color]\r\nUseSystemColors=0\r\n");
}

TEST_F(SettingsFile, WithoutAFileLoadingGivesTheDefaultsAndStillPlaysBothSounds) {
    // Every field is first set away from its default, so each expectation shows that the load
    // reset it.
    engine_.Pattern = 5;
    engine_.Speed = 77;
    engine_.HighWave = "x.wav";
    engine_.Silent = true;
    engine_.SystemBeep = true;
    engine_.HighFreq = 1;
    engine_.LoadSettings();
    EXPECT_EQ(engine_.Pattern, 2);
    EXPECT_EQ(engine_.Speed, 120);
    EXPECT_EQ(engine_.HighWave, "");
    EXPECT_EQ(engine_.LowWave, "");
    EXPECT_FALSE(engine_.Silent);
    EXPECT_FALSE(engine_.SystemBeep);
    EXPECT_EQ(engine_.HighFreq, 880);
    EXPECT_EQ(engine_.LowFreq, 440);
    EXPECT_FALSE(engine_.ReadUseSystemColors());
    // Loading with no stored names still plays the high sound, then the low one. Each is an empty
    // wave name followed by a 250 ms wait.
    EXPECT_EQ(log_, (ClickLog{"wave ", "wait 250", "wave ", "wait 250"}));
    EXPECT_FALSE(fs::exists(File())) << "loading never creates the file";
}

TEST_F(SettingsFile, StoredSoundsArePlayedEvenWhenSoundIsOffAndTheBeepChosen) {
    // Silent and SystemBeep are both 1, yet the stored waves are still played.
    WriteAll(File(), "[Sounds]\nHigh=hi.wav\nLow=lo.wav\nSilent=1\nSystemBeep=1\n");
    engine_.LoadSoundSettings();
    EXPECT_EQ(log_, (ClickLog{"wave hi.wav", "wait 250", "wave lo.wav", "wait 250"}));
    EXPECT_TRUE(engine_.Silent);
    EXPECT_TRUE(engine_.SystemBeep);
}

// One stored key, the text written as its value, and the number the engine should hold after
// loading.
struct Encoding {
    const char* key;
    const char* text;
    std::int64_t expected;
};

class StoredValues : public SettingsFile, public ::testing::WithParamInterface<Encoding> {};

TEST_P(StoredValues, ReachTheEngineAsTheFileEncodesThem) {
    const Encoding e = GetParam();
    // Pattern and Speed are read from [Step], the rest from [Sounds].
    const bool step = std::string(e.key) == "Pattern" || std::string(e.key) == "Speed";
    WriteAll(File(), std::string(step ? "[Step]\n" : "[Sounds]\n") + e.key + "=" + e.text + "\n");
    engine_.LoadSettings();
    const std::string key = e.key;
    // The field named by the key. The two atomic flags are read as 0 or 1.
    const std::int64_t got = key == "Pattern"    ? engine_.Pattern
                             : key == "Speed"    ? engine_.Speed
                             : key == "HighFreq" ? engine_.HighFreq
                             : key == "LowFreq"  ? engine_.LowFreq
                             : key == "Silent"   ? std::int64_t(engine_.Silent.load())
                                                 : std::int64_t(engine_.SystemBeep.load());
    EXPECT_EQ(got, e.expected) << e.key << "=" << e.text;
}

// Traced from the table: Pattern -1 arrives as 255, Speed "$60" as 96 (hex 60), and HighFreq
// "0x3E8" as 1000. An unreadable or empty value gives the default (Pattern 2, HighFreq 880,
// LowFreq 440). Any non-zero Silent or SystemBeep, including 2 and -1, reads as true.
INSTANTIATE_TEST_SUITE_P(
    Encodings, StoredValues,
    ::testing::Values(Encoding{"Pattern", "258", 2}, Encoding{"Pattern", "-1", 255},
                      Encoding{"Pattern", "12", 12}, Encoding{"Pattern", "seven", 2},
                      Encoding{"Speed", "0", 0}, Encoding{"Speed", "500", 500},
                      Encoding{"Speed", "$60", 96}, Encoding{"HighFreq", "0x3E8", 1000},
                      Encoding{"HighFreq", "letters", 880}, Encoding{"LowFreq", "0X1b8", 440},
                      Encoding{"LowFreq", "", 440}, Encoding{"Silent", "2", 1},
                      Encoding{"Silent", "letters", 0}, Encoding{"SystemBeep", "-1", 1}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(SettingsFile, OutOfRangeStoredValuesDoNotBreakTheEngine) {
    WriteAll(File(), "[Step]\nPattern=12\nSpeed=0\n");
    // Out-of-range values are loaded as written: Pattern 12 and Speed 0.
    engine_.LoadStepSettings();
    EXPECT_EQ(engine_.GetInterval(), 60000) << "a tempo below 1 clicks at 1 beat per minute";
    // BuildCycle, called with every output null, still returns the same 60000 ms interval.
    EXPECT_EQ(engine_.BuildCycle(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 60000);
    EXPECT_EQ(engine_.Count(), 2) << "a pattern above 9 has the sub-beat cycle";
}

TEST_F(SettingsFile, AHandWrittenFileKeepsEverythingButTheValuesWritten) {
    // Comment lines, lower-case section and key names, spaces around a value, a blank line, and a
    // foreign section ending in a comment.
    const std::string before =
        "; my metronome\r\n[step]\r\n  pattern = 7   \r\nspeed=90\r\n\r\n"
        "[Other]\r\nkeep=me\r\n; trailing comment\r\n";
    WriteAll(File(), before);
    engine_.LoadStepSettings();
    EXPECT_EQ(engine_.Pattern, 7);
    EXPECT_EQ(engine_.Speed, 90);
    engine_.Speed = 144;
    // Only Speed changed. The pattern line, still holding 7, must come back byte for byte.
    engine_.SaveStepSettings();
    // The step save also writes Silent=0. It lands in a new [Sounds] section after the file's last
    // line, with the file's CRLF endings.
    EXPECT_EQ(ReadAll(File()),
              "; my metronome\r\n[step]\r\n  pattern = 7   \r\nspeed=144\r\n\r\n"
              "[Other]\r\nkeep=me\r\n; trailing comment\r\n[Sounds]\r\nSilent=0\r\n");
}

TEST_F(SettingsFile, ARefusedWriteNamesTheFileAndChangesNothing) {
    // A folder where the file should be refuses every write, also to root, whom permission bits
    // do not stop.
    fs::create_directory(File());
    // Set before the save, so the last check shows that a failed save does not undo the engine's
    // value.
    engine_.Pattern = 6;
    try {
        engine_.SaveStepSettings();
        FAIL() << "the write was not refused";
    } catch (const ESettingsWriteError& error) {
        EXPECT_STREQ(error.what(), "./ZumbiraMetronome.ini に書き込めません");
    }
    // Every save operation is refused the same way.
    EXPECT_THROW(engine_.SaveCurrentSoundSettings(), ESettingsWriteError);
    EXPECT_THROW(engine_.WriteUseSystemColors(true), ESettingsWriteError);
    // The folder at the file's path still has no entries.
    EXPECT_TRUE(fs::is_empty(File())) << "nothing was written";
    EXPECT_EQ(engine_.Pattern, 6) << "the engine is not changed by a failed save";
}

TEST_F(SettingsFile, SavingSoundsWritesTheArgumentsNotTheEngine) {
    // Arguments in order: high and low wave, silent, high and low frequency, system beep, as the
    // later load reads them back.
    engine_.SaveSoundSettings("a.wav", "b.wav", true, 1000, 500, true);
    // The engine keeps its defaults until the file is loaded.
    EXPECT_EQ(engine_.HighWave, "");
    EXPECT_EQ(engine_.HighFreq, 880);
    engine_.LoadSoundSettings();
    EXPECT_EQ(engine_.HighWave, "a.wav");
    EXPECT_EQ(engine_.LowWave, "b.wav");
    EXPECT_TRUE(engine_.Silent);
    EXPECT_TRUE(engine_.SystemBeep);
    EXPECT_EQ(engine_.HighFreq, 1000);
    EXPECT_EQ(engine_.LowFreq, 500);
}

TEST_F(SettingsFile, EachWorkingDirectoryHasItsOwnFile) {
    engine_.Speed = 60;
    // Saved in dir_, because the file is found relative to the working directory.
    engine_.SaveStepSettings();
    const fs::path other = MakeDir("b");
    fs::current_path(other);
    engine_.LoadStepSettings();
    EXPECT_EQ(engine_.Speed, 120) << "the other directory has no file yet";
    engine_.Speed = 200;
    engine_.SaveStepSettings();
    fs::current_path(dir_);
    engine_.LoadStepSettings();
    // dir_ still holds its own 60, untouched by the save in the other folder.
    EXPECT_EQ(engine_.Speed, 60);
    EXPECT_NE(ReadAll(other / "ZumbiraMetronome.ini").find("Speed=200"), std::string::npos);
}

TEST_F(SettingsFile, AFileThatIsNotTextLoadsAsDefaults) {
    // A fixed seed gives the same 10 MiB of random bytes on every run.
    std::mt19937 random(11);
    std::string noise(10 * 1024 * 1024, '\0');
    for (char& c : noise) c = char(random());
    WriteAll(File(), noise);
    // The load must finish without throwing and fall back to the defaults.
    engine_.LoadSettings();
    EXPECT_EQ(engine_.Speed, 120);
    EXPECT_EQ(engine_.HighFreq, 880);
}

}  // namespace
