// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OfflineBackend.h"

#include "platform/SoundMixer.h"

namespace platform {

OfflineBackend::OfflineBackend(int rate, Moment latency, Moment origin)
    : rate_(rate), latency_(latency), origin_(origin) {}

void OfflineBackend::Start(SoundMixer& mixer) {
    std::lock_guard lock(mutex_);
    mixer_ = &mixer;
}

void OfflineBackend::Close() {
    std::lock_guard lock(mutex_);
    // Advance holds the same mutex, so once this returns no further render reaches the mixer.
    mixer_ = nullptr;
}

bool OfflineBackend::Advance(std::size_t frames) {
    std::lock_guard lock(mutex_);
    if (mixer_ == nullptr) return false;
    block_.resize(frames);
    const double written = double(recording_.size());
    // The block's moment comes from the frames already recorded: at rate 48000 with 24000 frames
    // written, now is origin plus 0.5 s, so each call continues exactly where the last one ended.
    const Moment now = origin_ + Moment(written * kNsPerSecond / rate_);
    mixer_->Measure(now, written);
    mixer_->Render(block_.data(), frames, frames, now);
    recording_.insert(recording_.end(), block_.begin(), block_.end());
    return true;
}

std::vector<float> OfflineBackend::Recording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

}  // namespace platform
