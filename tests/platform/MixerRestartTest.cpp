// SPDX-License-Identifier: GPL-3.0-or-later
// A device whose stream was lost comes back with a new stream: the mixer's frame mapping must be
// anchored on the new stream's first report at once (not after many reports that disagree), and
// the sounds still in progress must go on where they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/SoundMixer.h"

namespace {

using platform::kNsPerMs;
using platform::kNsPerSecond;
using platform::Moment;
using platform::SoundMixer;
using platform::SoundRequest;

constexpr int kRate = 48000;
constexpr Moment kLatency = 200 * kNsPerMs;
constexpr Moment kBlock = 20 * kNsPerMs;

double Frames(Moment ns) { return double(ns) * kRate / double(kNsPerSecond); }

TEST(MixerRestart, TheNewStreamsFirstReportAnchorsTheMappingAndTheToneGoesOn) {
    SoundMixer mixer(kRate, kLatency);
    std::vector<float> block(std::size_t(Frames(kBlock)));
    const auto render = [&](Moment now) {
        mixer.Render(block.data(), block.size(), block.size(), now);
        return std::any_of(block.begin(), block.end(), [](float s) { return s != 0.0f; });
    };
    // The old stream: frame f is heard at f / rate, tracked long enough to be settled.
    Moment now = 0;
    for (; now < 3 * kNsPerSecond; now += kBlock) {
        mixer.Measure(now, Frames(now));
        render(now);
    }
    SoundRequest tone;
    tone.kind = SoundRequest::Kind::Tone;
    tone.at = now - kLatency;  // starts on the next frame written
    tone.frequency = 440;
    tone.lengthFrames = -1;
    ASSERT_TRUE(mixer.Submit(tone));
    ASSERT_TRUE(render(now));

    // The new stream reports the mixer's frames heard 120 ms later than the old mapping said:
    // farther off than a passing disagreement the mapping would ride out.
    now += kBlock;
    mixer.Restart();
    const double heard = Frames(now) - Frames(120 * kNsPerMs);
    mixer.Measure(now, heard);
    EXPECT_EQ(mixer.TargetFrame(now - kLatency), std::llround(heard));
    EXPECT_EQ(mixer.TargetFrame(now), std::llround(heard + Frames(kLatency)));
    EXPECT_TRUE(render(now)) << "the endless tone must go on in the new stream";
}

}  // namespace
