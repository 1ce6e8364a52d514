// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MMTimer10_D05.h"

#include <algorithm>
#include <utility>

using platform::MultimediaTimer;

namespace {
// Checks whether the exact period, rounded to the nearest whole millisecond, equals the interval.
// Example: 1,000,000,000 ns over 3 gives (1e9 + 1.5e6) / 3e6 = 333, so it matches an interval of
// 333.
bool RoundsTo(const platform::ExactPeriod& exact, std::uint32_t intervalMs) {
    const std::int64_t denominatorMs = exact.denominator * platform::kNsPerMs;
    return (exact.numeratorNs + denominatorMs / 2) / denominatorMs == std::int64_t(intervalMs);
}
}  // namespace

TMMTimer10::TMMTimer10() { StartTimer(); }

TMMTimer10::~TMMTimer10() { StopTimer(); }

std::uint32_t TMMTimer10::GetMinPeriod() const { return MultimediaTimer::GetDevCaps().periodMin; }

std::uint32_t TMMTimer10::GetMaxPeriod() const { return MultimediaTimer::GetDevCaps().periodMax; }

// The exact period counts only while it is positive and agrees with the interval. Once SetInterval
// moves the interval away, the period falls back to the whole interval.
platform::ExactPeriod TMMTimer10::EffectivePeriod() const {
    if (exact_ && exact_->numeratorNs > 0 && exact_->denominator > 0 && RoundsTo(*exact_, interval_)) {
        return *exact_;
    }
    return {std::int64_t(interval_) * platform::kNsPerMs, 1};
}

void TMMTimer10::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    if (value) {
        StartTimer();
    } else {
        StopTimer();
    }
}

void TMMTimer10::SetInterval(std::uint32_t value) {
    // The maximum is applied last, so it wins if the device reports a maximum below its minimum.
    value = std::max(value, GetMinPeriod());
    value = std::min(value, GetMaxPeriod());
    if (value == interval_) return;
    interval_ = value;
    // Restart does nothing while no event runs, so a stopped timer takes the new interval at its
    // next start.
    Restart();
}

void TMMTimer10::SetResolution(std::uint32_t value) {
    value = std::max(value, GetMinPeriod());
    // Resolution never exceeds the interval.
    value = std::min(value, interval_);
    if (value == resolution_) return;
    resolution_ = value;
    Restart();
}

void TMMTimer10::SetExactPeriod(std::optional<platform::ExactPeriod> value) {
    const platform::ExactPeriod before = EffectivePeriod();
    exact_ = value;
    const platform::ExactPeriod after = EffectivePeriod();
    // Compare as values: 600/2 and 300/1 are the same period.
    if (before.numeratorNs * after.denominator != after.numeratorNs * before.denominator) Restart();
}

void TMMTimer10::ContinueWith(platform::ExactPeriod period) {
    MultimediaTimer::ContinueWithPeriod(period);
}

void TMMTimer10::AdoptPeriod(std::uint32_t interval, platform::ExactPeriod exact) {
    // Stores the period without restarting; the running event goes on with its own until the next
    // start.
    interval_ = std::min(std::max(interval, GetMinPeriod()), GetMaxPeriod());
    exact_ = exact;
}

void TMMTimer10::Restart() {
    if (timerId_ == 0) return;
    StopTimer();
    StartTimer();
}

void TMMTimer10::StartTimer() {
    // A resolution of 0 means the interval itself is requested as the period.
    const std::uint32_t period = resolution_ != 0 ? resolution_ : interval_;
    MultimediaTimer::BeginPeriod(period);
    // Both are set before the event's thread starts: a handler may stop its own timer.
    beganPeriod_ = period;
    // The origin is used once; exchange clears it so a later restart does not reuse it.
    const std::optional<platform::Moment> origin = std::exchange(origin_, std::nullopt);
    const std::uint32_t id = MultimediaTimer::SetEvent(interval_, period, TimerCallback, this,
                                                       EffectivePeriod(), origin, &timerId_);
    if (id == 0) {
        // No event, so no stop will come to end this period request.
        timerId_ = 0;
        MultimediaTimer::EndPeriod(period);
    }
}

void TMMTimer10::StopTimer() {
    if (timerId_ == 0) return;
    MultimediaTimer::KillEvent(timerId_);
    // Ends the period that was begun, not the current resolution, which may have changed since.
    MultimediaTimer::EndPeriod(beganPeriod_);
    timerId_ = 0;
}

void TMMTimer10::TimerCallback(std::uint32_t, void* user) {
    // `user` is the `this` passed to SetEvent.
    static_cast<TMMTimer10*>(user)->DoTimer();
}

void TMMTimer10::DoTimer() {
    // Without a handler the tick is dropped.
    if (OnTimer) OnTimer(this);
}
