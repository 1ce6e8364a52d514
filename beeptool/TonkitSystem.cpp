// SPDX-License-Identifier: GPL-3.0-or-later
#include "beeptool/TonkitSystem.h"

#include <climits>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Sound.h"

void PlayBeepOnSoundDevice(std::uint32_t frequencyHz, std::uint32_t lengthMs) {
    // Values past the signed range sound nothing rather than wrapping into a negative length.
    if (frequencyHz > INT_MAX || lengthMs > INT_MAX) return;
    // The beep's moment is taken once the output is open. Taken before, it lies before the new
    // stream began, so the beep lands late, on the stream's very first frames, and through
    // PipeWire those now and then go unheard (7 of 145 fresh runs lost all or the start of
    // their beep; none of 100 with the moment taken after opening).
    platform::Sound::Open();
    platform::Sound::Beep(int(frequencyHz), int(lengthMs));
}

void TTonkitConsoleSystem::PlayBeep(std::uint32_t frequencyHz, std::uint32_t lengthMs) {
    PlayBeepOnSoundDevice(frequencyHz, lengthMs);
}

void TTonkitConsoleSystem::Sleep(std::uint32_t milliseconds) {
    platform::SleepUntil(platform::Now() + platform::Moment(milliseconds) * platform::kNsPerMs);
}

void TTonkitConsoleSystem::StartBeepService() { platform::RunDetached(kBeepServiceCommand, "/"); }

void TTonkitConsoleSystem::WriteLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
