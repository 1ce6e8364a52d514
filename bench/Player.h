// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metronome as the benchmark drives it in a child process: it opens its sound output, waits
// until the stream runs, prints "KEY <moment>" and "KEYEND <moment>" just before and after the
// start command (which takes the grid's origin in between), plays for
// `seconds`, prints "STOP <moment>" just before the stop command, stops, prints
// "CPU <share of one core while clicking>" and "STATS late=<n> dropped=<n> backend=<name>".
// Besides --sdl, argv may ask for practice tools, which are off otherwise: "--count-in BARS",
// "--trainer START TARGET STEP EVERY" (bpm, bpm, bpm, bars) and "--muted PLAY MUTE" (bars).
// "--link" turns Link sync on before the window is made; the run then begins only after "GO"
// arrives on stdin and the window shows one peer (or 10 s went by), and "LINK <1 if it saw the
// peer, else 0> <ms from GO>" is printed first.
int RunPlayer(int tempo, int pattern, double seconds, int argc, char** argv);
