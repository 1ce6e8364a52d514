// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PipeWire server of our own: a session bus, pipewire, the wireplumber session manager and
// pipewire-pulse, all with a runtime folder of their own, so clients reach it through
// pipewire-pulse's socket. With no device to find, wireplumber makes the null sink
// "auto_null", which runs on the system clock. PipeWire's threads take real-time scheduling by
// themselves (its module-rt), whatever SetRealtime says, as they do on a desktop.
#include <sys/types.h>

#include "SoundServer.h"

class PrivatePipeWire : public SoundServer {
public:
    ~PrivatePipeWire() override { Stop(); }
    // `rate` must be PipeWire's default of 48000, the rate of auto_null.
    bool Start(int rate) override;
    void Stop() override;
    const char* Kind() const override { return "PipeWire"; }
    std::string SteadySink() const override { return "auto_null"; }

private:
    // The session bus forks away from us; it is stopped by the pid it reports.
    pid_t bus_ = -1;
    pid_t pipewire_ = -1;
    pid_t wireplumber_ = -1;
    pid_t pulse_ = -1;
};
