// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WaveCache.h"

#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <numbers>

namespace platform {
namespace {
// Files longer than this are cut: a click sound, not a song, and the memory stays bounded.
constexpr double kMaxSeconds = 10.0;
}  // namespace

WaveCache::WaveCache(int rate) : rate_(rate) {
    defaultClick_.samples = MakeDefaultClick(rate);
    Publish(defaultClick_);
}

void WaveCache::Publish(Entry& entry) {
    entry.pcm.samples = entry.samples.data();
    entry.pcm.frames = entry.samples.size();
}

const PcmBuffer* WaveCache::Get(const std::string& path) {
    if (path.empty()) return DefaultClick();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DefaultClick();
    const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * kNsPerSecond + st.st_mtim.tv_nsec;

    std::lock_guard lock(mutex_);
    auto& slot = entries_[path];
    if (!slot || slot->size != st.st_size || slot->mtimeNs != mtime) {
        if (slot) retired_.push_back(std::move(slot));
        slot = std::make_unique<Entry>();
        slot->size = st.st_size;
        slot->mtimeNs = mtime;
        slot->samples = Decode(path, rate_);
        slot->decoded = !slot->samples.empty();
        Publish(*slot);
    }
    return slot->decoded ? &slot->pcm : DefaultClick();
}

std::vector<float> WaveCache::Decode(const std::string& path, int rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> mono;
    if (info.channels > 0 && info.samplerate > 0 && info.frames > 0) {
        const auto maxFrames = sf_count_t(kMaxSeconds * info.samplerate);
        const sf_count_t frames = std::min(info.frames, maxFrames);
        std::vector<float> interleaved(std::size_t(frames) * std::size_t(info.channels));
        const sf_count_t got = sf_readf_float(file, interleaved.data(), frames);
        mono.resize(std::size_t(std::max<sf_count_t>(got, 0)));
        for (std::size_t f = 0; f < mono.size(); ++f) {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c) sum += interleaved[f * info.channels + c];
            mono[f] = sum / float(info.channels);
        }
    }
    sf_close(file);
    if (mono.empty() || info.samplerate == rate) return mono;

    const double ratio = double(rate) / info.samplerate;
    std::vector<float> converted(std::size_t(std::ceil(mono.size() * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = mono.data();
    data.input_frames = long(mono.size());
    data.data_out = converted.data();
    data.output_frames = long(converted.size());
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1) != 0) return {};
    converted.resize(std::size_t(data.output_frames_gen));
    return converted;
}

std::vector<float> WaveCache::MakeDefaultClick(int rate) {
    // Two damped partials like a wood block: the upper one gives the sharp attack that a
    // musician locks onto, the lower one a little body. 30 ms is long enough to hear, short
    // enough to stay clear of the next click at the fastest subdivision.
    const std::size_t frames = std::size_t(0.03 * rate);
    std::vector<float> click(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double body = 0.55 * std::sin(2 * std::numbers::pi * 1600.0 * t) * std::exp(-t / 0.006);
        const double tick = 0.35 * std::sin(2 * std::numbers::pi * 4200.0 * t) * std::exp(-t / 0.0015);
        click[i] = float(body + tick);
    }
    return click;
}

}  // namespace platform
