#include "platform/StreamClock.h"

#include <algorithm>
#include <cmath>

namespace platform {

StreamClock::StreamClock(int rate) : framesPerNs_(double(rate) / double(kNsPerSecond)) {}

double StreamClock::FrameAt(Moment at) const {
    return anchorFrame_ + double(at - anchorAt_) * (framesPerNs_ + driftPerNs_);
}

void StreamClock::Assume(Moment now, double frame) {
    if (state_ != State::Unknown) return;
    anchorAt_ = now;
    anchorFrame_ = frame;
    state_ = State::Assumed;
}

void StreamClock::Reanchor(Moment now) {
    anchorFrame_ = FrameAt(now);
    anchorAt_ = now;
}

void StreamClock::StartSettling(Moment now, double frame) {
    state_ = State::Settling;
    anchorAt_ = now;
    anchorFrame_ = frame;
    driftPerNs_ = 0;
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
        if (now - settlingSince_ >= kSettling) {
            state_ = State::Tracking;
            Reanchor(now);
            baseAt_ = anchorAt_;
            baseFrame_ = anchorFrame_;
            haveFirstWindow_ = false;
            windowSince_ = now;
            windowTimeSum_ = windowSum_ = 0;
            windowCount_ = 0;
        }
        return;
    }

    const double error = heardFrame - FrameAt(now);
    if (std::abs(error) > double(kJump) * framesPerNs_) {
        if (++largeErrors_ >= kJumpsToResettle) StartSettling(now, heardFrame);
        return;
    }
    largeErrors_ = 0;

    const double dtNs = double(std::max<Moment>(now - since, 0));
    const double limit = kMaxSlew * framesPerNs_ * dtNs;
    Reanchor(now);
    anchorFrame_ += std::clamp(kTrackingGain * error, -limit, limit);

    const double t = double(now - baseAt_);
    windowTimeSum_ += t;
    windowSum_ += heardFrame - (baseFrame_ + t * framesPerNs_);
    ++windowCount_;
    if (now - windowSince_ < kWindow) return;
    const double meanTime = windowTimeSum_ / windowCount_;
    const double mean = windowSum_ / windowCount_;
    windowSince_ = now;
    windowTimeSum_ = windowSum_ = 0;
    windowCount_ = 0;
    if (!haveFirstWindow_) {
        haveFirstWindow_ = true;
        firstWindowTime_ = meanTime;
        firstWindowMean_ = mean;
        return;
    }
    if (meanTime - firstWindowTime_ < double(kMinBaseline)) return;
    const double drift = (mean - firstWindowMean_) / (meanTime - firstWindowTime_);
    const double newDrift = std::abs(drift) < kMinDrift * framesPerNs_
                                ? 0.0
                                : std::clamp(drift, -kMaxDrift * framesPerNs_, kMaxDrift * framesPerNs_);
    Reanchor(now);
    driftPerNs_ = newDrift;
}

}  // namespace platform
