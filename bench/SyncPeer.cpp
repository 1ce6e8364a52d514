// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyncPeer.h"

#include <algorithm>
#include <cstdint>

SyncPeer::SyncPeer(double bpm, double quantum, double reserveSeconds)
    : session_(bpm), quantum_(quantum) {
    // Room for one sample per kSampleStep over reserveSeconds, plus 64 for samples around changes:
    // 60 s gives 12064.
    samples_.reserve(
        std::size_t(reserveSeconds * double(platform::kNsPerSecond) / double(kSampleStep)) + 64);
}

// Stop joins the thread before the members it uses are destroyed.
SyncPeer::~SyncPeer() { Stop(); }

void SyncPeer::Start() {
    session_.Enable(true);
    // Cleared before the thread starts, so a Start after Stop samples again.
    stop_.store(false);
    thread_ = std::thread([this] { Run(); });
}

void SyncPeer::Stop() {
    // Without a running thread, Stop only takes the session off the network.
    if (thread_.joinable()) {
        stop_.store(true);
        thread_.join();
    }
    session_.Enable(false);
}

void SyncPeer::ChangeTempoAt(platform::Moment at, double bpm) {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back({at, bpm});
}

void SyncPeer::Sample() {
    // Tempo and beat come from two captures of the session's state; a change that a peer makes
    // in between would pair the beat of one grid with the tempo of another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double before = session_.Tempo();
        const platform::Moment at = platform::Now();
        const double beat = session_.BeatAt(at, quantum_);
        if (session_.Tempo() == before) {
            samples_.push_back({at, beat, before});
            return;
        }
    }
}

void SyncPeer::Run() {
    const platform::Moment start = platform::Now();
    for (std::int64_t step = 0; !stop_.load(std::memory_order_relaxed); ++step) {
        // The sleeps aim at fixed times counted from `start`, so a late wake does not delay the
        // steps after it.
        platform::SleepUntil(start + step * kSampleStep);
        Sample();
        std::vector<double> due;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const platform::Moment now = platform::Now();
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (it->first <= now) {
                    due.push_back(it->second);
                    it = pending_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Changes are applied outside the lock, so ChangeTempoAt never waits on the session. The
        // sample after each change pairs with the one taken just before the pending list was read.
        for (const double bpm : due) {
            const platform::Moment at = platform::Now();
            session_.SetTempo(bpm, at);
            changes_.push_back({at, bpm});
            Sample();
        }
    }
    // One last sample after the stop request, so the grid reaches the end of the run.
    Sample();
}
