// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound server of the benchmark's own, in a fresh folder, so that a run records exactly what
// a listener would hear without touching the desktop's audio. Clients reach it through the
// PulseAudio protocol at ServerAddress(). Started and stopped by pid.
#include <string>

class SoundServer {
public:
    virtual ~SoundServer() = default;
    // Before Start: the server's own threads may ask for real-time scheduling, as they do on a
    // desktop. Off by default, which is how the steady runs have always measured.
    void SetRealtime(bool realtime) { realtime_ = realtime; }
    // False when it does not come up.
    virtual bool Start(int rate) = 0;
    // Stops every process it started and removes its folder.
    virtual void Stop() = 0;
    // Gives the server's thread `name` the real-time scheduling that the server's own device
    // threads get with SetRealtime (a module whose thread does not ask for it, like
    // PulseAudio's pipe sink, would otherwise be the one late thread). False when there is no
    // such thread or the scheduler refused.
    virtual bool MakeThreadRealtime(const std::string& name) {
        (void)name;
        return false;
    }
    // "PulseAudio" or "PipeWire".
    virtual const char* Kind() const = 0;
    // The null sink that runs on the system clock, always there.
    virtual std::string SteadySink() const = 0;

    // Value for PULSE_SERVER.
    std::string ServerAddress() const { return "unix:" + socket_; }
    const std::string& Dir() const { return dir_; }
    // XDG_RUNTIME_DIR of the server's processes.
    std::string RuntimeDir() const { return dir_ + "/run"; }

protected:
    bool realtime_ = false;
    std::string dir_;
    std::string socket_;
};
