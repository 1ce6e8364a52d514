// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PulseAudio server of the test's own, with one null sink, on a socket in a fresh folder: it
// can be killed and started again on the same socket, and its sink removed and added back, so a
// test can take the audio server or the device away from the sound layer. It is started and
// stopped by its pid only and never touches another server. Its sink's monitor is recorded, to
// hear what a listener would.
//
// A null sink with no client renders two seconds of silence ahead, and once a low-latency
// stream has joined it can no longer take that back, so the first sound is heard two seconds
// late (a sound card's sink rewinds its buffer instead). To time recovery as on a real device,
// the server opens the clients' socket only after the recording (a low-latency client on a
// socket of its own) has been running for that long.
#include <pulse/pulseaudio.h>
#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "tests/platform/WaitUntil.h"

namespace pulse_test {

// Records a sink's monitor and remembers when each block arrived. Test thread, except where
// the library's thread fills it.
class MonitorRecording {
  public:
    ~MonitorRecording() { Stop(); }
    bool Start(const std::string& server, const std::string& source);
    void Stop();

    // Samples recorded so far, from `from` on.
    std::vector<float> Samples(std::size_t from = 0) const;
    std::size_t Size() const;
    // When sample `index` left the sink, estimated from its block's arrival (an upper bound:
    // it ignores the monitor's own small latency).
    platform::Moment MomentOf(std::size_t index) const;

  private:
    static void OnRead(pa_stream* stream, std::size_t bytes, void* self);
    static void OnState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);

    struct Block {
        std::size_t end;  // index one past its last sample
        platform::Moment arrived;
    };

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<Block> blocks_;
};

// Test thread only.
class PrivatePulseServer {
  public:
    static constexpr int kRate = 48000;
    // How far a client-less null sink renders ahead, plus a margin.
    static constexpr platform::Moment kSinkBacklog = 2100 * platform::kNsPerMs;

    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // True when a pulseaudio binary is there to start.
    static bool Installed();

    // Starts the server and its monitor recording, then opens the clients' socket; returns
    // once clients are served. False when it exits or does not answer in time.
    bool Start();
    // SIGKILL, then reaps it: the server vanishes as in a crash.
    void Kill();
    // Takes the null sink away (a device unplugged) and brings it back, recording anew.
    bool RemoveSink();
    bool AddSink();

    // The first moment the clients' socket took a connection after the last Start.
    platform::Moment UpMoment() const { return up_; }
    // Value for PULSE_SERVER.
    std::string Address() const { return "unix:" + dir_ + "/native"; }
    const std::string& Dir() const { return dir_; }
    // The sink's monitor since the server (or the sink) last started.
    const MonitorRecording& Recording() const { return recording_; }

  private:
    std::string ControlAddress() const { return "unix:" + dir_ + "/control"; }
    bool Pactl(const std::vector<std::string>& args) const;

    std::string dir_;
    pid_t pid_ = -1;
    platform::Moment up_ = 0;
    MonitorRecording recording_;
};

// Waiting in the tests that use such a server. Only a hang on a loaded two-core machine runs
// into the patience.
constexpr platform::Moment kPatience = 20 * platform::kNsPerSecond;

inline void Pause(platform::Moment ns) { platform::SleepUntil(platform::Now() + ns); }
inline double Ms(platform::Moment ns) { return double(ns) / double(platform::kNsPerMs); }

using test_support::WaitUntil;

}  // namespace pulse_test
