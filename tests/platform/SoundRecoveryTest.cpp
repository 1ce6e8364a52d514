// SPDX-License-Identifier: GPL-3.0-or-later
// The sound output must outlive its audio server: when the server is killed or the device goes
// away, requests are still taken at once, blocking beeps still end on time, and sound returns
// by itself once a server and a sink are back. A private PulseAudio server with a null sink
// stands in for the desktop's, and its monitor is what a listener would hear. Timing figures
// are printed, never asserted: waits below only bound a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PrivatePulseServer.h"
#include "platform/AudioBackend.h"
#include "platform/Sound.h"

namespace {

using platform::kNsPerMs;
using platform::kNsPerSecond;
using platform::Moment;
using platform::Sound;
using pulse_test::MonitorRecording;
using pulse_test::kPatience;
using pulse_test::Ms;
using pulse_test::Pause;
using pulse_test::PrivatePulseServer;
using pulse_test::WaitUntil;

constexpr int kRate = PrivatePulseServer::kRate;
constexpr Moment kClickPeriod = 125 * kNsPerMs;
constexpr std::int64_t kClickPeriodFrames = kClickPeriod * kRate / kNsPerSecond;
constexpr Moment kOutage = 400 * kNsPerMs;


// How many times the kill tests kill the server; raise it to measure recovery more closely.
int Kills() {
    const char* value = std::getenv("ZUMBIRA_SERVER_KILLS");
    const int kills = value != nullptr ? std::atoi(value) : 0;
    return kills > 0 ? kills : 2;
}

// Where a click starts: above the threshold after at least 20 ms below it.
std::vector<std::size_t> Onsets(const std::vector<float>& samples) {
    constexpr float kThreshold = 0.05f;
    constexpr std::size_t kQuiet = kRate / 50;
    std::vector<std::size_t> onsets;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < kThreshold) {
            ++quiet;
            continue;
        }
        if (quiet >= kQuiet) onsets.push_back(i);
        quiet = 0;
    }
    return onsets;
}

// The first sample of a sounding tone, or -1.
std::int64_t FirstLoud(const std::vector<float>& samples) {
    const auto loud =
        std::find_if(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 0.2f; });
    return loud == samples.end() ? -1 : std::int64_t(loud - samples.begin());
}

struct Figures {
    std::vector<double> values;
    std::string Summary() const {
        if (values.empty()) return "none";
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        char text[96];
        std::snprintf(text, sizeof text, "median %.0f ms, max %.0f ms over %zu",
                      sorted[sorted.size() / 2], sorted.back(), sorted.size());
        return text;
    }
};

// Requests a click for every period's exact moment from a thread of its own, as the timer
// does, and notes how long the longest request took to return. Each request is made a little
// ahead of its moment, so that a busy machine waking the thread late does not push clicks off
// the beat: the spacing checked below is then the sound layer's alone.
class Clicker {
  public:
    Clicker() : start_(platform::Now() + 150 * kNsPerMs), thread_([this] { Run(); }) {}
    ~Clicker() {
        stop_ = true;
        thread_.join();
    }
    int Calls() const { return calls_.load(); }
    Moment LongestCall() const { return longest_.load(); }
    // How far `moment` (when a click was heard) lies from the nearest requested moment plus
    // the output latency.
    Moment Offset(Moment moment) const {
        const Moment since = moment - Sound::OutputLatency() - start_;
        const Moment phase = ((since % kClickPeriod) + kClickPeriod) % kClickPeriod;
        return phase > kClickPeriod / 2 ? phase - kClickPeriod : phase;
    }

  private:
    void Run() {
        for (Moment at = start_; !stop_; at += kClickPeriod) {
            platform::SleepUntil(at - kLead);
            const Moment before = platform::Now();
            Sound::PlayWave("", at);
            const Moment took = platform::Now() - before;
            if (took > longest_.load()) longest_.store(took);
            calls_.fetch_add(1);
        }
    }

    static constexpr Moment kLead = 100 * kNsPerMs;
    const Moment start_;
    std::atomic<bool> stop_{false};
    std::atomic<int> calls_{0};
    std::atomic<Moment> longest_{0};
    std::thread thread_;
};

// Sound opened on a private server, with no other server reachable.
class SoundOnPrivateServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PrivatePulseServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(server_.Start()) << "see " << server_.Dir() << "/pulse.log";
        setenv("PULSE_SERVER", server_.Address().c_str(), 1);
        setenv("PULSE_COOKIE", (server_.Dir() + "/cookie").c_str(), 1);
        Sound::UseBackend(nullptr);
        Sound::Open();
        ASSERT_EQ(Sound::BackendName(), "pulse");
        ASSERT_TRUE(Sound::Stats().connected);
    }
    void TearDown() override {
        Sound::Close();
        unsetenv("PULSE_SERVER");
        unsetenv("PULSE_COOKIE");
    }

    // Kills the server and waits until the output has noticed.
    void KillServer() {
        server_.Kill();
        ASSERT_TRUE(WaitUntil([] { return !Sound::Stats().connected; }));
    }
    // Starts the server again and waits until the output plays to it; returns how long that
    // took after the server's socket came up.
    double RestartServer(std::uint64_t recoveries) {
        EXPECT_TRUE(server_.Start()) << "see " << server_.Dir() << "/pulse.log";
        EXPECT_TRUE(WaitUntil([&] {
            const platform::SoundStats stats = Sound::Stats();
            return stats.connected && stats.recoveries == recoveries;
        })) << "no sound "
            << Ms(kPatience) << " ms after the server returned";
        return Ms(platform::Now() - server_.UpMoment());
    }
    // Listens to the sink from now until `clicks` clicks were heard and checks they keep the
    // period; returns how far the clicks lay from their moments plus the latency (median).
    // With `grid` (such a median from before an outage), every click must lie on that grid: a
    // click whose moment passed while the sound was away is dropped, never played late.
    Moment ExpectRegularClicks(const Clicker& clicker, const char* when, std::size_t clicks = 10,
                               std::optional<Moment> grid = std::nullopt) {
        const MonitorRecording& recording = server_.Recording();
        const std::size_t from = recording.Size();
        std::vector<std::size_t> onsets;
        EXPECT_TRUE(WaitUntil([&] {
            onsets = Onsets(recording.Samples(from));
            return onsets.size() >= clicks;
        })) << "clicks not heard "
            << when;
        if (onsets.size() < 2) return 0;
        std::vector<std::int64_t> intervals;
        std::vector<Moment> offsets;
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            offsets.push_back(clicker.Offset(recording.MomentOf(from + onsets[i])));
            if (i > 0) intervals.push_back(std::int64_t(onsets[i] - onsets[i - 1]));
        }
        for (std::size_t i = 0; grid && i < intervals.size(); ++i) {
            // A click may be missing (its moment passed while the sound was away), but every
            // one heard lies on the period's grid, to the quarter millisecond the frame mapping
            // may still be smoothing away: a click played late would be far off.
            const double periods = std::round(double(intervals[i]) / double(kClickPeriodFrames));
            EXPECT_GE(periods, 1.0);
            EXPECT_NEAR(double(intervals[i]), periods * double(kClickPeriodFrames), 12.0)
                << "click " << i + 1 << " " << when << " is off the grid of the one before";
        }
        std::sort(intervals.begin(), intervals.end());
        std::sort(offsets.begin(), offsets.end());
        if (grid) {
            // The recording's moments carry the monitor's block jitter, which a loaded machine
            // makes milliseconds wide, so the median is taken; a late click is far off anyway.
            EXPECT_NEAR(Ms(offsets[offsets.size() / 2]), Ms(*grid), 10.0)
                << "clicks " << when << " left the grid they had before";
        }
        // A sound placed on a broken frame mapping would drift or jump from click to click.
        // (To a tenth of a per mille: the frame mapping of a new stream is still learning.)
        EXPECT_NEAR(double(intervals[intervals.size() / 2]), double(kClickPeriodFrames), 6.0)
            << "clicks " << when << " do not keep their period";
        std::printf(
            "[ figures  ] clicks %s: intervals %lld..%lld frames (period %lld), heard "
            "%.1f ms after their moment plus the latency (median, upper bound)\n",
            when, static_cast<long long>(intervals.front()),
            static_cast<long long>(intervals.back()), static_cast<long long>(kClickPeriodFrames),
            Ms(offsets[offsets.size() / 2]));
        return offsets[offsets.size() / 2];
    }

    PrivatePulseServer server_;
};

TEST_F(SoundOnPrivateServer, ClicksGoOnThroughServerKillsAndAreHeardAgainAfterEach) {
    const Moment latency = Sound::OutputLatency();
    Clicker clicker;
    const Moment before = ExpectRegularClicks(clicker, "before any kill");
    Figures reconnects;
    for (int kill = 1; kill <= Kills(); ++kill) {
        ASSERT_NO_FATAL_FAILURE(KillServer());
        // Lamps keep waiting exactly as long as the clicks they go with would have taken.
        EXPECT_EQ(Sound::OutputLatency(), latency);
        const int calls = clicker.Calls();
        ASSERT_TRUE(WaitUntil([&] { return clicker.Calls() >= calls + 2; }))
            << "requests must still return while the server is gone";
        Pause(kOutage);
        reconnects.values.push_back(RestartServer(std::uint64_t(kill)));
        const std::string when = "after kill " + std::to_string(kill);
        const Moment after = ExpectRegularClicks(clicker, when.c_str(), 10, before);
        std::printf("[ figures  ] placement moved by %.1f ms across kill %d\n", Ms(after - before),
                    kill);
    }
    std::printf("[ figures  ] playing again after the server came up: %s\n",
                reconnects.Summary().c_str());
    const platform::SoundStats stats = Sound::Stats();
    std::printf(
        "[ figures  ] longest click request: %.2f ms over %d requests; %llu placed late, "
        "%llu underruns\n",
        Ms(clicker.LongestCall()), clicker.Calls(),
        static_cast<unsigned long long>(stats.lateRequests),
        static_cast<unsigned long long>(stats.underruns));
    EXPECT_EQ(stats.droppedRequests, 0u);
}

TEST_F(SoundOnPrivateServer, TheEndlessToneComesBackAfterEachKill) {
    // The tuning tone: a beep that never returns, on a thread of its own as in the tone tool.
    std::thread([] { Sound::Beep(440, Sound::kEndlessMs); }).detach();
    ASSERT_TRUE(WaitUntil([&] { return FirstLoud(server_.Recording().Samples()) >= 0; }));
    Figures audible;
    Figures reconnects;
    for (int kill = 1; kill <= Kills(); ++kill) {
        ASSERT_NO_FATAL_FAILURE(KillServer());
        Pause(kOutage);
        ASSERT_TRUE(server_.Start());
        Moment playing = 0;
        std::int64_t first = -1;
        ASSERT_TRUE(WaitUntil([&] {
            if (playing == 0 && Sound::Stats().recoveries == std::uint64_t(kill)) {
                playing = platform::Now();
            }
            if (first < 0) first = FirstLoud(server_.Recording().Samples());
            return playing != 0 && first >= 0;
        })) << "the tone did not come back after kill "
            << kill;
        reconnects.values.push_back(Ms(playing - server_.UpMoment()));
        audible.values.push_back(
            Ms(server_.Recording().MomentOf(std::size_t(first)) - server_.UpMoment()));
    }
    Sound::StopBeep();
    std::printf("[ figures  ] playing again after the server came up: %s\n",
                reconnects.Summary().c_str());
    std::printf("[ figures  ] tone heard again after the server came up: %s (upper bound)\n",
                audible.Summary().c_str());
}

TEST_F(SoundOnPrivateServer, ABlockingBeepLastsItsLengthWhateverTheServerDoes) {
    struct Case {
        const char* name;
        bool killFirst;  // else killed while the beep sounds
        int lengthMs;
    };
    const Case cases[] = {{"killed during the beep", false, 1200},
                          {"started while the server is gone", true, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.killFirst) {
            ASSERT_NO_FATAL_FAILURE(KillServer());
        }
        const Moment at = platform::Now();
        auto returned = std::make_shared<std::atomic<Moment>>(0);
        std::thread([=] {
            Sound::Beep(660, c.lengthMs, at);
            returned->store(platform::Now());
        }).detach();
        if (!c.killFirst) {
            Pause(300 * kNsPerMs);
            ASSERT_NO_FATAL_FAILURE(KillServer());
        }
        ASSERT_TRUE(WaitUntil([&] { return returned->load() != 0; })) << "the beep never returned";
        EXPECT_GE(returned->load(), at + c.lengthMs * kNsPerMs);
        std::printf("[ figures  ] beep %s returned %.1f ms after its end\n", c.name,
                    Ms(returned->load() - at - c.lengthMs * kNsPerMs));
        RestartServer(Sound::Stats().recoveries + 1);
    }
}

// A new null sink starts with two seconds of silence rendered ahead (see PrivatePulseServer.h):
// the new stream's first reports move the frame mapping by that much, and the clicks of those
// two seconds come late and crowded, as they would from any device that suddenly lags. Once
// that has played out, they must be back on the beat.
TEST_F(SoundOnPrivateServer, ClicksAreHeardAgainWhenTheDeviceReturns) {
    Clicker clicker;
    ExpectRegularClicks(clicker, "before the sink goes");
    ASSERT_TRUE(server_.RemoveSink());
    ASSERT_TRUE(WaitUntil([] { return !Sound::Stats().connected; }));
    const int calls = clicker.Calls();
    ASSERT_TRUE(WaitUntil([&] { return clicker.Calls() >= calls + 2; }));
    Pause(kOutage);
    const Moment adding = platform::Now();
    ASSERT_TRUE(server_.AddSink());
    ASSERT_TRUE(WaitUntil([] { return Sound::Stats().connected; }));
    std::printf("[ figures  ] playing again %.0f ms after the sink was asked for\n",
                Ms(platform::Now() - adding));
    Pause(PrivatePulseServer::kSinkBacklog);
    ExpectRegularClicks(clicker, "after the sink returned");
}

// Without any server the output never waits for one: it stays silent, or plays through SDL.
TEST(SoundWithoutServer, NeverHangsAndBeepsStillLastTheirLength) {
    struct Case {
        const char* sdlDriver;
        const char* backend;
    };
    const Case cases[] = {{"dummy", "sdl"}, {"zumbira-no-such-driver", "none"}};
    setenv("PULSE_SERVER", "unix:/nonexistent/zumbira/native", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdlDriver);
        setenv("SDL_AUDIODRIVER", c.sdlDriver, 1);
        Sound::UseBackend(nullptr);
        const Moment opening = platform::Now();
        Sound::Open();
        std::printf("[ figures  ] opening with SDL driver %s took %.1f ms\n", c.sdlDriver,
                    Ms(platform::Now() - opening));
        EXPECT_EQ(Sound::BackendName(), c.backend);
        EXPECT_EQ(Sound::Stats().connected, std::string(c.backend) != "none");
        if (std::string(c.backend) == "none") {
            EXPECT_EQ(Sound::OutputLatency(), 0);
        }
        Sound::PlayWave("");
        const Moment at = platform::Now();
        Sound::Beep(440, 150, at);
        EXPECT_GE(platform::Now(), at + 150 * kNsPerMs);
        Sound::Close();
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("PULSE_SERVER");
}

}  // namespace
