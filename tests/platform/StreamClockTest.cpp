// SPDX-License-Identifier: GPL-3.0-or-later
// The moment-to-frame mapping must keep click spacing exact to the sample while it follows a
// device that reports its position with a sawtooth and jitter, runs fast or slow, or jumps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/StreamClock.h"

namespace {

using platform::kNsPerMs;
using platform::kNsPerSecond;
using platform::Moment;
using platform::StreamClock;

constexpr int kRate = 48000;
// The output asks the server where it plays a few times a second.
constexpr Moment kCallback = 200 * kNsPerMs;
constexpr Moment kAcquiring = 15 * kNsPerSecond;
constexpr Moment kAcquiringCallback = 40 * kNsPerMs;

struct Device {
    double driftPpm;
    double blockFrames;  // the sink takes data in blocks: reports lag by up to a block
    double jitterFrames;
    const char* name;
};

class Simulation {
public:
    // `every`: how often the server is asked once the clock is learned.
    explicit Simulation(const Device& device, Moment every = kCallback)
        : device_(device), random_(7), every_(every) {}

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
    // Reports come roughly, not exactly, every kCallback; more often while a new stream's
    // clock is being learned.
    Moment Next(Moment t) {
        const Moment every = t < kAcquiring ? kAcquiringCallback : every_;
        std::uniform_int_distribution<Moment> spread(-every / 4, every / 4);
        return t + every + spread(random_);
    }
    void Jump(double frames) { jump_ += frames; }
    double MeanLag() const { return reports_ > 0 ? lagSum_ / reports_ : 0; }

private:
    Device device_;
    std::mt19937 random_;
    Moment every_;
    double jump_ = 0;
    double lagSum_ = 0;
    long reports_ = 0;
};

// Clicks are placed when their request arrives, one latency ahead of the moment they are heard:
// the mapping as it stands at t says where the click meant for t + kLatency goes.
constexpr Moment kLatency = 200 * kNsPerMs;

struct Placement {
    double worstFromLine = 0;   // frames from the best straight grid through every click
    double worstSpacing = 0;    // frames between neighbours, against the device's own spacing
    double worstFromTruth = 0;  // frames from where the device really is at that moment
};

// Runs a device for `seconds`, clicking every half second from `firstClick` on. With
// `toldBlock`, the clock is told the device's block, and truth is the frame really heard; such a
// server is asked every tick.
Placement Place(const Device& device, Moment firstClick, Moment seconds, bool toldBlock = false) {
    Simulation sim(device, toldBlock ? kCallback / 2 : kCallback);
    StreamClock clock(kRate);
    const Moment beat = kNsPerSecond / 2;
    std::vector<double> placed, truth;
    Moment nextBeat = firstClick;
    for (Moment t = kCallback; t <= seconds * kNsPerSecond; t = sim.Next(t)) {
        clock.Measure(t, sim.Reported(t), toldBlock ? device.blockFrames : 0);
        for (; nextBeat <= t; nextBeat += beat) {
            placed.push_back(clock.FrameAt(nextBeat + kLatency));
            truth.push_back(sim.TrueFrame(nextBeat + kLatency) - (toldBlock ? 0 : sim.MeanLag()));
        }
    }
    Placement result;
    const double n = double(placed.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t k = 0; k < placed.size(); ++k) {
        sx += double(k);
        sy += placed[k];
        sxx += double(k) * double(k);
        sxy += double(k) * placed[k];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    for (std::size_t k = 0; k < placed.size(); ++k) {
        result.worstFromLine =
            std::max(result.worstFromLine, std::abs(placed[k] - (intercept + slope * double(k))));
        result.worstFromTruth = std::max(result.worstFromTruth, std::abs(placed[k] - truth[k]));
        if (k > 0) {
            result.worstSpacing = std::max(
                result.worstSpacing,
                std::abs((placed[k] - placed[k - 1]) - (truth[k] - truth[k - 1])));
        }
    }
    return result;
}

class StreamClockFollows : public ::testing::TestWithParam<Device> {};

TEST_P(StreamClockFollows, ClicksLieOnOneStraightGridInTheDevicesTime) {
    const Device device = GetParam();
    // Clicks start some seconds after the stream, as they do when the program has started.
    const Placement p = Place(device, 10 * kNsPerSecond, 240);
    // Close to one straight grid over four minutes, whatever the rate: no step, no drift.
    EXPECT_LT(p.worstFromLine, 1.0 * kRate / 1000) << device.name;
    // Neighbouring clicks keep the device's own spacing to a fraction of a millisecond.
    EXPECT_LT(p.worstSpacing, 0.25 * kRate / 1000) << device.name;
    // And the lamps, which run on our clock, stay well within a display frame of the sound.
    EXPECT_LT(p.worstFromTruth, 2.0 * kRate / 1000) << device.name;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, StreamClockFollows,
    ::testing::Values(Device{0, 0, 5, "exact clock"},
                      Device{0, 240, 20, "exact clock, 5 ms blocks"},
                      Device{10, 96, 5, "10 ppm fast"},
                      Device{-15, 180, 30, "15 ppm slow, jittery"},
                      Device{300, 180, 10, "300 ppm fast"},
                      Device{-300, 96, 5, "300 ppm slow"},
                      Device{1000, 180, 10, "1000 ppm fast"},
                      Device{-1000, 240, 30, "1000 ppm slow, jittery"}),
    [](const auto& info) { return "Device" + std::to_string(info.index); });

TEST(StreamClock, ADeviceReportingWholeGraphCyclesIsNotTakenForOneThatSteps) {
    // PipeWire's pulse server reports its position in whole 1024-frame graph cycles: answers
    // stray by up to 21 ms. Noise that large must neither be followed as steps nor train the
    // rate wrong; what is left is a fraction of the answers' own scatter.
    const Placement p = Place(Device{300, 1024, 5, ""}, 10 * kNsPerSecond, 240);
    EXPECT_LT(p.worstFromLine, 2.0 * kRate / 1000);
    EXPECT_LT(p.worstSpacing, 1.0 * kRate / 1000);
    EXPECT_LT(p.worstFromTruth, 4.0 * kRate / 1000);
}

TEST(StreamClock, ADeviceCountingInKnownBlocksIsPlacedOnTheFrameReallyHeard) {
    // Told that the position moves in whole cycles, the clock takes the envelope of the
    // answers: the clicks lie on the card's grid closer than the answers' scatter (±10 ms),
    // and on the frame heard rather than half a cycle before it.
    for (const double ppm : {-1000.0, 0.0, 300.0}) {
        const Placement p = Place(Device{ppm, 1024, 5, ""}, 10 * kNsPerSecond, 240, true);
        EXPECT_LT(p.worstFromLine, 1.0 * kRate / 1000) << ppm << " ppm";
        EXPECT_LT(p.worstFromTruth, 1.5 * kRate / 1000) << ppm << " ppm";
    }
}

TEST(StreamClock, TheLearnedRateIsTheDevicesOwn) {
    for (const double ppm : {-1000.0, -120.0, 0.0, 300.0}) {
        Simulation sim(Device{ppm, 240, 10, ""});
        StreamClock clock(kRate);
        for (Moment t = kCallback; t <= 120 * kNsPerSecond; t = sim.Next(t)) {
            clock.Measure(t, sim.Reported(t));
        }
        EXPECT_NEAR((clock.RateRatio() - 1) * 1e6, ppm, 10.0) << ppm << " ppm";
    }
}

TEST(StreamClock, AnswersMissingForAWhileLeaveTheLineOnTheDevice) {
    // A server too busy to answer for ten seconds: the line runs on at the learned rate.
    Simulation sim(Device{500, 220, 5, ""});
    StreamClock clock(kRate);
    Moment t = kCallback;
    for (; t <= 60 * kNsPerSecond; t = sim.Next(t)) clock.Measure(t, sim.Reported(t));
    t += 10 * kNsPerSecond;
    EXPECT_NEAR(clock.FrameAt(t), sim.TrueFrame(t) - sim.MeanLag(), kRate / 1000.0);
    const double before = clock.FrameAt(t + kNsPerSecond);
    clock.Measure(t, sim.Reported(t));
    EXPECT_NEAR(clock.FrameAt(t + kNsPerSecond), before, 0.5 * kRate / 1000);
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

TEST(StreamClock, ADeviceThatRanDryIsFollowedInOneStep) {
    // The card played silence while the server was starved: every frame after it is heard that
    // much later. The line must take the step at once, not pull towards it for tens of seconds
    // with every click off the card's grid meanwhile; a device counting in blocks runs dry by
    // whole blocks, which its envelope would remember for seconds.
    struct Case {
        Device device;
        double block;  // told to the clock
        double dryFrames;
        Moment every;
    };
    for (const Case& c : {Case{Device{300, 96, 10, ""}, 0, 0.0055 * kRate, kCallback},
                          Case{Device{300, 1024, 5, ""}, 1024, 3 * 1024, kCallback / 2},
                          Case{Device{-1000, 1024, 5, ""}, 1024, 1024, kCallback / 2}}) {
        Simulation sim(c.device, c.every);
        StreamClock clock(kRate);
        const double lag = c.block > 0 ? 0 : 1;  // a told block is placed on the heard frame
        Moment t = kCallback;
        for (; t <= 60 * kNsPerSecond; t = sim.Next(t)) clock.Measure(t, sim.Reported(t), c.block);
        sim.Jump(-c.dryFrames);
        for (; t <= 63 * kNsPerSecond; t = sim.Next(t)) clock.Measure(t, sim.Reported(t), c.block);
        double worst = 0;
        for (; t <= 90 * kNsPerSecond; t = sim.Next(t)) {
            clock.Measure(t, sim.Reported(t), c.block);
            worst = std::max(worst, std::abs(clock.FrameAt(t) -
                                             (sim.TrueFrame(t) - lag * sim.MeanLag())));
        }
        EXPECT_LT(worst, 0.5 * kRate / 1000) << c.dryFrames << " frames dry";
    }
}

TEST(StreamClock, ADeviceThatRanDryWhileItsRateWasLearnedKeepsItsRate) {
    // A pause of the machine a few seconds into the first stream starves the card: every frame
    // after it is heard later, as with a card that ran dry later on. Taken for a rate instead,
    // the gap would leave the line hundreds of ppm off, running away from the card for minutes.
    struct Case {
        double ppm;
        Moment when;
        double dryMs;
    };
    for (const Case& c : {Case{300, 5 * kNsPerSecond, 34}, Case{-300, 3 * kNsPerSecond, 15},
                          Case{0, 8 * kNsPerSecond, 8}, Case{300, 7 * kNsPerSecond, 3.3}}) {
        Simulation sim(Device{c.ppm, 0, 5, ""});
        StreamClock clock(kRate);
        Moment t = kCallback;
        for (; t <= c.when; t = sim.Next(t)) clock.Measure(t, sim.Reported(t));
        sim.Jump(-c.dryMs * kRate / 1000);
        for (; t <= c.when + 3 * kNsPerSecond; t = sim.Next(t)) clock.Measure(t, sim.Reported(t));
        double worst = 0;
        for (; t <= 90 * kNsPerSecond; t = sim.Next(t)) {
            clock.Measure(t, sim.Reported(t));
            worst = std::max(worst, std::abs(clock.FrameAt(t) - sim.TrueFrame(t)));
        }
        EXPECT_LT(worst, 0.5 * kRate / 1000) << c.dryMs << " ms dry at " << c.ppm << " ppm";
        EXPECT_NEAR((clock.RateRatio() - 1) * 1e6, c.ppm, 20.0) << c.dryMs << " ms dry";
    }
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
