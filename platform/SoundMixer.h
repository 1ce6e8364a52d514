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
};

class SoundMixer {
public:
    // Any thread (allocates).
    SoundMixer(int rate, Moment latency);
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // Any thread but the audio callback. False when the request queue is full (dropped).
    bool Submit(const SoundRequest& request);

    // Audio callback. Renders between minFrames and maxFrames mono frames into `out` and returns
    // how many. `now` is the current moment and `heardFrame` the stream frame reaching the
    // listener at `now`, when the device can tell. Beyond minFrames it renders only as far as
    // the frames that no pending timer promise may still want to change (so a timer that wakes
    // late finds its samples unwritten); pass minFrames == maxFrames to fill unconditionally.
    std::size_t Render(float* out, std::size_t minFrames, std::size_t maxFrames, Moment now,
                       std::optional<double> heardFrame);

    // Audio callback: the device dropped frames (an underrun); the stream jumps forward.
    void Skip(std::int64_t frames);

    // Any thread.
    int Rate() const { return rate_; }
    Moment Latency() const { return latency_; }
    std::int64_t WritePosition() const { return writeFrame_.load(std::memory_order_relaxed); }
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

    void UpdateClock(Moment now, std::optional<double> heardFrame);
    void Place(const SoundRequest& request);
    void Enqueue(Voice& voice, std::int64_t start, const SoundRequest& request);
    void RenderVoice(Voice& voice, float* out, std::size_t frames);
    void MixWave(Voice& voice, float* out, std::size_t frames);
    void MixTone(Voice& voice, float* out, std::size_t frames);

    const int rate_;
    const Moment latency_;
    const double framesPerNs_;
    BoundedQueue<SoundRequest> requests_;
    Voice wave_;
    Voice tone_;

    // Clock mapping, audio callback only: frame heard at moment mapAt_ is mapFrame_.
    bool mapValid_ = false;
    Moment mapAt_ = 0;
    double mapFrame_ = 0;

    std::atomic<std::int64_t> writeFrame_{0};
    std::atomic<std::uint64_t> late_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace platform
