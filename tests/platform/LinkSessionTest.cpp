// SPDX-License-Identifier: GPL-3.0-or-later
// Sessions shared over the network, run in a private network namespace (only loopback): two
// sessions of this process find each other, share a tempo either may set and one beat grid, and a
// session never enabled opens no socket. Waits are for a condition, with a deadline.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/LinkSession.h"
#include "tests/platform/WaitUntil.h"

namespace {

using platform::LinkSession;
using platform::Moment;

using test_support::WaitUntil;

int OpenSockets() {
    int sockets = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(fd.path(), error);
        if (!error && target.string().rfind("socket:", 0) == 0) ++sockets;
    }
    return sockets;
}

TEST(LinkSession, ASessionNeverEnabledOpensNoSocket) {
    const int before = OpenSockets();
    LinkSession session(120);
    EXPECT_EQ(OpenSockets(), before);
    EXPECT_FALSE(session.Enabled());
    EXPECT_EQ(session.Peers(), 0u);
}

TEST(LinkSession, ClockConversionRoundTripsWithinAMicrosecond) {
    for (int i = 0; i < 100; ++i) {
        const Moment now = platform::Now();
        const Moment back = LinkSession::MomentOfRawMicros(LinkSession::RawMicrosOf(now));
        // Half a microsecond of rounding and whatever the two offset readings differ by.
        EXPECT_NEAR(double(back - now), 0.0, 1500.0);
    }
}

TEST(LinkSession, TwoSessionsShareOneTempoAndOneBeat) {
    LinkSession drummer(120);
    LinkSession band(90);
    drummer.Enable(true);
    band.Enable(true);
    ASSERT_TRUE(WaitUntil([&] { return drummer.Peers() == 1 && band.Peers() == 1; }))
        << "the sessions did not find each other";
    // The session keeps the tempo of whoever was there first or set it last: the same for both.
    ASSERT_TRUE(WaitUntil([&] { return std::abs(drummer.Tempo() - band.Tempo()) < 1e-3; }));

    // A fractional tempo set by one reaches the other, to the precision of Link's messages (a
    // beat is sent as whole microseconds: 121.37 arrives as 121.37002).
    band.SetTempo(121.37, platform::Now());
    ASSERT_TRUE(WaitUntil([&] { return std::abs(drummer.Tempo() - 121.37) < 1e-3; }))
        << "tempo seen: " << drummer.Tempo();

    // One beat grid: at one moment both are on the same beat, to well under a millisecond.
    const double beatMs = 60000.0 / 121.37;
    ASSERT_TRUE(WaitUntil([&] {
        const Moment now = platform::Now();
        return std::abs(drummer.BeatAt(now, 4) - band.BeatAt(now, 4)) * beatMs < 0.1;
    })) << "beats apart by "
        << std::abs(drummer.BeatAt(platform::Now(), 4) - band.BeatAt(platform::Now(), 4)) * beatMs
        << " ms";
    // Both put the next bar line at the same moment, on a whole bar.
    const Moment now = platform::Now();
    const Moment bar = drummer.NextBarLine(now, 4);
    EXPECT_GE(bar, now);
    EXPECT_LT(bar - now, Moment(4 * beatMs * 1e6) + platform::kNsPerMs);
    EXPECT_NEAR(std::remainder(band.BeatAt(bar, 4), 4.0), 0.0, 1e-3);
    EXPECT_NEAR(double(band.NextBarLine(now, 4) - bar), 0.0, 100e3);

    band.Enable(false);
    EXPECT_TRUE(WaitUntil([&] { return drummer.Peers() == 0; })) << "a peer that left is gone";
}

}  // namespace
