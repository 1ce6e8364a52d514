// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LinkSession.h"

#include <time.h>

#include <ableton/Link.hpp>
#include <chrono>
#include <cmath>

namespace platform {
namespace {

Moment Read(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return Moment(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

// CLOCK_MONOTONIC minus CLOCK_MONOTONIC_RAW, now: the raw clock read on both sides of the
// monotonic one, keeping the pair read closest together, so a preemption between the reads
// does not enter the offset.
Moment ClockOffset() {
    // Three tries. narrowest starts at -1 so that the first pair is always kept; a later pair
    // replaces it only when its raw reads lie closer together.
    Moment best = 0;
    Moment narrowest = -1;
    for (int i = 0; i < 3; ++i) {
        const Moment before = Read(CLOCK_MONOTONIC_RAW);
        const Moment mono = Read(CLOCK_MONOTONIC);
        const Moment after = Read(CLOCK_MONOTONIC_RAW);
        if (narrowest < 0 || after - before < narrowest) {
            narrowest = after - before;
            // The offset is taken against the raw clock's midpoint. Raw reads of 1000 and 1040
            // around a monotonic read of 5000 give width 40, midpoint 1020 and offset 3980.
            best = mono - (before + (after - before) / 2);
        }
    }
    return best;
}

// Link's host time is microseconds of the raw clock; RawMicrosOf measures the offset afresh on
// each call.
std::chrono::microseconds LinkTime(Moment at) {
    return std::chrono::microseconds(LinkSession::RawMicrosOf(at));
}

}  // namespace

struct LinkSession::Impl {
    explicit Impl(double bpm) : link(bpm) {}
    ableton::Link link;
};

LinkSession::LinkSession(double bpm) : impl_(std::make_unique<Impl>(bpm)) {}

LinkSession::~LinkSession() {
    // Leaving says goodbye to the peers before the sockets close.
    impl_->link.enable(false);
}

std::int64_t LinkSession::RawMicrosOf(Moment at) {
    // Nanoseconds go to the raw clock, then to microseconds. A raw 1'234'567 ns becomes 1235 µs,
    // as llround takes 1234.567 to the nearest.
    const Moment raw = at - ClockOffset();
    // Rounded to the nearest microsecond: Link's unit.
    return std::int64_t(std::llround(double(raw) / 1000.0));
}

// Back from raw microseconds with a newly measured offset, so a round trip through RawMicrosOf can
// differ by the rounding and by any slewing between the two measurements.
Moment LinkSession::MomentOfRawMicros(std::int64_t micros) { return micros * 1000 + ClockOffset(); }

void LinkSession::Enable(bool on) { impl_->link.enable(on); }

bool LinkSession::Enabled() const { return impl_->link.isEnabled(); }

void LinkSession::EnableStartStopSync(bool on) { impl_->link.enableStartStopSync(on); }

std::size_t LinkSession::Peers() const { return impl_->link.numPeers(); }

// Each getter captures a fresh state, so Tempo and Playing read back to back may come from
// different moments of the session.
double LinkSession::Tempo() const { return impl_->link.captureAppSessionState().tempo(); }

bool LinkSession::Playing() const { return impl_->link.captureAppSessionState().isPlaying(); }

void LinkSession::SetTempo(double bpm, Moment at) {
    // Each change captures the app's session state, alters the copy and commits it back; altering
    // the copy alone changes nothing.
    auto state = impl_->link.captureAppSessionState();
    state.setTempo(bpm, LinkTime(at));
    impl_->link.commitAppSessionState(state);
}

void LinkSession::RequestBeat(double beat, Moment at, double quantum) {
    auto state = impl_->link.captureAppSessionState();
    state.requestBeatAtTime(beat, LinkTime(at), quantum);
    impl_->link.commitAppSessionState(state);
}

void LinkSession::SetPlaying(bool playing, Moment at) {
    auto state = impl_->link.captureAppSessionState();
    state.setIsPlaying(playing, LinkTime(at));
    impl_->link.commitAppSessionState(state);
}

double LinkSession::BeatAt(Moment at, double quantum) const {
    return impl_->link.captureAppSessionState().beatAtTime(LinkTime(at), quantum);
}

Moment LinkSession::MomentOfBeat(double beat, double quantum) const {
    const auto micros = impl_->link.captureAppSessionState().timeAtBeat(beat, quantum);
    return MomentOfRawMicros(micros.count());
}

Moment LinkSession::NextBarLine(Moment at, double quantum) const {
    const auto state = impl_->link.captureAppSessionState();
    // The beat and the bar line's time come from one captured state, so they agree. With quantum
    // 4, beat 7.3 is 1.825 bars, the ceiling is 2 and the bar line is at beat 8; beat 8 itself
    // stays at 8.
    const double beat = state.beatAtTime(LinkTime(at), quantum);
    // A bar line a microsecond away (Link's unit) is the bar line at `at`, not the next.
    const double bar = std::ceil(beat / quantum - 1e-6) * quantum;
    return MomentOfRawMicros(state.timeAtBeat(bar, quantum).count());
}

void LinkSession::OnPeers(std::function<void(std::size_t)> handler) {
    impl_->link.setNumPeersCallback(std::move(handler));
}

void LinkSession::OnTempo(std::function<void(double)> handler) {
    impl_->link.setTempoCallback(std::move(handler));
}

void LinkSession::OnPlaying(std::function<void(bool)> handler) {
    impl_->link.setStartStopCallback(std::move(handler));
}

}  // namespace platform
