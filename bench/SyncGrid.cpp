// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyncGrid.h"

#include <algorithm>
#include <cmath>

#include "OnsetAnalysis.h"

namespace {

// Moments count nanoseconds, so the beat grows by bpm / 60e9 per ns; at 120 bpm one beat takes 5e8
// ns.
constexpr double kNsPerMinute = 60e9;
// Link sends a tempo as whole microseconds per beat, which moves 215 bpm by 4·10⁻⁴ bpm: a peer
// may see its own tempo come back that far off, and that is no change.
constexpr double kSameBpm = 1e-3;

// Extends the piece's straight line to any moment, before `from` as well as after, so the caller
// chooses the piece. Example: from 0, beat 4, 120 bpm; at 1e9 ns this gives 4 + 1e9 · 120 / 6e10 =
// 6.
double BeatOnPiece(const GridPiece& piece, platform::Moment at) {
    return piece.beat + double(at - piece.from) * piece.bpm / kNsPerMinute;
}

// The inverse of BeatOnPiece, rounded to the nearest ns; beat 6 on the piece above gives 1e9.
// Expects a nonzero bpm.
platform::Moment MomentOnPiece(const GridPiece& piece, double beat) {
    return piece.from +
           platform::Moment(std::llround((beat - piece.beat) * kNsPerMinute / piece.bpm));
}

// Needs pieces in ascending `from`. It finds the first piece starting after `at` and steps back
// one. With pieces from 0, 100 and 200, at 150 gives 1 and at 100 gives 1. Moments before the
// first piece give 0.
std::size_t PieceAt(const std::vector<GridPiece>& grid, platform::Moment at) {
    const auto after =
        std::upper_bound(grid.begin(), grid.end(), at,
                         [](platform::Moment m, const GridPiece& p) { return m < p.from; });
    return after == grid.begin() ? 0 : std::size_t(after - grid.begin()) - 1;
}

// The first piece's jump is 0, so it counts as joined.
bool Joined(const GridPiece& piece) { return std::abs(piece.jump) < kJoinedBeats; }

// p50, p99 and max describe sizes and ignore sign, while the median keeps the sign. Empty input
// gives all zeros.
DistanceFigures Figures(const std::vector<double>& signedMs) {
    DistanceFigures figures;
    figures.clicks = signedMs.size();
    if (signedMs.empty()) return figures;
    std::vector<double> sizes(signedMs.size());
    std::transform(signedMs.begin(), signedMs.end(), sizes.begin(),
                   [](double d) { return std::abs(d); });
    figures.p50 = Percentile(sizes, 0.50);
    figures.p99 = Percentile(sizes, 0.99);
    figures.max = *std::max_element(sizes.begin(), sizes.end());
    figures.median = Percentile(signedMs, 0.50);
    return figures;
}

}  // namespace

// Samples must come in ascending `at`. Each later sample either opens a bent piece at the meeting
// point or opens a piece at its own moment that carries its jump.
std::vector<GridPiece> ReconstructGrid(const std::vector<GridSample>& samples, double quantum) {
    std::vector<GridPiece> grid;
    grid.reserve(samples.size());
    double renumbered = 0;  // whole bars taken out of the beats so far
    // The previous sample's moment: a tempo change's meeting point may lie no earlier than this.
    platform::Moment previousAt = 0;
    for (const GridSample& sample : samples) {
        double beat = sample.beat - renumbered;
        // The first sample opens the grid with no jump.
        if (grid.empty()) {
            grid.push_back({sample.at, beat, sample.bpm, 0});
            previousAt = sample.at;
            continue;
        }
        const GridPiece& last = grid.back();
        const double expected = BeatOnPiece(last, sample.at);
        if (std::abs(sample.bpm - last.bpm) > kSameBpm) {
            // The two lines meet `back` ns before this sample:
            // expected − back·old = beat − back·new.
            const double oldRate = last.bpm / kNsPerMinute, newRate = sample.bpm / kNsPerMinute;
            // Example: old 120 bpm (2e-9 beats/ns), new 180 bpm (3e-9), expected 10, beat 10.01.
            // back = −0.01 / −1e-9 = 1e7 ns. Both lines give 9.98 there.
            const double back = (expected - beat) / (oldRate - newRate);
            // The meeting point counts only inside the gap since the previous sample. A negative
            // `back` or one longer than the gap means the lines cannot have bent there.
            if (back >= 0 && double(sample.at - previousAt) >= back) {
                const auto meet = sample.at - platform::Moment(std::llround(back));
                // The new piece starts at the shared beat with jump 0, because the tempo bent
                // rather than jumped.
                grid.push_back({meet, beat - back * newRate, sample.bpm, 0});
                previousAt = sample.at;
                continue;
            }
            // They meet outside the gap: the grid jumped as well as changed its tempo.
        }
        double jump = beat - expected;
        // Example: quantum 4, jump 8.0004 gives bars 2 and a remainder of 0.0004, so 8 beats are
        // renumbered out of this and every later sample. A jump of 2.5 rounds to 1 bar, leaves
        // −1.5 and stays whole.
        const double bars = std::round(jump / quantum);
        if (bars != 0 && std::abs(jump - bars * quantum) < kJoinedBeats) {
            renumbered += bars * quantum;
            beat -= bars * quantum;
            jump -= bars * quantum;
        }
        // This is also reached after a tempo change whose lines meet outside the gap; the piece
        // then takes the new bpm and keeps its jump.
        grid.push_back({sample.at, beat, sample.bpm, jump});
        previousAt = sample.at;
    }
    return grid;
}

double BeatOnGrid(const std::vector<GridPiece>& grid, platform::Moment at) {
    // An empty grid gives beat 0.
    if (grid.empty()) return 0;
    return BeatOnPiece(grid[PieceAt(grid, at)], at);
}

platform::Moment MomentOnGrid(const std::vector<GridPiece>& grid, double beat,
                              platform::Moment near) {
    // An empty grid returns `near` unchanged.
    if (grid.empty()) return near;
    std::size_t i = PieceAt(grid, near);
    platform::Moment moment = MomentOnPiece(grid[i], beat);
    // One direction only: tiny joins between pieces must not send the search back and forth.
    if (moment < grid[i].from) {
        // The search moves back only while the current piece is joined to its predecessor, so at a
        // jump the moment stays on the later side.
        while (i > 0 && Joined(grid[i]) && moment < grid[i].from)
            moment = MomentOnPiece(grid[--i], beat);
    } else {
        // The search moves on only onto a joined next piece whose start the moment has reached.
        while (i + 1 < grid.size() && Joined(grid[i + 1]) && moment >= grid[i + 1].from) {
            moment = MomentOnPiece(grid[++i], beat);
        }
    }
    return moment;
}

std::vector<platform::Moment> TempoChanges(const std::vector<GridPiece>& grid) {
    std::vector<platform::Moment> changes;
    // A bent piece lists its meeting moment. A jump without a tempo change is not listed.
    for (std::size_t i = 1; i < grid.size(); ++i) {
        if (std::abs(grid[i].bpm - grid[i - 1].bpm) > kSameBpm) changes.push_back(grid[i].from);
    }
    return changes;
}

SyncReport MeasureAgainstSession(const std::vector<GridPiece>& grid,
                                 const std::vector<platform::Moment>& heard, int divisor,
                                 double quantum, std::size_t clicksAfterChange) {
    SyncReport report;
    report.found = heard.size();
    // Even then, `found` holds the number of heard moments.
    if (heard.empty() || grid.empty() || divisor <= 0) return report;
    for (const platform::Moment at : heard) {
        // Nearest, a tie to the earlier point; the margin keeps a tie a tie through rounding.
        const double steps = BeatOnGrid(grid, at) * divisor;
        // Examples: steps 3.5 gives ceil(2.999999999) = 3; 3.6 gives 4; 3.4 gives 3.
        const auto point = std::int64_t(std::ceil(steps - 0.5 - 1e-9));
        const platform::Moment due = MomentOnGrid(grid, double(point) / divisor, at);
        report.gridPoints.push_back(point);
        // The distance is positive when the click is heard late.
        report.distances.push_back(double(at - due) / 1e6);
    }
    report.all = Figures(report.distances);

    std::vector<std::int64_t> distinct = report.gridPoints;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Example: points 4, 5, 5, 7 give distinct 4, 5, 7, so expected is 4, missed is 1 and extra is
    // 4 − 3 = 1.
    report.expected = std::size_t(distinct.back() - distinct.front() + 1);
    report.missed = report.expected - distinct.size();
    report.extra = report.found - distinct.size();

    // The first onset's beat is rounded to a whole bar: with quantum 4, beat 7.9 gives 8.
    const double bar = std::round(BeatOnGrid(grid, heard.front()) / quantum) * quantum;
    report.firstFromBar = double(heard.front() - MomentOnGrid(grid, bar, heard.front())) / 1e6;

    for (const platform::Moment change : TempoChanges(grid)) {
        // Only changes after the first onset and up to the last one count.
        if (change <= heard.front() || change > heard.back()) continue;
        report.changes.push_back(change);
        const auto first =
            std::size_t(std::lower_bound(heard.begin(), heard.end(), change) - heard.begin());
        // Near the end of the run, fewer onsets than clicksAfterChange may be taken.
        const std::size_t end = std::min(heard.size(), first + clicksAfterChange);
        report.afterChange.push_back(
            Figures(std::vector<double>(report.distances.begin() + std::ptrdiff_t(first),
                                        report.distances.begin() + std::ptrdiff_t(end))));
    }
    // Only pieces that start after the one holding the first onset and no later than the last
    // onset are checked. Beats are turned into ms as 60e3 / bpm each, so 0.002 beats at 120 bpm is
    // 1 ms.
    for (std::size_t i = PieceAt(grid, heard.front()) + 1; i < grid.size(); ++i) {
        if (grid[i].from > heard.back()) break;
        report.largestGridJump =
            std::max(report.largestGridJump, std::abs(grid[i].jump) * 60e3 / grid[i].bpm);
    }
    return report;
}
