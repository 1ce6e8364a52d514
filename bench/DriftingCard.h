// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound card whose clock runs off CLOCK_MONOTONIC, for the click benchmark.
//
// Model: the card plays frame n at
//     t(n) = t0 + n / (rate × (1 + ppm·10⁻⁶))        (t0: when the card started)
// and a thread of ours wakes on absolute deadlines and takes from the sound server exactly the
// frames due by then,
//     due(now) = ⌊(now − t0) × rate × (1 + ppm·10⁻⁶)⌋,
// computed afresh from t0 each time, so no rounding accumulates and a late wake-up takes more.
// The server's sink sees its samples consumed at the card's rate, as on a real card.
//
// The recording is in the card's time: sample n is what the card played at t(n). What the
// server had not delivered when it was due is played as silence, like a real card does, and
// recorded as a starvation.
//
// Two cards: PipeCard drains a FIFO that a pipe sink writes; PipeWireCard is a PipeWire sink
// node that drives the graph itself (see PipeWireCard.h for why PipeWire needs one).
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

class DriftingCard {
public:
    struct Starvation {
        std::int64_t frame;   // first frame played as silence
        std::int64_t frames;  // how many
    };

    virtual ~DriftingCard() = default;
    // Starts playing: t0 is now. Main thread.
    virtual void Start() = 0;
    // Stops playing and lets go of the server. Main thread.
    virtual void Stop() = 0;
    // What the card is made of, for the report's heading.
    virtual std::string Describe() const = 0;
    // What it saw while it played, for the report's end; may be empty. After Stop.
    virtual std::string Summary() const { return ""; }

    // Frames played so far. Any thread.
    std::int64_t Mark() const { return played_.load(std::memory_order_acquire); }
    // When the card played `frame` (fractional frames allowed). Any thread once started.
    platform::Moment FrameMoment(double frame) const;
    // The frame the card plays at `at`. Any thread once started.
    std::int64_t FrameAt(platform::Moment at) const {
        return DueFrames(at - t0_, framesPerSecond_);
    }
    double FramesPerSecond() const { return framesPerSecond_; }
    // Whether the card's thread got real-time scheduling. Any thread once started.
    bool Realtime() const { return realtime_.load(); }

    // After Stop.
    const std::vector<float>& Samples() const { return samples_; }
    const std::vector<Starvation>& Starvations() const { return starvations_; }
    // How late the card's thread woke after its deadlines, for judging the harness itself.
    const std::vector<platform::Moment>& WakeLateness() const { return lateness_; }

    // Frames due by `elapsed` ns after t0 at `framesPerSecond`; exact to the frame for any run
    // length the benchmark uses. Visible for tests.
    static std::int64_t DueFrames(platform::Moment elapsed, double framesPerSecond);

protected:
    // Sets the rate and allocates `reserveSeconds` of recording up front, so the card's
    // threads never reallocate while they keep time.
    void Prepare(int rate, double ppm, double reserveSeconds, platform::Moment step);
    // Card thread: `frames` more are played as silence from `frame` on.
    void Starve(std::int64_t frame, std::int64_t frames);
    // Card thread, first thing: a card's clock is hardware that no other program delays, so its
    // thread asks for real-time scheduling; on a busy machine a late wake-up would otherwise
    // take a burst the sink's small buffer cannot hold, and be recorded as silence.
    void BecomeRealtime();

    double framesPerSecond_ = 0;
    platform::Moment t0_ = 0;
    std::atomic<std::int64_t> played_{0};
    std::atomic<bool> realtime_{false};
    std::vector<float> samples_;
    std::vector<Starvation> starvations_;
    std::vector<platform::Moment> lateness_;
};

// A FIFO that PulseAudio's pipe sink writes into (with use_system_clock_for_timing=no, so the
// sink's timing follows whoever drains it), drained every kStep unless told otherwise.
//
// The FIFO's buffer is cut to kPipeBytes, so the sink keeps about as little queued as a card's
// hardware buffer; the sink writes one page at a time, so its latency saws between one and two
// pages (21–43 ms of mono float at 48 kHz).
class PipeCard : public DriftingCard {
public:
    static constexpr platform::Moment kStep = 2 * platform::kNsPerMs;
    static constexpr int kPipeBytes = 8192;

    ~PipeCard() override { Stop(); }
    // Makes the FIFO at `path` (which must not exist) and opens it with the small buffer; the
    // sink opens the same FIFO afterwards. False on failure.
    // `step`: how often the card takes frames out of the FIFO. Between two takes the sink's
    // latency (the FIFO's fill) overstates how long its frames still wait, by half a step on
    // average, and a player that trusts it places its sounds that much early.
    bool Create(const std::string& path, int rate, double ppm, double reserveSeconds,
                platform::Moment step = kStep);
    void Start() override;
    void Stop() override;
    std::string Describe() const override;

private:
    void Drain();

    int fd_ = -1;
    int pipeBytes_ = 0;
    platform::Moment step_ = kStep;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};
