// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The heart of the sound output: places each requested sound at the sample that its moment plus
// one fixed latency falls on, and mixes what plays into the callback's buffer. Back-ends only
// move the buffer to a device.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/BoundedQueue.h"
#include "platform/Clock.h"
#include "platform/StreamClock.h"

namespace platform {

// Decoded mono samples at the output rate. Immutable once handed to the mixer and kept alive by
// its owner for as long as the mixer lives, so the callback never frees one.
struct PcmBuffer {
    const float* samples = nullptr;
    std::size_t frames = 0;
};

struct SoundRequest {
    enum class Kind : std::uint8_t { Wave, Tone, StopTone };
    Kind kind = Kind::Wave;
    Moment at = 0;                       // the moment the sound is meant for
    const PcmBuffer* pcm = nullptr;      // Wave
    double frequency = 0;                // Tone, Hz
    std::int64_t lengthFrames = 0;       // Tone; negative: until stopped
    std::int64_t skipFrames = 0;         // Tone: starts this far in (a late start keeps its end)
    bool playLate = false;               // Wave, Tone: late, it plays whole from the first free
                                         // sample instead of being dropped or shortened
};

class SoundMixer {
public:
    // Any thread (allocates).
    SoundMixer(int rate, Moment latency);
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // Any thread but the audio callback. False when the request queue is full (dropped).
    bool Submit(const SoundRequest& request);

    // Audio callback: the device says `heardFrame` reaches the listener at `now`; without a
    // measurement (nullopt) the mapping keeps what it has, or until the first one takes the
    // write position as heard now. `block`: the device counts its position in blocks of this
    // many frames (0: continuously).
    void Measure(Moment now, std::optional<double> heardFrame, double block = 0);
    // Audio callback: frames written but not yet heard at `now`.
    double FramesAhead(Moment now) const;
    // Audio callback (or whoever holds it off): the frame placed for `moment`.
    double FrameAt(Moment moment) const { return clock_.FrameAt(moment); }
    // Audio callback. Renders between minFrames and maxFrames mono frames into `out` and returns
    // how many. Beyond minFrames it renders only as far as no pending timer promise may still
    // want to change (so a timer that wakes late finds its samples unwritten) and no further
    // than one latency ahead of the listener; minFrames == maxFrames fills unconditionally.
    std::size_t Render(float* out, std::size_t minFrames, std::size_t maxFrames, Moment now);

    // Audio callback: the device played past what was written (an underrun); writing resumes
    // `frames` further on, where the device is.
    void Skip(std::int64_t frames);

    // Audio callback: the device's stream was replaced by a new one whose positions count from
    // its own start; the frame mapping is anchored again by the next Measure. Sounds in progress
    // go on from the current write position. With `awaitTiming` (the device will report its
    // position shortly) Render writes only silence and the tone in progress until the first
    // measurement; then requests already placed are placed again on the new mapping, and any
    // whose first sample has by then been written count as late.
    void Restart(bool awaitTiming = false);
    // Audio callback: the awaited measurement will not come (the new stream failed).
    void StopHolding();
    // Audio callback.
    bool Holding() const { return holding_; }

    // Any thread.
    int Rate() const { return rate_; }
    Moment Latency() const { return latency_; }
    std::int64_t WritePosition() const { return writeFrame_.load(std::memory_order_relaxed); }
    // Requests whose first sample had been written when they were placed: a wave is then
    // dropped, a tone shortened to keep its end.
    std::uint64_t LateRequests() const { return late_.load(std::memory_order_relaxed); }
    std::uint64_t DroppedRequests() const { return dropped_.load(std::memory_order_relaxed); }

    // Audio callback: the stream frame on which a request meant for `at` starts.
    std::int64_t TargetFrame(Moment at) const;

private:
    static constexpr int kPending = 64;
    struct Pending {
        std::int64_t start;
        SoundRequest request;
    };
    struct Voice {
        Pending pending[kPending];
        int count = 0;
        // What plays now.
        bool active = false;
        SoundRequest current;
        std::int64_t position = 0;  // frames into the current sound
        double phase = 0;           // tone oscillator, radians
    };

    void Place(const SoundRequest& request);
    void Replace(Voice& voice);
    void Enqueue(Voice& voice, std::int64_t start, const SoundRequest& request);
    void RenderVoice(Voice& voice, float* out, std::size_t frames);
    void MixWave(Voice& voice, float* out, std::size_t frames);
    void MixTone(Voice& voice, float* out, std::size_t frames);

    const int rate_;
    const Moment latency_;
    BoundedQueue<SoundRequest> requests_;
    Voice wave_;
    Voice tone_;

    StreamClock clock_;     // audio callback only
    bool holding_ = false;  // audio callback only

    std::atomic<std::int64_t> writeFrame_{0};
    std::atomic<std::uint64_t> late_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace platform
