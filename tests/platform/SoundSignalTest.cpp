// SPDX-License-Identifier: GPL-3.0-or-later
// A program playing sound still ends on SIGTERM and SIGINT, whichever output plays: SDL must
// not catch them for a quit event that nobody reads. Each case runs in a child process of its
// own, on SDL's silent driver with no PulseAudio server to find.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/AudioBackend.h"
#include "platform/Clock.h"
#include "platform/Sound.h"

namespace {

using platform::kNsPerMs;
using platform::kNsPerSecond;
using platform::Sound;

// Opens the sound output on `driver`, signals itself, and gives the signal a while to end the
// process: exit code 2 says the output was not the one asked for, 0 that the signal was caught.
[[noreturn]] void OpenAndSignal(const char* driver, const char* backend, int signal) {
    setenv("PULSE_SERVER", "unix:/nonexistent/zumbira/native", 1);
    setenv("SDL_AUDIODRIVER", driver, 1);
    Sound::UseBackend(nullptr);
    Sound::Open();
    if (Sound::BackendName() != backend) std::_Exit(2);
    kill(getpid(), signal);
    const platform::Moment deadline = platform::Now() + 5 * kNsPerSecond;
    while (platform::Now() < deadline) platform::SleepUntil(platform::Now() + 10 * kNsPerMs);
    std::_Exit(0);
}

TEST(SoundSignalDeathTest, TerminationSignalsStillEndTheProcess) {
    // The child starts afresh rather than as a fork of this process and its sound threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* driver;
        const char* backend;
        int signal;
    };
    const Case cases[] = {{"dummy", "sdl", SIGTERM},
                          {"dummy", "sdl", SIGINT},
                          {"zumbira-no-such-driver", "none", SIGTERM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + strsignal(c.signal));
        EXPECT_EXIT(OpenAndSignal(c.driver, c.backend, c.signal), testing::KilledBySignal(c.signal),
                    "");
    }
}

}  // namespace
