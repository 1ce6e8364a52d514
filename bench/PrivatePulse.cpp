// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivatePulse.h"

#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ServerProcess.h"

namespace {
// True once a client can connect to the server at `address`.
bool Answers(const std::string& address) {
    // Each probe makes its own main loop and context, so no state carries over between calls; 200
    // non-blocking rounds with 5 ms naps cap one probe at about a second plus the time the rounds
    // take.
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "bench-probe");
    bool ready = false;
    // PA_CONTEXT_NOAUTOSPAWN keeps the probe from starting a server of its own while the private
    // one is still coming up; a failed connect leaves `ready` false and goes straight to the
    // cleanup.
    if (pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (int i = 0; i < 200; ++i) {
            pa_mainloop_iterate(loop, 0, nullptr);
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // A failed or terminated context cannot become ready, so the loop stops at once
            // instead of spending its remaining rounds.
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The cleanup runs on every path, a failed connect included, since the loop and the context
    // exist before anything can fail.
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}
}  // namespace

bool PrivatePulse::Start(int rate) {
    char templ[] = "/tmp/zumbira-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) return false;
    dir_ = templ;
    socket_ = dir_ + "/native";
    const std::string runtime = dir_ + "/run";
    // The runtime folder becomes the server's XDG_RUNTIME_DIR, so its runtime state lies inside
    // `dir_` and Stop removes it with the rest.
    mkdir(runtime.c_str(), 0700);
    ChildEnvironment env;
    env.set = {{"XDG_RUNTIME_DIR", runtime}, {"HOME", dir_}};
    // With -n no default script runs, so the server has just the two modules loaded here: the unix
    // socket at `socket_` with anonymous access, and the mono null sink "bench" at `rate`.
    // --exit-idle-time=-1 keeps the server up while no client is connected.
    pid_ = SpawnLogged(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "--disable-shm=no", realtime_ ? "--realtime=yes" : "--realtime=no",
         realtime_ ? "--high-priority=yes" : "--high-priority=no",
         "--load=module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
         "--load=module-null-sink sink_name=bench rate=" + std::to_string(rate) + " channels=1"},
        env, dir_ + "/pulse.log");
    if (pid_ < 0) return false;
    // Up to 100 probes 50 ms apart: about five seconds, plus the time each probe takes.
    for (int i = 0; i < 100; ++i) {
        if (Answers(ServerAddress())) return true;
        int status = 0;
        // A server that already exited (a bad flag, say) is reaped here, so its pid is cleared at
        // once rather than signalled later by Stop.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return false;
}

void PrivatePulse::Stop() {
    // StopByPid ignores a pid of -1, so Stop may run after a failed Start, twice, or from the
    // destructor.
    StopByPid(pid_, true);
    pid_ = -1;
    if (!dir_.empty()) {
        // The error_code overload keeps a missing or half-removed folder from throwing.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        dir_.clear();
    }
}

bool PrivatePulse::MakeThreadRealtime(const std::string& name) {
    if (pid_ <= 0) return false;
    // Each thread of the server is a folder under /proc/<pid>/task, named by its thread id, whose
    // `comm` file holds the thread's name.
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
    std::error_code error;
    // With `error` passed, a vanished process gives an empty loop and false instead of an
    // exception.
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName != name) continue;
        // The priority PulseAudio gives its own real-time threads (realtime-priority = 5).
        sched_param param{};
        param.sched_priority = 5;
        // Only the first thread with that name is changed. The call fails without permission to
        // set real-time scheduling, which gives false.
        return sched_setscheduler(pid_t(std::stol(task.path().filename())), SCHED_RR, &param) == 0;
    }
    return false;
}
