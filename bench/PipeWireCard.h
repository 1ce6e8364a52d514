// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drifting card for PipeWire: a sink node of our own that drives its graph, the way a real
// card's ALSA node does.
//
// Why not a pipe sink: pipewire-pulse's module-pipe-sink is PipeWire's pipe tunnel in sink mode,
// a follower node. The graph's driver (a system-clock timer) schedules it, and it writes every
// quantum into the FIFO, dropping what does not fit. Drained at a rate off the system clock,
// the FIFO runs dry (card fast) or overflows (card slow) while the sink's timing stays on the
// system clock; its latency reads 0. The benchmark measured exactly that (`--card pipe`).
//
// Cycle model, with Q the graph's quantum (clock.duration) and p the card's frame at a cycle's
// start:
//   - at t(p) (DriftingCard's clock) the card thread publishes the clock of the cycle,
//       position = p, nsec = t(p), next_nsec = t(p + Q), rate_diff = 1 + ppm·10⁻⁶, delay = Q,
//     and triggers the graph;
//   - the quantum the graph then delivers is played from frame p + Q on: while it is made the
//     card still plays the previous one, so one quantum is queued in the card (delay = Q).
// A cycle the graph delivers late or short is recorded as silence where it was due.
#include <pipewire/pipewire.h>
#include <spa/node/io.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "DriftingCard.h"

class PipeWireCard : public DriftingCard {
public:
    ~PipeWireCard() override { Stop(); }
    // Connects to the PipeWire server in `runtimeDir` and creates the sink node `name`; true
    // once it is there. Main thread.
    bool Create(const std::string& runtimeDir, const std::string& name, int rate, double ppm,
                double reserveSeconds);
    void Start() override;
    void Stop() override;
    std::string Describe() const override;
    std::string Summary() const override;

private:
    static void OnProcess(void* self);
    static void OnIoChanged(void* self, std::uint32_t id, void* area, std::uint32_t size);
    static void OnStateChanged(void* self, pw_stream_state old, pw_stream_state state,
                               const char* error);
    void Run();

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    std::atomic<spa_io_position*> position_{nullptr};
    std::atomic<bool> streaming_{false};
    int rate_ = 48000;
    std::atomic<std::uint32_t> quantum_{0};  // the last cycle's, for the report
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // The card frame of the cycle last triggered; the data thread places its quantum after it.
    std::atomic<std::int64_t> cycleFrame_{-1};
    std::atomic<std::int64_t> cycleFrames_{0};
    std::int64_t writtenTo_ = 0;  // data thread: the recording is filled up to here
    // Cycles whose quantum came after the card was due to play it.
    std::atomic<std::uint64_t> lateCycles_{0};
    // Data thread: how long after each cycle's start its quantum arrived.
    std::vector<platform::Moment> graphTimes_;
};
