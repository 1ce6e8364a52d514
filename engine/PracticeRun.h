// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the practice tools make of one run, click by click: the count-in, the bar and beat of
// every click, the tempo of each bar under the trainer, which bars and beats are silent. The
// engine asks for the next click at each click, so every change falls on a click's exact
// moment: there are no timers of its own.
#include <atomic>
#include <cstdint>
#include <random>

#include "engine/PracticeSettings.h"
#include "platform/MultimediaTimer.h"

// One click of the run.
struct TPlannedClick {
    bool CountIn = false;
    int Count = 0;          // count-in: the beat counted, from 1
    std::int64_t Bar = 0;   // from the first bar after the count-in (count-in bars are negative)
    int Beat = 0;           // beat of the bar, from 0
    int Sub = 0;            // click of the beat, from 0
    bool Sounds = true;     // false: muted bar, silent beat or a beat left out at random
    bool Lights = true;     // false: the lamps stay dark
    int Tempo = 0;          // beats per minute of this click's bar
    platform::ExactPeriod Period;  // from this click to the next
};

// What the full screen shows of a run; read on any thread while the run's clicks go on.
struct TPracticeStatus {
    bool CountIn = false;
    int Tempo = 0;
    std::int64_t Bar = 0;
    bool Muted = false;
    // Trainer only: the step the bar plays (from 0), how many there are to the target, and how
    // many bars remain to the next change counting the one playing (0: no change to come).
    bool Trainer = false;
    int Step = 0;
    int Steps = 0;
    int BarsToChange = 0;
};

class TPracticeRun {
public:
    // `beatsPerBar` and `clicksPerBeat` describe the pattern; `tempo` is the tempo set now, which
    // the run plays unless the trainer sets its own. `seed` drives the beats left out at random.
    // GUI thread.
    TPracticeRun(const TPracticeSettings& settings, int beatsPerBar, int clicksPerBeat, int tempo,
                 std::uint32_t seed = std::random_device{}());

    // The tempo of the first click. Any thread.
    int StartTempo() const { return startTempo_; }
    // The next click, moving the run on. The thread that runs the clicks.
    TPlannedClick Next();
    // The user set another tempo: it plays from the next click until the trainer's next step.
    // Only while no click runs (the timer stopped).
    void SetTempo(int tempo);
    // The period from the click just planned to the next at the tempo now set: what a timer
    // restarted after SetTempo must use. Only while no click runs.
    platform::ExactPeriod CurrentPeriod() const;

    // Any thread.
    TPracticeStatus Status() const;

    // The trainer's tempo of step `step`, and the number of steps from start to target.
    static int TrainerTempo(const TPracticeSettings& settings, int step);
    static int TrainerSteps(const TPracticeSettings& settings);

private:
    int StepOfBar(std::int64_t bar, double barStartSeconds) const;
    int TempoOfStep(int step) const;
    int BarsToChange(std::int64_t bar, double barStartSeconds, int step) const;
    void Publish(const TPlannedClick& click, int step);

    const TPracticeSettings settings_;
    const int beatsPerBar_;
    const int clicksPerBeat_;
    const int startTempo_;
    int tempo_;                 // the tempo now set (the user's, or the trainer's last)
    int overrideStep_ = -1;     // the trainer step during which the user's tempo holds
    std::int64_t click_ = 0;    // clicks planned so far, the count-in included
    std::int64_t countInClicks_;
    // The bar being planned and where it started in seconds of the first bar's time.
    std::int64_t bar_ = -1;
    double barStart_ = 0;
    int barTempo_ = 0;
    int barStep_ = 0;
    bool barMuted_ = false;
    bool beatLeftOut_ = false;
    std::minstd_rand random_;

    std::atomic<bool> statusCountIn_{false};
    std::atomic<int> statusTempo_{0};
    std::atomic<std::int64_t> statusBar_{0};
    std::atomic<bool> statusMuted_{false};
    std::atomic<int> statusStep_{0};
    std::atomic<int> statusBarsToChange_{0};
};
