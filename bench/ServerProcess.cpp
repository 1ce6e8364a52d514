// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

pid_t SpawnLogged(const std::vector<std::string>& argv, const ChildEnvironment& env,
                  const std::string& logPath) {
    std::vector<char*> args;
    // The pointers are built before fork and point into `argv`'s strings, which last until execvp,
    // since the child never returns from this function.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& name : env.unset) unsetenv(name.c_str());
        for (const auto& [name, value] : env.set) setenv(name.c_str(), value.c_str(), 1);
        // The log is truncated on each start and holds both stdout and stderr. Stdin comes from
        // /dev/null, so the server never reads from the terminal.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        execvp(args[0], args.data());
        // 127 is what a shell reports for a command it could not run. _exit skips the atexit
        // handlers and stdio buffers the child inherited from the parent.
        _exit(127);
    }
    return pid;
}

bool ProcessRuns(pid_t pid) {
    // Signal 0 only checks that the pid exists and may be signalled.
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name is in parentheses and may itself contain ')', so the state letter is taken
    // two characters after the last one: "1234 (pulseaudio) Z ..." reads as ended. An unreadable
    // file counts as running.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

void StopByPid(pid_t pid, bool ourChild) {
    if (pid <= 0) return;
    const auto gone = [&] {
        if (ourChild) return waitpid(pid, nullptr, WNOHANG) == pid;
        return !ProcessRuns(pid);
    };
    kill(pid, SIGTERM);
    // 100 checks 20 ms apart: about two seconds before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (gone()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    if (ourChild) {
        // The blocking wait reaps the killed child, so no zombie stays.
        waitpid(pid, nullptr, 0);
    } else {
        for (int i = 0; i < 100 && !gone(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}
