// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ScheduleHorizon.h"

namespace platform {
namespace {
constexpr std::size_t kQueueCapacity = 256;
constexpr double kToneAmplitude = 0.45;
constexpr double kToneFadeSeconds = 0.002;
}  // namespace

SoundMixer::SoundMixer(int rate, Moment latency)
    : rate_(rate),
      latency_(latency),
      requests_(kQueueCapacity),
      clock_(rate) {}

bool SoundMixer::Submit(const SoundRequest& request) {
    if (requests_.Push(request)) return true;
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

std::int64_t SoundMixer::TargetFrame(Moment at) const {
    return std::llround(clock_.FrameAt(at + latency_));
}

void SoundMixer::Restart(bool awaitTiming) {
    clock_.Restart();
    holding_ = awaitTiming;
}

void SoundMixer::StopHolding() {
    if (!holding_) return;
    holding_ = false;
    Replace(wave_);
    Replace(tone_);
}

void SoundMixer::Replace(Voice& voice) {
    // Sounds placed on the old stream's mapping move to where the new one says their moments
    // are heard; what has passed meanwhile is handled as any late request.
    Pending placed[kPending];
    const int count = voice.count;
    std::copy(voice.pending, voice.pending + count, placed);
    voice.count = 0;
    for (int i = 0; i < count; ++i) Place(placed[i].request);
}

void SoundMixer::Measure(Moment now, std::optional<double> heardFrame, double block) {
    if (heardFrame) {
        clock_.Measure(now, *heardFrame, block);
        if (clock_.Confirmed()) StopHolding();
    } else {
        clock_.Assume(now, double(writeFrame_.load(std::memory_order_relaxed)));
    }
}

double SoundMixer::FramesAhead(Moment now) const {
    return double(writeFrame_.load(std::memory_order_relaxed)) - clock_.FrameAt(now);
}

std::size_t SoundMixer::Render(float* out, std::size_t minFrames, std::size_t maxFrames,
                               Moment now) {
    // A fresh stream whose position is not known yet gets silence only, and no more than it
    // must: a request placed now would be placed on a guess and could be heard late once the
    // position is known.
    if (holding_) {
        std::fill(out, out + minFrames, 0.0f);
        writeFrame_.fetch_add(std::int64_t(minFrames), std::memory_order_relaxed);
        return minFrames;
    }
    // The horizon is read before the queue is drained: a timer submits its request and only
    // then promises its next moment (release), so every request made before the promise seen
    // here (acquire) is in the queue. Read after the drain, a promise could cover a request
    // submitted in between, and its samples would be written before it is placed.
    const Moment horizon = minFrames < maxFrames ? ScheduleHorizon::Earliest(now) : now;
    SoundRequest request;
    while (requests_.Pop(request)) Place(request);

    std::size_t frames = maxFrames;
    if (minFrames < maxFrames) {
        const std::int64_t allowed =
            TargetFrame(std::min(horizon, now)) - writeFrame_.load(std::memory_order_relaxed);
        frames = std::size_t(std::clamp<std::int64_t>(allowed, std::int64_t(minFrames),
                                                      std::int64_t(maxFrames)));
    }
    std::fill(out, out + frames, 0.0f);
    RenderVoice(wave_, out, frames);
    RenderVoice(tone_, out, frames);
    writeFrame_.fetch_add(std::int64_t(frames), std::memory_order_relaxed);
    return frames;
}

void SoundMixer::Skip(std::int64_t frames) {
    if (frames <= 0) return;
    writeFrame_.fetch_add(frames, std::memory_order_relaxed);
    for (Voice* voice : {&wave_, &tone_}) {
        if (!voice->active) continue;
        voice->position += frames;
        voice->phase = std::fmod(voice->phase + 2 * std::numbers::pi * voice->current.frequency *
                                                    double(frames) / rate_,
                                 2 * std::numbers::pi);
    }
}

void SoundMixer::Place(const SoundRequest& request) {
    const std::int64_t start = TargetFrame(request.at);
    const std::int64_t written = writeFrame_.load(std::memory_order_relaxed);
    Voice& voice = request.kind == SoundRequest::Kind::Wave ? wave_ : tone_;
    if (start >= written) {
        Enqueue(voice, start, request);
        return;
    }
    // A sound asked for no particular moment plays from the first sample still free.
    if (request.playLate) {
        Enqueue(voice, written, request);
        return;
    }
    // Its first sample has been written already. A click played late is a wrong beat, so a
    // wave is dropped; a tone keeps its end and loses what has passed; a stop stops now.
    late_.fetch_add(1, std::memory_order_relaxed);
    switch (request.kind) {
        case SoundRequest::Kind::Wave:
            return;
        case SoundRequest::Kind::Tone: {
            if (request.lengthFrames < 0) break;
            const std::int64_t passed = written - start;
            if (passed >= request.lengthFrames) return;
            SoundRequest rest = request;
            rest.skipFrames = passed;
            Enqueue(voice, written, rest);
            return;
        }
        case SoundRequest::Kind::StopTone:
            break;
    }
    Enqueue(voice, written, request);
}

void SoundMixer::Enqueue(Voice& voice, std::int64_t start, const SoundRequest& request) {
    if (voice.count == kPending) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    int i = voice.count;
    while (i > 0 && voice.pending[i - 1].start > start) {
        voice.pending[i] = voice.pending[i - 1];
        --i;
    }
    voice.pending[i] = Pending{start, request};
    ++voice.count;
}

void SoundMixer::RenderVoice(Voice& voice, float* out, std::size_t frames) {
    const std::int64_t base = writeFrame_.load(std::memory_order_relaxed);
    std::size_t i = 0;
    while (i < frames) {
        std::size_t end = frames;
        if (voice.count > 0) {
            const std::int64_t start = voice.pending[0].start;
            if (start <= base + std::int64_t(i)) {
                const SoundRequest& next = voice.pending[0].request;
                if (next.kind == SoundRequest::Kind::StopTone) {
                    // Let a sounding tone fade out instead of cutting it off with a click.
                    if (voice.active) {
                        const auto fade = std::int64_t(kToneFadeSeconds * rate_);
                        voice.current.lengthFrames = voice.position + fade;
                    }
                } else {
                    voice.current = next;
                    voice.active = true;
                    voice.position = next.skipFrames;
                    voice.phase = std::fmod(2 * std::numbers::pi * next.frequency *
                                                double(next.skipFrames) / rate_,
                                            2 * std::numbers::pi);
                }
                std::copy(voice.pending + 1, voice.pending + voice.count, voice.pending);
                --voice.count;
                continue;
            }
            end = std::min<std::size_t>(frames, std::size_t(start - base));
        }
        if (voice.active) {
            if (voice.current.kind == SoundRequest::Kind::Wave) {
                MixWave(voice, out + i, end - i);
            } else {
                MixTone(voice, out + i, end - i);
            }
        }
        i = end;
    }
}

void SoundMixer::MixWave(Voice& voice, float* out, std::size_t frames) {
    const PcmBuffer* pcm = voice.current.pcm;
    if (pcm == nullptr || voice.position >= std::int64_t(pcm->frames)) {
        voice.active = false;
        return;
    }
    const std::size_t n = std::min<std::size_t>(frames, pcm->frames - std::size_t(voice.position));
    const float* src = pcm->samples + voice.position;
    for (std::size_t k = 0; k < n; ++k) out[k] += src[k];
    voice.position += std::int64_t(n);
    if (voice.position >= std::int64_t(pcm->frames)) voice.active = false;
}

void SoundMixer::MixTone(Voice& voice, float* out, std::size_t frames) {
    const double step = 2 * std::numbers::pi * voice.current.frequency / rate_;
    const double fade = std::max(1.0, kToneFadeSeconds * rate_);
    const std::int64_t length = voice.current.lengthFrames;
    const bool audible = voice.current.frequency < rate_ / 2.0;
    for (std::size_t k = 0; k < frames; ++k) {
        if (length >= 0 && voice.position >= length) {
            voice.active = false;
            return;
        }
        double envelope = std::min(1.0, double(voice.position) / fade);
        if (length >= 0) envelope = std::min(envelope, double(length - voice.position) / fade);
        if (audible) out[k] += float(kToneAmplitude * envelope * std::sin(voice.phase));
        voice.phase += step;
        if (voice.phase > 2 * std::numbers::pi) voice.phase -= 2 * std::numbers::pi;
        ++voice.position;
    }
}

}  // namespace platform
