// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PracticeRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// A period is a fraction: a minute in nanoseconds over the clicks per minute. At 120 bpm with two
// clicks per beat that is {60'000'000'000, 240}, and nothing is rounded here.
constexpr std::int64_t kNsPerMinute = 60'000'000'000;
}  // namespace

// The settings are sanitized once, so every later division by TrainerStep or TrainerEvery has a
// divisor of at least 1. With the trainer on, the tempo passed in is ignored and TrainerStart
// plays first. The count-in is one click per beat, so 2 bars of 4 beats give countInClicks_ = 8.
TPracticeRun::TPracticeRun(const TPracticeSettings& settings, int beatsPerBar, int clicksPerBeat,
                           int tempo, std::uint32_t seed)
    : settings_(settings.Sanitized()),
      beatsPerBar_(std::max(1, beatsPerBar)),
      clicksPerBeat_(std::max(1, clicksPerBeat)),
      startTempo_(settings_.Trainer ? settings_.TrainerStart : std::max(1, tempo)),
      tempo_(startTempo_),
      countInClicks_(std::int64_t(settings_.CountIn) * beatsPerBar_),
      random_(seed) {
    // Status is meaningful before the first Next: it shows the start tempo and whether a count-in
    // comes.
    statusTempo_ = startTempo_;
    statusCountIn_ = countInClicks_ > 0;
}

int TPracticeRun::TrainerSteps(const TPracticeSettings& settings) {
    const TPracticeSettings s = settings.Sanitized();
    const int distance = std::abs(s.TrainerTarget - s.TrainerStart);
    // Division rounded up. Start 100, target 122 and step 5 give distance 22, so (22 + 4) / 5 = 5
    // steps, the last one cut short at the target. Equal start and target give 0 steps.
    return (distance + s.TrainerStep - 1) / s.TrainerStep;
}

int TPracticeRun::TrainerTempo(const TPracticeSettings& settings, int step) {
    const TPracticeSettings s = settings.Sanitized();
    const int distance = std::abs(s.TrainerTarget - s.TrainerStart);
    // The product is taken in 64 bits so a large step cannot overflow. The cap at the distance
    // keeps the tempo from passing the target: in the example above, step 5 moves 25, capped to
    // 22, giving 122.
    const int moved = int(std::min<std::int64_t>(std::int64_t(step) * s.TrainerStep, distance));
    return s.TrainerTarget >= s.TrainerStart ? s.TrainerStart + moved : s.TrainerStart - moved;
}

int TPracticeRun::StepOfBar(std::int64_t bar, double barStartSeconds) const {
    if (!settings_.Trainer) return 0;
    // Bars: with TrainerEvery 2, bars 0-1 play step 0 and bars 2-3 play step 1. Seconds: whole
    // spans elapsed at the bar's start, so the change waits for a bar line.
    const std::int64_t raw = settings_.TrainerUnit == 0
                                 ? bar / settings_.TrainerEvery
                                 : std::int64_t(std::floor(barStartSeconds / settings_.TrainerEvery));
    const std::int64_t steps = TrainerSteps(settings_);
    // Looping wraps over steps + 1 values: with 5 steps, the sixth change returns to step 0 and
    // the start tempo. Without looping it stays on the last step.
    return int(settings_.TrainerLoop ? raw % (steps + 1) : std::min(raw, steps));
}

int TPracticeRun::TempoOfStep(int step) const { return TrainerTempo(settings_, step); }

int TPracticeRun::BarsToChange(std::int64_t bar, double barStartSeconds, int step) const {
    if (!settings_.Trainer) return 0;
    const int steps = TrainerSteps(settings_);
    // No change is to come when start equals target, or when a trainer that does not loop has
    // reached its last step.
    if (steps == 0 || (!settings_.TrainerLoop && step >= steps)) return 0;
    // Bars left in the current group, counting this one: with TrainerEvery 2, bar 3 gives 2 - 1 =
    // 1.
    if (settings_.TrainerUnit == 0) return int(settings_.TrainerEvery - bar % settings_.TrainerEvery);
    const double every = settings_.TrainerEvery;
    const double next = (std::floor(barStartSeconds / every) + 1) * every;
    const double barSeconds = beatsPerBar_ * 60.0 / std::max(1, barTempo_);
    // Bars of this bar's length needed to reach the next boundary, rounded up, at least 1. Every
    // 10 s, a bar starting at 8 s, 4 beats at 120 bpm (2 s a bar): (10 - 8) / 2 = 1. The epsilon
    // keeps a quotient just above a whole number from rounding up to the next one.
    return std::max(1, int(std::ceil((next - barStartSeconds) / barSeconds - 1e-9)));
}

TPlannedClick TPracticeRun::Next() {
    TPlannedClick c;
    if (click_ < countInClicks_) {
        c.CountIn = true;
        c.Beat = int(click_ % beatsPerBar_);
        c.Count = c.Beat + 1;
        // Count-in bars are numbered below zero: with CountIn 2 and 4 beats, click 5 is beat 1,
        // count 2, bar 5 / 4 - 2 = -1.
        c.Bar = click_ / beatsPerBar_ - settings_.CountIn;
        c.Tempo = tempo_;
        // One click per beat: the count-in leaves the subdivisions out.
        c.Period = {kNsPerMinute, tempo_};
        ++click_;
        Publish(c, 0);
        return c;
    }
    const std::int64_t n = click_ - countInClicks_;
    const std::int64_t clicksPerBar = std::int64_t(beatsPerBar_) * clicksPerBeat_;
    const std::int64_t bar = n / clicksPerBar;
    const int within = int(n % clicksPerBar);
    c.Bar = bar;
    c.Beat = within / clicksPerBeat_;
    c.Sub = within % clicksPerBeat_;
    // The first click of each bar fixes what the whole bar keeps: its start time, trainer step,
    // tempo and mute.
    if (bar != bar_) {
        // The start time advances by the finished bar's length at its own tempo. The first bar
        // starts at 0.
        if (bar_ >= 0) barStart_ += beatsPerBar_ * 60.0 / barTempo_;
        bar_ = bar;
        barStep_ = StepOfBar(bar, barStart_);
        // A tempo from SetTempo holds while the step stays overrideStep_. The trainer's next step
        // replaces it and ends the override. Without the trainer, tempo_ simply carries over.
        if (settings_.Trainer && barStep_ != overrideStep_) {
            tempo_ = TempoOfStep(barStep_);
            overrideStep_ = -1;
        }
        barTempo_ = tempo_;
        const std::int64_t cycle = std::int64_t(settings_.PlayBars) + settings_.MuteBars;
        // With PlayBars 2 and MuteBars 1 the cycle is 3, so bars 2, 5, 8, ... are silent.
        barMuted_ = settings_.MutedBars && settings_.MuteBars > 0 && bar % cycle >= settings_.PlayBars;
    }
    if (c.Sub == 0) {
        // The draw happens once per beat, on its first click, so every subdivision shares it. In a
        // muted bar the generator is not advanced.
        beatLeftOut_ = settings_.RandomMute > 0 && !barMuted_ &&
                       int(random_() % 100) < settings_.RandomMute;
    }
    // Only an 'S' letter silences a beat. Beats past the end of Accents sound. The lamps ignore
    // 'S'.
    const bool silentBeat = std::size_t(c.Beat) < settings_.Accents.size() &&
                            settings_.Accents[std::size_t(c.Beat)] == 'S';
    c.Sounds = !barMuted_ && !beatLeftOut_ && !silentBeat;
    c.Lights = !(settings_.MuteLamps && (barMuted_ || beatLeftOut_));
    c.Tempo = barTempo_;
    c.Period = {kNsPerMinute, std::int64_t(barTempo_) * clicksPerBeat_};
    ++click_;
    Publish(c, barStep_);
    return c;
}

void TPracticeRun::SetTempo(int tempo) {
    tempo_ = std::max(1, tempo);
    // overrideStep_ 0 makes the user's tempo hold through the trainer's first step. Inside a bar,
    // the bar's tempo changes at once.
    if (click_ < countInClicks_ || bar_ < 0) {
        // Before the first bar: the run starts at this tempo, the trainer's first step included.
        overrideStep_ = 0;
    } else {
        overrideStep_ = barStep_;
        barTempo_ = tempo_;
    }
    statusTempo_ = tempo_;
}

platform::ExactPeriod TPracticeRun::CurrentPeriod() const {
    if (click_ < countInClicks_) return {kNsPerMinute, tempo_};
    // One click per beat while count-in clicks remain; after that, clicks per beat at tempo_
    // before bar 0 and at barTempo_ once a bar has started.
    return {kNsPerMinute, std::int64_t(bar_ < 0 ? tempo_ : barTempo_) * clicksPerBeat_};
}

void TPracticeRun::Publish(const TPlannedClick& click, int step) {
    // Each field is stored on its own with relaxed order, so a reader may mix fields of two
    // successive clicks.
    statusCountIn_.store(click.CountIn, std::memory_order_relaxed);
    statusTempo_.store(click.Tempo, std::memory_order_relaxed);
    statusBar_.store(click.Bar, std::memory_order_relaxed);
    statusMuted_.store(!click.CountIn && barMuted_, std::memory_order_relaxed);
    statusStep_.store(step, std::memory_order_relaxed);
    // Uses the bar just planned, and is 0 throughout the count-in.
    statusBarsToChange_.store(click.CountIn ? 0 : BarsToChange(bar_, barStart_, step),
                              std::memory_order_relaxed);
}

TPracticeStatus TPracticeRun::Status() const {
    TPracticeStatus s;
    s.CountIn = statusCountIn_.load(std::memory_order_relaxed);
    s.Tempo = statusTempo_.load(std::memory_order_relaxed);
    s.Bar = statusBar_.load(std::memory_order_relaxed);
    s.Muted = statusMuted_.load(std::memory_order_relaxed);
    s.Trainer = settings_.Trainer;
    s.Step = statusStep_.load(std::memory_order_relaxed);
    // Steps is worked out from the fixed settings on each call rather than stored.
    s.Steps = TrainerSteps(settings_);
    s.BarsToChange = statusBarsToChange_.load(std::memory_order_relaxed);
    return s;
}
