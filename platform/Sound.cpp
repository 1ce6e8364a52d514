#include "platform/Sound.h"

#include <atomic>
#include <mutex>

#include "platform/AudioBackend.h"
#include "platform/SoundMixer.h"
#include "platform/WaveCache.h"

namespace platform {
namespace {

// Default rate for decoded waves when there is no device; nothing is played then anyway.
constexpr int kSilentRate = 48000;

struct Output {
    std::mutex mutex;  // guards opening and closing; never taken by the audio callback
    bool opened = false;
    std::unique_ptr<AudioBackend> injected;
    std::unique_ptr<AudioBackend> backend;
    std::unique_ptr<SoundMixer> mixer;
    std::unique_ptr<WaveCache> waves;
    std::atomic<Moment> latency{0};
    std::string name = "none";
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

// The mixer and wave cache of the open output (opening it on first use).
std::pair<SoundMixer*, WaveCache*> Ensure() {
    Output& out = TheOutput();
    std::lock_guard lock(out.mutex);
    OpenLocked(out);
    return {out.mixer.get(), out.waves.get()};
}

// Hands a request to the mixer and lets the device know.
void Submit(const SoundRequest& request) {
    Output& out = TheOutput();
    std::lock_guard lock(out.mutex);
    if (!out.mixer) return;
    out.mixer->Submit(request);
    out.backend->Wake();
}

}  // namespace

void Sound::PlayWave(const std::string& path, Moment at) {
    auto [mixer, waves] = Ensure();
    if (mixer == nullptr) return;
    SoundRequest request;
    request.kind = SoundRequest::Kind::Wave;
    request.at = at;
    request.pcm = waves->Get(path);
    Submit(request);
}

void Sound::Preload(const std::string& path) {
    auto [mixer, waves] = Ensure();
    if (mixer != nullptr) waves->Get(path);
}

void Sound::Beep(int frequencyHz, int lengthMs, Moment at) {
    auto [mixer, waves] = Ensure();
    const bool endless = lengthMs == kEndlessMs;
    if (mixer != nullptr && frequencyHz >= kMinBeepHz && frequencyHz <= kMaxBeepHz &&
        lengthMs > 0) {
        SoundRequest request;
        request.kind = SoundRequest::Kind::Tone;
        request.at = at;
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
