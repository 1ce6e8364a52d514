// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The beep tool's real outside world: the sound layer's beep, sleeping, the sound service and
// standard output. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "beeptool/TonkitStartup.h"

// The command that asks the desktop to start its sound service, run from this argument list
// (PATH search, no shell): PulseAudio's "start the daemon unless one runs". Where PipeWire
// serves the sound, its socket activation starts the server on the first connection anyway,
// and a missing command is simply no service.
inline const std::vector<std::string> kBeepServiceCommand = {"pulseaudio", "--start"};

// Sounds the platform's beep and returns when it has ended.
void PlayBeepOnSoundDevice(std::uint32_t frequencyHz, std::uint32_t lengthMs);

class TTonkitConsoleSystem : public TTonkitSystem {
  public:
    void PlayBeep(std::uint32_t frequencyHz, std::uint32_t lengthMs) override;
    void Sleep(std::uint32_t milliseconds) override;
    // Started in "/" so that it holds no directory of ours; reaped in the background.
    void StartBeepService() override;
    void WriteLine(const std::string& line) override;
};
