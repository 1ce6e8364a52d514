// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device without hardware: renders into memory on a virtual clock that the caller advances.
// Frame f of the recording is heard at origin + f / rate, so tests and benchmarks can say
// exactly at which sample a request meant for a given moment must start.
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/AudioBackend.h"

namespace platform {

class OfflineBackend : public AudioBackend {
public:
    // The back-end object is shared with the caller, who keeps a pointer to drive it after
    // handing ownership to Sound::UseBackend. Any thread.
    OfflineBackend(int rate, Moment latency, Moment origin);

    bool Open() override { return true; }
    int Rate() const override { return rate_; }
    Moment Latency() const override { return latency_; }
    void Start(SoundMixer& mixer) override;
    void Close() override;
    std::string Name() const override { return "offline"; }

    // Renders the next `frames` frames, as a device callback would at the virtual moment the
    // first of them is heard. Returns false before Start or after Close. Test thread.
    bool Advance(std::size_t frames);
    // Everything rendered so far. Test thread.
    std::vector<float> Recording() const;

private:
    const int rate_;
    const Moment latency_;
    const Moment origin_;
    mutable std::mutex mutex_;
    SoundMixer* mixer_ = nullptr;
    std::vector<float> recording_;
    std::vector<float> block_;
};

}  // namespace platform
