// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

namespace platform {
namespace {

constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
constexpr int kExecFailedStatus = 127;

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

void WaitFor(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void ReapInBackground(pid_t pid) {
    try {
        std::thread([pid] { WaitFor(pid); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child is killed or exits by itself shortly, so waiting here
        // costs little more than a thread would have.
        WaitFor(pid);
    }
}

// Whether the child exited within `grace`, without reaping it. The pid is not reaped yet, so
// it still names our child.
bool ExitsWithin(pid_t pid, std::chrono::milliseconds grace) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };
    // Through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        // Readable once the child has exited.
        pollfd exited{fd, POLLIN, 0};
        int ready;
        do {
            ready = poll(&exited, 1, int(std::max<std::int64_t>(left().count(), 0)));
        } while (ready < 0 && errno == EINTR);
        close(fd);
        return ready > 0;
    }
    // Kernels before 5.3: look every few milliseconds.
    siginfo_t info{};
    while (left().count() > 0) {
        info.si_pid = 0;
        if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The child side, between fork and exec. Only async-signal-safe calls: another thread of the
// parent may have held a lock (malloc's, stdio's) at the fork, and it stays held here.
[[noreturn]] void ReportAndExit(int errorPipe, int error) {
    [[maybe_unused]] ssize_t written = write(errorPipe, &error, sizeof error);
    _exit(kExecFailedStatus);
}

void MarkDescriptorsCloseOnExec() {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // Kernels before 5.11: the error pipe is already close-on-exec, the rest follow one by one.
    struct rlimit limit {};
    int highest = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        highest = limit.rlim_cur < 65536 ? int(limit.rlim_cur) : 65536;
    }
    for (int fd = 3; fd < highest; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void RunChild(const char* path, char* const argv[], const char* directory,
                           int errorPipe, pid_t parent, bool dieWithParent) {
    // A signal blocked or ignored by the parent (SIGPIPE is often ignored) must not stay so in
    // the child: ignored dispositions and the mask survive exec.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    if (dieWithParent) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ReportAndExit(errorPipe, errno);
        // The parent may have died between fork and prctl; its death signal then never comes.
        if (getppid() != parent) _exit(kExecFailedStatus);
    }

    const int null = open("/dev/null", O_RDWR);
    if (null < 0) ReportAndExit(errorPipe, errno);
    for (int stream = 0; stream < 3; ++stream) {
        if (dup2(null, stream) < 0) ReportAndExit(errorPipe, errno);
    }
    if (null > 2) close(null);

    if (directory[0] != '\0' && chdir(directory) != 0) ReportAndExit(errorPipe, errno);
    MarkDescriptorsCloseOnExec();
    execv(path, argv);
    ReportAndExit(errorPipe, errno);
}

// Forks and execs; returns the running child's pid, or -1 when it could not be started (the
// failed child is reaped by then).
pid_t Spawn(const std::vector<std::string>& args, const std::string& workingDirectory,
            bool dieWithParent) {
    if (args.empty()) return -1;
    const std::string path = ResolveProgram(args[0]);
    if (path.empty()) return -1;
    // Everything the child touches is made here: it may not allocate.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(errorPipe[0]);
        RunChild(path.c_str(), argv.data(), workingDirectory.c_str(), errorPipe[1], parent,
                 dieWithParent);
    }
    close(errorPipe[1]);
    if (pid < 0) {
        close(errorPipe[0]);
        return -1;
    }
    // The pipe closes without data when exec succeeds (close-on-exec), and carries errno when
    // anything before it failed.
    int error = 0;
    ssize_t got;
    do {
        got = read(errorPipe[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(errorPipe[0]);
    if (got != 0) {
        WaitFor(pid);  // it is exiting already
        return -1;
    }
    return pid;
}

}  // namespace

Process::~Process() { Terminate(); }

bool Process::Start(const std::vector<std::string>& argv, const std::string& workingDirectory) {
    Terminate();
    pid_ = Spawn(argv, workingDirectory, true);
    return pid_ > 0;
}

void Process::Terminate() {
    if (pid_ <= 0) return;
    // Not reaped yet (only the reaper below waits for it), so the pid is still ours even when
    // the child has exited meanwhile: the signal cannot reach a stranger.
    kill(pid_, SIGKILL);
    ReapInBackground(pid_);
    pid_ = -1;
}

void Process::Stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    const pid_t pid = pid_;
    pid_ = -1;
    kill(pid, SIGTERM);
    try {
        std::thread([pid, grace] {
            if (!ExitsWithin(pid, grace)) kill(pid, SIGKILL);
            WaitFor(pid);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to wait with: the child is killed at once rather than the caller kept.
        kill(pid, SIGKILL);
        WaitFor(pid);
    }
}

bool RunDetached(const std::vector<std::string>& argv, const std::string& workingDirectory) {
    const pid_t pid = Spawn(argv, workingDirectory, false);
    if (pid <= 0) return false;
    ReapInBackground(pid);
    return true;
}

std::string ResolveProgram(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return program;
    const char* env = std::getenv("PATH");
    const std::string_view path = env != nullptr ? env : kDefaultPath;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(path.find(':', begin), path.size());
        std::string directory(path.substr(begin, end - begin));
        // An empty entry means the current directory, as in the shell's search.
        const std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
        if (IsExecutableFile(candidate)) return candidate;
        if (end == path.size()) return {};
        begin = end + 1;
    }
}

}  // namespace platform
