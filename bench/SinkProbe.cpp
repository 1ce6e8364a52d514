// SPDX-License-Identifier: GPL-3.0-or-later
#include "SinkProbe.h"

#include <chrono>

#include "ServerControl.h"

void SinkProbe::Start(const std::string& address, const std::string& sink) {
    stop_ = false;
    latencies_.clear();
    // The connection is opened on the probe thread and used by it alone, as ServerControl allows
    // just one thread at a time.
    thread_ = std::thread([this, address, sink] {
        ServerControl control(address);
        std::unique_lock lock(mutex_);
        while (!stop_) {
            // The lock is released during the query, which may take up to ServerControl's
            // time-out, so Stop can set `stop_` meanwhile.
            lock.unlock();
            const auto state = control.Sink(sink);
            lock.lock();
            if (state && state->running) latencies_.push_back(state->latencyMs);
            // The predicate makes Stop's notify end the nap at once; otherwise the next read comes
            // 500 ms later.
            wake_.wait_for(lock, std::chrono::milliseconds(500), [&] { return stop_; });
        }
    });
}

std::vector<double> SinkProbe::Stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // The copy is read after the join, so no thread writes it meanwhile.
    return latencies_;
}
