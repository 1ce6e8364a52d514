// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A periodic timer component: raises OnTimer every Interval milliseconds on the timer's own
// thread (not the GUI thread), through the platform's multimedia timer.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/MultimediaTimer.h"

class TMMTimer10 {
public:
    using TNotifyEvent = std::function<void(TMMTimer10* sender)>;

    // Starts at once with a 1000 ms period, as a new timer does. GUI thread.
    TMMTimer10();
    // Stops the timer, waiting for a running event unless called from it.
    virtual ~TMMTimer10();
    TMMTimer10(const TMMTimer10&) = delete;
    TMMTimer10& operator=(const TMMTimer10&) = delete;

    // Properties; all setters run on the GUI thread.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    std::uint32_t Interval() const { return interval_; }
    // Clamped to the device's range; a changed value restarts a running timer.
    void SetInterval(std::uint32_t value);
    std::uint32_t Resolution() const { return resolution_; }
    // Clamped to the device's minimum and to Interval; a changed value restarts a running timer.
    void SetResolution(std::uint32_t value);

    // The exact period that Interval rounds; while the two agree (the exact period rounds half
    // up to Interval) events follow the exact period, so a tempo whose beat is a fraction of a
    // millisecond keeps its grid. A change of the period in effect restarts a running timer.
    std::optional<platform::ExactPeriod> ExactPeriod() const { return exact_; }
    void SetExactPeriod(std::optional<platform::ExactPeriod> value);
    // The moment the next start counts its periods from (instead of the moment of the start),
    // so that a click fired by hand at that moment and the timer's events share one grid.
    // Used by the next start only.
    void SetOrigin(platform::Moment origin) { origin_ = origin; }

    // From OnTimer: the events after this one come `period` apart, counted from this event's
    // deadline, without a restart. Timer thread.
    void ContinueWith(platform::ExactPeriod period);
    // Takes `interval` and `exact` as the period in effect without restarting: for a running
    // timer whose events already follow them through ContinueWith. GUI thread.
    void AdoptPeriod(std::uint32_t interval, platform::ExactPeriod exact);

    // Raised on the timer thread. Set while the timer is stopped.
    TNotifyEvent OnTimer;

    // The device's period range, asked at every call. Any thread.
    std::uint32_t GetMinPeriod() const;
    std::uint32_t GetMaxPeriod() const;
    // Identifier of the running event, 0 when stopped. GUI thread.
    std::uint32_t TimerID() const { return timerId_; }
    // The period in effect while running, in ns as a fraction. GUI thread.
    platform::ExactPeriod EffectivePeriod() const;

protected:
    // Raises OnTimer when assigned. Timer thread.
    virtual void DoTimer();

private:
    static void TimerCallback(std::uint32_t timerId, void* user);
    void StartTimer();
    void StopTimer();
    void Restart();

    bool enabled_ = true;
    std::uint32_t interval_ = 1000;
    std::uint32_t resolution_ = 0;
    std::optional<platform::ExactPeriod> exact_;
    std::optional<platform::Moment> origin_;
    std::uint32_t timerId_ = 0;
    // The value handed to BeginPeriod by the running start, so that its EndPeriod matches even
    // when Interval or Resolution changed in between.
    std::uint32_t beganPeriod_ = 0;
};
