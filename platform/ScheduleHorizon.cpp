// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ScheduleHorizon.h"

#include <array>
#include <atomic>
#include <limits>

namespace platform {
namespace {
// Marks a slot with no promise; as the largest Moment it can never lower the minimum Earliest
// takes.
constexpr Moment kNone = std::numeric_limits<Moment>::max();
constexpr int kSlots = 16;

struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<Moment> promise{kNone};
};
std::array<Slot, kSlots> gSlots;
}  // namespace

int ScheduleHorizon::Claim() {
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        // The compare-exchange lets only one of two racing threads take a free slot.
        if (gSlots[i].taken.compare_exchange_strong(expected, true)) {
            gSlots[i].promise.store(kNone);
            return i;
        }
    }
    return kNoSlot;
}

void ScheduleHorizon::Release(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    // Clearing the promise before freeing the slot means a released timer stops holding the output
    // back at once.
    gSlots[slot].promise.store(kNone);
    gSlots[slot].taken.store(false);
}

void ScheduleHorizon::Promise(int slot, Moment at) {
    if (slot < 0 || slot >= kSlots) return;
    gSlots[slot].promise.store(at, std::memory_order_release);
}

Moment ScheduleHorizon::Earliest(Moment fallback) {
    Moment earliest = fallback;
    // Free slots hold kNone, so scanning all of them is harmless: promises 5 and 3 with fallback 4
    // give 3.
    for (const Slot& s : gSlots) {
        const Moment m = s.promise.load(std::memory_order_acquire);
        if (m < earliest) earliest = m;
    }
    return earliest;
}

}  // namespace platform
