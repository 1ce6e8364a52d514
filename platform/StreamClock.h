// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Maps moments of the monotonic clock to frames of the output stream: which frame reaches the
// listener at a given moment. The tempo runs on the monotonic clock; a sound card runs on its
// own crystal, tens to hundreds of ppm (USB devices more) off it, and reports its position with
// jitter and, when it takes data in blocks, a sawtooth as wide as a block. Click placement needs
// a mapping that is steady to the sample, yet follows the card's rate for hours.
//
// The model is a second-order delay-locked loop (as in JACK's and PipeWire's DLLs) on a line
//
//     FrameAt(t) = anchorFrame + (t - anchorAt) × rate + correction × min(1, (t - anchorAt) / S)
//
// At each measurement (moment t_n, heard frame h_n, time since the last one Δ):
//     e     = clamp(h_n - FrameAt(t_n) - pending, ±kErrorClamp)  phase error, frames, against
//                                                          the line with its correction whole
//     ω     = 2π × B(t)                                        loop bandwidth B in Hz
//     rate += (ωΔ)² × e / Δ                                    the frequency term, only while
//                                                          the error is within the clamp
//     correction = remaining part of the last one + √2 ωΔ × e  the phase term (after a new
//                                                          placement at most kMaxPull × S)
//     anchor = (t_n, FrameAt(t_n))                             the line stays continuous
// The phase term is not applied as a step but spread over S = kSpread, so the mapping is
// continuous and its slope changes by parts per million: the spacing of clicks stays exact to
// the sample while the loop pulls the line onto the card. With a constant rate ratio the loop
// settles on it and the clicks lie on one straight grid in the card's time, without steps.
//
// B starts wide (kWideBandwidth) so that the rate is found within seconds, then narrows as
// kWideBandwidth × kWideFor / age down to kNarrowBandwidth, where the jitter of the answers
// is averaged over tens of seconds. When the line is placed afresh later (a new stream, a
// jump), the rate is already known: B then starts at kRestartBandwidth and the rate is held
// for kRestartRateHold, so that what a device does while it settles (a sink catching up on a
// backlog runs fast for a moment) does not move the rate; and a new stream's line is placed on
// its first answer rather than on an average, which would move it under running clicks.
// Δ is capped at kMaxStep for the gains, so answers missing for
// a while (a busy server) neither destabilise the loop nor stop the line: it runs on at the
// learned rate. The rate stays within kMaxRateError of nominal.
//
// Before the loop starts, the first second of measurements is averaged at the nominal rate to
// place the line. Answers off the line by more than kStep (or kStepNoise times the answers'
// mean distance from the line, averaged over kNoiseTime, where that is more; the error clamp
// widens the same way), all on one side,
// for kStepPersists and at least kStepAnswers answers are a device whose position itself moved (it ran dry and
// played silence, or restarted its positions): the line then steps by their mean, keeping its
// rate. Noise never does that; a loop pulling slowly towards such a step would leave the clicks
// off the card's straight grid for tens of seconds. Answers that are off all at once (not by
// an error that grew) are kept from the loop until they have persisted or gone: the loop, wide
// while it learns the rate, would otherwise take much of a step in the first seconds for a
// rate, and narrowed it would keep that wrong rate for minutes. An error beyond kJump is not fed to the
// loop (an outlier). Whenever the line is placed afresh (a new stream), the rate goes back to
// the last one the loop held after kTrustedAfter of undisturbed tracking: what a device reports
// while it settles is not its rate.
//
// Some servers (PipeWire's pulse server) count the position once per graph cycle of `block`
// frames: an answer then lies anywhere from 0 to one block behind the frame heard at that moment,
// a sawtooth of ±10 ms that no loop averages away in the first seconds. For such a device each
// answer is replaced by the upper envelope of the last kEnvelopeAnswers answers (each carried to
// now along the line): their largest distance from the line plus the expected gap of the largest
// of n evenly spread phases, block / (n + 1). The largest is also the one least disturbed by a
// callback that ran late, which only makes an answer look older. Steps of such a device are
// judged on the envelope of its last kStepAnswers answers alone (the long one would hide a step
// down while it remembers the answers before it), and taken as whole blocks, as such a device
// runs dry by whole cycles.
#include <cstdint>
#include <optional>

#include "platform/Clock.h"

namespace platform {

class StreamClock {
public:
    explicit StreamClock(int rate);

    // Audio callback: the device says `heardFrame` reaches the listener at `now`.
    // `block`: the device counts its position in blocks of this many frames (0: continuously).
    void Measure(Moment now, double heardFrame, double block = 0);
    // Audio callback: with no device timing yet, take `frame` as heard at `now` (used until the
    // first measurement).
    void Assume(Moment now, double frame);
    // Audio callback.
    double FrameAt(Moment at) const;
    bool Known() const { return state_ != State::Unknown; }
    // Audio callback: the device's positions start afresh (a new stream after the old one was
    // lost), so the next measurement or assumption anchors the mapping as at the start instead
    // of being taken for a jump that must persist before it is believed. The trusted rate is
    // kept: a new stream on the same card runs at the same rate.
    void Restart() {
        state_ = State::Unknown;
        answers_ = 0;
        unconfirmedAnswers_ = 0;
        confirmed_ = trackings_ == 0;
    }
    // Audio callback: false from a Restart of a known device until a second answer agrees with
    // the first: a server that has just come back may answer wrong once while its sink starts
    // up, and a click placed on that would be heard late.
    bool Confirmed() const { return confirmed_; }
    // Any thread that owns the clock: the learned ratio of the device's rate to the nominal one
    // (1 + ppm × 1e-6).
    double RateRatio() const { return rate_ / nominalRate_; }

    // Tuning, visible for tests.
    static constexpr Moment kSettling = kNsPerSecond;
    static constexpr double kWideBandwidth = 0.1;     // Hz, while the rate is being found
    static constexpr Moment kWideFor = 3 * kNsPerSecond;
    static constexpr double kNarrowBandwidth = 0.003;  // Hz, once found
    static constexpr double kRestartBandwidth = 0.02;  // Hz, on a new stream of a known device
    static constexpr Moment kRestartRateHold = 5 * kNsPerSecond;
    static constexpr Moment kSpread = 200 * kNsPerMs;
    static constexpr double kMaxPull = 300e-6;  // of the rate: the most a correction moves it
    static constexpr Moment kMaxStep = kNsPerSecond;
    static constexpr Moment kErrorClamp = 10 * kNsPerMs;
    static constexpr Moment kTrustedAfter = 30 * kNsPerSecond;
    static constexpr double kMaxRateError = 0.002;
    static constexpr Moment kStep = 3 * kNsPerMs / 2;
    static constexpr double kStepNoise = 4;         // times the answers' mean distance
    static constexpr Moment kNoiseTime = 10 * kNsPerSecond;
    static constexpr Moment kStepPersists = kNsPerSecond;
    static constexpr int kStepAnswers = 5;
    static constexpr Moment kJump = 50 * kNsPerMs;
    static constexpr int kEnvelopeAnswers = 48;
    static constexpr Moment kConfirmTolerance = 2 * kNsPerMs;
    static constexpr int kConfirmAnswers = 4;  // then taken as it is, whatever the answers
    static constexpr Moment kEnvelopeSpan = 10 * kNsPerSecond;

private:
    enum class State { Unknown, Assumed, Settling, Tracking };
    void StartSettling(Moment now, double frame);
    void StartTracking(Moment now);
    double Bandwidth(Moment now) const;
    // For a device that counts in blocks: keeps the answer, and the estimate, from the `latest`
    // answers kept, of the heard frame's distance from the line through `lineNow`.
    void Remember(Moment now, double heardFrame);
    double Envelope(Moment now, double lineNow, double block, int latest) const;

    // The answers' mean distance from the line, frames. It starts high, so that nothing is
    // taken for a step before the answers have been seen; the first second's answers then set
    // it, so that a device that runs dry in the first seconds is followed in a step rather than
    // taken for a rate.
    double noise_;
    const double nominalRate_;  // frames per ns
    double rate_;               // learned frames per ns
    double trustedRate_;        // the rate after kTrustedAfter of undisturbed tracking
    State state_ = State::Unknown;
    Moment anchorAt_ = 0;
    double anchorFrame_ = 0;
    double correction_ = 0;  // frames, spread over kSpread from the anchor
    Moment lastMeasurement_ = 0;
    Moment trackingSince_ = 0;
    int trackings_ = 0;  // placements of the line; later ones start from the known rate
    // Settling: deviations from the learned line through the first measurement.
    Moment settlingSince_ = 0;
    double settlingFrame_ = 0;
    double settlingSum_ = 0;
    double settlingSquares_ = 0;
    int settlingCount_ = 0;
    // Answers in a row off the line by more than the step threshold on one side.
    int offAnswers_ = 0;
    int offSign_ = 0;
    bool offAbruptly_ = false;
    double lastOff_ = 0;  // the last answer's distance from the line
    Moment offSince_ = 0;
    double offSum_ = 0;
    // The latest answers of a block-counting device, oldest first from answerHead_.
    struct Answer {
        Moment at;
        double frame;
    };
    Answer recent_[kEnvelopeAnswers] = {};
    int answerHead_ = 0;
    bool confirmed_ = true;
    int unconfirmedAnswers_ = 0;
    int answers_ = 0;
};

}  // namespace platform
