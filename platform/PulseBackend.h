#pragma once
// Output through the PulseAudio protocol (PulseAudio itself, or PipeWire's pulse server). The
// stream is written from a mainloop timer rather than when the server asks, so that the mixer,
// not the server, decides how far ahead the samples are final.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdint>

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

    std::uint64_t Underruns() const override { return underruns_.load(); }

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

    // Mainloop thread (the audio callback): renders and writes what the mixer allows; returns
    // how long the stream can then go without writing.
    pa_usec_t Pump();
    // GUI thread, mainloop locked: waits until `done` or the open time-out.
    template <typename Done>
    bool WaitFor(Done done);

    pa_threaded_mainloop* loop_ = nullptr;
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
    std::atomic<std::uint64_t> underruns_{0};
};

}  // namespace platform
