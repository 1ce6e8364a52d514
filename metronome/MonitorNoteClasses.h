#pragma once
// Where the tone tool is looked for: in the process's current directory, not the program's own
// folder, so that the metronome started from the folder that holds both finds it. GUI thread.
#include <string>

// The current directory (at the moment of the call), a separator unless it already ends in one,
// and the tool's file name.
std::string GetBeepToolPath();

// True when a file (not a directory) is at GetBeepToolPath().
bool BeepToolExists();
