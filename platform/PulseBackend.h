// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Output through the PulseAudio protocol (PulseAudio itself, or PipeWire's pulse server). The
// stream is written from a mainloop timer rather than when the server asks, so that the mixer,
// not the server, decides how far ahead the samples are final.
//
// When the server goes away (killed, restarted) or the stream's sink does (unplugged), the
// output keeps running without it: the mixer goes on rendering on the clock into nothing, so
// requests are still taken and placed, beeps still end on time, and the latency stays what it
// was. Meanwhile the server and a sink are sought again every few hundred milliseconds; once a
// new stream plays, the mixer's frame mapping is anchored on it afresh and sound resumes
// where the clock has got to.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/AudioBackend.h"

namespace platform {

class PulseBackend : public AudioBackend {
public:
    PulseBackend() = default;
    ~PulseBackend() override;

    bool Open() override;
    int Rate() const override { return rate_; }
    Moment Latency() const override;
    void Start(SoundMixer& mixer) override;
    void Close() override;
    std::string Name() const override { return "pulse"; }
    void Wake() override;
    void WaitHeard(Moment moment, Moment deadline) override;

    std::uint64_t Underruns() const override { return underruns_.load(); }
    bool Connected() const override { return playing_.load(); }
    std::uint64_t Recoveries() const override { return recoveries_.load(); }

private:
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnTiming(pa_stream* stream, int success, void* self);
    static void OnTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                       void* self);
    static void OnWakeFd(pa_mainloop_api* api, pa_io_event* event, int fd,
                         pa_io_event_flags_t flags, void* self);
    static void OnTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                          void* self);

    // Mainloop thread, mainloop locked, from here on.
    // Creates a context and starts connecting it; false when none could be created.
    bool NewContext();
    // Keeps the output going whatever the server does: plays to the stream while there is
    // one, otherwise runs the mixer on the clock and looks for the server and its sink again.
    // Returns how long it may sleep.
    pa_usec_t Service();
    // Creates the playback stream and starts connecting it.
    void ConnectStream();
    // The stream is ready: the mixer's frame mapping starts over on it, and it is filled and
    // started.
    void StartStream();
    // The stream failed (its sink or the server went away): drops it.
    void LoseStream();
    // Renders, unheard, what a device would have played by `now`.
    void FreeRun(Moment now);
    // True while a new stream's clock is still being learned (timing is asked for more often).
    bool Acquiring() const;
    // Timing answer: how many frames the heard position (read position less the sink's
    // latency) moves at a time (0: it counts continuously), learned from the steps between
    // answers.
    double CountingBlock(std::int64_t heardFrame);
    // What CountingBlock has learned so far. Pulse thread.
    double Block() const;
    // Asks the tick to run as soon as the mainloop is free.
    void Poke();
    // Renders and writes what the mixer allows; returns how long the stream can then go
    // without writing.
    pa_usec_t Pump();
    // GUI thread, mainloop locked: waits until `done` or the open time-out.
    template <typename Done>
    bool WaitFor(Done done);

    pa_threaded_mainloop* loop_ = nullptr;
    // Once opened, always a context (a failed one is kept until its replacement exists), so the
    // timers, which restart through it, always have one.
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* tick_ = nullptr;
    pa_io_event* wakeEvent_ = nullptr;
    int wakeFd_ = -1;  // written by request threads, read by the mainloop
    bool timedOut_ = false;
    bool serverInfoDone_ = false;
    int rate_ = 48000;
    SoundMixer* mixer_ = nullptr;
    std::int64_t marginFrames_ = 0;
    std::int64_t maxAheadFrames_ = 0;
    std::int64_t sinkPeakFrames_ = 0;
    int ticksSinceTiming_ = 0;
    pa_usec_t streamStarted_ = 0;
    // The mixer's write position at the current stream's frame 0.
    std::int64_t streamBase_ = 0;
    std::int64_t lastReadFrame_ = 0;
    std::int64_t readGcd_ = 0;
    int readSteps_ = 0;
    bool streaming_ = false;  // the stream is started and written to
    bool everStreamed_ = false;
    pa_usec_t nextContextTry_ = 0;
    pa_usec_t nextStreamTry_ = 0;
    std::vector<float> scratch_;  // where free-running renders go
    std::atomic<bool> playing_{false};
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> recoveries_{0};
};

}  // namespace platform
