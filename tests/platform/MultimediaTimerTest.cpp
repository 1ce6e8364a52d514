// SPDX-License-Identifier: GPL-3.0-or-later
// Periodic events: deadlines on an exact grid, kills that wait or do not, promises to the sound
// output. Counts and moments are checked, never how promptly a thread woke.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MultimediaTimer.h"
#include "platform/ScheduleHorizon.h"
#include "tests/platform/WaitUntil.h"

namespace {

using platform::MultimediaTimer;
using platform::Moment;

using test_support::WaitUntil;

struct Recorder {
    std::mutex mutex;
    std::vector<Moment> moments;
    std::atomic<int> count{0};
    static void Callback(std::uint32_t, void* user) {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard lock(self->mutex);
        self->moments.push_back(platform::CurrentMoment());
        ++self->count;
    }
};

TEST(MultimediaTimer, EventsFollowTheExactGridFromTheOrigin) {
    Recorder recorder;
    // 10/3 ms: no whole number of nanoseconds either.
    const platform::ExactPeriod period{10'000'000, 3};
    const Moment origin = platform::Now();
    const std::uint32_t id =
        MultimediaTimer::SetEvent(3, 3, Recorder::Callback, &recorder, period, origin);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([&] { return recorder.count >= 6; }));
    MultimediaTimer::KillEvent(id);
    std::lock_guard lock(recorder.mutex);
    for (std::size_t k = 0; k < recorder.moments.size(); ++k) {
        const std::int64_t n = std::int64_t(k) + 1;
        EXPECT_EQ(recorder.moments[k], origin + n * period.numeratorNs / period.denominator)
            << "event " << n;
    }
}

TEST(MultimediaTimer, APeriodChangedInACallbackCountsFromThatCallbacksDeadline) {
    // What a tempo change at a bar line needs: the old grid up to the callback that asks, the
    // new one from its deadline on, with no gap and no restart from "now".
    struct Changer : Recorder {
        static void Callback(std::uint32_t id, void* user) {
            Recorder::Callback(id, user);
            auto* self = static_cast<Changer*>(user);
            if (self->count == 3) MultimediaTimer::ContinueWithPeriod({7'000'000, 1});
        }
    } recorder;
    const platform::ExactPeriod period{10'000'000, 3};
    const Moment origin = platform::Now();
    const std::uint32_t id =
        MultimediaTimer::SetEvent(3, 3, Changer::Callback, &recorder, period, origin);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([&] { return recorder.count >= 6; }));
    MultimediaTimer::KillEvent(id);
    std::lock_guard lock(recorder.mutex);
    const Moment third = origin + 3 * period.numeratorNs / period.denominator;
    for (std::size_t k = 0; k < recorder.moments.size(); ++k) {
        const std::int64_t n = std::int64_t(k) + 1;
        const Moment expected = n <= 3 ? origin + n * period.numeratorNs / period.denominator
                                       : third + (n - 3) * 7'000'000;
        EXPECT_EQ(recorder.moments[k], expected) << "event " << n;
    }
}

TEST(MultimediaTimer, TheGridHoldsAfterMonthsOfClicks) {
    // 208 bpm quadruple for 130 days: the click count times a minute's nanoseconds no longer
    // fits 64 bits. The timer catches up to now and must land on the same grid.
    Recorder recorder;
    const platform::ExactPeriod period{60'000'000'000, 832};
    const Moment started = platform::Now();
    const Moment origin = started - Moment(130) * 24 * 3600 * 1'000'000'000;
    const std::uint32_t id =
        MultimediaTimer::SetEvent(72, 1, Recorder::Callback, &recorder, period, origin);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([&] { return recorder.count >= 2; }));
    MultimediaTimer::KillEvent(id);
    std::lock_guard lock(recorder.mutex);
    for (const Moment moment : recorder.moments) {
        // The click number whose deadline this must be, and that deadline, in exact arithmetic.
        const __int128 scaled = __int128(moment - origin) * period.denominator;
        const __int128 k = (scaled + period.numeratorNs - 1) / period.numeratorNs;
        EXPECT_EQ(moment, origin + Moment(k * period.numeratorNs / period.denominator))
            << "off the grid";
        // Caught up: no deadline from before the start, however late this thread looks.
        EXPECT_GE(moment, started);
    }
}

TEST(MultimediaTimer, NoEventAfterKillReturns) {
    Recorder recorder;
    const std::uint32_t id = MultimediaTimer::SetEvent(1, 1, Recorder::Callback, &recorder);
    ASSERT_TRUE(WaitUntil([&] { return recorder.count >= 3; }));
    ASSERT_TRUE(MultimediaTimer::KillEvent(id));
    const int after = recorder.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.count, after);
    EXPECT_FALSE(MultimediaTimer::KillEvent(id)) << "a second kill finds nothing";
}

TEST(MultimediaTimer, AnEventCanKillItself) {
    struct Self {
        std::uint32_t id = 0;
        std::atomic<int> calls{0};
        std::atomic<bool> killed{false};
        static void Callback(std::uint32_t id, void* user) {
            auto* self = static_cast<Self*>(user);
            ++self->calls;
            self->killed = MultimediaTimer::KillEvent(id);
        }
    };
    static Self self;  // outlives the detached thread's last look at it
    self.id = MultimediaTimer::SetEvent(1, 1, Self::Callback, &self);
    ASSERT_TRUE(WaitUntil([&] { return self.killed.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(self.calls, 1);
}

TEST(MultimediaTimer, KillWaitsForTheRunningCallback) {
    struct Slow {
        std::atomic<bool> inside{false};
        std::atomic<bool> finished{false};
        static void Callback(std::uint32_t, void* user) {
            auto* self = static_cast<Slow*>(user);
            self->inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            self->finished = true;
        }
    } slow;
    const std::uint32_t id = MultimediaTimer::SetEvent(1, 1, Slow::Callback, &slow);
    ASSERT_TRUE(WaitUntil([&] { return slow.inside.load(); }));
    MultimediaTimer::KillEvent(id);
    EXPECT_TRUE(slow.finished) << "kill returned while the callback still ran";
}

TEST(MultimediaTimer, DelaysOutsideTheCapsCreateNoEvent) {
    Recorder recorder;
    const auto caps = MultimediaTimer::GetDevCaps();
    EXPECT_EQ(MultimediaTimer::SetEvent(caps.periodMin - 1, 1, Recorder::Callback, &recorder), 0u);
    EXPECT_EQ(MultimediaTimer::SetEvent(caps.periodMax + 1, 1, Recorder::Callback, &recorder), 0u);
}

TEST(MultimediaTimer, PromisesItsNextDeadlineToTheSoundOutputWhileRunning) {
    const Moment far = std::numeric_limits<Moment>::max();
    Recorder recorder;
    const Moment origin = platform::Now();
    const std::uint32_t id =
        MultimediaTimer::SetEvent(1000, 1000, Recorder::Callback, &recorder, std::nullopt, origin);
    ASSERT_TRUE(WaitUntil([&] { return platform::ScheduleHorizon::Earliest(far) != far; }));
    EXPECT_EQ(platform::ScheduleHorizon::Earliest(far), origin + 1000 * platform::kNsPerMs);
    MultimediaTimer::KillEvent(id);
    EXPECT_EQ(platform::ScheduleHorizon::Earliest(far), far);
}

}  // namespace
