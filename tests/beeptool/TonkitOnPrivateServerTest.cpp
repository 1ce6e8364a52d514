// SPDX-License-Identifier: GPL-3.0-or-later
// The built beep tool heard through a PulseAudio server of the test's own: every beep reaches
// the listener whole before the tool exits, however short, and a tone ended by SIGTERM fades
// out instead of stopping mid-waveform. The server's null sink is recorded, so the tests hear
// exactly what a listener would. Times are printed as figures; deadlines only bound a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "tests/platform/PrivatePulseServer.h"

extern char** environ;

namespace {

using platform::kNsPerMs;
using platform::kNsPerSecond;
using platform::Moment;
using pulse_test::kPatience;
using pulse_test::Ms;
using pulse_test::Pause;
using pulse_test::PrivatePulseServer;
using pulse_test::WaitUntil;

constexpr int kRate = PrivatePulseServer::kRate;
// The sink writes exact zeros where nothing plays; anything else is sound.
constexpr float kSilence = 1e-6f;
// The tool's tone amplitude: a sample this loud is the tone at full level, not a fade.
constexpr float kLoud = 0.3f;

double FramesToMs(std::size_t frames) { return double(frames) * 1000.0 / kRate; }

// Where sound lies in a recording: from the first to the last sample that is not silence,
// and the longest silent run in between (a dropout).
struct Heard {
    std::size_t first = 0;
    std::size_t last = 0;  // inclusive
    std::size_t longestGap = 0;
    bool any = false;
    std::size_t Frames() const { return any ? last - first + 1 : 0; }
};

Heard Analyse(const std::vector<float>& samples) {
    Heard heard;
    std::size_t gap = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) <= kSilence) {
            ++gap;
            continue;
        }
        if (!heard.any) {
            heard.first = i;
            heard.any = true;
        } else {
            heard.longestGap = std::max(heard.longestGap, gap);
        }
        heard.last = i;
        gap = 0;
    }
    return heard;
}

float Peak(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    float peak = 0;
    for (std::size_t i = from; i < to && i < samples.size(); ++i) {
        peak = std::max(peak, std::abs(samples[i]));
    }
    return peak;
}

class TonkitOnPrivateServer : public ::testing::Test {
  protected:
    // One server for the whole suite: starting one takes a few seconds.
    static void SetUpTestSuite() {
        if (!PrivatePulseServer::Installed()) return;
        server_ = new PrivatePulseServer;
        if (!server_->Start()) {
            std::fprintf(stderr, "the private server did not start, see %s/pulse.log\n",
                         server_->Dir().c_str());
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!PrivatePulseServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_NE(server_, nullptr) << "the private server did not start";
    }

    // Starts the tool on the private server, with no display; SDL may only play into nothing,
    // so a tool that missed the server is heard as silence.
    static pid_t Start(const std::vector<std::string>& arguments) {
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text = *entry;
            bool dropped = false;
            for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "PULSE_SERVER=",
                                     "PULSE_COOKIE=", "SDL_AUDIODRIVER="}) {
                dropped = dropped || text.starts_with(name);
            }
            if (!dropped) env.emplace_back(text);
        }
        env.push_back("PULSE_SERVER=" + server_->Address());
        env.push_back("PULSE_COOKIE=" + server_->Dir() + "/cookie");
        env.push_back("SDL_AUDIODRIVER=dummy");
        std::vector<std::string> argvText = {ZUMBIRA_TONKIT};
        argvText.insert(argvText.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : argvText) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // The exit status once the process has ended, or -1 when it outlived the patience (it is
    // then killed and reaped).
    static int WaitForExit(pid_t pid) {
        int status = -1;
        const bool ended = WaitUntil([&] {
            pid_t got;
            while ((got = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
            }
            return got == pid;
        });
        if (ended) return status;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

    // Samples from `from` on, once the recording reaches well past now: whatever the tool
    // sent before it ended has reached the sink by then.
    static std::vector<float> RecordingFrom(std::size_t from) {
        const std::size_t now = server_->Recording().Size();
        EXPECT_TRUE(WaitUntil([&] { return server_->Recording().Size() >= now + kRate / 4; }))
            << "the recording stopped";
        return server_->Recording().Samples(from);
    }

    static float Loudest(std::size_t from) {
        const std::vector<float> samples = server_->Recording().Samples(from);
        return Peak(samples, 0, samples.size());
    }

    static PrivatePulseServer* server_;
};

PrivatePulseServer* TonkitOnPrivateServer::server_ = nullptr;

TEST_F(TonkitOnPrivateServer, EveryBeepIsHeardWholeBeforeTheToolExits) {
    struct Case {
        std::vector<std::string> arguments;
        int lengthMs;
    };
    const Case cases[] = {
        {{"440", "1"}, 1},      {{"440", "30"}, 30}, {{"440", "100"}, 100},
        {{"1000", "250"}, 250}, {{"abc"}, 150},  // the error beep
    };
    for (const Case& c : cases) {
        const std::string name =
            c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : "");
        SCOPED_TRACE(name);
        const std::size_t from = server_->Recording().Size();
        const Moment started = platform::Now();
        const pid_t pid = Start(c.arguments);
        ASSERT_GT(pid, 0);
        const int status = WaitForExit(pid);
        const Moment ended = platform::Now();
        ASSERT_NE(status, -1) << "the tool did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        const std::vector<float> samples = RecordingFrom(from);
        const Heard heard = Analyse(samples);
        ASSERT_TRUE(heard.any) << "nothing was heard";
        // The tone's own 2 ms fades begin and end on a zero sample, so a whole beep is heard
        // for its length less a sample or two at each end.
        EXPECT_NEAR(FramesToMs(heard.Frames()), c.lengthMs, 1.0);
        EXPECT_LT(heard.longestGap, std::size_t(kRate / 1000)) << "a dropout inside the beep";
        std::printf("[ figures  ] Tonkit %s: heard for %.2f ms, exited %.0f ms after its start\n",
                    name.c_str(), FramesToMs(heard.Frames()), Ms(ended - started));
    }
}

TEST_F(TonkitOnPrivateServer, SigtermFadesTheToneOutAndEndsTheTool) {
    const std::size_t from = server_->Recording().Size();
    const pid_t pid = Start({"1000", "2147483647"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return Loudest(from) > kLoud; })) << "the tone was never heard";
    const Moment asked = platform::Now();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const int status = WaitForExit(pid);
    const Moment ended = platform::Now();
    ASSERT_NE(status, -1) << "the tool ignored SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;

    const std::vector<float> samples = RecordingFrom(from);
    const Heard heard = Analyse(samples);
    ASSERT_TRUE(heard.any);
    EXPECT_LT(heard.longestGap, std::size_t(kRate / 1000)) << "a dropout inside the tone";
    const std::size_t end = heard.last + 1;
    ASSERT_GT(end, std::size_t(kRate / 100));
    // A 1 kHz tone cut off anywhere still swings past 0.7 of its level in its last quarter
    // millisecond; faded over 2 ms it is below an eighth of its level there, and at full level
    // before the fade.
    const std::size_t quarterMs = kRate / 4000;
    const std::size_t fade = kRate / 500;
    const float level = Peak(samples, end - 5 * fade, end - fade);
    const float tail = Peak(samples, end - quarterMs, end);
    EXPECT_GT(level, kLoud) << "the tone had stopped before its end";
    EXPECT_LT(tail, 0.3f * level) << "the tone was cut off, not faded out";
    std::printf(
        "[ figures  ] SIGTERM to exit %.0f ms; level %.3f before the fade, %.3f in its last "
        "0.25 ms\n",
        Ms(ended - asked), level, tail);
}

}  // namespace
