// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ClickSound.h"

#include "platform/Sound.h"

namespace {
class TPlatformClickSound final : public TClickSound {
public:
    void PlayWave(const std::string& fileName) override { platform::Sound::PlayWave(fileName); }
    void Beep(int frequency, int lengthMs) override { platform::Sound::Beep(frequency, lengthMs); }
    // Hands the prepared data to the player instead of the base class's fallback of playing by
    // name.
    void PlayPrepared(const std::string& fileName, const TPreparedWave& prepared) override {
        platform::Sound::PlayWave(fileName, prepared);
    }
    TPreparedWave Prepare(const std::string& fileName) override {
        return platform::Sound::Preload(fileName);
    }
    // Sleeps until a fixed moment ms milliseconds after now, converting milliseconds to
    // nanoseconds.
    void Wait(int ms) override {
        platform::SleepUntil(platform::Now() + platform::Moment(ms) * platform::kNsPerMs);
    }
};
}  // namespace

// Built on first call, so it exists before any use whatever order other files' statics start in.
TClickSound& PlatformClickSound() {
    static TPlatformClickSound sound;
    return sound;
}
