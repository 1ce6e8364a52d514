// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clock.h"

#include <cerrno>
#include <ctime>

namespace platform {
namespace {
// Per thread, so a moment pinned on one thread never shows on another. ScopedMoment saves this
// pair and restores it, so nested pins unwind to the outer one.
thread_local bool tPinned = false;
thread_local Moment tPinnedAt = 0;
}  // namespace

Moment Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Moment(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

Moment CurrentMoment() { return tPinned ? tPinnedAt : Now(); }

bool MomentPinned() { return tPinned; }

ScopedMoment::ScopedMoment(Moment at) : hadPrevious_(tPinned), previous_(tPinnedAt) {
    tPinned = true;
    tPinnedAt = at;
}

ScopedMoment::~ScopedMoment() {
    tPinned = hadPrevious_;
    tPinnedAt = previous_;
}

void SleepUntil(Moment at) {
    timespec ts{};
    ts.tv_sec = at / kNsPerSecond;
    ts.tv_nsec = at % kNsPerSecond;
    // clock_nanosleep returns the error number itself rather than setting errno. An interrupted
    // sleep is restarted, and the absolute deadline keeps the retry from adding time.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace platform
