// SPDX-License-Identifier: GPL-3.0-or-later
#include "OnsetAnalysis.h"

#include <algorithm>
#include <cmath>

std::vector<std::int64_t> FindOnsets(const std::vector<float>& samples, float threshold,
                                     std::int64_t quietFrames) {
    std::vector<std::int64_t> onsets;
    // Starting the counter at quietFrames lets a sound at sample 0 count as an onset. After that,
    // an onset is counted only after at least quietFrames consecutive samples below the threshold.
    // With quietFrames 100, a click that dips under the threshold for 50 samples still gives one
    // onset, not two.
    std::int64_t quiet = quietFrames;  // the recording may start with a click
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) >= threshold) {
            if (quiet >= quietFrames) onsets.push_back(std::int64_t(i));
            // Any loud sample resets the count, so the quiet run has to follow the end of the
            // previous sound, not its onset.
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // The 1-based rank ceil(p·n) is made 0-based. For example, p 0.5 over 4 values picks index 1,
    // and p 0.99 over 100 values picks index 98. The min below keeps the index inside the vector.
    const auto index = std::size_t(std::ceil(p * double(values.size())) - 1);
    return values[std::min(index, values.size() - 1)];
}

GridReport MeasureAgainstGrid(const std::vector<std::int64_t>& onsets, double periodFrames) {
    GridReport report;
    report.found = onsets.size();
    if (onsets.empty() || periodFrames <= 0) return report;
    report.firstOnset = onsets.front();
    std::vector<double> k(onsets.size());
    std::vector<double> phases(onsets.size());
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        // Each onset gets the grid point nearest to it, counted from the first onset, which sits
        // on k = 0. With a period of 24000, an onset 48100 frames after the first gets k 2 and
        // phase 100.
        k[i] = std::round(double(onsets[i] - onsets.front()) / periodFrames);
        phases[i] = double(onsets[i] - onsets.front()) - k[i] * periodFrames;
    }
    std::vector<double> sortedPhases = phases;
    // nth_element puts only the middle element in place, without a full sort; with an even count
    // this is the upper of the two middle values.
    std::nth_element(sortedPhases.begin(), sortedPhases.begin() + sortedPhases.size() / 2,
                     sortedPhases.end());
    const double phase = sortedPhases[sortedPhases.size() / 2];
    std::vector<double> errors(onsets.size());
    // Each error is the distance from the grid shifted by the median phase, so the first onset
    // itself may show a nonzero error.
    for (std::size_t i = 0; i < onsets.size(); ++i) errors[i] = std::abs(phases[i] - phase);
    report.p50 = Percentile(errors, 0.50);
    report.p99 = Percentile(errors, 0.99);
    report.max = *std::max_element(errors.begin(), errors.end());
    // The last onset's k plus one; this spans the grid only when the onsets are in ascending
    // order, as FindOnsets returns them.
    report.expected = std::size_t(k.back()) + 1;

    if (onsets.size() >= 2) {
        // This is the least-squares slope of onset offset over k, from means and centred sums; it
        // needs at least two different k values, which the sxx check below enforces.
        double meanK = 0, meanT = 0;
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            meanK += k[i];
            meanT += double(onsets[i] - onsets.front());
        }
        meanK /= double(onsets.size());
        meanT /= double(onsets.size());
        double sxy = 0, sxx = 0;
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            sxy += (k[i] - meanK) * (double(onsets[i] - onsets.front()) - meanT);
            sxx += (k[i] - meanK) * (k[i] - meanK);
        }
        // The slope divided by the period, minus one, in millionths: a slope of 24000.24 frames
        // per click against a period of 24000 gives 10 ppm.
        if (sxx > 0) report.driftPpm = (sxy / sxx / periodFrames - 1.0) * 1e6;
    }
    return report;
}

namespace {
struct Line {
    double a = 0, b = 0;
};

Line FitLine(const std::vector<std::int64_t>& onsets, const std::vector<std::int64_t>& k,
             double fallbackSlope) {
    const double n = double(onsets.size());
    // Offsets from the first onset keep the sums small enough for doubles to stay exact.
    double meanK = 0, meanT = 0;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        meanK += double(k[i]);
        meanT += double(onsets[i] - onsets.front());
    }
    meanK /= n;
    meanT /= n;
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        sxy += (double(k[i]) - meanK) * (double(onsets[i] - onsets.front()) - meanT);
        sxx += (double(k[i]) - meanK) * (double(k[i]) - meanK);
    }
    Line line;
    // When sxx is zero (one onset, or every onset on the same click number) the slope falls back
    // to the caller's value.
    line.b = sxx > 0 ? sxy / sxx : fallbackSlope;
    // The mean offset is shifted back by the first onset, so a is in absolute frames and a + b·k
    // predicts onsets[i] itself.
    line.a = double(onsets.front()) + meanT - line.b * meanK;
    return line;
}
}  // namespace

LineFitReport FitStraightGrid(const std::vector<std::int64_t>& onsets, double nominalPeriodFrames) {
    LineFitReport report;
    report.found = onsets.size();
    if (onsets.empty() || nominalPeriodFrames <= 0) return report;
    std::vector<std::int64_t> k(onsets.size(), 0);
    for (std::size_t i = 1; i < onsets.size(); ++i) {
        // Each step between neighbours is rounded to whole nominal periods and summed. Onsets 0,
        // 24010 and 72030 with period 24000 give k 0, 1 and 3, so a missing click leaves a gap in
        // the numbers.
        k[i] = k[i - 1] + std::llround(double(onsets[i] - onsets[i - 1]) / nominalPeriodFrames);
    }
    Line line = FitLine(onsets, k, nominalPeriodFrames);
    // At most two renumbering passes, and none once the fitted slope is not positive, because the
    // renumbering divides by it.
    for (int pass = 0; pass < 2 && line.b > 0; ++pass) {
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            k[i] = std::llround((double(onsets[i]) - line.a) / line.b);
        }
        const std::int64_t first = k.front();
        // Shifting keeps the first onset on click 0; the line is then refitted on the shifted
        // numbers.
        for (auto& value : k) value -= first;
        line = FitLine(onsets, k, nominalPeriodFrames);
    }
    report.clickNumbers = k;
    report.periodFrames = line.b;
    report.spacingPpm = (line.b / nominalPeriodFrames - 1.0) * 1e6;
    report.residuals.resize(onsets.size());
    std::vector<double> distances(onsets.size());
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        report.residuals[i] = double(onsets[i]) - (line.a + line.b * double(k[i]));
        distances[i] = std::abs(report.residuals[i]);
        if (i > 0) {
            // This is the jump of the residual between neighbouring onsets, so a single stepped
            // click counts twice, once on the way out and once back.
            report.largestStep = std::max(report.largestStep,
                                          std::abs(report.residuals[i] - report.residuals[i - 1]));
        }
    }
    report.p50 = Percentile(distances, 0.50);
    report.p99 = Percentile(distances, 0.99);
    report.max = *std::max_element(distances.begin(), distances.end());
    // Click numbers 0, 1, 1 and 3 give expected 4 and three distinct numbers, so missed is 1
    // (click 2) and extra is 1.
    const auto [lowest, highest] = std::minmax_element(k.begin(), k.end());
    report.expected = std::size_t(*highest - *lowest + 1);
    std::vector<std::int64_t> distinct = k;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    report.missed = report.expected - distinct.size();
    report.extra = onsets.size() - distinct.size();
    return report;
}
