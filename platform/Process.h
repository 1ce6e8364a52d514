// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Child processes started from an argument list. No shell ever sees the arguments, so a path
// holding spaces, quotes, tabs or backslashes reaches the program exactly as given. Standard
// input, output and error of a child are /dev/null.
//
// Reaping: this module is the only one that waits for the children it starts. Nothing else in
// the program may reap them (no waitpid(-1), SIGCHLD not set to SIG_IGN), which is what lets
// Terminate signal a pid it has not reaped yet without fear of hitting a recycled one.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace platform {

class Process {
  public:
    Process() = default;
    // Terminates a running child.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts argv[0] (a path; without a '/' it is looked up in PATH) with argv as its
    // arguments and workingDirectory as its current directory ("" keeps ours). A child already
    // running is terminated first. True when the program is running: a missing or
    // non-executable file, a bad working directory or an empty argv is a failed start, and
    // the child that could not exec is reaped before this returns.
    //
    // The child is killed when the thread that started it ends (the kernel's parent-death
    // signal is per thread), and so when this process ends in any way, SIGKILL included.
    // Call from a thread that lives as long as the child should: the GUI thread.
    bool Start(const std::vector<std::string>& argv, const std::string& workingDirectory);

    // Kills the child (SIGKILL) and has it reaped on a background thread, so the caller never
    // waits for the kernel to tear it down. Does nothing when no child is running. The thread
    // that called Start.
    void Terminate();

    // Asks the child to end (SIGTERM) and returns at once; a background thread reaps it, and
    // kills it (SIGKILL) when it is still there `grace` later. For a child that has something
    // to finish first, as the tone tool fading its tone out. Does nothing when no child is
    // running. The thread that called Start.
    void Stop(std::chrono::milliseconds grace);

    // True from a successful Start until Terminate or Stop; says nothing about whether the
    // child has exited by itself meanwhile. The thread that called Start.
    bool Running() const { return pid_ > 0; }
    // The running child's pid, or -1. The thread that called Start.
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// Starts a program the caller does not wait for and whose result nobody reads, as Process::Start
// does but without the parent-death signal (it may outlive us). It is reaped on a background
// thread, so it leaves no zombie. False when it could not be started. Any thread.
bool RunDetached(const std::vector<std::string>& argv, const std::string& workingDirectory);

// The full path argv[0] of Start resolves to: itself when it holds a '/', else the first
// executable file of that name in PATH (a default path when PATH is unset); "" when none.
// Any thread.
std::string ResolveProgram(const std::string& program);

}  // namespace platform
