// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Output through SDL2's audio subsystem, for systems where no PulseAudio-protocol server answers
// (plain ALSA). SDL pulls fixed blocks, so every callback fills its block completely.
#include <SDL.h>

#include <cstdint>

#include "platform/AudioBackend.h"

namespace platform {

class SdlBackend : public AudioBackend {
public:
    SdlBackend() = default;
    ~SdlBackend() override;

    bool Open() override;
    int Rate() const override { return rate_; }
    Moment Latency() const override;
    void Start(SoundMixer& mixer) override;
    void Close() override;
    std::string Name() const override { return "sdl"; }

private:
    // SDL's audio thread.
    static void OnAudio(void* self, Uint8* stream, int bytes);

    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    int rate_ = 48000;
    int blockFrames_ = 1024;
    SoundMixer* mixer_ = nullptr;
};

}  // namespace platform
