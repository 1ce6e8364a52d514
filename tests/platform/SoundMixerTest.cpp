// SPDX-License-Identifier: GPL-3.0-or-later
// The mixer holds back the samples that a late timer may still want to change, never plays a
// click late, and places nothing on a new stream until it knows where that stream plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ScheduleHorizon.h"
#include "platform/SoundMixer.h"

namespace {

using platform::kNsPerMs;
using platform::kNsPerSecond;
using platform::Moment;

constexpr int kRate = 48000;
constexpr Moment kLatency = 200 * kNsPerMs;

std::int64_t Frames(Moment ns) { return ns * kRate / kNsPerSecond; }

// Frame f is heard at moment f / rate: the stream started at moment 0.
class MixerHold : public ::testing::Test {
protected:
    std::size_t RenderAt(Moment now, std::size_t minFrames, std::size_t maxFrames) {
        mixer_.Measure(now, double(Frames(now)));
        buffer_.resize(maxFrames);
        return mixer_.Render(buffer_.data(), minFrames, maxFrames, now);
    }
    void TearDown() override { platform::ScheduleHorizon::Release(slot_); }

    platform::SoundMixer mixer_{kRate, kLatency};
    std::vector<float> buffer_;
    int slot_ = platform::ScheduleHorizon::Claim();
};

TEST_F(MixerHold, WritesNoFurtherThanOneLatencyAhead) {
    const Moment now = 10 * kNsPerSecond;
    mixer_.Measure(now, double(Frames(now)));
    // Jump the stream to where the listener is, as a device that just started would.
    mixer_.Skip(Frames(now));
    EXPECT_EQ(RenderAt(now, 0, 48000), std::size_t(Frames(kLatency)));
    EXPECT_EQ(RenderAt(now, 0, 48000), 0u) << "nothing more until time passes";
    EXPECT_EQ(RenderAt(now + 10 * kNsPerMs, 0, 48000), std::size_t(Frames(10 * kNsPerMs)));
}

TEST_F(MixerHold, WaitsForALateTimerUntilTheQueueWouldRunDry) {
    ASSERT_NE(slot_, platform::ScheduleHorizon::kNoSlot);
    const Moment start = 10 * kNsPerSecond;
    mixer_.Measure(start, double(Frames(start)));
    mixer_.Skip(Frames(start));
    RenderAt(start, 0, 48000);

    // A timer promised a click at start + 50 ms and has not delivered it 120 ms later.
    const Moment promised = start + 50 * kNsPerMs;
    platform::ScheduleHorizon::Promise(slot_, promised);
    const Moment now = start + 120 * kNsPerMs;
    const std::int64_t limit = Frames(promised + kLatency);
    EXPECT_EQ(RenderAt(now, 0, 48000), std::size_t(limit - Frames(start + kLatency)));
    EXPECT_EQ(mixer_.WritePosition(), limit);

    // Its click, arriving now, still lands on its own sample.
    static const float one = 1.0f;
    static const platform::PcmBuffer pulse{&one, 1};
    platform::SoundRequest request;
    request.at = promised;
    request.pcm = &pulse;
    mixer_.Submit(request);
    platform::ScheduleHorizon::Promise(slot_, promised + 500 * kNsPerMs);
    const std::size_t n = RenderAt(now, 0, 48000);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(buffer_[0], 1.0f) << "the click starts exactly where writing was held";
    EXPECT_EQ(mixer_.LateRequests(), 0u);
}

TEST_F(MixerHold, ARequiredMinimumOverridesTheHold) {
    const Moment start = 10 * kNsPerSecond;
    mixer_.Measure(start, double(Frames(start)));
    mixer_.Skip(Frames(start));
    platform::ScheduleHorizon::Promise(slot_, start - kNsPerSecond);  // a timer far behind
    EXPECT_EQ(RenderAt(start, 960, 48000), 960u);
}


// Requests whose first sample has already been written when they arrive: the listener is at
// kStart, and one latency has been written ahead of it.
struct LateBench {
    static constexpr Moment kStart = 10 * kNsPerSecond;
    LateBench() {
        mixer.Measure(kStart, double(Frames(kStart)));
        mixer.Skip(Frames(kStart + kLatency));
    }
    // Renders 100 ms unconditionally; returns how many samples sound.
    std::int64_t Render() {
        buffer.assign(std::size_t(Frames(100 * kNsPerMs)), 0.0f);
        mixer.Render(buffer.data(), buffer.size(), buffer.size(), kStart);
        return std::count_if(buffer.begin(), buffer.end(), [](float v) { return v != 0.0f; });
    }
    platform::SoundMixer mixer{kRate, kLatency};
    std::vector<float> buffer;
};

TEST(LateRequests, AClickWhoseMomentHasPassedIsNotPlayedLate) {
    LateBench bench;
    static const std::vector<float> click(480, 0.5f);
    static const platform::PcmBuffer pcm{click.data(), click.size()};
    platform::SoundRequest request;
    request.pcm = &pcm;
    request.at = LateBench::kStart - 5 * kNsPerMs;  // its first sample was written 5 ms ago
    bench.mixer.Submit(request);
    EXPECT_EQ(bench.Render(), 0) << "a late click is a wrong beat";
    EXPECT_EQ(bench.mixer.LateRequests(), 1u);
}

TEST(LateRequests, ALateToneKeepsItsEnd) {
    struct Case {
        const char* name;
        Moment late;
        Moment length;  // negative: endless
        std::int64_t sounding;
    };
    const Case cases[] = {
        {"shortened", 10 * kNsPerMs, 30 * kNsPerMs, Frames(20 * kNsPerMs)},
        {"over before it arrived", 40 * kNsPerMs, 30 * kNsPerMs, 0},
        {"endless starts now", 10 * kNsPerMs, -1, Frames(100 * kNsPerMs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LateBench bench;
        platform::SoundRequest tone;
        tone.kind = platform::SoundRequest::Kind::Tone;
        tone.frequency = 1000;
        tone.at = LateBench::kStart - c.late;
        tone.lengthFrames = c.length < 0 ? -1 : Frames(c.length);
        bench.mixer.Submit(tone);
        // A sine sampled at 48 kHz hits zero now and then; allow for those and the fades.
        EXPECT_NEAR(double(bench.Render()), double(c.sounding), 8.0);
        EXPECT_EQ(bench.mixer.LateRequests(), 1u);
    }
}

TEST(MixerOnANewStream, PlacesNothingUntilTheStreamsPositionIsKnownAndConfirmed) {
    // The new stream's frames are heard 30 ms later than the old mapping said. A server that
    // has just come back may answer wrong once while its sink starts up (here 54 ms off): the
    // click must not be placed on that answer, but on the answers that agree.
    struct Case {
        double firstAnswerOffMs;
        const char* name;
    };
    for (const Case c : {Case{0, "first answer right"}, Case{54, "first answer wrong"}}) {
        SCOPED_TRACE(c.name);
        platform::SoundMixer mixer(kRate, kLatency);
        std::vector<float> block(std::size_t(Frames(20 * kNsPerMs)));
        Moment now = 0;
        for (; now < 3 * kNsPerSecond; now += 20 * kNsPerMs) {
            mixer.Measure(now, double(Frames(now)));
            mixer.Render(block.data(), block.size(), block.size(), now);
        }
        // A click meant for 150 ms from now, requested before the server went away; it was
        // placed on the old stream's mapping.
        static const std::vector<float> click(48, 0.5f);
        static const platform::PcmBuffer pcm{click.data(), click.size()};
        platform::SoundRequest request;
        request.pcm = &pcm;
        request.at = now + 150 * kNsPerMs - kLatency;
        mixer.Submit(request);
        mixer.Render(block.data(), 1, 1, now);

        // The new stream starts: until its position is known, only the silence asked for is
        // written.
        mixer.Restart(/*awaitTiming=*/true);
        mixer.Measure(now, std::nullopt);
        std::vector<float> silence(4800, 1.0f);
        EXPECT_EQ(mixer.Render(silence.data(), 480, 4800, now), 480u);
        EXPECT_TRUE(
            std::all_of(silence.begin(), silence.begin() + 480, [](float v) { return v == 0; }));

        const Moment start = now;
        const double heard = double(mixer.WritePosition()) - double(Frames(30 * kNsPerMs));
        const auto heardAt = [&](Moment t) { return heard + double(Frames(t - start)); };
        mixer.Measure(now, heardAt(now) - double(Frames(Moment(c.firstAnswerOffMs * kNsPerMs))));
        EXPECT_TRUE(mixer.Holding()) << "placed on a single answer";
        for (int answer = 0; answer < 3 && mixer.Holding(); ++answer) {
            now += 40 * kNsPerMs;
            mixer.Render(silence.data(), std::size_t(Frames(40 * kNsPerMs)),
                         std::size_t(Frames(40 * kNsPerMs)), now);
            mixer.Measure(now, heardAt(now));
        }
        EXPECT_FALSE(mixer.Holding());
        const std::int64_t written = mixer.WritePosition();
        std::vector<float> out(std::size_t(Frames(400 * kNsPerMs)), 0.0f);
        mixer.Render(out.data(), out.size(), out.size(), now);
        const auto first = std::find_if(out.begin(), out.end(), [](float v) { return v != 0.0f; });
        ASSERT_NE(first, out.end());
        EXPECT_EQ(written + (first - out.begin()),
                  std::llround(heard + double(Frames(150 * kNsPerMs))));
        EXPECT_EQ(mixer.LateRequests(), 0u);
    }
}

}  // namespace
