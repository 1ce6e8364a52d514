#pragma once
// Maps moments to stream frames: which frame of the output stream reaches the listener at a
// given moment. Devices report their position with jitter and slow wander (a sink that takes its
// data in blocks reports a sawtooth as wide as a block), while click placement needs a mapping
// that is steady to the sample. So the mapping is a straight line at the nominal rate: its
// offset is the average of the first second's measurements and then follows them no faster than
// a few parts per million, a little faster while they disagree by more than a few milliseconds,
// so the spacing of clicks stays exact. A lasting large disagreement (a device that restarted,
// or one whose clock runs far off ours) re-anchors the line in one step.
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
    // Audio callback: the device's positions start afresh (a new stream after the old one was
    // lost), so the next measurement or assumption anchors the mapping as at the start instead
    // of being taken for a jump that must persist before it is believed.
    void Restart() { state_ = State::Unknown; }

    // Tuning, visible for tests.
    static constexpr Moment kSettling = kNsPerSecond;
    static constexpr double kTrackingGain = 0.002;
    static constexpr double kMaxSlew = 2e-6;       // frames of correction per frame of time
    static constexpr Moment kCatchUp = 5 * kNsPerMs;
    static constexpr double kCatchUpSlew = 20e-6;  // while the disagreement exceeds kCatchUp
    static constexpr Moment kJump = 50 * kNsPerMs;
    static constexpr int kJumpsToResettle = 50;

private:
    enum class State { Unknown, Assumed, Settling, Tracking };
    void StartSettling(Moment now, double frame);

    const double framesPerNs_;
    State state_ = State::Unknown;
    // FrameAt(t) = anchorFrame_ + (t - anchorAt_) × framesPerNs_
    Moment anchorAt_ = 0;
    double anchorFrame_ = 0;
    Moment lastMeasurement_ = 0;
    // Settling: deviations from the nominal line through the first measurement.
    Moment settlingSince_ = 0;
    double settlingFrame_ = 0;
    double settlingSum_ = 0;
    int settlingCount_ = 0;
    int largeErrors_ = 0;
};

}  // namespace platform
