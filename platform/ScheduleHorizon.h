// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Promises from periodic timers to the sound output: "no request of mine will be meant for a
// moment before X". The output may then render ahead only as far as the earliest promise
// allows, so that a timer thread that wakes late still finds the samples of its click unwritten.
#include "platform/Clock.h"

namespace platform {

class ScheduleHorizon {
public:
    static constexpr int kNoSlot = -1;

    // Timer owner thread. Returns a slot, or kNoSlot when all are taken (then no promise is
    // made and late clicks may be placed late, nothing worse).
    static int Claim();
    // Timer owner thread; also the thread that releases a slot it claimed.
    static void Release(int slot);
    // The timer thread: its next request will be meant for `at` or later.
    static void Promise(int slot, Moment at);
    // Audio callback (lock-free, wait-free): the earliest promised moment, or `fallback`.
    static Moment Earliest(Moment fallback);
};

}  // namespace platform
