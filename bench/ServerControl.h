// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A short connection to a PulseAudio-protocol server (PulseAudio, or PipeWire's pulse server)
// for the few synchronous commands the benchmark gives it: load a module, choose the default
// sink, read a sink's latency. Each command waits for its answer, at most kTimeout.
// One thread at a time; never the audio thread of anything.
#include <pulse/pulseaudio.h>

#include <optional>
#include <string>

#include "platform/Clock.h"

class ServerControl {
public:
    static constexpr platform::Moment kTimeout = 3 * platform::kNsPerSecond;

    explicit ServerControl(const std::string& address);
    ~ServerControl();
    ServerControl(const ServerControl&) = delete;
    ServerControl& operator=(const ServerControl&) = delete;

    bool Connected() const { return connected_; }

    // The module's index, or nothing when the server refused it.
    std::optional<std::uint32_t> LoadModule(const std::string& name, const std::string& args);
    bool SetDefaultSink(const std::string& name);

    struct SinkState {
        double latencyMs = 0;     // what the sink holds now
        double configuredMs = 0;  // what it was asked to hold
        bool running = false;     // a stream plays on it
        std::string driver;
    };
    // Nothing when there is no such sink.
    std::optional<SinkState> Sink(const std::string& name);
    // "<server name> <version>", as the server calls itself.
    std::string ServerName();

private:
    // Runs the loop until `op` is done or the time-out; unrefs it. False on time-out or failure.
    bool Finish(pa_operation* op);

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool connected_ = false;
};
