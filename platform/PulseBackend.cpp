// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PulseBackend.h"

#include <algorithm>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <numeric>

#include "platform/SoundMixer.h"

namespace platform {
namespace {
// Moment-to-listener delay. Timer threads on busy machines wake up to ~150 ms late; the samples
// of a click stay unwritten until its request arrives or until the queue would run dry, so this
// is also how late a request may come without moving its click.
constexpr Moment kLatency = 200 * kNsPerMs;
// The server's queue never drops below this, whatever a late timer holds back: the writer
// wakes in time to top it up.
constexpr Moment kMargin = 50 * kNsPerMs;
constexpr Moment kHeadroom = 50 * kNsPerMs;
// Asked of the server as the stream's whole latency; with it the sink keeps only a few
// milliseconds of its own, and the rest of kLatency is queue that the mixer still controls.
constexpr Moment kServerTarget = 60 * kNsPerMs;
// The stream is written from this timer rather than on the server's requests: the server would
// ask only for its small target, while the mixer keeps a whole latency queued. Each wake-up
// costs more than the work it does, so they are rare: every tick, sooner when a held-back
// queue needs topping up, and whenever a request arrives.
constexpr pa_usec_t kTickUsec = 100000;
constexpr pa_usec_t kMinTickUsec = 2000;
// The stream clock averages positions over seconds, so a few a second are plenty; a server
// that counts in blocks is asked every tick, as the envelope of its answers needs many.
constexpr int kTicksPerTimingUpdate = 2;
// While a new stream's clock is being learned, the server is asked where it plays every
// kAcquireTickUsec instead: the loop's first seconds average more answers, so the first clicks
// after a start sit closer to the card's grid. Costs a wake-up every 40 ms for those seconds.
constexpr pa_usec_t kAcquireUsec = 15 * PA_USEC_PER_SEC;
constexpr pa_usec_t kAcquireTickUsec = 40000;
constexpr pa_usec_t kOpenTimeoutUsec = 3 * PA_USEC_PER_SEC;
// While the server or its sink is gone, it is sought again this often: sound returns within
// this much of the server answering, and a retry (a new connection, a client configuration
// read) costs little at this rate.
constexpr pa_usec_t kRetryUsec = 200000;
constexpr std::size_t kScratchFrames = 4096;
// A read position that moved only in multiples of kMinBlock frames over kBlockSteps answers is
// counted in blocks.
constexpr std::int64_t kMinBlock = 64;
constexpr int kBlockSteps = 4;
constexpr std::size_t kFrameBytes = sizeof(float);
}  // namespace

PulseBackend::~PulseBackend() { Close(); }

Moment PulseBackend::Latency() const { return kLatency; }

// A failure is handled by the tick rather than here: the library still holds the failing
// object while it reports the change.
void PulseBackend::OnContextState(pa_context*, void* self) {
    auto* backend = static_cast<PulseBackend*>(self);
    backend->Poke();
    pa_threaded_mainloop_signal(backend->loop_, 0);
}

void PulseBackend::OnStreamState(pa_stream*, void* self) {
    auto* backend = static_cast<PulseBackend*>(self);
    backend->Poke();
    pa_threaded_mainloop_signal(backend->loop_, 0);
}

void PulseBackend::Poke() {
    if (tick_ != nullptr) pa_context_rttime_restart(context_, tick_, pa_rtclock_now());
}

namespace {
bool UsableRate(std::uint32_t rate) { return rate >= 8000 && rate <= 192000; }
}  // namespace

void PulseBackend::OnServerInfo(pa_context* context, const pa_server_info* info, void* self) {
    auto* backend = static_cast<PulseBackend*>(self);
    if (info != nullptr && UsableRate(info->sample_spec.rate)) {
        backend->rate_ = int(info->sample_spec.rate);
    }
    // The default sink's own rate beats the server's default: streaming at it spares the
    // server a resampler, whose filter would smear the click's onset.
    pa_operation* op = nullptr;
    if (info != nullptr && info->default_sink_name != nullptr) {
        op = pa_context_get_sink_info_by_name(context, info->default_sink_name, OnSinkInfo, self);
    }
    if (op != nullptr) {
        pa_operation_unref(op);
        return;
    }
    backend->serverInfoDone_ = true;
    pa_threaded_mainloop_signal(backend->loop_, 0);
}

void PulseBackend::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* backend = static_cast<PulseBackend*>(self);
    if (eol == 0 && info != nullptr && UsableRate(info->sample_spec.rate)) {
        backend->rate_ = int(info->sample_spec.rate);
    }
    if (eol != 0) {
        backend->serverInfoDone_ = true;
        pa_threaded_mainloop_signal(backend->loop_, 0);
    }
}

void PulseBackend::OnTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* backend = static_cast<PulseBackend*>(self);
    backend->timedOut_ = true;
    pa_threaded_mainloop_signal(backend->loop_, 0);
}

template <typename Done>
bool PulseBackend::WaitFor(Done done) {
    timedOut_ = false;
    pa_time_event* timeout =
        pa_context_rttime_new(context_, pa_rtclock_now() + kOpenTimeoutUsec, OnTimeout, this);
    bool ok = true;
    while (!done()) {
        if (timedOut_) {
            ok = false;
            break;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_get_api(loop_)->time_free(timeout);
    return ok;
}

bool PulseBackend::NewContext() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "ZumbiraMetronome");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "zumbira-metronome");
    pa_context* context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_),
                                                       "ZumbiraMetronome", props);
    pa_proplist_free(props);
    if (context == nullptr) return false;
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = context;
    pa_context_set_state_callback(context_, OnContextState, this);
    // No autospawn: without a server we fall back to SDL (or, once running, wait for one)
    // instead of starting a daemon. A failed connect leaves the context failed, which the
    // state checks handle like a later failure.
    pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    return true;
}

bool PulseBackend::Open() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return false;
    pa_threaded_mainloop_set_name(loop_, "sound-output");
    if (!NewContext()) {
        Close();
        return false;
    }
    pa_threaded_mainloop_lock(loop_);
    if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_unlock(loop_);
        Close();
        return false;
    }
    bool ok = WaitFor([&] {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (!PA_CONTEXT_IS_GOOD(state)) timedOut_ = true;
        return state == PA_CONTEXT_READY;
    });
    if (ok) {
        pa_operation* op = pa_context_get_server_info(context_, OnServerInfo, this);
        ok = op != nullptr && WaitFor([&] { return serverInfoDone_; });
        if (op != nullptr) pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!ok) Close();
    return ok;
}

void PulseBackend::Start(SoundMixer& mixer) {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    mixer_ = &mixer;
    const auto framesOf = [&](Moment ns) { return std::int64_t(ns * rate_ / kNsPerSecond); };
    maxAheadFrames_ = framesOf(kLatency + kHeadroom);
    marginFrames_ = framesOf(kMargin);
    scratch_.resize(kScratchFrames);
    tick_ = pa_context_rttime_new(context_, pa_rtclock_now() + kTickUsec, OnTick, this);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        wakeEvent_ = pa_threaded_mainloop_get_api(loop_)->io_new(
            pa_threaded_mainloop_get_api(loop_), wakeFd_, PA_IO_EVENT_INPUT, OnWakeFd, this);
    }
    ConnectStream();
    // The first clicks should find the stream playing. Should the server vanish meanwhile,
    // the tick carries on without it.
    // The tick runs while this waits, and drops the stream if the server dies meanwhile.
    if (stream_ != nullptr) {
        WaitFor([&] {
            return stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_CREATING;
        });
    }
    Service();
    // Nor should they wait for the server to say where the stream plays: a sound requested
    // before that is placed once it is known, and is late if that takes longer than the latency.
    if (streaming_) WaitFor([&] { return !streaming_ || !mixer_->Holding(); });
    pa_threaded_mainloop_unlock(loop_);
}

void PulseBackend::ConnectStream() {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, std::uint32_t(rate_), 1};
    stream_ = pa_stream_new(context_, "Metronome clicks", &spec, nullptr);
    if (stream_ == nullptr) {
        nextStreamTry_ = pa_rtclock_now() + kRetryUsec;
        return;
    }
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    const auto bytesOf = [&](Moment ns) {
        return std::uint32_t(ns * rate_ / kNsPerSecond) * std::uint32_t(kFrameBytes);
    };
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = bytesOf(kServerTarget);
    // No pre-buffering: the stream never pauses on an underrun, so its clock (and with it
    // the mapping from moments to samples) keeps running.
    attr.prebuf = 0;
    attr.minreq = bytesOf(40 * kNsPerMs);
    attr.fragsize = std::uint32_t(-1);
    // Timing is asked for by the tick, once in a while: automatic updates would follow
    // every write, each a round trip that wakes this thread again.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        LoseStream();
    }
}

void PulseBackend::StartStream() {
    // After an outage the mixer is brought up to the listener's position first, so the new
    // stream continues the timeline rather than replaying what nobody heard.
    FreeRun(Now());
    mixer_->Restart(/*awaitTiming=*/true);
    streamBase_ = mixer_->WritePosition();
    sinkPeakFrames_ = 0;
    ticksSinceTiming_ = 0;
    streamStarted_ = pa_rtclock_now();
    streaming_ = true;
    playing_.store(true);
    if (everStreamed_) recoveries_.fetch_add(1);
    everStreamed_ = true;
    // Without pre-buffering the server never starts the stream by itself: fill it, then
    // start it, so the first frame written is heard about one latency from now.
    Pump();
    pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr);
    if (op != nullptr) pa_operation_unref(op);
    // Until the server says where the new stream plays, the mixer writes only a little silence;
    // the answer comes one round trip after the start.
    op = pa_stream_update_timing_info(stream_, OnTiming, this);
    if (op != nullptr) pa_operation_unref(op);
}

void PulseBackend::LoseStream() {
    if (stream_ != nullptr) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    streaming_ = false;
    playing_.store(false);
    if (mixer_ != nullptr) mixer_->StopHolding();
    nextStreamTry_ = pa_rtclock_now() + kRetryUsec;
}

void PulseBackend::FreeRun(Moment now) {
    // With no device timing, what is written counts as heard when written; otherwise the last
    // stream's mapping goes on at the nominal rate.
    mixer_->Measure(now, std::nullopt);
    std::int64_t due = -std::llround(mixer_->FramesAhead(now));
    while (due > 0) {
        const auto frames = std::size_t(std::min(due, std::int64_t(scratch_.size())));
        mixer_->Render(scratch_.data(), frames, frames, now);
        due -= std::int64_t(frames);
    }
}

pa_usec_t PulseBackend::Service() {
    if (mixer_ == nullptr) return kTickUsec;
    if (stream_ != nullptr && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) LoseStream();
    if (stream_ != nullptr && !streaming_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
        StartStream();
    }
    if (streaming_) return Pump();

    // Nothing plays: look for the server or a sink again when the next try is due (a context
    // or stream on its way reports by itself), and meanwhile run the mixer on the clock.
    const pa_usec_t now = pa_rtclock_now();
    pa_usec_t nextTry = now + kTickUsec;
    if (stream_ == nullptr) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) {
            if (now >= nextStreamTry_) ConnectStream();
            nextTry = nextStreamTry_;
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            if (now >= nextContextTry_) {
                nextContextTry_ = now + kRetryUsec;
                NewContext();
            }
            nextTry = nextContextTry_;
        }
    }
    FreeRun(Now());
    return nextTry > now ? std::min(nextTry - now, kTickUsec) : kTickUsec;
}

void PulseBackend::OnTick(pa_mainloop_api*, pa_time_event* event, const struct timeval*,
                          void* self) {
    auto* backend = static_cast<PulseBackend*>(self);
    const bool acquiring = backend->Acquiring();
    if (backend->streaming_ &&
        (acquiring || backend->Block() > 0 ||
         ++backend->ticksSinceTiming_ >= kTicksPerTimingUpdate)) {
        backend->ticksSinceTiming_ = 0;
        pa_operation* op = pa_stream_update_timing_info(backend->stream_, OnTiming, backend);
        if (op != nullptr) pa_operation_unref(op);
    }
    const pa_usec_t next =
        std::clamp(backend->Service(), kMinTickUsec, acquiring ? kAcquireTickUsec : kTickUsec);
    pa_context_rttime_restart(backend->context_, event, pa_rtclock_now() + next);
}

void PulseBackend::OnTiming(pa_stream* stream, int success, void* self) {
    auto* backend = static_cast<PulseBackend*>(self);
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    // An answer about a stream that has since been lost is stale.
    if (success == 0 || timing == nullptr || timing->read_index_corrupt ||
        backend->mixer_ == nullptr || stream != backend->stream_ || !backend->streaming_) {
        return;
    }
    // The position is taken from the fresh answer itself rather than from the library's
    // interpolation, which wanders by milliseconds over a minute: the server read up to
    // read_index one transport delay ago, and what it read reaches the listener one sink
    // latency later. A sink that reads in blocks makes this a sawtooth; the stream clock
    // averages it out.
    const Moment now = Now();
    const int rate = backend->rate_;
    const double read = double(backend->streamBase_) +
                        double(timing->read_index / std::int64_t(kFrameBytes)) +
                        double(timing->transport_usec) * rate / double(PA_USEC_PER_SEC);
    const double sink = double(timing->sink_usec) * rate / double(PA_USEC_PER_SEC);
    backend->sinkPeakFrames_ =
        std::max(std::int64_t(sink), backend->sinkPeakFrames_ - backend->sinkPeakFrames_ / 32);
    // After an underrun the server reads on past what was written (there is no pre-buffering
    // to stop it) and drops whatever is written below its read position: writing resumes there.
    SoundMixer& mixer = *backend->mixer_;
    if (double(mixer.WritePosition()) < read) {
        mixer.Skip(std::int64_t(read) - mixer.WritePosition());
        backend->underruns_.fetch_add(1);
    }
    const bool wasHolding = mixer.Holding();
    // The heard position's steps, not the read position's: a sink whose latency counts what it
    // has read ahead (PulseAudio's null sink reads in fixed chunks) answers smoothly already.
    const double block = backend->CountingBlock(timing->read_index / std::int64_t(kFrameBytes) -
                                                std::llround(sink));
    mixer.Measure(now, read - sink, block);
    // The new stream's position is known: write what it should play without waiting for a tick.
    if (wasHolding) {
        backend->Poke();
        pa_threaded_mainloop_signal(backend->loop_, 0);
    }
}

double PulseBackend::CountingBlock(std::int64_t heardFrame) {
    // A server that moves its read position only once per graph cycle (PipeWire's pulse
    // server), and says nothing of where in the cycle it is, shows it in the steps between
    // answers: all multiples of the cycle. The steps of
    // a continuously counting server share no such divisor after a few answers. What is
    // learned is kept across streams and servers: the server that comes back after a loss is
    // nearly always the same kind, and one step of another kind undoes it.
    const std::int64_t step = heardFrame - lastReadFrame_;
    lastReadFrame_ = heardFrame;
    if (step > 0) {
        readGcd_ = std::gcd(readGcd_, step);
        ++readSteps_;
    }
    return Block();
}

double PulseBackend::Block() const {
    return readSteps_ >= kBlockSteps && readGcd_ >= kMinBlock ? double(readGcd_) : 0;
}

bool PulseBackend::Acquiring() const {
    return streaming_ && pa_rtclock_now() < streamStarted_ + kAcquireUsec;
}

void PulseBackend::WaitHeard(Moment moment, Moment deadline) {
    if (loop_ == nullptr) return;
    // Polled rather than waited on, so that no answer that never comes (a server that died)
    // holds the caller past its deadline.
    const auto pause = [&] {
        pa_threaded_mainloop_unlock(loop_);
        SleepUntil(std::min(deadline, Now() + 5 * kNsPerMs));
        pa_threaded_mainloop_lock(loop_);
    };
    pa_threaded_mainloop_lock(loop_);
    const double target = mixer_ != nullptr ? mixer_->FrameAt(moment) : 0;
    // Asked afresh each time: the sink's own position, not the clock's estimate of it, says
    // whether a server that fell behind has caught up.
    while (Now() < deadline && mixer_ != nullptr && streaming_ && stream_ != nullptr &&
           pa_stream_get_state(stream_) == PA_STREAM_READY) {
        pa_stream* const asked = stream_;
        pa_operation* op = pa_stream_update_timing_info(asked, OnTiming, this);
        if (op == nullptr) break;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && Now() < deadline) pause();
        const bool answered = pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        if (!answered || stream_ != asked) break;
        const pa_timing_info* timing = pa_stream_get_timing_info(asked);
        if (timing == nullptr || timing->read_index_corrupt) break;
        const double heard = double(streamBase_) +
                             double(timing->read_index / std::int64_t(kFrameBytes)) -
                             double(timing->sink_usec) * rate_ / double(PA_USEC_PER_SEC);
        if (heard >= target) break;
        pause();
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseBackend::Wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    // Non-blocking; a full counter means a wake-up is pending anyway.
    [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
}

void PulseBackend::OnWakeFd(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t,
                            void* self) {
    auto* backend = static_cast<PulseBackend*>(self);
    std::uint64_t count = 0;
    [[maybe_unused]] const auto got = read(fd, &count, sizeof count);
    const bool acquiring = backend->Acquiring();
    const pa_usec_t next =
        std::clamp(backend->Service(), kMinTickUsec, acquiring ? kAcquireTickUsec : kTickUsec);
    if (backend->tick_ != nullptr) {
        pa_context_rttime_restart(backend->context_, backend->tick_, pa_rtclock_now() + next);
    }
}

pa_usec_t PulseBackend::Pump() {
    if (!streaming_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return kMinTickUsec;
    const Moment now = Now();
    // Until the first timing answer, what is written counts as heard now.
    mixer_->Measure(now, std::nullopt);
    const double ahead = mixer_->FramesAhead(now);
    const std::int64_t maxFrames = maxAheadFrames_ - std::int64_t(ahead);
    const std::int64_t floor = sinkPeakFrames_ + marginFrames_;
    // Until the queue would fall to the floor, nothing needs writing.
    const auto untilFloor = [&](double frames) {
        return pa_usec_t(std::max(0.0, frames - double(floor)) * double(PA_USEC_PER_SEC) / rate_);
    };
    if (maxFrames <= 0) return untilFloor(ahead);
    // Held back below the floor, the queue is topped up to it whatever the timers promised; the
    // next wake-up is then scheduled before it falls there again.
    const std::int64_t minFrames =
        std::clamp<std::int64_t>(std::int64_t(double(floor) - ahead), 0, maxFrames);

    void* data = nullptr;
    std::size_t bytes = std::size_t(maxFrames) * kFrameBytes;
    if (pa_stream_begin_write(stream_, &data, &bytes) < 0 || data == nullptr) return kMinTickUsec;
    const std::size_t capacity = bytes / kFrameBytes;
    const std::size_t frames =
        mixer_->Render(static_cast<float*>(data),
                       std::min<std::size_t>(std::size_t(minFrames), capacity), capacity, now);
    if (frames == 0) {
        pa_stream_cancel_write(stream_);
        return untilFloor(ahead);
    }
    const std::int64_t offset =
        (mixer_->WritePosition() - std::int64_t(frames) - streamBase_) * std::int64_t(kFrameBytes);
    pa_stream_write(stream_, data, frames * kFrameBytes, nullptr, offset, PA_SEEK_ABSOLUTE);
    return untilFloor(ahead + double(frames));
}

void PulseBackend::Close() {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    mixer_ = nullptr;
    streaming_ = false;
    playing_.store(false);
    if (tick_ != nullptr) {
        pa_threaded_mainloop_get_api(loop_)->time_free(tick_);
        tick_ = nullptr;
    }
    if (wakeEvent_ != nullptr) {
        pa_threaded_mainloop_get_api(loop_)->io_free(wakeEvent_);
        wakeEvent_ = nullptr;
    }
    if (stream_ != nullptr) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
    }
}

std::unique_ptr<AudioBackend> MakePulseBackend() { return std::make_unique<PulseBackend>(); }

}  // namespace platform
