// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SdlBackend.h"

#include <algorithm>

#include "platform/SoundMixer.h"

namespace platform {
namespace {
// SDL keeps about two blocks between the callback and the listener; a block of ~21 ms plus room
// for the callback thread to stall keeps late clicks rare without a PulseAudio server.
constexpr Moment kExtraLatency = 150 * kNsPerMs;
}  // namespace

SdlBackend::~SdlBackend() { Close(); }

Moment SdlBackend::Latency() const {
    return Moment(2) * blockFrames_ * kNsPerSecond / rate_ + kExtraLatency;
}

bool SdlBackend::Open() {
    // Audio brings up SDL's event subsystem, which by default catches SIGINT and SIGTERM to
    // queue a quit event that nobody here reads: the program would then outlive a logout or a
    // kill. Signals stay the program's own, whatever the environment says.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = OnAudio;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        Close();
        return false;
    }
    rate_ = have.freq;
    blockFrames_ = have.samples;
    return true;
}

void SdlBackend::Start(SoundMixer& mixer) {
    if (device_ == 0) return;
    SDL_LockAudioDevice(device_);
    mixer_ = &mixer;
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
}

void SdlBackend::OnAudio(void* self, Uint8* stream, int bytes) {
    auto* backend = static_cast<SdlBackend*>(self);
    auto* out = reinterpret_cast<float*>(stream);
    const std::size_t frames = std::size_t(bytes) / sizeof(float);
    if (backend->mixer_ == nullptr) {
        std::fill(out, out + frames, 0.0f);
        return;
    }
    // This block is heard after the one the device is playing now.
    const double heard = double(backend->mixer_->WritePosition()) - double(backend->blockFrames_);
    const Moment now = Now();
    backend->mixer_->Measure(now, heard);
    backend->mixer_->Render(out, frames, frames, now);
}

void SdlBackend::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    mixer_ = nullptr;
    if (initialised_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
    }
}

std::unique_ptr<AudioBackend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace platform
