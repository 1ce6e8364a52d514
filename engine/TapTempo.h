// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tap tempo: the tempo of a key tapped in time, from the mean interval of the last taps.
#include <array>
#include <cstddef>
#include <optional>

#include "platform/Clock.h"

class TTapTempo {
public:
    // At most this many taps count: a drummer's slip long ago no longer pulls the tempo.
    static constexpr std::size_t kMaxTaps = 8;
    // A longer pause starts a new tempo.
    static constexpr platform::Moment kRestartAfter = 2 * platform::kNsPerSecond;
    static constexpr int kMinTempo = 1;
    static constexpr int kMaxTempo = 208;

    // A tap at `at`. From the second tap on, the tempo of the last taps (rounded, clamped to
    // 1..208); nothing for a first tap. GUI thread.
    std::optional<int> Tap(platform::Moment at);
    // Forgets the taps. GUI thread.
    void Reset() { count_ = 0; }

private:
    std::array<platform::Moment, kMaxTaps> taps_{};
    std::size_t count_ = 0;  // taps kept, the newest at taps_[count_ - 1]
};
