// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PulseAudio server of our own with one null sink "bench".
#include <sys/types.h>

#include "SoundServer.h"

class PrivatePulse : public SoundServer {
public:
    ~PrivatePulse() override { Stop(); }
    bool Start(int rate) override;
    void Stop() override;
    bool MakeThreadRealtime(const std::string& name) override;
    const char* Kind() const override { return "PulseAudio"; }
    std::string SteadySink() const override { return "bench"; }

private:
    pid_t pid_ = -1;
};
