#pragma once
// Maps moments to stream frames: which frame of the output stream reaches the listener at a
// given moment. Devices report their position with jitter (a sink that takes its data in blocks
// reports a sawtooth as wide as a block) while click placement needs a mapping that is steady
// to the sample. So the mapping is a straight line: its offset is the average of the first
// second's measurements; its slope is the nominal rate until a regression over at least half a
// minute shows, beyond its own uncertainty, that the device clock runs fast or slow. Meanwhile
// the offset follows the measurements no faster than a few parts per million, so the spacing of
// clicks stays exact. A lasting large disagreement (a device that restarted) starts over.
#include <cstdint>

#include "platform/Clock.h"

namespace platform {

class StreamClock {
public:
    explicit StreamClock(int rate);

    // Audio callback: the device says `heardFrame` reaches the listener at `now`.
    void Measure(Moment now, double heardFrame);
    // Audio callback: with no device timing yet, take `frame` as heard at `now` (used until the
    // first measurement).
    void Assume(Moment now, double frame);
    // Audio callback.
    double FrameAt(Moment at) const;
    bool Known() const { return state_ != State::Unknown; }
    bool Settled() const { return state_ == State::Tracking; }
    // Learnt speed of the device clock against the nominal rate, in parts per million.
    double DriftPpm() const { return driftPerNs_ / framesPerNs_ * 1e6; }

    // Tuning, visible for tests.
    static constexpr Moment kSettling = kNsPerSecond;
    static constexpr double kTrackingGain = 0.002;
    static constexpr double kMaxSlew = 2e-6;
    static constexpr Moment kEstimateEvery = 5 * kNsPerSecond;
    static constexpr Moment kMinBaseline = 30 * kNsPerSecond;
    static constexpr double kMinDrift = 5e-6;
    static constexpr double kMaxDrift = 500e-6;
    static constexpr Moment kJump = 50 * kNsPerMs;
    static constexpr int kJumpsToResettle = 50;

private:
    enum class State { Unknown, Assumed, Settling, Tracking };
    void StartSettling(Moment now, double frame);
    void Reanchor(Moment now);
    void EstimateDrift(Moment now);

    const double framesPerNs_;
    State state_ = State::Unknown;
    // FrameAt(t) = anchorFrame_ + (t - anchorAt_) × (framesPerNs_ + driftPerNs_)
    Moment anchorAt_ = 0;
    double anchorFrame_ = 0;
    double driftPerNs_ = 0;
    Moment lastMeasurement_ = 0;

    // Settling: deviations from the nominal line through the first measurement.
    Moment settlingSince_ = 0;
    double settlingFrame_ = 0;
    double settlingSum_ = 0;
    int settlingCount_ = 0;

    // Drift regression: deviations (frames) of the measurements from the nominal line through
    // the settled anchor, against time (seconds), as running sums.
    Moment baseAt_ = 0;
    double baseFrame_ = 0;
    Moment lastEstimate_ = 0;
    double n_ = 0, sumT_ = 0, sumD_ = 0, sumTT_ = 0, sumTD_ = 0, sumDD_ = 0;

    int largeErrors_ = 0;
};

}  // namespace platform
