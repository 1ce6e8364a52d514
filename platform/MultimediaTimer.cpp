// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MultimediaTimer.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/ScheduleHorizon.h"

namespace platform {
namespace {

constexpr std::uint32_t kPeriodMin = 1;
constexpr std::uint32_t kPeriodMax = 1'000'000;
// A thread that wakes this late is not catching up a stall but returning from a suspend; its
// missed clicks would only come out as a burst.
constexpr Moment kMaxCatchUp = kNsPerSecond;

std::mutex gPeriodsMutex;
std::map<std::uint32_t, int> gPeriods;
std::atomic<std::uint64_t> gSkipped{0};

struct Event {
    std::uint32_t id = 0;
    MultimediaTimer::Callback callback = nullptr;
    void* user = nullptr;
    ExactPeriod period;
    Moment origin = 0;
    int horizonSlot = ScheduleHorizon::kNoSlot;

    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;  // guarded by mutex
    std::thread thread;
};

std::mutex gEventsMutex;
std::map<std::uint32_t, std::shared_ptr<Event>> gEvents;
std::uint32_t gNextId = 1;

Moment DeadlineOf(const Event& e, std::int64_t k) {
    // k × numerator leaves 64 bits after about 1.5e8 clicks of a minute-long numerator (four
    // months at 832 clicks a minute), so the product is taken in 128 bits.
    return e.origin + Moment((__int128(k) * e.period.numeratorNs) / e.period.denominator);
}

void RaisePriority() {
    // Best effort: a real-time slot where the user may have one (rtkit, limits.conf); the
    // timing does not depend on it because sound placement uses the scheduled deadline.
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// A period change asked for by the running callback, taken up when it returns.
thread_local std::optional<ExactPeriod> tNextPeriod;

void Run(std::shared_ptr<Event> e) {
    pthread_setname_np(pthread_self(), "mm-timer");
    RaisePriority();
    std::int64_t k = 1;
    std::unique_lock lock(e->mutex);
    while (!e->stop) {
        Moment deadline = DeadlineOf(*e, k);
        const Moment now = Now();
        if (now - deadline > kMaxCatchUp) {
            const auto behind = std::int64_t((__int128(now - e->origin) * e->period.denominator) /
                                             e->period.numeratorNs);
            gSkipped.fetch_add(std::uint64_t(behind + 1 - k));
            k = behind + 1;
            deadline = DeadlineOf(*e, k);
        }
        ScheduleHorizon::Promise(e->horizonSlot, deadline);
        const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline));
        if (e->wake.wait_until(lock, until, [&] { return e->stop; })) break;
        lock.unlock();
        {
            ScopedMoment pinned(deadline);
            e->callback(e->id, e->user);
        }
        ++k;
        lock.lock();
        if (const std::optional<ExactPeriod> next = std::exchange(tNextPeriod, std::nullopt)) {
            e->origin = deadline;
            e->period = *next;
            k = 1;
        }
    }
}

thread_local std::uint32_t tRunningEvent = 0;

void RunWithId(std::shared_ptr<Event> e) {
    tRunningEvent = e->id;
    Run(std::move(e));
}

}  // namespace

MultimediaTimer::Caps MultimediaTimer::GetDevCaps() { return {kPeriodMin, kPeriodMax}; }

void MultimediaTimer::BeginPeriod(std::uint32_t periodMs) {
    std::lock_guard lock(gPeriodsMutex);
    ++gPeriods[periodMs];
}

void MultimediaTimer::EndPeriod(std::uint32_t periodMs) {
    std::lock_guard lock(gPeriodsMutex);
    --gPeriods[periodMs];
}

int MultimediaTimer::OutstandingPeriods(std::uint32_t periodMs) {
    std::lock_guard lock(gPeriodsMutex);
    auto it = gPeriods.find(periodMs);
    return it == gPeriods.end() ? 0 : it->second;
}

int MultimediaTimer::OutstandingPeriodsTotal() {
    std::lock_guard lock(gPeriodsMutex);
    int total = 0;
    for (const auto& [period, count] : gPeriods) total += count;
    return total;
}

std::uint32_t MultimediaTimer::SetEvent(std::uint32_t delayMs, std::uint32_t /*resolutionMs*/,
                                        Callback callback, void* user,
                                        std::optional<ExactPeriod> exact,
                                        std::optional<Moment> origin, std::uint32_t* idOut) {
    if (delayMs < kPeriodMin || delayMs > kPeriodMax || callback == nullptr) return 0;

    auto e = std::make_shared<Event>();
    e->callback = callback;
    e->user = user;
    e->period = ExactPeriod{Moment(delayMs) * kNsPerMs, 1};
    if (exact.has_value() && exact->numeratorNs > 0 && exact->denominator > 0) e->period = *exact;
    e->origin = origin.value_or(Now());
    e->horizonSlot = ScheduleHorizon::Claim();
    {
        std::lock_guard lock(gEventsMutex);
        e->id = gNextId++;
        if (gNextId == 0) gNextId = 1;
        gEvents[e->id] = e;
    }
    if (idOut != nullptr) *idOut = e->id;
    // The thread takes this lock before its first callback, so a callback that kills its own
    // event finds the thread handle in place.
    std::lock_guard lock(e->mutex);
    e->thread = std::thread(RunWithId, e);
    return e->id;
}

bool MultimediaTimer::KillEvent(std::uint32_t timerId) {
    std::shared_ptr<Event> e;
    {
        std::lock_guard lock(gEventsMutex);
        auto it = gEvents.find(timerId);
        if (it == gEvents.end()) return false;
        e = it->second;
        gEvents.erase(it);
    }
    {
        std::lock_guard lock(e->mutex);
        e->stop = true;
    }
    e->wake.notify_all();
    if (tRunningEvent == timerId) {
        // Called from its own callback: the thread ends when the callback returns.
        e->thread.detach();
    } else {
        e->thread.join();
    }
    ScheduleHorizon::Release(e->horizonSlot);
    return true;
}

void MultimediaTimer::ContinueWithPeriod(ExactPeriod period) {
    if (tRunningEvent == 0 || period.numeratorNs <= 0 || period.denominator <= 0) return;
    tNextPeriod = period;
}

std::uint64_t MultimediaTimer::SkippedDeadlines() { return gSkipped.load(); }

}  // namespace platform
