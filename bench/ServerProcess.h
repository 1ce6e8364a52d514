// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting and stopping the processes of the benchmark's private sound servers. Everything is
// stopped by its pid, never by name, so no other server on the machine is touched.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct ChildEnvironment {
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> unset;
};

// Starts `argv` with the environment changed as given and its output in `logPath`; -1 on failure.
pid_t SpawnLogged(const std::vector<std::string>& argv, const ChildEnvironment& env,
                  const std::string& logPath);

// True while `pid` runs (a zombie counts as ended).
bool ProcessRuns(pid_t pid);

// SIGTERM, then SIGKILL after two seconds. A child of ours is reaped; any other process (a
// daemon that forked away from us) is waited for until it is gone.
void StopByPid(pid_t pid, bool ourChild);
