#pragma once
// The metronome engine: the cyclic list of clicks built for the chosen pattern, the tempo and
// sound settings, and the click interval. One object, ClickList, lives for the whole program.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ClickSound.h"
#include "engine/Indicator.h"
#include "platform/MultimediaTimer.h"

// One click of the cycle: which indicators it lights and which sound it makes.
class TClickItem {
public:
    TClickItem(TIndicator* indicator1, TIndicator* indicator2, std::string waveFile,
               std::int32_t frequency);

    // Shows the indicators, then sounds the click unless silent. Timer or GUI thread.
    void Fire(bool useBeep, bool silent, TClickSound& sound) const;
    // Hides the indicators that `next` does not show in the same slot. Timer or GUI thread.
    void HideUnlessShared(const TClickItem& next) const;

    TIndicator* const Indicator1;
    TIndicator* const Indicator2;
    const bool HasIndicator1;
    const bool HasIndicator2;
    const std::string WaveFile;
    const std::int32_t Frequency;
};

class TClickList {
public:
    static constexpr int kBeepLengthMs = 30;

    // GUI thread. Starts from the default settings.
    TClickList();
    TClickList(const TClickList&) = delete;
    TClickList& operator=(const TClickList&) = delete;

    // Hides the six indicators, rebuilds the cycle for Pattern and returns GetInterval. The
    // arguments are: left and right accent lamps, left and right lamps, left and right bars.
    // GUI thread, while no tick can run.
    std::int32_t BuildCycle(TIndicator* leftAccent, TIndicator* rightAccent, TIndicator* left,
                            TIndicator* right, TIndicator* leftBar, TIndicator* rightBar);
    // Fires the current click and moves to the next; nothing on an empty cycle. Timer thread
    // while running; the GUI thread for the first click of a start.
    void Tick();
    // Click interval in whole milliseconds, rounded half up. GUI thread.
    std::int32_t GetInterval() const;
    // The same interval as an exact fraction, for a timer that keeps the tempo's own grid
    // (60000 / (tempo × divisor) ms is rarely a whole number). GUI thread.
    platform::ExactPeriod GetExactPeriod() const;
    // Number of clicks per beat for the current pattern. GUI thread.
    std::int32_t Divisor() const;

    // GUI thread, while no tick can run.
    void ClearCycle();
    int AddClick(TIndicator* indicator1, TIndicator* indicator2, const std::string& waveFile,
                 std::int32_t frequency);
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

private:
    std::vector<std::unique_ptr<TClickItem>> items_;
};

// The engine, alive from InitializeMetronomeCommon to FinalizeMetronomeCommon.
extern TClickList* ClickList;

// GUI thread, at program start and end.
void InitializeMetronomeCommon();
void FinalizeMetronomeCommon();
