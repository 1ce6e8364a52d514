// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivatePulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// The process environment, copied by EnvironmentWith for every spawned child.
extern char** environ;

namespace pulse_test {
namespace {

using platform::kNsPerMs;
using platform::kNsPerSecond;
using platform::Moment;

constexpr char kSink[] = "zumbira_test";
// A loaded machine may take seconds to start a daemon; these only bound a failure.
constexpr Moment kStartTimeout = 20 * kNsPerSecond;
// The monitor source PulseAudio creates for the null sink: the sink name with ".monitor" appended.
constexpr char kMonitor[] = "zumbira_test.monitor";

// Used both by Start and AddSink, so a sink added again has the same name, rate and single channel
// as the first.
std::string SinkModuleArgs() {
    return "sink_name=" + std::string(kSink) +
           " rate=" + std::to_string(PrivatePulseServer::kRate) + " channels=1";
}

// This process's environment with the given variables replaced (or added).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // An entry without '=' has its whole text as the name, so no override can match it and it
        // is kept.
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) {
            return o.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!replaced) env.push_back(entry);
    }
    // Overrides go after the kept entries; "HOME=/x" replaces any inherited HOME entry.
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

// The pointers point into `strings`, which must stay alive and unchanged until they are used; the
// trailing null ends argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Spawns `args` (looked up on PATH) with its output going to `output`; -1 when it cannot start.
pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env,
            const std::string& output) {
    // Standard input reads /dev/null, standard output is appended to `output` (created with mode
    // 0600) and standard error is duplicated onto it, so one log holds both.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    // posix_spawnp returns an error number rather than setting pid, so pid is forced back to -1 on
    // any failure.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// True once the socket at `path` takes connections.
bool Listening(const std::string& path) {
    // A fresh socket for each probe; SOCK_CLOEXEC keeps it out of children spawned meanwhile.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most sun_path minus one bytes, so the zero-initialised address always keeps a
    // terminating NUL.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// True once a client gets a ready context from the server at `address`.
bool Serves(const std::string& address) {
    // A connect alone only proves the socket accepts; this waits for the protocol handshake,
    // polling its own main loop every 2 ms for up to kStartTimeout.
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "zumbira-test-probe");
    bool ready = false;
    if (pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const Moment deadline = platform::Now() + kStartTimeout;
        while (platform::Now() < deadline) {
            pa_mainloop_iterate(loop, 0, nullptr);
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) ready = true;
            // Stops as soon as the context is ready or has failed or terminated, rather than
            // waiting out the deadline.
            if (ready || !PA_CONTEXT_IS_GOOD(state)) break;
            Pause(2 * kNsPerMs);
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

}  // namespace

// mkdtemp replaces the XXXXXX in place; if it fails dir_ stays empty and Start refuses to run.
PrivatePulseServer::PrivatePulseServer() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zumbira-pulse-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        dir_ = pattern;
        mkdir((dir_ + "/run").c_str(), 0700);
    }
}

// SIGTERM and up to 2 s of polling for the daemon to exit; if it has not been reaped by then, Kill
// sends SIGKILL and waits for it.
PrivatePulseServer::~PrivatePulseServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const Moment deadline = platform::Now() + 2 * kNsPerSecond;
        while (platform::Now() < deadline) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;  // reaped: its pid may already belong to someone else
                break;
            }
            Pause(10 * kNsPerMs);
        }
        Kill();
    }
    // Removes the sockets, the runtime folder and both logs with the folder.
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

// Walks PATH one colon-separated entry at a time; with "/usr/bin:" the loop checks
// "/usr/bin/pulseaudio" and then, for the empty last entry, "/pulseaudio".
bool PrivatePulseServer::Installed() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        if (access((dirs.substr(from, to - from) + "/pulseaudio").c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

// The order is: daemon with the control socket, a handshake on it, the monitor recording,
// kSinkBacklog of waiting, then the native socket loaded through pactl and a final handshake on
// Address().
bool PrivatePulseServer::Start() {
    if (dir_.empty() || pid_ > 0) return false;
    // The session bus is pointed nowhere so the daemon never announces itself on a desktop's.
    std::vector<std::string> args = {
        "pulseaudio",
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--realtime=no",
        "--high-priority=no",
        "--log-target=stderr",
        "--load=module-null-sink " + SinkModuleArgs(),
        "--load=module-native-protocol-unix socket=" + dir_ + "/control auth-anonymous=1"};
    // Runtime folder, home and session bus all point inside dir_, so nothing of the user's own
    // sound setup is read or touched.
    std::vector<std::string> env =
        EnvironmentWith({"XDG_RUNTIME_DIR=" + dir_ + "/run", "HOME=" + dir_,
                         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_ + "/no-bus"});
    // DISPLAY is removed from the daemon's environment.
    env.erase(std::remove_if(env.begin(), env.end(),
                             [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0; }),
              env.end());
    pid_ = Spawn(args, env, dir_ + "/pulse.log");
    if (pid_ < 0) return false;
    // Gives up early if the daemon has already exited (reaped here with WNOHANG) or kStartTimeout
    // has passed.
    const auto awaitSocket = [&](const std::string& path) {
        const Moment deadline = platform::Now() + kStartTimeout;
        while (!Listening(path)) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_ || platform::Now() > deadline) return false;
            Pause(2 * kNsPerMs);
        }
        return true;
    };
    if (!awaitSocket(dir_ + "/control") || !Serves(ControlAddress())) {
        Kill();
        return false;
    }
    // The recording is started before the native socket exists, so it is already running when any
    // client can reach that socket.
    if (!recording_.Start(ControlAddress(), kMonitor)) {
        Kill();
        return false;
    }
    Pause(PrivatePulseServer::kSinkBacklog);
    // The native socket is added at run time through pactl on the control socket, and Start fails
    // unless pactl exits with status 0 and the socket then accepts.
    if (!Pactl({"load-module", "module-native-protocol-unix",
                "socket=" + dir_ + "/native auth-anonymous=1"}) ||
        !awaitSocket(dir_ + "/native")) {
        Kill();
        return false;
    }
    // Set before the last handshake, so it is recorded even when that handshake fails.
    up_ = platform::Now();
    return Serves(Address());
}

// Stops the recording first, even when no daemon is running; the blocking waitpid reaps the killed
// daemon.
void PrivatePulseServer::Kill() {
    recording_.Stop();
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// True only when pactl could be spawned, was reaped and exited with status 0; its output is
// appended to pactl.log.
bool PrivatePulseServer::Pactl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"pactl", "--server=" + ControlAddress()};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = Spawn(argv, EnvironmentWith({}), dir_ + "/pactl.log");
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The recording is stopped before the sink goes, since its monitor source goes with the sink.
bool PrivatePulseServer::RemoveSink() {
    recording_.Stop();
    return Pactl({"unload-module", "module-null-sink"});
}

// The recording restarts only if the sink was loaded, and Start clears the samples recorded
// before.
bool PrivatePulseServer::AddSink() {
    return Pactl({"load-module", "module-null-sink", SinkModuleArgs()}) &&
           recording_.Start(ControlAddress(), kMonitor);
}

// Both state callbacks only wake the thread waiting in Start, which then rereads the state itself.
void MonitorRecording::OnState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<MonitorRecording*>(self)->loop_, 0);
}

void MonitorRecording::OnStreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<MonitorRecording*>(self)->loop_, 0);
}

// Stop and the clearing below drop any earlier recording, so indices and moments count from this
// start.
bool MonitorRecording::Start(const std::string& server, const std::string& source) {
    Stop();
    {
        std::lock_guard lock(mutex_);
        samples_.clear();
        blocks_.clear();
    }
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "zumbira-test-monitor");
    pa_context_set_state_callback(context_, OnState, this);
    if (pa_context_connect(context_, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return false;
    }
    // The loop is locked before its thread starts, so no state change can be signalled before
    // Start is waiting; pa_threaded_mainloop_wait releases the lock while it sleeps.
    pa_threaded_mainloop_lock(loop_);
    pa_threaded_mainloop_start(loop_);
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
            pa_threaded_mainloop_unlock(loop_);
            return false;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, std::uint32_t(PrivatePulseServer::kRate), 1};
    stream_ = pa_stream_new(context_, "zumbira test monitor", &spec, nullptr);
    pa_stream_set_state_callback(stream_, OnStreamState, this);
    pa_stream_set_read_callback(stream_, OnRead, this);
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    // kRate / 200 frames of one float each: at 48000 Hz, 240 frames or 960 bytes per fragment.
    attr.fragsize = std::uint32_t(PrivatePulseServer::kRate / 200) * sizeof(float);  // 5 ms
    bool ok =
        pa_stream_connect_record(stream_, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) == 0;
    while (ok && pa_stream_get_state(stream_) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
            ok = false;
        } else {
            pa_threaded_mainloop_wait(loop_);
        }
    }
    pa_threaded_mainloop_unlock(loop_);
    return ok;
}

// Runs on the main loop thread; every fragment taken in one call gets the same arrival moment
// `now`.
void MonitorRecording::OnRead(pa_stream* stream, std::size_t, void* self) {
    auto* recording = static_cast<MonitorRecording*>(self);
    const Moment now = platform::Now();
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // Zero bytes means nothing is buffered, and then there is nothing to drop.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        const std::size_t frames = bytes / sizeof(float);
        {
            std::lock_guard lock(recording->mutex_);
            auto& samples = recording->samples_;
            if (data != nullptr) {
                const auto* f = static_cast<const float*>(data);
                samples.insert(samples.end(), f, f + frames);
            } else {
                samples.resize(samples.size() + frames, 0.0f);  // a hole
            }
            // Each block records the sample count after it and its arrival, which is what MomentOf
            // searches.
            recording->blocks_.push_back({samples.size(), now});
        }
        // Every fragment peeked, holes included, is dropped so the next peek moves on.
        pa_stream_drop(stream);
    }
}

// Does nothing when no loop exists, so it may be called repeatedly; the samples and blocks stay
// readable after it.
void MonitorRecording::Stop() {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_ != nullptr) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    pa_threaded_mainloop_unlock(loop_);
    // The loop thread is stopped only after the lock has been released.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

// Copies the samples from index `from` on; a `from` past the end gives an empty vector.
std::vector<float> MonitorRecording::Samples(std::size_t from) const {
    std::lock_guard lock(mutex_);
    return {samples_.begin() + std::ptrdiff_t(std::min(from, samples_.size())), samples_.end()};
}

std::size_t MonitorRecording::Size() const {
    std::lock_guard lock(mutex_);
    return samples_.size();
}

// Finds the first block ending after `index` and steps back from its arrival by the samples
// between `index` and that block's end: block end 960, arrival T, index 720 at 48000 Hz gives T
// minus 5 ms.
Moment MonitorRecording::MomentOf(std::size_t index) const {
    std::lock_guard lock(mutex_);
    const auto block = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                                        [](std::size_t i, const Block& b) { return i < b.end; });
    // An index not yet recorded is given the current moment.
    if (block == blocks_.end()) return platform::Now();
    return block->arrived -
           Moment(double(block->end - index) * double(kNsPerSecond) / PrivatePulseServer::kRate);
}

}  // namespace pulse_test
