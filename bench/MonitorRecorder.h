// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records a sink's monitor through libpulse and remembers, for the recording's first sample, the
// moment it was rendered, so that onsets can be compared with moments of other processes.
#include <pulse/pulseaudio.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"

class MonitorRecorder {
public:
    ~MonitorRecorder() { Stop(); }
    bool Start(const std::string& server, const std::string& source, int rate);
    void Stop();

    // Number of samples recorded so far. Any thread.
    std::size_t Mark();
    // After Stop.
    const std::vector<float>& Samples() const { return samples_; }
    // Moment of sample 0, estimated as the median over all reads.
    platform::Moment FirstSampleMoment() const;

private:
    static void OnRead(pa_stream* stream, std::size_t bytes, void* self);
    static void OnState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    int rate_ = 48000;
    std::vector<float> samples_;
    std::vector<platform::Moment> originEstimates_;
};
