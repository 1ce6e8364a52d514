// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The beep tool's command line: which arguments are the frequency, the length and the service
// switch, what is reported, and what is sounded and waited for. Runs on the main thread before
// any window system exists; the outside world is reached only through TTonkitSystem.
#include <cstdint>
#include <string>
#include <vector>

class TTonkitSystem {
  public:
    virtual ~TTonkitSystem() = default;
    // Sounds the beep and returns when it has ended (for the endless length, never).
    virtual void PlayBeep(std::uint32_t frequencyHz, std::uint32_t lengthMs) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // Asks the system to start its sound service; does not wait and ignores the outcome.
    virtual void StartBeepService() = 0;
    // One line of standard output (UTF-8, the line break is added).
    virtual void WriteLine(const std::string& line) = 0;
};

enum class TTonkitMode {
    Done,    // the command line did all there was to do
    Window,  // no frequency (or 0): the window opens
};

// Carries out the command line `arguments` (without the program's name).
TTonkitMode RunTonkitCommandLine(const std::vector<std::string>& arguments, TTonkitSystem& system);
