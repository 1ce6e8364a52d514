// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the main window's six indicators and for the sound output, so that a test can
// see what each click lights and sounds. Everything lands in one log, in call order, which lets
// a test check ordering (indicators before sound, hides before shows). Also shared by the timer
// tests: comparing periods given as fractions.
#include <array>
#include <cstdint>
#include <numeric>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ClickSound.h"
#include "engine/Indicator.h"
#include "engine/MetronomeCommon.h"
#include "platform/MultimediaTimer.h"

using ClickLog = std::vector<std::string>;

// A period in lowest terms, as text, so that 625000000/2 and 312500000/1 compare equal and a
// mismatch prints readably.
inline std::string InLowestTerms(platform::ExactPeriod p) {
    const std::int64_t g = std::gcd(p.numeratorNs, p.denominator);
    if (g != 0) p = {p.numeratorNs / g, p.denominator / g};
    return std::to_string(p.numeratorNs) + "/" + std::to_string(p.denominator) + " ns";
}

class RecordingIndicator final : public TIndicator {
public:
    RecordingIndicator(std::string name, ClickLog& log) : name_(std::move(name)), log_(log) {}

    void Show() override {
        visible_ = true;
        ++shows_;
        log_.push_back("show " + name_);
    }
    void Hide() override {
        visible_ = false;
        ++hides_;
        log_.push_back("hide " + name_);
    }

    const std::string& Name() const { return name_; }
    bool Visible() const { return visible_; }
    int Shows() const { return shows_; }
    int Hides() const { return hides_; }

private:
    std::string name_;
    ClickLog& log_;
    bool visible_ = false;
    int shows_ = 0;
    int hides_ = 0;
};

class RecordingSound final : public TClickSound {
public:
    explicit RecordingSound(ClickLog& log) : log_(log) {}

    void PlayWave(const std::string& fileName) override { Record("wave " + fileName); }
    void Beep(int frequency, int lengthMs) override {
        Record("beep " + std::to_string(frequency) + " " + std::to_string(lengthMs));
    }
    // A click made from a prepared file is logged like any wave; one whose prepared file is
    // another than the one it names would play the wrong sound, and is logged as such.
    void PlayPrepared(const std::string& fileName, const TPreparedWave& prepared) override {
        // A hand-made cycle carries no prepared file at all; that is the caller's choice.
        const bool ready = prepared.pcm == nullptr ||
                           *static_cast<const std::string*>(prepared.pcm) == fileName;
        Record((ready ? "wave " : "unprepared wave ") + fileName);
    }
    // Getting a file ready makes no sound, so it is not a click.
    TPreparedWave Prepare(const std::string& fileName) override {
        prepared_.push_back(std::make_unique<std::string>(fileName));
        return {prepared_.back().get(), 1};
    }
    // Pauses are logged, not slept: tests of loading see them in order between the sounds.
    void Wait(int ms) override { log_.push_back("wait " + std::to_string(ms)); }

    // What was sounded since the last call, then forgets it.
    std::vector<std::string> Take() { return std::exchange(clicks_, {}); }

private:
    void Record(std::string entry) {
        log_.push_back(entry);
        clicks_.push_back(std::move(entry));
    }

    ClickLog& log_;
    std::vector<std::string> clicks_;
    std::vector<std::unique_ptr<std::string>> prepared_;
};

// An engine wired to recording indicators and sound, with sound settings that differ from the
// defaults so that a click using a built-in value instead of the engine's setting shows up.
struct EngineBench {
    EngineBench() {
        engine.SoundOutput = &sound;
        engine.HighWave = "high.wav";
        engine.LowWave = "low.wav";
        engine.HighFreq = 1047;
        engine.LowFreq = 523;
    }

    std::int32_t Build() {
        return engine.BuildCycle(&leftAccent, &rightAccent, &left, &right, &leftBar, &rightBar);
    }

    // The visible indicators in BuildCycle argument order, joined by '+'; "" when none.
    std::string Lit() const {
        std::string lit;
        for (const RecordingIndicator* indicator : All()) {
            if (!indicator->Visible()) continue;
            if (!lit.empty()) lit += '+';
            lit += indicator->Name();
        }
        return lit;
    }

    std::array<const RecordingIndicator*, 6> All() const {
        return {&leftAccent, &rightAccent, &left, &right, &leftBar, &rightBar};
    }

    ClickLog log;
    RecordingIndicator leftAccent{"leftAccent", log};
    RecordingIndicator rightAccent{"rightAccent", log};
    RecordingIndicator left{"left", log};
    RecordingIndicator right{"right", log};
    RecordingIndicator leftBar{"leftBar", log};
    RecordingIndicator rightBar{"rightBar", log};
    RecordingSound sound{log};
    TClickList engine;
};
