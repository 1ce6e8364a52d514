// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorRecorder.h"

#include <algorithm>
#include <cstring>

void MonitorRecorder::OnState(pa_context*, void* self) {
    // Only wakes Start's waiting loop, which reads the state again itself.
    pa_threaded_mainloop_signal(static_cast<MonitorRecorder*>(self)->loop_, 0);
}

void MonitorRecorder::OnStreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<MonitorRecorder*>(self)->loop_, 0);
}

bool MonitorRecorder::Start(const std::string& server, const std::string& source, int rate) {
    rate_ = rate;
    // Room for 1800 s of mono samples at `rate`.
    samples_.reserve(std::size_t(rate) * 1800);
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "bench-recorder");
    pa_context_set_state_callback(context_, OnState, this);
    if (pa_context_connect(context_, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    // Locking before the loop thread starts means no state signal can fire before Start is
    // waiting; each wait releases the lock while it sleeps.
    pa_threaded_mainloop_lock(loop_);
    pa_threaded_mainloop_start(loop_);
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
            pa_threaded_mainloop_unlock(loop_);
            return false;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, std::uint32_t(rate), 1};
    stream_ = pa_stream_new(context_, "bench monitor", &spec, nullptr);
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_read_callback(stream_, OnRead, this);
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    // rate / 200 frames is 5 ms: 48000 Hz gives 240 frames, 960 bytes.
    attr.fragsize = std::uint32_t(rate / 200) * sizeof(float);  // 5 ms
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE);
    bool ok = pa_stream_connect_record(stream_, source.c_str(), &attr, flags) == 0;
    while (ok && pa_stream_get_state(stream_) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
            ok = false;
        else
            pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_unlock(loop_);
    return ok;
}

void MonitorRecorder::OnRead(pa_stream* stream, std::size_t, void* self) {
    auto* recorder = static_cast<MonitorRecorder*>(self);
    // Read once per callback, so every estimate from this callback uses the same moment.
    const platform::Moment now = platform::Now();
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &data, &bytes) < 0) return;
        // An empty queue reports no bytes, and the loop stops without dropping.
        if (bytes == 0) break;
        pa_usec_t latency = 0;
        int negative = 0;
        const std::size_t before = recorder->samples_.size();
        const std::size_t frames = bytes / sizeof(float);
        if (data != nullptr) {
            const auto* f = static_cast<const float*>(data);
            recorder->samples_.insert(recorder->samples_.end(), f, f + frames);
        } else {
            // A hole is filled with silence so later sample indices still match time.
            recorder->samples_.resize(before + frames, 0.0f);  // a hole
        }
        // A record stream's latency is how long ago the sample at the read position (the
        // first one peeked) left the source.
        if (pa_stream_get_latency(stream, &latency, &negative) == 0 && !negative) {
            // The latency is in µs, hence ×1000. Subtracting the time the samples already held
            // span gives the moment of sample 0: with before = 48000 at 48000 Hz, that is one
            // second earlier.
            const platform::Moment firstMoment = now - platform::Moment(latency) * 1000;
            recorder->originEstimates_.push_back(
                firstMoment - platform::Moment(double(before) * 1e9 / recorder->rate_));
        }
        // Drop after each peek, so the next peek sees the following fragment.
        pa_stream_drop(stream);
    }
}

void MonitorRecorder::Stop() {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_ != nullptr) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    pa_threaded_mainloop_unlock(loop_);
    // The lock is released before the loop thread is stopped.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

platform::Moment MonitorRecorder::FirstSampleMoment() const {
    // 0 means no read ever yielded a usable latency.
    if (originEstimates_.empty()) return 0;
    std::vector<platform::Moment> sorted = originEstimates_;
    // The median of a copy damps reads whose latency was off; with an even count it takes the
    // upper middle, index 2 of 4.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return sorted[sorted.size() / 2];
}

std::size_t MonitorRecorder::Mark() {
    // OnRead appends on the loop thread with this lock held, so the size is read under it.
    pa_threaded_mainloop_lock(loop_);
    const std::size_t n = samples_.size();
    pa_threaded_mainloop_unlock(loop_);
    return n;
}
