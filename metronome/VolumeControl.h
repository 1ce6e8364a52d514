// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's volume control, for the musician who needs the metronome louder or softer than
// the rest of the desktop. GUI thread.

// Starts the desktop's mixer, detached, and returns at once. The program is the one named by
// the environment variable ZUMBIRA_VOLUME_CONTROL when set, otherwise the first of pavucontrol,
// pavucontrol-qt and pwvucontrol found on the PATH. Returns false when none could be started;
// callers treat that as nothing to do.
bool StartVolumeControl();
