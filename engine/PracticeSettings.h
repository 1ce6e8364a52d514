// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The practice tools' settings: count-in, tempo trainer, muted bars, beat accents, the practice
// clock and its log. They live in the settings file's [Practice] section; every tool is off
// unless the file or the practice dialog turns it on.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class ProfileEdit;
class ProfileFile;
}  // namespace platform

struct TPracticeSettings {
    static constexpr int kMaxCountIn = 2;
    static constexpr int kMinTempo = 1;
    static constexpr int kMaxTempo = 208;
    static constexpr int kMaxEvery = 999;
    static constexpr int kMaxBars = 99;

    int CountIn = 0;           // bars of count-in before the first bar, 0..2
    bool Trainer = false;      // the tempo trainer
    int TrainerStart = 100;    // bpm of the first bar
    int TrainerTarget = 120;   // bpm it ends at; the step's sign follows start -> target
    int TrainerStep = 5;       // bpm per step
    int TrainerEvery = 2;      // bars (or seconds) per step
    int TrainerUnit = 0;       // 0: bars, 1: seconds (taking effect at the next bar line)
    bool TrainerLoop = false;  // at the target: false holds it, true starts over
    bool MutedBars = false;    // muted bars
    int PlayBars = 2;          // bars played ...
    int MuteBars = 1;          // ... then bars silent, repeating
    bool MuteLamps = false;    // the lamps go dark in muted bars too
    int RandomMute = 0;        // percent of the beats left silent at random, 0..100
    std::string Accents;       // one letter per beat: A accent, N normal, S silent; empty: none
    bool ShowClock = false;    // the practice clock on the full screen
    bool SessionLog = false;   // append each run to the practice log

    // Whether anything changes what the clicks do (the clock and its log only watch).
    bool ChangesClicks() const;
    // The same settings with every value in its range: a hand-written file may hold anything.
    TPracticeSettings Sanitized() const;
    // The accent letters reduced to A, N and S (upper case): spaces and commas between them are
    // dropped, any other letter becomes N.
    static std::string NormalizedAccents(std::string_view text);

    friend bool operator==(const TPracticeSettings&, const TPracticeSettings&) = default;

    // Reads the keys from `section` (a missing key keeps its default), sanitized. Any thread.
    static TPracticeSettings Read(const platform::ProfileFile& file, std::string_view section);
    // Whether `section` holds any of the keys. Any thread.
    static bool Present(const platform::ProfileFile& file, std::string_view section);
    // Queues every key into `section`. Any thread.
    void Write(platform::ProfileEdit& edit, std::string_view section) const;
};
