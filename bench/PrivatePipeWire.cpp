// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivatePipeWire.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ServerControl.h"
#include "ServerProcess.h"

namespace {
// Waits until `ready` or until `seconds` have passed, checking every 50 ms.
template <typename Ready>
bool WaitUntil(double seconds, Ready ready) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}
}  // namespace

bool PrivatePipeWire::Start(int rate) {
    if (rate != 48000) return false;
    char templ[] = "/tmp/zumbira-bench-pw-XXXXXX";
    if (mkdtemp(templ) == nullptr) return false;
    dir_ = templ;
    const std::string runtime = dir_ + "/run";
    mkdir(runtime.c_str(), 0700);
    socket_ = runtime + "/pulse/native";

    // The bus prints its address and then its pid, and the command returns once it listens.
    const std::string busInfo = dir_ + "/bus.txt";
    const pid_t launcher = SpawnLogged(
        {"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}, {}, busInfo);
    if (launcher < 0) return false;
    waitpid(launcher, nullptr, 0);
    std::string address;
    {
        std::ifstream in(busInfo);
        std::string pid;
        std::getline(in, address);
        std::getline(in, pid);
        bus_ = pid.empty() ? -1 : pid_t(std::atol(pid.c_str()));
    }
    if (address.empty() || bus_ <= 0) {
        Stop();
        return false;
    }

    // Every folder these programs would read or write state in is ours; no variable may lead
    // them to another server.
    ChildEnvironment env;
    env.set = {{"XDG_RUNTIME_DIR", runtime},          {"HOME", dir_},
               {"XDG_CONFIG_HOME", dir_ + "/config"}, {"XDG_STATE_HOME", dir_ + "/state"},
               {"XDG_CACHE_HOME", dir_ + "/cache"},   {"DBUS_SESSION_BUS_ADDRESS", address}};
    env.unset = {"PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE", "PULSE_SERVER",
                 "PULSE_RUNTIME_PATH",   "DISPLAY",         "WAYLAND_DISPLAY"};
    pipewire_ = SpawnLogged({"pipewire"}, env, dir_ + "/pipewire.log");
    const auto listens = [&] {
        return std::filesystem::exists(runtime + "/pipewire-0") || !ProcessRuns(pipewire_);
    };
    if (pipewire_ < 0 || !WaitUntil(10, listens) || !ProcessRuns(pipewire_)) {
        Stop();
        return false;
    }
    wireplumber_ = SpawnLogged({"wireplumber"}, env, dir_ + "/wireplumber.log");
    pulse_ = SpawnLogged({"pipewire-pulse"}, env, dir_ + "/pipewire-pulse.log");
    const auto allRun = [&] {
        return ProcessRuns(pipewire_) && ProcessRuns(wireplumber_) && ProcessRuns(pulse_);
    };
    // Up once the pulse socket answers and the session manager has made its null sink.
    const auto ready = [&] {
        if (!allRun()) return true;
        if (!std::filesystem::exists(socket_)) return false;
        return ServerControl(ServerAddress()).Sink(SteadySink()).has_value();
    };
    const bool up = wireplumber_ > 0 && pulse_ > 0 && WaitUntil(15, ready) && allRun();
    if (!up) Stop();
    return up;
}

void PrivatePipeWire::Stop() {
    for (pid_t* pid : {&pulse_, &wireplumber_, &pipewire_}) {
        StopByPid(*pid, true);
        *pid = -1;
    }
    StopByPid(bus_, false);
    bus_ = -1;
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        dir_.clear();
    }
}
