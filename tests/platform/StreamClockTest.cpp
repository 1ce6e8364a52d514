// The moment-to-frame mapping must keep click spacing exact to the sample while it follows a
// device that reports its position with a sawtooth and jitter, runs fast or slow, or jumps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/StreamClock.h"

namespace {

using platform::kNsPerMs;
using platform::kNsPerSecond;
using platform::Moment;
using platform::StreamClock;

constexpr int kRate = 48000;
constexpr Moment kCallback = 20 * kNsPerMs;

struct Device {
    double driftPpm;
    double blockFrames;  // the sink takes data in blocks: reports lag by up to a block
    double jitterFrames;
    const char* name;
};

class Simulation {
public:
    explicit Simulation(const Device& device) : device_(device), random_(7) {}

    double TrueFrame(Moment t) const {
        return jump_ + double(t) * kRate / double(kNsPerSecond) * (1 + device_.driftPpm * 1e-6);
    }
    double Reported(Moment t) {
        const double block = device_.blockFrames;
        const double sawtooth = block > 0 ? std::fmod(TrueFrame(t), block) : 0;
        lagSum_ += sawtooth;
        ++reports_;
        std::normal_distribution<double> jitter(0, device_.jitterFrames);
        return TrueFrame(t) - sawtooth + (device_.jitterFrames > 0 ? jitter(random_) : 0);
    }
    // Callbacks come roughly, not exactly, every 20 ms.
    Moment Next(Moment t) {
        std::uniform_int_distribution<Moment> spread(-5 * kNsPerMs, 5 * kNsPerMs);
        return t + kCallback + spread(random_);
    }
    void Jump(double frames) { jump_ += frames; }
    double MeanLag() const { return reports_ > 0 ? lagSum_ / reports_ : 0; }

private:
    Device device_;
    std::mt19937 random_;
    double jump_ = 0;
    double lagSum_ = 0;
    long reports_ = 0;
};

class StreamClockFollows : public ::testing::TestWithParam<Device> {};

TEST_P(StreamClockFollows, SpacingStaysExactAndOffsetClose) {
    const Device device = GetParam();
    Simulation sim(device);
    StreamClock clock(kRate);
    const Moment beat = kNsPerSecond / 2;
    double worstSpacing = 0;
    Moment nextBeat = 2 * kNsPerSecond;
    Moment t = kCallback;
    for (; t <= 180 * kNsPerSecond; t = sim.Next(t)) {
        clock.Measure(t, sim.Reported(t));
        // Once settled, the distance between two clicks half a second apart must match the
        // device's own to well under a sample.
        if (t >= nextBeat) {
            const double mapped = clock.FrameAt(t + beat) - clock.FrameAt(t);
            const double truth = sim.TrueFrame(t + beat) - sim.TrueFrame(t);
            worstSpacing = std::max(worstSpacing, std::abs(mapped - truth));
            nextBeat += beat;
        }
    }
    EXPECT_LT(worstSpacing, 0.5) << device.name;
    // The offset carries the sawtooth's mean lag; a device running slightly fast or slow leaves
    // it behind by a few milliseconds, which only the lamps could show.
    const double expected = sim.TrueFrame(t) - sim.MeanLag();
    EXPECT_NEAR(clock.FrameAt(t), expected, 6 * kRate / 1000.0) << device.name;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, StreamClockFollows,
    ::testing::Values(Device{0, 220, 5, "exact clock, small blocks"},
                      Device{0, 4800, 20, "exact clock, 100 ms blocks"},
                      Device{10, 220, 5, "10 ppm fast"},
                      Device{-15, 960, 30, "15 ppm slow, jittery"}),
    [](const auto& info) { return "Device" + std::to_string(info.index); });

TEST(StreamClock, ADeviceFarOffOurClockIsFollowedInSteps) {
    // A clock 120 ppm slow gains on the mapping faster than it may slew; the mapping then
    // re-anchors now and again but never strays further than the jump threshold.
    Simulation sim(Device{-120, 0, 2, ""});
    StreamClock clock(kRate);
    double worst = 0;
    for (Moment t = kCallback; t <= 1200 * kNsPerSecond; t = sim.Next(t)) {
        clock.Measure(t, sim.Reported(t));
        if (t > 2 * kNsPerSecond) worst = std::max(worst, std::abs(clock.FrameAt(t) - sim.TrueFrame(t)));
    }
    EXPECT_LT(worst, 0.06 * kRate);
}

TEST(StreamClock, ADeviceThatJumpsIsFollowedAfterABriefDisagreement) {
    Simulation sim(Device{0, 0, 2, ""});
    StreamClock clock(kRate);
    Moment t = kCallback;
    for (; t <= 20 * kNsPerSecond; t += kCallback) clock.Measure(t, sim.Reported(t));
    sim.Jump(0.3 * kRate);  // a device restart moved the stream by 300 ms
    for (; t <= 25 * kNsPerSecond; t += kCallback) clock.Measure(t, sim.Reported(t));
    EXPECT_NEAR(clock.FrameAt(t), sim.TrueFrame(t), kRate / 1000.0);
}

TEST(StreamClock, AnIsolatedOutlierMovesNothing) {
    Simulation sim(Device{0, 0, 0, ""});
    StreamClock clock(kRate);
    Moment t = kCallback;
    for (; t <= 10 * kNsPerSecond; t += kCallback) clock.Measure(t, sim.Reported(t));
    const double before = clock.FrameAt(t + kNsPerSecond);
    clock.Measure(t, sim.Reported(t) + 0.5 * kRate);
    EXPECT_EQ(clock.FrameAt(t + kNsPerSecond), before);
}

TEST(StreamClock, WithoutMeasurementsTheAssumedFrameRunsAtTheNominalRate) {
    StreamClock clock(kRate);
    EXPECT_FALSE(clock.Known());
    clock.Assume(kNsPerSecond, 1000);
    EXPECT_TRUE(clock.Known());
    EXPECT_DOUBLE_EQ(clock.FrameAt(2 * kNsPerSecond), 1000.0 + kRate);
}

}  // namespace
