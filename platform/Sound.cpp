// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Sound.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/AudioBackend.h"
#include "platform/SoundMixer.h"
#include "platform/WaveCache.h"

namespace platform {
namespace {

// Default rate for decoded waves when there is no device; nothing is played then anyway.
constexpr int kSilentRate = 48000;
// What Drain waits beyond the last sound's end plus the latency: the mixer's 2 ms fade after a
// stop, and room for the output's estimate of when a sample is heard to be a little early.
constexpr Moment kDrainMargin = 10 * kNsPerMs;
// How long an ending program waits beyond that for a server that fell behind.
constexpr Moment kDrainPatience = kNsPerSecond;

struct Output {
    std::mutex mutex;  // guards opening and closing; never taken by the audio callback
    bool opened = false;
    std::unique_ptr<AudioBackend> injected;
    std::unique_ptr<AudioBackend> backend;
    std::unique_ptr<SoundMixer> mixer;
    std::unique_ptr<WaveCache> waves;
    std::uint64_t generation = 0;  // counts opens, so a prepared wave knows its output
    std::atomic<Moment> latency{0};
    std::string name = "none";
    // What Drain waits for: the moment by which every sound submitted so far has ended (before
    // the output latency), and whether an endless tone sounds, which never ends by itself.
    Moment soundsUntil = 0;
    bool endlessTone = false;
    // Set by FadeOut: the program is ending, and no request is taken or opens the output.
    bool ending = false;
};

Output& TheOutput() {
    static Output output;
    return output;
}

std::unique_ptr<AudioBackend> FindDevice() {
    // PipeWire and PulseAudio desktops answer the PulseAudio protocol; SDL covers plain ALSA.
    std::unique_ptr<AudioBackend> candidates[] = {MakePulseBackend(), MakeSdlBackend()};
    for (auto& candidate : candidates) {
        if (candidate->Open()) return std::move(candidate);
    }
    return nullptr;
}

void OpenLocked(Output& out) {
    if (out.opened) return;
    out.opened = true;
    ++out.generation;
    if (out.injected) {
        out.backend = std::move(out.injected);
        if (!out.backend->Open()) out.backend.reset();
    } else {
        out.backend = FindDevice();
    }
    const int rate = out.backend ? out.backend->Rate() : kSilentRate;
    out.waves = std::make_unique<WaveCache>(rate);
    if (!out.backend) {
        out.name = "none";
        return;
    }
    out.mixer = std::make_unique<SoundMixer>(rate, out.backend->Latency());
    out.name = out.backend->Name();
    out.latency.store(out.backend->Latency());
    out.backend->Start(*out.mixer);
}

// Whether a request's moment means "now" on a thread whose moment is not pinned: such a request
// is meant for when the output could take it (see Sound::kNow).
bool ForNow(Moment at) { return at == Sound::kNow && !MomentPinned(); }

// The mixer and wave cache of the open output (opening it on first use).
std::pair<SoundMixer*, WaveCache*> Ensure() {
    Output& out = TheOutput();
    std::lock_guard lock(out.mutex);
    if (out.ending) return {nullptr, nullptr};
    OpenLocked(out);
    return {out.mixer.get(), out.waves.get()};
}

// Notes when `request` will have ended, for Drain. A request meant for a moment already past
// may be placed late, at most at the samples being written now, which are heard one latency
// after now: so it ends by its length after the later of its moment and now.
void NoteEnd(Output& out, const SoundRequest& request) {
    const Moment from = std::max(request.at, Now());
    const int rate = out.mixer->Rate();
    std::int64_t frames = 0;
    switch (request.kind) {
        case SoundRequest::Kind::Wave:
            frames = request.pcm != nullptr ? std::int64_t(request.pcm->frames) : 0;
            break;
        case SoundRequest::Kind::Tone:
            if (request.lengthFrames < 0) out.endlessTone = true;
            frames = std::max<std::int64_t>(request.lengthFrames, 0);
            break;
        case SoundRequest::Kind::StopTone:
            // The tone's fade after the stop is covered by Drain's margin.
            out.endlessTone = false;
            break;
    }
    out.soundsUntil = std::max(out.soundsUntil, from + frames * kNsPerSecond / rate);
}

// Hands a request to the mixer and lets the device know; the output's mutex is held. Once the
// program is ending (FadeOut), nothing more is taken.
void SubmitLocked(Output& out, const SoundRequest& request) {
    if (!out.mixer || out.ending) return;
    if (out.mixer->Submit(request)) NoteEnd(out, request);
    out.backend->Wake();
}

void Submit(const SoundRequest& request) {
    Output& out = TheOutput();
    std::lock_guard lock(out.mutex);
    SubmitLocked(out, request);
}

}  // namespace

void Sound::PlayWave(const std::string& path, Moment at) {
    const bool forNow = ForNow(at);
    auto [mixer, waves] = Ensure();
    if (mixer == nullptr) return;
    SoundRequest request;
    request.kind = SoundRequest::Kind::Wave;
    request.pcm = waves->Get(path);
    request.at = forNow ? Now() : at == kNow ? CurrentMoment() : at;
    request.playLate = forNow;
    Submit(request);
}

void Sound::PlayWave(const std::string& path, const PreparedWave& prepared, Moment at) {
    {
        // Under the lock, so the output the buffer belongs to cannot close meanwhile.
        Output& out = TheOutput();
        std::lock_guard lock(out.mutex);
        if (out.opened && prepared.output == out.generation) {
            if (!out.mixer) return;
            SoundRequest request;
            request.kind = SoundRequest::Kind::Wave;
            request.at = at == kNow ? CurrentMoment() : at;
            request.playLate = ForNow(at);
            request.pcm = static_cast<const PcmBuffer*>(prepared.pcm);
            SubmitLocked(out, request);
            return;
        }
    }
    PlayWave(path, at);
}

PreparedWave Sound::Preload(const std::string& path) {
    auto [mixer, waves] = Ensure();
    if (mixer == nullptr) return {};
    const PcmBuffer* pcm = waves->Get(path);
    std::lock_guard lock(TheOutput().mutex);
    return {pcm, TheOutput().generation};
}

void Sound::Beep(int frequencyHz, int lengthMs, Moment at) {
    const bool forNow = ForNow(at);
    auto [mixer, waves] = Ensure();
    if (at == kNow) at = CurrentMoment();
    const bool endless = lengthMs == kEndlessMs;
    if (mixer != nullptr && frequencyHz >= kMinBeepHz && frequencyHz <= kMaxBeepHz &&
        lengthMs > 0) {
        SoundRequest request;
        request.kind = SoundRequest::Kind::Tone;
        request.at = at;
        request.playLate = forNow;
        request.frequency = frequencyHz;
        request.lengthFrames =
            endless ? -1 : std::int64_t(lengthMs) * mixer->Rate() / 1000;
        Submit(request);
    }
    if (endless) {
        // The tone goes on until the process ends; so does the call.
        for (;;) SleepUntil(Now() + 3600 * kNsPerSecond);
    }
    if (lengthMs > 0) SleepUntil(at + Moment(lengthMs) * kNsPerMs);
}

void Sound::StopBeep(Moment at) {
    auto [mixer, waves] = Ensure();
    if (mixer == nullptr) return;
    SoundRequest request;
    request.kind = SoundRequest::Kind::StopTone;
    request.at = at;
    Submit(request);
}

void Sound::FadeOut() {
    Output& out = TheOutput();
    std::lock_guard lock(out.mutex);
    SoundRequest request;
    request.kind = SoundRequest::Kind::StopTone;
    request.at = Now();
    SubmitLocked(out, request);
    out.ending = true;
}

void Sound::Drain() {
    Output& out = TheOutput();
    Moment until = 0;
    {
        std::lock_guard lock(out.mutex);
        // Nothing is heard without a device, nor while the server is away.
        if (!out.mixer || !out.backend->Connected()) return;
        const Moment latency = out.latency.load();
        const Moment longest = Now() + latency + kDrainMargin;
        until =
            out.endlessTone ? longest : std::min(longest, out.soundsUntil + latency + kDrainMargin);
    }
    if (until > Now()) SleepUntil(until);
    // By the clock it has been heard; a busy server may still be behind it. The output's own
    // threads never take this lock, so holding it while the device is asked cannot deadlock,
    // and it keeps the output open meanwhile.
    std::lock_guard lock(out.mutex);
    if (out.backend && out.mixer) out.backend->WaitHeard(until, until + kDrainPatience);
}

Moment Sound::OutputLatency() { return TheOutput().latency.load(); }

void Sound::Open() { Ensure(); }

void Sound::Close() {
    Output& out = TheOutput();
    std::lock_guard lock(out.mutex);
    if (!out.opened) return;
    if (out.backend) out.backend->Close();
    out.backend.reset();
    out.mixer.reset();
    out.waves.reset();
    out.latency.store(0);
    out.name = "none";
    out.opened = false;
    out.soundsUntil = 0;
    out.endlessTone = false;
    out.ending = false;
}

void Sound::UseBackend(std::unique_ptr<AudioBackend> backend) {
    Output& out = TheOutput();
    std::lock_guard lock(out.mutex);
    out.injected = std::move(backend);
}

std::string Sound::BackendName() {
    Output& out = TheOutput();
    std::lock_guard lock(out.mutex);
    return out.name;
}

SoundStats Sound::Stats() {
    Output& out = TheOutput();
    std::lock_guard lock(out.mutex);
    SoundStats stats;
    if (SoundMixer* mixer = out.mixer.get()) {
        stats.lateRequests = mixer->LateRequests();
        stats.droppedRequests = mixer->DroppedRequests();
        stats.underruns = out.backend->Underruns();
        stats.connected = out.backend->Connected();
        stats.recoveries = out.backend->Recoveries();
    }
    return stats;
}

}  // namespace platform
