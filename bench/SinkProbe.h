// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a sink's latency twice a second from a thread of its own while a run plays, so the
// report can say how much the sink held (a pipe sink's latency is what sits in its FIFO).
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SinkProbe {
public:
    ~SinkProbe() { Stop(); }
    // Main thread.
    void Start(const std::string& address, const std::string& sink);
    // Main thread. Returns the latencies (ms) read while a stream played on the sink.
    std::vector<double> Stop();

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<double> latencies_;
};
