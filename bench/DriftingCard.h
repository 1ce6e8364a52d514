#pragma once
// A sound card whose clock runs off CLOCK_MONOTONIC, made of a FIFO that a sink writes into and
// a thread of ours that drains it the way a card's converter would.
//
// Model: the card plays frame n at
//     t(n) = t0 + n / (rate × (1 + ppm·10⁻⁶))        (t0: when the reader started)
// The reader wakes every kStep on absolute deadlines and drains exactly
//     due(now) = ⌊(now − t0) × rate × (1 + ppm·10⁻⁶)⌋ − drained
// frames, each computed afresh from t0, so no rounding accumulates; a late wake-up drains more.
// A sink whose timing follows its FIFO (PulseAudio's pipe sink without the system clock) then
// runs at the card's rate, as it would on a real card.
//
// The FIFO's buffer is cut to kPipeBytes, so the sink keeps about as little queued as a card's
// hardware buffer; a sink writes one page at a time, so its latency saws between one and two
// pages (21–43 ms of mono float at 48 kHz).
//
// The recording is in the card's time: sample n is what the card played at t(n). When the FIFO
// holds less than is due (the sink was idle or late) the card plays silence, like a real one,
// and the shortfall is recorded as a starvation.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

class DriftingCard {
public:
    static constexpr platform::Moment kStep = 2 * platform::kNsPerMs;
    static constexpr int kPipeBytes = 8192;

    struct Starvation {
        std::int64_t frame;   // first frame played as silence
        std::int64_t frames;  // how many
    };

    ~DriftingCard() { Stop(); }

    // Makes the FIFO at `path` (which must not exist) and opens it with the small buffer; the
    // sink opens the same FIFO afterwards. `reserveSeconds` of recording are allocated up front
    // so the reader never reallocates while it keeps time. False on failure.
    bool Create(const std::string& path, int rate, double ppm, double reserveSeconds);
    // Starts draining: t0 is now. Main thread.
    void Start();
    // Stops draining and closes the FIFO. Main thread.
    void Stop();

    // Frames drained so far. Any thread.
    std::int64_t Mark() const { return drained_.load(std::memory_order_acquire); }
    // When the card played `frame` (fractional frames allowed). Any thread once started.
    platform::Moment FrameMoment(double frame) const;
    // The frame the card plays at `at`. Any thread once started.
    std::int64_t FrameAt(platform::Moment at) const { return DueFrames(at - t0_, framesPerSecond_); }
    double FramesPerSecond() const { return framesPerSecond_; }
    int PipeBytes() const { return pipeBytes_; }

    // After Stop.
    const std::vector<float>& Samples() const { return samples_; }
    const std::vector<Starvation>& Starvations() const { return starvations_; }
    // How late the reader woke after its deadlines, for judging the harness itself.
    const std::vector<platform::Moment>& WakeLateness() const { return lateness_; }

    // Frames due by `elapsed` ns after t0 at `framesPerSecond`; exact to the frame for any run
    // length the benchmark uses. Visible for tests.
    static std::int64_t DueFrames(platform::Moment elapsed, double framesPerSecond);

private:
    void Drain();

    int fd_ = -1;
    int pipeBytes_ = 0;
    double framesPerSecond_ = 0;
    platform::Moment t0_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> drained_{0};
    std::vector<float> samples_;
    std::vector<Starvation> starvations_;
    std::vector<platform::Moment> lateness_;
};
