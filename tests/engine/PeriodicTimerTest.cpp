// SPDX-License-Identifier: GPL-3.0-or-later
// The periodic timer component: clamping, restart rules, paired period requests, the exact
// period it follows, and its events. The machine running these tests may be busy, so events
// are only ever counted and ordered: waits for an event are generous, and a check that no event
// comes relies on events never coming early, not on them coming on time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "EngineFakes.h"
#include "engine/MMTimer10_D05.h"
#include "platform/MultimediaTimer.h"

namespace {

using namespace std::chrono_literals;
using platform::ExactPeriod;
using platform::MultimediaTimer;

constexpr std::int64_t kMs = platform::kNsPerMs;
constexpr std::uint32_t kHugeMs = std::numeric_limits<std::uint32_t>::max();
// Long enough for any stall of a shared machine; only a failing test waits this long.
constexpr auto kPatience = 10s;
// How long a test watches for an event that must not come.
constexpr auto kQuietSpell = 300ms;

// Counts timer events, from the timer thread, and lets the test thread wait for them.
class EventCounter {
public:
    // Time the handler spends between starting and counting, so that a stop can meet an event
    // in progress.
    std::chrono::milliseconds busy{0};

    void Record(TMMTimer10* sender) {
        {
            std::lock_guard lock(mutex_);
            ++entered_;
            changed_.notify_all();
        }
        if (busy.count() > 0) std::this_thread::sleep_for(busy);
        std::lock_guard lock(mutex_);
        ++count_;
        sender_ = sender;
        onTestThread_ = onTestThread_ || std::this_thread::get_id() == testThread_;
        changed_.notify_all();
    }
    bool WaitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return count_ >= count; });
    }
    // Waits until a handler has started and not yet finished.
    bool WaitForOneInProgress() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return entered_ > count_; });
    }
    int InProgress() const {
        std::lock_guard lock(mutex_);
        return entered_ - count_;
    }
    int Count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    TMMTimer10* LastSender() const {
        std::lock_guard lock(mutex_);
        return sender_;
    }
    bool SeenOnTestThread() const {
        std::lock_guard lock(mutex_);
        return onTestThread_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    int count_ = 0;
    TMMTimer10* sender_ = nullptr;
    bool onTestThread_ = false;
    const std::thread::id testThread_ = std::this_thread::get_id();
};

// A timer set up the way the main window sets up its own: switched off right after creation,
// handler assigned while stopped. Members are declared so that the timer goes before the
// counter its handler uses.
class PeriodicTimerTest : public ::testing::Test {
protected:
    PeriodicTimerTest() {
        timer.SetEnabled(false);
        timer.OnTimer = [this](TMMTimer10* sender) { events.Record(sender); };
    }

    const int periodsBefore = MultimediaTimer::OutstandingPeriodsTotal();
    EventCounter events;
    TMMTimer10 timer;
};

// Overrides DoTimer to see events that the default DoTimer passes to no handler.
class HandlerlessTimer : public TMMTimer10 {
public:
    // Stops before this class is gone, so no event reaches a half-destroyed timer.
    ~HandlerlessTimer() override { SetEnabled(false); }
    EventCounter events;

protected:
    void DoTimer() override {
        TMMTimer10::DoTimer();
        events.Record(this);
    }
};

TEST(PeriodicTimerLifetimeTest, NewTimerRunsAtOneSecondUntilDestroyed) {
    const int periodsBefore = MultimediaTimer::OutstandingPeriodsTotal();
    const int oneSecondBefore = MultimediaTimer::OutstandingPeriods(1000);
    {
        HandlerlessTimer timer;
        EXPECT_TRUE(timer.Enabled());
        EXPECT_EQ(timer.Interval(), 1000u);
        EXPECT_EQ(timer.Resolution(), 0u);
        EXPECT_NE(timer.TimerID(), 0u);
        EXPECT_EQ(MultimediaTimer::OutstandingPeriods(1000), oneSecondBefore + 1);
        // Without a handler the events pass silently.
        timer.SetInterval(20);
        EXPECT_TRUE(timer.events.WaitFor(3));
    }
    EXPECT_EQ(MultimediaTimer::OutstandingPeriods(1000), oneSecondBefore);
    EXPECT_EQ(MultimediaTimer::OutstandingPeriodsTotal(), periodsBefore);
}

TEST_F(PeriodicTimerTest, IntervalIsClampedToTheDeviceRange) {
    EXPECT_EQ(timer.GetMinPeriod(), 1u);
    EXPECT_EQ(timer.GetMaxPeriod(), 1'000'000u);
    const struct {
        std::uint32_t requested, expected;
    } cases[] = {
        {0, 1},
        {1, 1},
        {72, 72},
        {60000, 60000},
        {1'000'000, 1'000'000},
        {1'000'001, 1'000'000},
        {kHugeMs, 1'000'000},
    };
    for (const auto& c : cases) {
        timer.SetInterval(c.requested);
        EXPECT_EQ(timer.Interval(), c.expected) << "requested " << c.requested;
    }
    EXPECT_EQ(timer.TimerID(), 0u) << "setting the interval started a stopped timer";
}

TEST_F(PeriodicTimerTest, ResolutionIsClampedToTheDeviceMinimumAndToTheInterval) {
    ASSERT_EQ(timer.Interval(), 1000u);
    const struct {
        std::uint32_t requested, expected;
    } cases[] = {
        {20, 20}, {5000, 1000}, {0, 1}, {1, 1}, {1000, 1000}, {1001, 1000}, {kHugeMs, 1000},
    };
    for (const auto& c : cases) {
        timer.SetResolution(c.requested);
        EXPECT_EQ(timer.Resolution(), c.expected) << "requested " << c.requested;
    }

    // A shorter interval later leaves the resolution as it was.
    timer.SetResolution(20);
    timer.SetInterval(10);
    EXPECT_EQ(timer.Resolution(), 20u);
}

TEST_F(PeriodicTimerTest, OnlyAChangedValueRestartsARunningTimer) {
    using Setter = void (TMMTimer10::*)(std::uint32_t);
    const struct {
        const char* what;
        std::uint32_t interval, resolution;
        Setter set;
        std::uint32_t value;
        bool restarts;
    } cases[] = {
        {"same interval", 500, 0, &TMMTimer10::SetInterval, 500, false},
        {"other interval", 500, 0, &TMMTimer10::SetInterval, 501, true},
        {"interval clamped to the one it has", 1'000'000, 0, &TMMTimer10::SetInterval, kHugeMs,
         false},
        {"same resolution", 500, 20, &TMMTimer10::SetResolution, 20, false},
        {"other resolution", 500, 20, &TMMTimer10::SetResolution, 10, true},
        {"resolution clamped to the one it has", 500, 500, &TMMTimer10::SetResolution, 5000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        timer.SetInterval(c.interval);
        timer.SetResolution(c.resolution);
        timer.SetEnabled(true);
        const std::uint32_t before = timer.TimerID();
        ASSERT_NE(before, 0u);
        (timer.*c.set)(c.value);
        EXPECT_NE(timer.TimerID(), 0u);
        EXPECT_EQ(timer.TimerID() != before, c.restarts);
        timer.SetEnabled(false);
        EXPECT_EQ(MultimediaTimer::OutstandingPeriodsTotal(), periodsBefore);
    }
}

TEST_F(PeriodicTimerTest, EventsComeOnTheTimerThreadWithTheTimerAsSender) {
    timer.SetInterval(20);
    timer.SetEnabled(true);
    ASSERT_TRUE(events.WaitFor(3));
    EXPECT_EQ(events.LastSender(), &timer);
    EXPECT_FALSE(events.SeenOnTestThread());
}

// The handler uses the engine and the window's indicators, which may be gone right after the
// stop returns, so the stop must wait for a handler that is running.
TEST_F(PeriodicTimerTest, NoEventRunsOrComesAfterTheStopReturns) {
    events.busy = 20ms;
    timer.SetInterval(5);
    timer.SetEnabled(true);
    ASSERT_TRUE(events.WaitFor(3));
    ASSERT_TRUE(events.WaitForOneInProgress());

    timer.SetEnabled(false);
    EXPECT_EQ(events.InProgress(), 0) << "the stop returned while a handler was still running";
    const int atStop = events.Count();
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.TimerID(), 0u);
    std::this_thread::sleep_for(kQuietSpell);
    EXPECT_EQ(events.Count(), atStop);
    EXPECT_EQ(events.InProgress(), 0);
    EXPECT_EQ(MultimediaTimer::OutstandingPeriodsTotal(), periodsBefore);

    timer.SetEnabled(true);
    EXPECT_NE(timer.TimerID(), 0u);
    EXPECT_TRUE(events.WaitFor(atStop + 3)) << "did not run again after a stop";
}

// The window fires the first click itself when it starts the timer, and again after a tempo
// change restarts it; an early event would be a doubled click. Events may come late but never
// early, so a long interval must stay quiet for a short spell.
TEST_F(PeriodicTimerTest, NoEventBeforeAFullIntervalAfterAStartOrRestart) {
    timer.SetInterval(5000);
    timer.SetEnabled(true);
    std::this_thread::sleep_for(kQuietSpell);
    EXPECT_EQ(events.Count(), 0) << "first event came right at the start";

    timer.SetInterval(20);
    ASSERT_TRUE(events.WaitFor(3));
    timer.SetInterval(5000);
    const int atRestart = events.Count();
    std::this_thread::sleep_for(kQuietSpell);
    EXPECT_EQ(events.Count(), atRestart) << "the old period went on after the restart";
}

TEST_F(PeriodicTimerTest, FollowsTheExactPeriodOnlyWhileItRoundsToTheInterval) {
    const struct {
        const char* what;
        std::uint32_t interval;
        std::optional<ExactPeriod> exact;
        ExactPeriod expected;
    } cases[] = {
        {"192 bpm: 312.5 ms on 313", 313, ExactPeriod{60000 * kMs, 192}, {625 * kMs, 2}},
        {"quadruple at 208 bpm on 72", 72, ExactPeriod{60000 * kMs, 832}, {60000 * kMs, 832}},
        {"whole 500 ms", 500, ExactPeriod{60000 * kMs, 120}, {500 * kMs, 1}},
        {"312.5 ms rounds up, so not to 312", 312, ExactPeriod{60000 * kMs, 192}, {312 * kMs, 1}},
        {"stale 500 ms on 313", 313, ExactPeriod{500 * kMs, 1}, {313 * kMs, 1}},
        {"none", 313, std::nullopt, {313 * kMs, 1}},
        {"zero period", 313, ExactPeriod{0, 1}, {313 * kMs, 1}},
        {"zero denominator", 313, ExactPeriod{625 * kMs, 0}, {313 * kMs, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        timer.SetInterval(c.interval);
        timer.SetExactPeriod(c.exact);
        EXPECT_EQ(InLowestTerms(timer.EffectivePeriod()), InLowestTerms(c.expected));
        EXPECT_EQ(timer.Interval(), c.interval);
    }

    // A tempo change sets a new interval; until the new exact period comes, the old one is
    // stale.
    timer.SetInterval(313);
    timer.SetExactPeriod(ExactPeriod{60000 * kMs, 192});
    timer.SetInterval(500);
    EXPECT_EQ(InLowestTerms(timer.EffectivePeriod()), InLowestTerms(ExactPeriod{500 * kMs, 1}));
}

TEST_F(PeriodicTimerTest, ExactPeriodRestartsOnlyWhenThePeriodInEffectChanges) {
    const struct {
        const char* what;
        std::optional<ExactPeriod> exact;
        bool restarts;
    } steps[] = {
        {"312.5 ms replaces 313", ExactPeriod{60000 * kMs, 192}, true},
        {"312.5 ms written another way", ExactPeriod{625 * kMs, 2}, false},
        {"stale: back to 313", ExactPeriod{500 * kMs, 1}, true},
        {"none: still 313", std::nullopt, false},
        {"313 ms exactly", ExactPeriod{313 * kMs, 1}, false},
    };
    timer.SetInterval(313);
    timer.SetEnabled(true);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const std::uint32_t before = timer.TimerID();
        timer.SetExactPeriod(step.exact);
        EXPECT_NE(timer.TimerID(), 0u);
        EXPECT_EQ(timer.TimerID() != before, step.restarts);
    }
}

// The timer may be freed from its own handler (closing the window from a click); the stop must
// then not wait for the very event that is running.
// The handler also reads the timer's id, which must be set before the event's first call.
TEST(PeriodicTimerLifetimeTest, DestroyedFromItsOwnHandlerWithoutDeadlock) {
    const int periodsBefore = MultimediaTimer::OutstandingPeriodsTotal();
    std::atomic<int> calls{0};
    EventCounter deleted;
    auto* timer = new TMMTimer10;
    timer->SetEnabled(false);
    timer->SetInterval(10);
    timer->OnTimer = [&calls, &deleted](TMMTimer10* self) {
        // Deleting the timer destroys this handler too; take what is needed first.
        std::atomic<int>* callCount = &calls;
        EventCounter* done = &deleted;
        if (callCount->fetch_add(1) == 0) {
            delete self;
            done->Record(nullptr);
        }
    };
    timer->SetEnabled(true);

    ASSERT_TRUE(deleted.WaitFor(1)) << "the handler never returned from deleting its timer";
    std::this_thread::sleep_for(kQuietSpell);
    EXPECT_EQ(calls.load(), 1) << "events went on after the timer was destroyed";
    EXPECT_EQ(MultimediaTimer::OutstandingPeriodsTotal(), periodsBefore);
}

// Every period request a start makes is ended, with its own value, by the stop that follows,
// whatever changed in between.
struct PairingCase {
    const char* name;
    std::function<void(TMMTimer10&)> steps;
    std::uint32_t runningPeriod;             // the one request outstanding after the steps
    std::vector<std::uint32_t> periodsUsed;  // every value the steps may have requested
};

void PrintTo(const PairingCase& c, std::ostream* os) { *os << c.name; }

const PairingCase kPairings[] = {
    {"ConstructAndDestroy", [](TMMTimer10&) {}, 1000, {1000}},
    {"StopAndStartWithResolution20",
     [](TMMTimer10& t) {
         t.SetEnabled(false);
         t.SetResolution(20);
         t.SetEnabled(true);
         t.SetEnabled(false);
         t.SetEnabled(true);
     },
     20,
     {1000, 20}},
    {"EnabledAgainWhileRunning",
     [](TMMTimer10& t) {
         t.SetEnabled(true);
         t.SetEnabled(true);
     },
     1000,
     {1000}},
    {"IntervalChangesWhileRunningWithResolution0",
     [](TMMTimer10& t) {
         t.SetInterval(500);
         t.SetInterval(250);
         t.SetInterval(313);
     },
     313,
     {1000, 500, 250, 313}},
    {"ResolutionChangesWhileRunning",
     [](TMMTimer10& t) {
         t.SetResolution(20);
         t.SetResolution(10);
         t.SetResolution(0);
     },
     1,
     {1000, 20, 10, 1}},
    {"IntervalChangesWhileRunningWithResolution20",
     [](TMMTimer10& t) {
         t.SetResolution(20);
         t.SetInterval(10);
         t.SetInterval(500);
     },
     20,
     {1000, 20, 10, 500}},
    {"ExactPeriodChangesWhileRunning",
     [](TMMTimer10& t) {
         t.SetInterval(313);
         t.SetExactPeriod(ExactPeriod{60000 * kMs, 192});
         t.SetExactPeriod(std::nullopt);
     },
     313,
     {1000, 313}},
    {"ChangesWhileStopped",
     [](TMMTimer10& t) {
         t.SetEnabled(false);
         t.SetInterval(250);
         t.SetResolution(0);
         t.SetEnabled(true);
     },
     1,
     {1000, 250, 1}},
};

class PeriodPairingTest : public ::testing::TestWithParam<PairingCase> {};

TEST_P(PeriodPairingTest, EveryBeginIsEndedWithTheSameValue) {
    const PairingCase& c = GetParam();
    const int totalBefore = MultimediaTimer::OutstandingPeriodsTotal();
    std::map<std::uint32_t, int> before;
    for (std::uint32_t period : c.periodsUsed) {
        before[period] = MultimediaTimer::OutstandingPeriods(period);
    }
    {
        TMMTimer10 timer;
        c.steps(timer);
        ASSERT_NE(timer.TimerID(), 0u);
        EXPECT_EQ(MultimediaTimer::OutstandingPeriodsTotal(), totalBefore + 1);
        EXPECT_EQ(MultimediaTimer::OutstandingPeriods(c.runningPeriod),
                  before[c.runningPeriod] + 1);
    }
    for (const auto& [period, count] : before) {
        EXPECT_EQ(MultimediaTimer::OutstandingPeriods(period), count) << "period " << period;
    }
    EXPECT_EQ(MultimediaTimer::OutstandingPeriodsTotal(), totalBefore);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PeriodPairingTest, ::testing::ValuesIn(kPairings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
