// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metronome engine: the cyclic list of clicks built for the chosen pattern, the tempo and
// sound settings, and the click interval. One object, ClickList, lives for the whole program.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ClickSound.h"
#include "engine/Indicator.h"
#include "engine/PracticeRun.h"
#include "engine/PracticeSettings.h"
#include "platform/MultimediaTimer.h"

// One click of the cycle: which indicators it lights and which sound it makes.
class TClickItem {
public:
    TClickItem(TIndicator* indicator1, TIndicator* indicator2, std::string waveFile,
               std::int32_t frequency, TPreparedWave prepared = {});

    // Shows the indicators, then sounds the click unless silent. Timer or GUI thread.
    void Fire(bool useBeep, bool silent, TClickSound& sound) const;
    // Hides the indicators that `next` does not show in the same slot. Timer or GUI thread.
    void HideUnlessShared(const TClickItem& next) const;
    // The two halves of Fire, and hiding both indicators. Timer or GUI thread.
    void ShowIndicators() const;
    void Sound(bool useBeep, bool silent, TClickSound& sound) const;
    void HideIndicators() const;

    TIndicator* const Indicator1;
    TIndicator* const Indicator2;
    const bool HasIndicator1;
    const bool HasIndicator2;
    const std::string WaveFile;
    const std::int32_t Frequency;
    // WaveFile decoded when the cycle was built, so a click never reads the file.
    const TPreparedWave Prepared;
};

// A settings write that the file system refused. Its message names the file.
class ESettingsWriteError : public std::runtime_error {
public:
    explicit ESettingsWriteError(const std::string& path);
};

class TClickList {
public:
    static constexpr int kBeepLengthMs = 30;
    // The count-in's own sound: a higher tone on its first beat.
    static constexpr int kCountInFirstHz = 1760;
    static constexpr int kCountInHz = 1320;
    // Pause after each of the two sounds that loading the sound settings plays.
    static constexpr int kLoadPauseMs = 250;

    // GUI thread. Starts from the default settings; InitializeMetronomeCommon then loads the
    // stored ones.
    TClickList();
    TClickList(const TClickList&) = delete;
    TClickList& operator=(const TClickList&) = delete;

    // Hides the six indicators, rebuilds the cycle for Pattern and returns GetInterval. The
    // arguments are: left and right accent lamps, left and right lamps, left and right bars.
    // GUI thread, while no tick can run.
    std::int32_t BuildCycle(TIndicator* leftAccent, TIndicator* rightAccent, TIndicator* left,
                            TIndicator* right, TIndicator* leftBar, TIndicator* rightBar);
    // Fires the current click and moves to the next; nothing on an empty cycle. With a practice
    // run going, the run decides what the click is (count-in, silent, dark) and the cycle moves
    // on only for the clicks of the bars. Timer thread while running; the GUI thread for the
    // first click of a start.
    void Tick();
    // Click interval in whole milliseconds, rounded half up. GUI thread.
    std::int32_t GetInterval() const;
    // The same interval as an exact fraction, for a timer that keeps the tempo's own grid
    // (60000 / (tempo × divisor) ms is rarely a whole number). GUI thread.
    platform::ExactPeriod GetExactPeriod() const;
    // Number of clicks per beat for the current pattern. GUI thread.
    std::int32_t Divisor() const;
    // Beats of a bar for the practice tools: the metre's, or four for a pattern without one.
    // GUI thread.
    std::int32_t BeatsPerBar() const;

    // The practice tools. A run is made at a start when Practice changes the clicks, and ends
    // at the stop; without one the clicks are exactly the cycle's. `countIn` is the count-in's
    // lamp (may be null). GUI thread, while no tick can run, after BuildCycle.
    void BeginPractice(TCountIndicator* countIn);
    void EndPractice();
    // The run going, or null. Its Status may be read on any thread. GUI thread.
    const TPracticeRun* PracticeRun() const { return practice_.get(); }
    // The period from the click just fired to the next, when a practice run changed it (count-in
    // to bar, a trainer step); nothing otherwise. The thread of the click just fired.
    std::optional<platform::ExactPeriod> TakeNextPeriod();
    // The user set Speed while a run goes: the run takes it; returns the period the restarted
    // timer must keep. GUI thread, while no tick can run.
    platform::ExactPeriod SetPracticeTempo();
    // How many beats there are from the click just fired to the next: 1 / Divisor, or a whole
    // beat while a count-in counts. For a timer that places clicks on a shared beat grid. The
    // thread of the click just fired.
    double BeatsToNextClick() const { return beatsToNext_; }

    // GUI thread, while no tick can run.
    void ClearCycle();
    int AddClick(TIndicator* indicator1, TIndicator* indicator2, const std::string& waveFile,
                 std::int32_t frequency, TPreparedWave prepared = {});
    // nullptr outside 0..Count()-1. Any thread that may read the cycle.
    const TClickItem* ItemAt(int index) const;
    int Count() const { return int(items_.size()); }

    // Index of the item the next Tick fires.
    std::int32_t CurrentIndex = 0;
    // Plain stores, written on the GUI thread. Speed and Pattern take effect through
    // GetInterval and the next BuildCycle.
    std::int32_t Speed = 120;
    std::string HighWave;
    std::string LowWave;
    std::uint8_t Pattern = 2;  // 0..5 metres 2/4..7/4, 6 duple, 7 triple, 8 quadruple, 9+ none
    std::int32_t LowFreq = 440;
    std::int32_t HighFreq = 880;
    // Read at every click on the timer thread, written on the GUI thread.
    std::atomic<bool> Silent{false};
    std::atomic<bool> SystemBeep{false};

    // Where clicks are sounded; the platform's output unless a test listens in.
    TClickSound* SoundOutput;

    // The practice settings ([Practice] of the settings file). GUI thread.
    TPracticeSettings Practice;
    // Tempo and beat shared over the network, and starting and stopping with it ([Sync]).
    // GUI thread.
    bool LinkSync = false;
    bool LinkStartStop = false;

    // The settings file: ZumbiraMetronome.ini in the current directory at the moment of each
    // access. Every operation opens, reads or writes and closes it; a save reads it once and
    // replaces it once. A save that fails throws ESettingsWriteError and leaves the engine
    // unchanged: a key that cannot be stored leaves the file with the keys the save wrote before
    // it; a file that cannot be written is left as it was. Stored values are not checked: a Pattern
    // of 10 or more behaves as 9, a Speed below 1 clicks at 1 beat per minute, and the tempo
    // controls bring a Speed outside 1..208 into range. All on the GUI thread.
    static std::string SettingsPath();
    // LoadSoundSettings, then LoadStepSettings.
    void LoadSettings();
    // Reads the wave files and Silent, plays both wave files with a pause after each, then reads
    // the beep settings.
    void LoadSoundSettings();
    void LoadStepSettings();
    void SaveStepSettings();
    // Writes the given sound settings; the engine's own are not changed.
    void SaveSoundSettings(const std::string& highWave, const std::string& lowWave, bool silent,
                           std::int32_t highFreq, std::int32_t lowFreq, bool systemBeep);
    void SaveCurrentSoundSettings();
    bool ReadUseSystemColors();
    void WriteUseSystemColors(bool value);
    // The save-as-default command: SaveStepSettings, WriteUseSystemColors and
    // SaveCurrentSoundSettings in this order, as one save, and the practice settings after them.
    void SaveAsDefaults(bool useSystemColors);
    // Reads [Practice] into Practice.
    void LoadPracticeSettings();
    // Reads [Sync] into LinkSync and LinkStartStop.
    void LoadSyncSettings();

private:
    // The practice run's part of Tick.
    void PracticeTick();
    // Builds the cycle again over whole bars, with the accents' sounds and lamps on the beats.
    void ApplyAccents();

    std::vector<std::unique_ptr<TClickItem>> items_;
    std::unique_ptr<TPracticeRun> practice_;
    // Whether the settings file held practice keys when last read or written: then a save writes
    // them even when every tool is off again. GUI thread.
    bool practiceInFile_ = false;
    bool syncInFile_ = false;
    TCountIndicator* countIn_ = nullptr;
    // The thread of the clicks only (the GUI thread while no tick can run).
    bool countInShown_ = false;
    platform::ExactPeriod lastPeriod_;
    std::optional<platform::ExactPeriod> nextPeriod_;
    double beatsToNext_ = 1;
};

// The engine, alive from InitializeMetronomeCommon to FinalizeMetronomeCommon.
extern TClickList* ClickList;

// GUI thread, at program start and end. Initialising creates ClickList and loads the stored
// settings (playing the two stored wave files).
void InitializeMetronomeCommon();
void FinalizeMetronomeCommon();
