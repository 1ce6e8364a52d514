// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tempo and beat shared with other music programs on the local network (Ableton Link): one
// tempo any peer may change, and one beat grid. The session's times are given in moments of this
// program's clock (CLOCK_MONOTONIC); Link counts in CLOCK_MONOTONIC_RAW, which differs from it
// by the time service's slewing (up to 500 ppm), so every time is converted through an offset
// between the two measured at that call, never mixed.
//
// Nothing is sent or received until Enable(true): a program with sync off opens no socket.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Clock.h"

namespace platform {

class LinkSession {
public:
    // A session of one, at `bpm`, not yet enabled. GUI thread.
    explicit LinkSession(double bpm);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Joins or leaves the network session. GUI thread.
    void Enable(bool on);
    bool Enabled() const;
    // Whether starting and stopping is shared with the peers that share it too. GUI thread.
    void EnableStartStopSync(bool on);

    // Any thread.
    std::size_t Peers() const;
    double Tempo() const;
    bool Playing() const;

    // Sets the session's tempo from `at` on, keeping the beat at `at`. GUI thread.
    void SetTempo(double bpm, Moment at);
    // Puts the session's beat `beat` at `at` if this is the only peer; with others, the session's
    // beat stands. GUI thread.
    void RequestBeat(double beat, Moment at, double quantum);
    // Starts or stops the session's transport at `at` (shared with peers that enabled start/stop
    // sync). GUI thread.
    void SetPlaying(bool playing, Moment at);

    // The session's beat at `at`, with bars of `quantum` beats. Any thread but an audio
    // callback.
    double BeatAt(Moment at, double quantum) const;
    // The moment of the session's beat `beat`. Any thread but an audio callback.
    Moment MomentOfBeat(double beat, double quantum) const;
    // The first moment at or after `at` where a bar of `quantum` beats starts. Any thread but an
    // audio callback.
    Moment NextBarLine(Moment at, double quantum) const;

    // Told on Link's own thread; set before Enable. The handler must hand the news over to
    // its own thread.
    void OnPeers(std::function<void(std::size_t)> handler);
    void OnTempo(std::function<void(double)> handler);
    void OnPlaying(std::function<void(bool)> handler);

    // CLOCK_MONOTONIC_RAW in microseconds and this program's moments, converted through the
    // offset between the two clocks measured now. Any thread.
    static std::int64_t RawMicrosOf(Moment at);
    static Moment MomentOfRawMicros(std::int64_t micros);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
