// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Time as the sound layer and the timer share it: nanoseconds on the monotonic clock.
#include <cstdint>

namespace platform {

using Moment = std::int64_t;  // ns on CLOCK_MONOTONIC

constexpr Moment kNsPerMs = 1'000'000;
constexpr Moment kNsPerSecond = 1'000'000'000;

// Any thread.
Moment Now();

// The moment that sound requests and indicator changes made on this thread are meant for:
// the scheduled deadline while a timer event runs, a moment a caller pinned with ScopedMoment,
// otherwise Now(). Any thread.
Moment CurrentMoment();
// Whether CurrentMoment() is pinned on this thread (a timer event or a ScopedMoment). Any thread.
bool MomentPinned();

// Pins CurrentMoment() of the calling thread for its lifetime, so that everything one click
// does (its sound, its lamps) refers to the same instant. Nests. Any thread.
class ScopedMoment {
public:
    explicit ScopedMoment(Moment at);
    ~ScopedMoment();
    ScopedMoment(const ScopedMoment&) = delete;
    ScopedMoment& operator=(const ScopedMoment&) = delete;

private:
    bool hadPrevious_;
    Moment previous_;
};

// Sleeps until the given moment (absolute, so repeated sleeps never drift). Any thread.
void SleepUntil(Moment at);

}  // namespace platform
