// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a click is made audible. The engine sounds its clicks through this interface so that
// tests can listen in; the default implementation plays through the platform's sound output.
#include <string>

#include "platform/Sound.h"

// A wave file made ready for playing without reading it again.
using TPreparedWave = platform::PreparedWave;

class TClickSound {
public:
    virtual ~TClickSound() = default;
    // Starts the wave file and returns at once. Timer or GUI thread.
    virtual void PlayWave(const std::string& fileName) = 0;
    // The same for a file made ready by Prepare; the name is what it was prepared from.
    // Timer or GUI thread.
    virtual void PlayPrepared(const std::string& fileName, const TPreparedWave& prepared) {
        (void)prepared;
        PlayWave(fileName);
    }
    // Sounds the beep and returns when it has ended. Timer or GUI thread.
    virtual void Beep(int frequency, int lengthMs) = 0;
    // Gets a file ready so that its plays need not read it. GUI thread.
    virtual TPreparedWave Prepare(const std::string& fileName) {
        (void)fileName;
        return {};
    }
    // The pause after each sound that loading the settings plays. GUI thread.
    virtual void Wait(int ms) = 0;
};

// The platform's sound output. A process-wide object; never destroyed.
TClickSound& PlatformClickSound();
