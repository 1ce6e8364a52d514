#include "PrivatePulse.h"

#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {
// True once a client can connect to the server at `address`.
bool Answers(const std::string& address) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "bench-probe");
    bool ready = false;
    if (pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (int i = 0; i < 200; ++i) {
            pa_mainloop_iterate(loop, 0, nullptr);
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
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
    const std::string runtime = dir_ + "/run";
    mkdir(runtime.c_str(), 0700);
    const std::string socketArg = "module-native-protocol-unix socket=" + dir_ +
                                  "/native auth-anonymous=1";
    const std::string sinkArg = "module-null-sink sink_name=bench rate=" + std::to_string(rate) +
                                " channels=1";
    const std::string logPath = dir_ + "/pulse.log";
    pid_ = fork();
    if (pid_ == 0) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        const std::string load1 = "--load=" + socketArg;
        const std::string load2 = "--load=" + sinkArg;
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
               "--use-pid-file=no", "--disable-shm=no", "--realtime=no", "--high-priority=no",
               load1.c_str(), load2.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) return false;
    for (int i = 0; i < 100; ++i) {
        if (Answers(ServerAddress())) return true;
        int status = 0;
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
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        dir_.clear();
    }
}
