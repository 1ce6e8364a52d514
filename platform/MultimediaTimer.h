// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Periodic high-resolution events on a thread of their own, in the manner of a multimedia timer
// service: device caps, counted begin/end period requests, periodic events and their kill.
#include <cstdint>
#include <optional>

#include "platform/Clock.h"

namespace platform {

// A period as an exact fraction of nanoseconds (numerator / denominator), so that tempos whose
// beat is not a whole number of milliseconds keep their exact grid.
struct ExactPeriod {
    std::int64_t numeratorNs = 0;
    std::int64_t denominator = 1;
    friend bool operator==(const ExactPeriod&, const ExactPeriod&) = default;
};

class MultimediaTimer {
public:
    struct Caps {
        std::uint32_t periodMin;
        std::uint32_t periodMax;
    };
    // Runs on the timer's own thread, once per period.
    using Callback = void (*)(std::uint32_t timerId, void* user);

    // Any thread.
    static Caps GetDevCaps();

    // Resolution requests. Linux needs none, so they are only counted; tests check that every
    // begin is matched by an end with the same value. Any thread.
    static void BeginPeriod(std::uint32_t periodMs);
    static void EndPeriod(std::uint32_t periodMs);
    // Begins minus ends for one value / for all values. Any thread.
    static int OutstandingPeriods(std::uint32_t periodMs);
    static int OutstandingPeriodsTotal();

    // Starts a periodic event: the callback runs at origin + k × period (k = 1, 2, …) measured
    // from absolute deadlines, so it never drifts. The period is `exact` when given, otherwise
    // `delayMs`; the origin is `origin` when given, otherwise now. While the callback runs,
    // CurrentMoment() on the timer thread is the deadline it was scheduled for.
    // Returns the event's id, or 0 when the delay is outside the caps; `idOut`, when given,
    // receives the id before the event's thread starts, so a callback that reads it (to kill
    // its own event) finds it set. GUI thread (any thread that is not a timer thread of the
    // same event).
    static std::uint32_t SetEvent(std::uint32_t delayMs, std::uint32_t resolutionMs,
                                  Callback callback, void* user,
                                  std::optional<ExactPeriod> exact = std::nullopt,
                                  std::optional<Moment> origin = std::nullopt,
                                  std::uint32_t* idOut = nullptr);

    // Ends an event. Waits for a callback in progress, unless called from that callback (then it
    // returns at once and no further callback follows). Returns false for an unknown id.
    // Any thread.
    static bool KillEvent(std::uint32_t timerId);

    // From within a callback: the periods after this one are `period`, counted from the deadline
    // the callback runs for, so the next callback comes exactly `period` after it and the grid
    // changes without a gap or a step. Ignored outside a callback or for an empty period. The
    // timer thread of the running event.
    static void ContinueWithPeriod(ExactPeriod period);

    // Number of deadlines skipped because the thread woke more than a second late. Any thread.
    static std::uint64_t SkippedDeadlines();
};

}  // namespace platform
