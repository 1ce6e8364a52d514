// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The beat grid a shared session (Ableton Link) had over a run, put back together from samples of
// one peer's timeline, and heard clicks measured against it.
//
// A timeline knows only its present tempo: asked for a moment before a tempo change it answers
// with the new tempo, as if the change had always held. So the benchmark's peer samples
// (moment, beat, tempo) every few milliseconds and right around each change it makes, and a click
// is judged against the grid that held when it was heard.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Clock.h"

struct GridSample {
    platform::Moment at = 0;
    double beat = 0;  // the session's beat at `at`, for bars of the quantum
    double bpm = 0;
};

// One stretch of the grid: from `from` until the next piece's `from`, the beat grows at `bpm`.
struct GridPiece {
    platform::Moment from = 0;
    double beat = 0;  // at `from`
    double bpm = 0;
    // The beat at `from` minus where the piece before would have put it; whole bars a peer
    // renumbered its beats by are already taken out. Near zero on a grid that did not move.
    double jump = 0;
};

// Beats by which a piece may differ from the one before and still continue it: a timeline's
// beat is sent as whole microseconds, and its clock mapping is re-measured now and then, which
// moves the grid by microseconds, not by this.
constexpr double kJoinedBeats = 1e-3;

// Each sample holds from its moment on. Where the tempo changed between two samples, the new
// tempo holds from where the two lines meet: a tempo change keeps the beat it is made at, so the
// grid bends there rather than jumps. A jump by whole bars of `quantum` beats (a peer asked for
// another beat number at its start; the phase stands) is taken out of that sample and every later
// one, so grid points keep one numbering over the run.
std::vector<GridPiece> ReconstructGrid(const std::vector<GridSample>& samples, double quantum);

// The beat at `at` on the piece that holds it (the first piece's line before it).
double BeatOnGrid(const std::vector<GridPiece>& grid, platform::Moment at);

// The moment of `beat`, starting from the piece that holds `near` and following the grid across
// joined pieces; at a jump the moment stays on the piece that holds `near`.
platform::Moment MomentOnGrid(const std::vector<GridPiece>& grid, double beat,
                              platform::Moment near);

// Where the tempo changed by more than Link's rounding of it: the first moment of each new tempo.
std::vector<platform::Moment> TempoChanges(const std::vector<GridPiece>& grid);

struct DistanceFigures {
    std::size_t clicks = 0;
    double p50 = 0, p99 = 0, max = 0;  // |distance|, ms
    double median = 0;                 // signed distance, ms: a steady offset shows here
};

struct SyncReport {
    std::size_t found = 0;     // onsets
    std::size_t expected = 0;  // grid points from the first onset's to the last one's
    std::size_t missed = 0;    // grid points no onset is nearest to
    std::size_t extra = 0;     // onsets beyond the first nearest to one grid point
    DistanceFigures all;
    std::vector<platform::Moment> changes;     // tempo changes between the first and last onset
    std::vector<DistanceFigures> afterChange;  // the first clicks heard after each
    // Signed ms from the nearest bar line to the first onset; 0 without onsets.
    double firstFromBar = 0;
    // The largest |jump| of a piece in force between the first and last onset, ms.
    double largestGridJump = 0;
    std::vector<std::int64_t> gridPoints;  // of each onset: beat × divisor, rounded
    std::vector<double> distances;         // of each onset: heard − its grid point, ms
};

// Each heard moment (in order) against its nearest grid point, a click every 1 / `divisor` beat
// (a tie goes to the earlier point); bars of `quantum` beats; `clicksAfterChange` onsets are
// taken after each tempo change.
SyncReport MeasureAgainstSession(const std::vector<GridPiece>& grid,
                                 const std::vector<platform::Moment>& heard, int divisor,
                                 double quantum, std::size_t clicksAfterChange);
