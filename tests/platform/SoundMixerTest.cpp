// The mixer holds back the samples that a late timer may still want to change.
#include <gtest/gtest.h>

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

}  // namespace
