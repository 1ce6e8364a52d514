// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TapTempo.h"

#include <algorithm>
#include <cmath>

std::optional<int> TTapTempo::Tap(platform::Moment at) {
    // A pause, or a clock that went backwards, starts over.
    if (count_ > 0 && (at - taps_[count_ - 1] > kRestartAfter || at <= taps_[count_ - 1])) {
        count_ = 0;
    }
    if (count_ == kMaxTaps) {
        std::move(taps_.begin() + 1, taps_.end(), taps_.begin());
        --count_;
    }
    taps_[count_++] = at;
    if (count_ < 2) return std::nullopt;
    // The mean interval is the span over the intervals: only the first and last tap matter.
    const double interval = double(taps_[count_ - 1] - taps_[0]) / double(count_ - 1);
    const double tempo = 60.0 * double(platform::kNsPerSecond) / interval;
    return int(std::clamp(std::lround(tempo), long(kMinTempo), long(kMaxTempo)));
}
