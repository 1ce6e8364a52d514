// SPDX-License-Identifier: GPL-3.0-or-later
#include "PracticePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "OnsetAnalysis.h"

namespace {
int BarTempo(const PracticeScenario& s, std::int64_t bar) {
    if (!s.trainer) return s.tempo;
    if (bar < 0) return s.trainerStart;
    const std::int64_t step = bar / std::max(1, s.trainerEvery);
    const std::int64_t span = std::abs(s.trainerTarget - s.trainerStart);
    const std::int64_t moved = std::min(step * std::max(1, s.trainerStep), span);
    return s.trainerStart + int(s.trainerTarget >= s.trainerStart ? moved : -moved);
}

bool BarMuted(const PracticeScenario& s, std::int64_t bar) {
    return s.muted && bar >= 0 && bar % (s.playBars + s.muteBars) >= s.playBars;
}
}  // namespace

std::vector<PlannedClick> PlanPracticeClicks(const PracticeScenario& s, double rate,
                                             double untilSamples) {
    std::vector<PlannedClick> plan;
    if (s.beatsPerBar <= 0 || rate <= 0) return plan;
    double barStart = 0;
    int previousTempo = BarTempo(s, -1);
    for (std::int64_t bar = -s.countInBars;; ++bar) {
        const int tempo = BarTempo(s, bar);
        const double period = 60.0 * rate / tempo;
        for (int beat = 0; beat < s.beatsPerBar; ++beat) {
            PlannedClick click;
            // Each click from its bar line, not from the click before, so rounding cannot pile up
            // along the bar.
            click.sample = barStart + beat * period;
            if (click.sample >= untilSamples) return plan;
            click.countIn = bar < 0;
            click.bar = bar;
            click.beat = beat;
            click.tempo = tempo;
            click.sounds = !BarMuted(s, bar);
            click.tempoStep = beat == 0 && tempo != previousTempo;
            plan.push_back(click);
        }
        barStart += s.beatsPerBar * period;
        previousTempo = tempo;
    }
}

namespace {
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

double Slope(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() < 2) return 0;
    const double n = double(x.size());
    double meanX = 0, meanY = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        meanX += x[i] / n;
        meanY += y[i] / n;
    }
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - meanX) * (y[i] - meanY);
        sxx += (x[i] - meanX) * (x[i] - meanX);
    }
    return sxx > 0 ? sxy / sxx : 0;
}

PracticeReport Assign(const std::vector<std::int64_t>& onsets,
                      const std::vector<PlannedClick>& plan, double endSample, double offset) {
    PracticeReport r;
    r.offset = offset;
    r.clickOfOnset.assign(onsets.size(), -1);
    r.distance.assign(onsets.size(), 0);
    for (const PlannedClick& click : plan) {
        if (!click.sounds || click.sample >= endSample) continue;
        ++r.expected;
        if (click.countIn) ++r.countInExpected;
    }
    // Per click, the onset nearest to it among those that have it as their nearest click.
    std::vector<std::int64_t> taker(plan.size(), -1);
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        if (plan.empty()) {
            ++r.extra;
            continue;
        }
        const double x = double(onsets[i]) - offset;
        const auto after = std::lower_bound(
            plan.begin(), plan.end(), x,
            [](const PlannedClick& click, double value) { return click.sample < value; });
        std::size_t j = std::size_t(after - plan.begin());
        if (j == plan.size() || (j > 0 && x - plan[j - 1].sample < plan[j].sample - x)) --j;
        const PlannedClick& click = plan[j];
        r.distance[i] = x - click.sample;
        if (click.sample >= endSample) {
            ++r.afterEnd;
            continue;
        }
        if (!click.sounds) {
            ++r.extra;
            ++r.extraInMuted;
            continue;
        }
        // Within a quarter of the gap on its side: a sound halfway between two clicks is no
        // late click, and an anchor a fraction of a beat off must not pass for a fit.
        const bool later = r.distance[i] >= 0 ? j + 1 < plan.size() : j == 0;
        const double gap = plan.size() < 2 ? std::numeric_limits<double>::infinity()
                           : later         ? plan[j + 1].sample - click.sample
                                           : click.sample - plan[j - 1].sample;
        if (std::abs(r.distance[i]) > gap / 4) {
            ++r.extra;
            continue;
        }
        const std::int64_t previous = taker[j];
        if (previous < 0) {
            taker[j] = std::int64_t(i);
        } else {
            ++r.extra;
            if (std::abs(r.distance[i]) < std::abs(r.distance[std::size_t(previous)]))
                taker[j] = std::int64_t(i);
        }
    }
    std::vector<double> moments, signedDistances;
    for (std::size_t j = 0; j < plan.size(); ++j) {
        if (taker[j] < 0) continue;
        const std::size_t i = std::size_t(taker[j]);
        r.clickOfOnset[i] = std::int64_t(j);
        ++r.found;
        if (plan[j].countIn) ++r.countInFound;
        moments.push_back(plan[j].sample);
        signedDistances.push_back(r.distance[i]);
    }
    r.missed = r.expected - r.found;
    const double slope = Slope(moments, signedDistances);
    r.driftPpm = slope * 1e6;
    // The sink's clock is not the monotonic clock the tempo follows (PulseAudio's null sink runs
    // a few ppm fast): as for steady clicking, the plan is stretched to the sink's own rate
    // before each click is judged against it.
    double meanMoment = 0, meanDistance = 0;
    for (std::size_t k = 0; k < moments.size(); ++k) {
        meanMoment += moments[k] / double(moments.size());
        meanDistance += signedDistances[k] / double(moments.size());
    }
    std::vector<double> distances;
    std::size_t k = 0;
    for (std::size_t j = 0; j < plan.size(); ++j) {
        if (taker[j] < 0) continue;
        const double d =
            std::abs(signedDistances[k] - meanDistance - slope * (moments[k] - meanMoment));
        ++k;
        distances.push_back(d);
        if (plan[j].tempoStep) {
            ++r.steps;
            r.largestAtStep = std::max(r.largestAtStep, d);
        }
    }
    if (!distances.empty()) {
        r.p50 = Percentile(distances, 0.50);
        r.p99 = Percentile(distances, 0.99);
        r.max = *std::max_element(distances.begin(), distances.end());
    }
    return r;
}

// Anchored on the median of the matched onsets' distances, matched again until that settles.
PracticeReport Settle(const std::vector<std::int64_t>& onsets,
                      const std::vector<PlannedClick>& plan, double endSample, double offset) {
    PracticeReport r = Assign(onsets, plan, endSample, offset);
    for (int pass = 0; pass < 4 && r.found > 0; ++pass) {
        std::vector<double> deltas;
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            if (r.clickOfOnset[i] >= 0) deltas.push_back(r.distance[i]);
        }
        const double better = r.offset + Median(deltas);
        if (better == r.offset) break;
        r = Assign(onsets, plan, endSample, better);
    }
    return r;
}

// A matched onset costs its distance, a missed click or an extra onset as much as the farthest
// match could: an anchor a beat off may still find an onset near every click, but far from them.
double Cost(const PracticeReport& r, double mismatch) {
    double sum = mismatch * double(r.missed + r.extra);
    for (std::size_t i = 0; i < r.distance.size(); ++i) {
        if (r.clickOfOnset[i] >= 0) sum += std::abs(r.distance[i]);
    }
    return sum;
}
}  // namespace

PracticeReport MatchPractice(const std::vector<std::int64_t>& onsets,
                             const std::vector<PlannedClick>& plan, double endSample) {
    // Up to three bars of clicks the recording may lack at its start (a whole count-in among
    // them), and a few stray sounds before the first click.
    constexpr std::size_t kClicksTried = 12;
    constexpr std::size_t kOnsetsTried = 4;
    std::vector<double> firstSounding;
    for (const PlannedClick& click : plan) {
        if (firstSounding.size() == kClicksTried || click.sample >= endSample) break;
        if (click.sounds) firstSounding.push_back(click.sample);
    }
    if (onsets.empty() || firstSounding.empty()) return Assign(onsets, plan, endSample, 0);
    double mismatch = std::numeric_limits<double>::infinity();
    for (std::size_t j = 1; j < plan.size(); ++j) {
        mismatch = std::min(mismatch, (plan[j].sample - plan[j - 1].sample) / 4);
    }
    if (plan.size() < 2) mismatch = 0;
    PracticeReport best;
    double bestCost = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < std::min(kOnsetsTried, onsets.size()); ++i) {
        for (const double moment : firstSounding) {
            PracticeReport r = Settle(onsets, plan, endSample, double(onsets[i]) - moment);
            const double cost = Cost(r, mismatch);
            if (cost < bestCost) {
                best = std::move(r);
                bestCost = cost;
            }
        }
    }
    return best;
}
