#include "platform/StreamClock.h"

#include <algorithm>
#include <cmath>

namespace platform {

StreamClock::StreamClock(int rate) : framesPerNs_(double(rate) / double(kNsPerSecond)) {}

double StreamClock::FrameAt(Moment at) const {
    return anchorFrame_ + double(at - anchorAt_) * framesPerNs_;
}

void StreamClock::Assume(Moment now, double frame) {
    if (state_ != State::Unknown) return;
    anchorAt_ = now;
    anchorFrame_ = frame;
    state_ = State::Assumed;
}

void StreamClock::StartSettling(Moment now, double frame) {
    state_ = State::Settling;
    anchorAt_ = now;
    anchorFrame_ = frame;
    settlingSince_ = now;
    settlingFrame_ = frame;
    settlingSum_ = 0;
    settlingCount_ = 1;
    largeErrors_ = 0;
}

void StreamClock::Measure(Moment now, double heardFrame) {
    const Moment since = lastMeasurement_;
    lastMeasurement_ = now;
    if (state_ == State::Unknown || state_ == State::Assumed) {
        StartSettling(now, heardFrame);
        return;
    }
    if (state_ == State::Settling) {
        settlingSum_ += heardFrame - (settlingFrame_ + double(now - settlingSince_) * framesPerNs_);
        ++settlingCount_;
        anchorAt_ = settlingSince_;
        anchorFrame_ = settlingFrame_ + settlingSum_ / settlingCount_;
        if (now - settlingSince_ >= kSettling) state_ = State::Tracking;
        return;
    }

    const double predicted = FrameAt(now);
    const double error = heardFrame - predicted;
    if (std::abs(error) > double(kJump) * framesPerNs_) {
        if (++largeErrors_ >= kJumpsToResettle) StartSettling(now, heardFrame);
        return;
    }
    largeErrors_ = 0;
    const double elapsedFrames = double(std::max<Moment>(now - since, 0)) * framesPerNs_;
    const double slew =
        std::abs(error) > double(kCatchUp) * framesPerNs_ ? kCatchUpSlew : kMaxSlew;
    const double limit = slew * elapsedFrames;
    anchorAt_ = now;
    anchorFrame_ = predicted + std::clamp(kTrackingGain * error, -limit, limit);
}

}  // namespace platform
