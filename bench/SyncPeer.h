// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The benchmark's own peer in the player's Link session: it is there before the player joins, so
// the session starts at the scenario's tempo; it changes the tempo during the run as another
// program would; and it samples the session's timeline all along, as a timeline tells only its
// present tempo (SyncGrid.h puts the grid back together).
//
// All of the session's commands run on the peer's own thread, so a tempo change falls between a
// sample taken just before it and one just after.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "SyncGrid.h"
#include "platform/Clock.h"
#include "platform/LinkSession.h"

class SyncPeer {
  public:
    static constexpr platform::Moment kSampleStep = 5 * platform::kNsPerMs;

    // A session of one at `bpm`, bars of `quantum` beats; not yet on the network.
    SyncPeer(double bpm, double quantum, double reserveSeconds);
    ~SyncPeer();
    SyncPeer(const SyncPeer&) = delete;
    SyncPeer& operator=(const SyncPeer&) = delete;

    // Joins the network and starts sampling. Main thread.
    void Start();
    // Leaves and stops sampling. Main thread.
    void Stop();
    // Any thread.
    std::size_t Peers() const { return session_.Peers(); }
    // Sets the session's tempo to `bpm` once `at` has come. Any thread.
    void ChangeTempoAt(platform::Moment at, double bpm);

    struct Change {
        platform::Moment at;
        double bpm;
    };
    // After Stop.
    const std::vector<GridSample>& Samples() const { return samples_; }
    const std::vector<Change>& Changes() const { return changes_; }

  private:
    void Run();
    void Sample();

    platform::LinkSession session_;
    const double quantum_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::pair<platform::Moment, double>> pending_;  // under mutex_
    std::vector<GridSample> samples_;
    std::vector<Change> changes_;
};
