// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StreamClock.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace platform {

StreamClock::StreamClock(int rate)
    : noise_(double(kErrorClamp) * double(rate) / double(kNsPerSecond)),
      nominalRate_(double(rate) / double(kNsPerSecond)),
      rate_(nominalRate_),
      trustedRate_(nominalRate_) {}

double StreamClock::FrameAt(Moment at) const {
    const double since = double(at - anchorAt_);
    const double applied = std::min(1.0, since / double(kSpread));
    return anchorFrame_ + since * rate_ + correction_ * applied;
}

void StreamClock::Assume(Moment now, double frame) {
    if (state_ != State::Unknown) return;
    anchorAt_ = now;
    anchorFrame_ = frame;
    correction_ = 0;
    state_ = State::Assumed;
}

void StreamClock::StartSettling(Moment now, double frame) {
    state_ = State::Settling;
    rate_ = trustedRate_;
    anchorAt_ = now;
    anchorFrame_ = frame;
    correction_ = 0;
    settlingSince_ = now;
    settlingFrame_ = frame;
    settlingSum_ = 0;
    settlingSquares_ = 0;
    settlingCount_ = 1;
    offAnswers_ = 0;
    lastOff_ = 0;
}

void StreamClock::StartTracking(Moment now) {
    // A first device's noise is not known yet: the spread of its first second's answers is the
    // best guess (the first answer counts as a deviation of 0 from itself). Later streams keep
    // what was learned.
    if (trackings_ == 0 && settlingCount_ > kStepAnswers) {
        const double n = settlingCount_;
        const double mean = settlingSum_ / n;
        noise_ = std::sqrt(std::max(0.0, settlingSquares_ / n - mean * mean));
    }
    // Re-anchor at the last measurement so the loop's spread starts from here.
    anchorFrame_ = FrameAt(now);
    anchorAt_ = now;
    state_ = State::Tracking;
    trackingSince_ = now;
    ++trackings_;
}

double StreamClock::Bandwidth(Moment now) const {
    const double start = trackings_ > 1 ? kRestartBandwidth : kWideBandwidth;
    const Moment age = std::max<Moment>(now - trackingSince_, 1);
    if (age <= kWideFor) return start;
    return std::max(kNarrowBandwidth, start * double(kWideFor) / double(age));
}

void StreamClock::Remember(Moment now, double heardFrame) {
    recent_[(answerHead_ + answers_) % kEnvelopeAnswers] = {now, heardFrame};
    if (answers_ < kEnvelopeAnswers) {
        ++answers_;
    } else {
        answerHead_ = (answerHead_ + 1) % kEnvelopeAnswers;
    }
    while (answers_ > 1 && now - recent_[answerHead_].at > kEnvelopeSpan) {
        answerHead_ = (answerHead_ + 1) % kEnvelopeAnswers;
        --answers_;
    }
}

double StreamClock::Envelope(Moment now, double lineNow, double block, int latest) const {
    const int count = std::min(latest, answers_);
    double highest = -1e300;
    for (int i = answers_ - count; i < answers_; ++i) {
        const Answer& answer = recent_[(answerHead_ + i) % kEnvelopeAnswers];
        highest = std::max(highest, answer.frame - (lineNow - double(now - answer.at) * rate_));
    }
    return highest + block / (count + 1);
}

void StreamClock::Measure(Moment now, double heardFrame, double block) {
    // For a device that counts in blocks, the answer becomes the envelope's estimate of the
    // heard frame, and steps are judged on the envelope of the last few answers alone: the
    // long one would hide a step down for as long as it remembers the answers before it.
    std::optional<double> stepError;
    if (block > 0) {
        const bool placed = state_ != State::Unknown && state_ != State::Assumed;
        if (!placed) answers_ = 0;
        const double applied =
            state_ == State::Tracking ? std::min(1.0, double(now - anchorAt_) / double(kSpread)) : 1.0;
        const double lineNow = placed ? FrameAt(now) + correction_ * (1 - applied) : heardFrame;
        Remember(now, heardFrame);
        heardFrame = lineNow + Envelope(now, lineNow, block, kEnvelopeAnswers);
        if (answers_ >= kStepAnswers) stepError = Envelope(now, lineNow, block, kStepAnswers);
    } else {
        answers_ = 0;
    }
    const Moment since = now - lastMeasurement_;
    lastMeasurement_ = now;
    if (!confirmed_ && state_ == State::Tracking) {
        // The line was placed on the new stream's first answer: this one must agree with it,
        // or the line is placed afresh on this one.
        const double tolerance = double(kConfirmTolerance) * nominalRate_ + block;
        ++unconfirmedAnswers_;
        if (std::abs(heardFrame - FrameAt(now)) <= tolerance ||
            unconfirmedAnswers_ >= kConfirmAnswers) {
            confirmed_ = true;
        } else {
            state_ = State::Unknown;
            answers_ = 0;
        }
    }
    if (state_ == State::Unknown || state_ == State::Assumed) {
        StartSettling(now, heardFrame);
        // Once the rate is known, a new stream needs no averaging: its first answer places the
        // line and the loop smooths what that answer got wrong, so clicks never see the line
        // move in steps.
        if (trackings_ > 0) StartTracking(now);
        return;
    }
    if (state_ == State::Settling && block > 0) {
        // The envelope already is the estimate over the answers so far.
        anchorAt_ = now;
        anchorFrame_ = heardFrame;
        if (now - settlingSince_ >= kSettling) StartTracking(now);
        return;
    }
    if (state_ == State::Settling) {
        const double deviation =
            heardFrame - (settlingFrame_ + double(now - settlingSince_) * rate_);
        settlingSum_ += deviation;
        settlingSquares_ += deviation * deviation;
        ++settlingCount_;
        anchorAt_ = settlingSince_;
        anchorFrame_ = settlingFrame_ + settlingSum_ / settlingCount_;
        if (now - settlingSince_ >= kSettling) StartTracking(now);
        return;
    }

    // The loop's line is the one with its whole correction applied; the mapping only reaches
    // it over kSpread. Errors are taken against the loop's line, or a correction still on its
    // way would be made again.
    const double predicted = FrameAt(now);
    const double applied = std::min(1.0, double(now - anchorAt_) / double(kSpread));
    const double remaining = correction_ * (1 - applied);
    const double error = heardFrame - (predicted + remaining);
    // A block-counting device's short envelope strays by a good part of a block.
    const double stepAt = std::max({double(kStep) * nominalRate_, kStepNoise * noise_, block / 2});
    const double off = stepError.value_or(error);
    const double lastOff = std::exchange(lastOff_, off);
    if (block > 0 && !stepError) {
        offAnswers_ = 0;
    } else if (std::abs(off) > stepAt) {
        const int sign = off > 0 ? 1 : -1;
        if (offAnswers_ == 0 || sign != offSign_) {
            offAnswers_ = 0;
            offSince_ = now;
            offSum_ = 0;
            offSign_ = sign;
            // Off all at once rather than by growing: the device moved (or one answer is
            // wrong). Such answers are kept from the loop until they have persisted as a step,
            // or the loop, wide while it learns the rate, would take much of the step for one.
            // A block-counting device's short envelope moves in jumps by itself.
            offAbruptly_ = block == 0 && std::abs(off - lastOff) > stepAt / 2;
        }
        ++offAnswers_;
        offSum_ += off;
        if (offAnswers_ >= kStepAnswers && now - offSince_ >= kStepPersists) {
            // The device's position itself moved (it ran dry and played silence, or restarted
            // its positions): the heard frames are where they are, so the line follows in one
            // step and keeps its rate. A block-counting device runs dry by whole blocks: a second of its answers places
            // the step to a fraction of a block, and the nearest whole number of blocks is
            // exact. The answers before the step, moved by it, then still make the envelope.
            const int stepAnswers = offAnswers_ + kStepAnswers - 1;
            const double by = block > 0 ? block * std::round(Envelope(now, predicted + remaining,
                                                                      block, stepAnswers) / block)
                                        : offSum_ / offAnswers_;
            anchorAt_ = now;
            anchorFrame_ = predicted + remaining + by;
            correction_ = 0;
            offAnswers_ = 0;
            lastOff_ = 0;
            for (int i = 0; i < answers_ - std::min(stepAnswers, answers_); ++i) {
                recent_[(answerHead_ + i) % kEnvelopeAnswers].frame += by;
            }
            return;
        }
        if (offAbruptly_) return;
        if (std::abs(error) > double(kJump) * nominalRate_) return;  // an outlier
    } else {
        offAnswers_ = 0;
    }
    // How far answers typically stray from the line: a device that reports its position in
    // blocks (PipeWire's pulse server reports whole graph cycles) strays by milliseconds, and
    // what counts as a step must lie well beyond that.
    if (since > 0) {
        const double weight = std::min(1.0, double(since) / double(kNoiseTime));
        noise_ += weight * (std::min(std::abs(error), double(kJump) * nominalRate_) - noise_);
    }
    if (since <= 0) return;

    const double limit = std::max(double(kErrorClamp) * nominalRate_, kStepNoise * noise_);
    const double e = std::clamp(error, -limit, limit);
    const double step = double(std::min(since, kMaxStep));
    const double omegaStep = 2 * std::numbers::pi * Bandwidth(now) * step / double(kNsPerSecond);
    // An error beyond the clamp is a disturbance (a device catching up on a backlog, a server
    // that stalled), not the card's rate: the line is pulled towards it, the rate is left alone.
    const bool settled = trackings_ == 1 || now - trackingSince_ >= kRestartRateHold;
    if (std::abs(error) <= limit && settled) rate_ += omegaStep * omegaStep * e / step;
    rate_ = std::clamp(rate_, nominalRate_ * (1 - kMaxRateError), nominalRate_ * (1 + kMaxRateError));
    if (now - trackingSince_ >= kTrustedAfter) trustedRate_ = rate_;

    anchorAt_ = now;
    anchorFrame_ = predicted;
    correction_ = remaining + std::numbers::sqrt2 * omegaStep * e;
    // On a new stream of a known device the pull on the line is bounded, so what the device
    // does while it settles changes the click spacing by no more than kMaxPull.
    if (trackings_ > 1) {
        const double maxCorrection = kMaxPull * double(kSpread) * nominalRate_;
        correction_ = std::clamp(correction_, -maxCorrection, maxCorrection);
    }
}

}  // namespace platform
