// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGTERM and SIGINT end the tool the way a tone should end: one that sounds fades out over a
// few milliseconds, and the process dies of the signal once the fade has been heard, at most
// the output latency and a few milliseconds later. Killed at once instead, the tone would stop
// mid-waveform with a pop, as the tuning window's note changes did.

// Takes the two signals from every thread and hands them to one thread of its own. Call first
// in main, before any other thread exists: threads started later inherit the blocked signals,
// so none of them (the sound server's, the window system's) is interrupted by them. Main
// thread.
void FadeOutOnTerminationSignals();
