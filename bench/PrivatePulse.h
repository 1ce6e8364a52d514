#pragma once
// A PulseAudio server of our own with one null sink, so a benchmark can record exactly what a
// listener would hear without touching the desktop's audio. Started and stopped by pid.
#include <sys/types.h>

#include <string>

class PrivatePulse {
public:
    // Starts the server with a null sink "bench" at `rate`; false when it does not come up.
    bool Start(int rate);
    // Stops the server (SIGTERM, then SIGKILL) and removes its folder.
    void Stop();
    ~PrivatePulse() { Stop(); }

    // Value for PULSE_SERVER.
    std::string ServerAddress() const { return "unix:" + dir_ + "/native"; }
    const std::string& Dir() const { return dir_; }

private:
    pid_t pid_ = -1;
    std::string dir_;
};
