// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the engine knows of a lamp or pendulum bar: it can be shown and hidden. Items compare
// indicators by identity, so one object stands for one control.

class TIndicator {
public:
    virtual ~TIndicator() = default;
    // Called on the thread that runs the click (the GUI thread for the first click of a start,
    // the timer thread for the others). An implementation that paints must hand the change to
    // its GUI thread.
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

// The count-in's own lamp: it shows the beat being counted. Called like TIndicator's.
class TCountIndicator {
public:
    virtual ~TCountIndicator() = default;
    virtual void ShowCount(int count) = 0;
    virtual void Hide() = 0;
};
