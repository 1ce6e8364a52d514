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
            lastEstimate_ = now;
            n_ = sumT_ = sumD_ = sumTT_ = sumTD_ = sumDD_ = 0;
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

    const double t = double(now - baseAt_) / double(kNsPerSecond);
    const double d = heardFrame - (baseFrame_ + double(now - baseAt_) * framesPerNs_);
    n_ += 1;
    sumT_ += t;
    sumD_ += d;
    sumTT_ += t * t;
    sumTD_ += t * d;
    sumDD_ += d * d;
    if (now - lastEstimate_ >= kEstimateEvery) EstimateDrift(now);
}

void StreamClock::EstimateDrift(Moment now) {
    lastEstimate_ = now;
    if (n_ < 3) return;
    const double sxx = sumTT_ - sumT_ * sumT_ / n_;
    if (sxx <= 0 || sumT_ / n_ * 2 < double(kMinBaseline) / double(kNsPerSecond)) return;
    const double sxy = sumTD_ - sumT_ * sumD_ / n_;
    const double slope = sxy / sxx;  // frames per second
    const double residual = std::max(0.0, (sumDD_ - sumD_ * sumD_ / n_ - slope * sxy) / (n_ - 2));
    const double standardError = std::sqrt(residual / sxx);
    const double rate = framesPerNs_ * double(kNsPerSecond);
    // Only a drift that stands out of the measurements' noise is believed: a wrong slope would
    // stretch every interval, while the offset loop copes with a small true one.
    const bool significant = std::abs(slope) > 3 * standardError &&
                             std::abs(slope) > kMinDrift * rate;
    const double drift = significant ? std::clamp(slope, -kMaxDrift * rate, kMaxDrift * rate) : 0.0;
    Reanchor(now);
    driftPerNs_ = drift / double(kNsPerSecond);
}

}  // namespace platform
