// SPDX-License-Identifier: GPL-3.0-or-later
// Requests meant for known moments must start at known samples: the moment's frame plus the
// output latency, however late the request reaches the output.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/OfflineBackend.h"
#include "platform/Sound.h"
#include "platform/WaveCache.h"

namespace {

using platform::kNsPerMs;
using platform::kNsPerSecond;
using platform::Moment;
using platform::Sound;

constexpr int kRate = 48000;
constexpr Moment kLatency = 100 * kNsPerMs;
constexpr std::int64_t kLatencyFrames = kLatency * kRate / kNsPerSecond;

// A sound output on a virtual clock whose frame 0 is heard at `origin_`. The origin lies in the
// past so that blocking beeps return at once.
class SoundPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<platform::OfflineBackend>(kRate, kLatency, origin_);
        device_ = backend.get();
        Sound::UseBackend(std::move(backend));
        Sound::Open();
        ASSERT_EQ(Sound::BackendName(), "offline");
    }
    void TearDown() override {
        Sound::Close();
        Sound::UseBackend(nullptr);
    }

    Moment At(double seconds) const { return origin_ + Moment(seconds * kNsPerSecond); }
    static std::int64_t FrameOf(double seconds) {
        return std::llround(seconds * kRate) + kLatencyFrames;
    }
    // Renders until the recording holds `frames` frames, in device-sized blocks.
    void RenderTo(std::int64_t frames) {
        while (std::int64_t(device_->Recording().size()) < frames) {
            const auto left = frames - std::int64_t(device_->Recording().size());
            device_->Advance(std::size_t(std::min<std::int64_t>(left, 512)));
        }
    }
    // The first non-silent sample at or after `from`, or -1.
    std::int64_t OnsetFrom(std::int64_t from) const {
        const std::vector<float> rec = device_->Recording();
        for (auto i = std::size_t(from); i < rec.size(); ++i) {
            if (rec[i] != 0.0f) return std::int64_t(i);
        }
        return -1;
    }

    const Moment origin_ = platform::Now() - 100 * kNsPerSecond;
    platform::OfflineBackend* device_ = nullptr;
};

// The default click's first sample is 0 (a sine from its zero crossing), so a sound placed at
// frame f is first non-zero at f + 1.
constexpr std::int64_t kClickLead = 1;

TEST_F(SoundPlacement, WavesStartAtTheirMomentsFrame) {
    const double moments[] = {0.25, 0.5, 0.5 + 1.0 / 3, 1.125};
    for (double m : moments) Sound::PlayWave("", At(m));
    RenderTo(FrameOf(1.5));
    std::int64_t from = 0;
    for (double m : moments) {
        const std::int64_t onset = OnsetFrom(from);
        EXPECT_EQ(onset, FrameOf(m) + kClickLead) << "moment " << m;
        from = FrameOf(m) + kRate / 20;  // past this click
    }
    EXPECT_EQ(Sound::Stats().lateRequests, 0u);
}

TEST_F(SoundPlacement, ARequestLateWithinTheLatencyKeepsItsSample) {
    RenderTo(FrameOf(1.0) - kLatencyFrames / 2);  // the moment has passed, its frame not yet
    Sound::PlayWave("", At(1.0));
    RenderTo(FrameOf(1.2));
    EXPECT_EQ(OnsetFrom(0), FrameOf(1.0) + kClickLead);
    EXPECT_EQ(Sound::Stats().lateRequests, 0u);
}

TEST_F(SoundPlacement, ARequestLaterThanTheLatencyIsDroppedAndCounted) {
    // Its sample has been written: played now, it would be a wrong beat.
    const std::int64_t written = FrameOf(1.0) + 480;
    RenderTo(written);
    Sound::PlayWave("", At(1.0));
    Sound::PlayWave("", At(1.5));
    RenderTo(FrameOf(1.7));
    EXPECT_EQ(OnsetFrom(0), FrameOf(1.5) + kClickLead) << "only the click still on time";
    EXPECT_EQ(Sound::Stats().lateRequests, 1u);
}

TEST_F(SoundPlacement, ANewWaveCutsOffTheOneStillPlaying) {
    const std::vector<float> click = platform::WaveCache::MakeDefaultClick(kRate);
    Sound::PlayWave("", At(0.5));
    Sound::PlayWave("", At(0.51));  // 480 frames in, well inside the 30 ms click
    RenderTo(FrameOf(0.6));
    const std::vector<float> rec = device_->Recording();
    const std::int64_t second = FrameOf(0.51);
    ASSERT_LT(std::size_t(second) + click.size(), rec.size());
    for (std::size_t i = 0; i < click.size(); ++i) {
        ASSERT_EQ(rec[std::size_t(second) + i], click[i]) << "frame " << i << " of the second";
    }
    EXPECT_EQ(rec[std::size_t(second) - 1], click[479]);  // the first one up to the cut
}

TEST_F(SoundPlacement, BeepsSoundTheirLengthWithinTheAudibleRange) {
    struct Case {
        int hz;
        bool audible;
    };
    const Case cases[] = {{440, true}, {37, true}, {36, false}, {32768, false}};
    double at = 0.2;
    for (const Case& c : cases) {
        Sound::Beep(c.hz, 30, At(at));
        RenderTo(FrameOf(at + 0.1));
        const std::vector<float> rec = device_->Recording();
        double energy = 0;
        for (std::int64_t i = FrameOf(at); i < FrameOf(at + 0.03); ++i) energy += std::abs(rec[i]);
        double after = 0;
        for (std::int64_t i = FrameOf(at + 0.03); i < FrameOf(at + 0.1); ++i) after += std::abs(rec[i]);
        EXPECT_EQ(energy > 1.0, c.audible) << c.hz << " Hz";
        EXPECT_EQ(after, 0.0) << c.hz << " Hz: the tone must end after 30 ms";
        at += 0.2;
    }
}

TEST_F(SoundPlacement, ABeepReturnsWhenItsToneHasEnded) {
    const Moment now = platform::Now();
    Sound::Beep(880, 60, now);
    EXPECT_GE(platform::Now(), now + 60 * kNsPerMs);
}

// A device that takes a while to start (a server being connected to) and then has written a
// little more than one latency ahead of its listener, as a new stream whose first position
// answer came in later than assumed.
class SlowStartingDevice : public platform::OfflineBackend {
public:
    explicit SlowStartingDevice(Moment origin)
        : OfflineBackend(kRate, kLatency, origin), origin_(origin) {}
    void Start(platform::SoundMixer& mixer) override {
        OfflineBackend::Start(mixer);
        platform::SleepUntil(platform::Now() + 30 * kNsPerMs);
        Advance(std::size_t((platform::Now() - origin_) * kRate / kNsPerSecond + kLatencyFrames +
                            kRate / 500));
    }

private:
    const Moment origin_;
};

TEST(SoundOpening, TheRequestsThatOpenTheOutputAreHeardWhole) {
    for (const bool beep : {false, true}) {
        SCOPED_TRACE(beep ? "beep" : "wave");
        auto owned = std::make_unique<SlowStartingDevice>(platform::Now());
        SlowStartingDevice* device = owned.get();
        Sound::UseBackend(std::move(owned));
        const std::int64_t length = kRate / 100;  // the beep's 10 ms
        if (beep) {
            Sound::Beep(1000, 10);
        } else {
            Sound::PlayWave("");
        }
        const auto start = std::int64_t(device->Recording().size());
        device->Advance(std::size_t(kLatencyFrames + kRate / 10));
        const std::vector<float> rec = device->Recording();
        std::int64_t sounding = 0;
        for (auto i = std::size_t(start); i < rec.size(); ++i) sounding += rec[i] != 0.0f;
        EXPECT_EQ(Sound::Stats().lateRequests, 0u);
        if (beep) {
            EXPECT_GE(sounding, length - 1);
        } else {
            EXPECT_GT(sounding, 0);
        }
        Sound::Close();
        Sound::UseBackend(nullptr);
    }
}

TEST(SoundWithoutDevice, EverythingWorksSilently) {
    // An offline device that cannot open stands in for a machine without sound.
    class NoDevice : public platform::OfflineBackend {
    public:
        NoDevice() : OfflineBackend(kRate, 0, 0) {}
        bool Open() override { return false; }
    };
    Sound::UseBackend(std::make_unique<NoDevice>());
    Sound::Open();
    EXPECT_EQ(Sound::BackendName(), "none");
    EXPECT_EQ(Sound::OutputLatency(), 0);
    Sound::PlayWave("/no/such/file.wav");
    const Moment before = platform::Now();
    Sound::Beep(440, 40);
    EXPECT_GE(platform::Now(), before + 40 * kNsPerMs) << "a beep lasts its length even unheard";
    Sound::Close();
    Sound::UseBackend(nullptr);
}

}  // namespace
