// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The moments a practice run's clicks are due, worked out here from the run's rules alone (the
// engine's own planner is what is being measured, so it cannot be the yardstick), and the
// recorded onsets matched against them.
#include <cstdint>
#include <vector>

// One practice run as the benchmark plays it; the player gets the same values on its command line.
struct PracticeScenario {
    const char* key;  // what --practice takes
    int tempo;        // the tempo set; the trainer plays its own
    int pattern;      // the engine's pattern number, a metre with one click per beat
    int beatsPerBar;
    int countInBars;
    bool trainer;
    int trainerStart, trainerTarget, trainerStep, trainerEvery;  // bpm, bpm, bpm, bars
    bool muted;
    int playBars, muteBars;
};

struct PlannedClick {
    double sample = 0;  // from the first click (which sounds at the start command)
    bool countIn = false;
    std::int64_t bar = 0;  // from the first bar after the count-in; count-in bars are negative
    int beat = 0;
    int tempo = 0;           // of the click's bar: the time from it to the next click is 60 / tempo
    bool sounds = true;      // false in a muted bar
    bool tempoStep = false;  // the first click of a bar whose tempo differs from the bar before
};

// Every click whose moment lies before `untilSamples`, at `rate` frames per second.
std::vector<PlannedClick> PlanPracticeClicks(const PracticeScenario& scenario, double rate,
                                             double untilSamples);

struct PracticeReport {
    std::size_t expected = 0;  // sounding clicks before the end
    std::size_t found = 0;     // of those, the ones an onset was matched to
    std::size_t missed = 0;
    std::size_t extra = 0;         // onsets no sounding click took, those in muted bars included
    std::size_t extraInMuted = 0;  // onsets nearest to a click of a muted bar
    std::size_t countInExpected = 0, countInFound = 0;
    std::size_t afterEnd = 0;  // onsets nearest to a click at or after the end: not judged
    double offset = 0;         // where the plan's first click lies in the recording, samples
    // |onset - its click's moment| over matched onsets, samples, with the moments on the line
    // fitted to the onsets (the plan at the recording's own rate, as a straight grid is).
    double p50 = 0, p99 = 0, max = 0;
    // The least-squares slope of onset - moment over the moment, matched onsets: how much
    // faster (-) or slower (+) than the plan's rate the clicks ran; taken out of the distances.
    double driftPpm = 0;
    std::size_t steps = 0;     // tempo steps an onset was matched to
    double largestAtStep = 0;  // the largest of those distances at a tempo step
    // For each onset: the index of its click in the plan (-1: extra or after the end) and the
    // signed distance onset - moment from the nearest click.
    std::vector<std::int64_t> clickOfOnset;
    std::vector<double> distance;
};

// Anchors the plan on the onsets with the offset that fits best (the median of onset - moment
// over matched onsets, tried from the first few onsets against the first dozen clicks, so a
// missed count-in or a stray first sound does not shift every match by a beat), then gives each
// sounding click the nearest onset among those closest to it and no further from it than a quarter
// of the gap to the neighbouring click on that side. No rate is fitted: the recording is taken to
// run at the plan's rate. Clicks at or after `endSample` are not expected, and onsets nearest to
// them are left out, since the stop may come just before or after such a click.
PracticeReport MatchPractice(const std::vector<std::int64_t>& onsets,
                             const std::vector<PlannedClick>& plan, double endSample);
