// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The practice clock: how long the metronome has clicked in this session, and a log of each run
// (start to stop) appended to a CSV file in the user's data folder.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Clock.h"

class TPracticeClock {
public:
    // One run from start to stop.
    struct Run {
        std::time_t Started = 0;      // wall-clock time of the start
        platform::Moment Length = 0;  // how long it clicked
        int MinTempo = 0;
        int MaxTempo = 0;
    };

    // The metronome started at `now` (monotonic) and `wallNow`, at `tempo`. GUI thread.
    void Start(platform::Moment now, std::time_t wallNow, int tempo);
    // The tempo played now; widens the run's range. GUI thread.
    void NoteTempo(int tempo);
    // The metronome stopped: the run, or nothing when none was going. GUI thread.
    std::optional<Run> Stop(platform::Moment now);
    // Time clicked in this session, the running run included. GUI thread.
    platform::Moment Total(platform::Moment now) const;
    bool Running() const { return running_; }

    // "H:MM:SS" (or "M:SS" under an hour). Any thread.
    static std::string Format(platform::Moment length);

private:
    bool running_ = false;
    platform::Moment total_ = 0;
    platform::Moment startedAt_ = 0;
    Run run_;
};

class TPracticeLog {
public:
    // $XDG_DATA_HOME/zumbira-metronome/practice-log.csv, or under ~/.local/share. Any thread.
    static std::filesystem::path DefaultPath();
    // The line a run adds: local start time, minutes with one decimal, lowest and highest tempo.
    static std::string Line(const TPracticeClock::Run& run);
    // Appends the run, creating the folder and the file (with a header line) as needed. False
    // when the file cannot be written. Any thread.
    static bool Append(const std::filesystem::path& file, const TPracticeClock::Run& run);
};
