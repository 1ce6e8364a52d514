// SPDX-License-Identifier: GPL-3.0-or-later
// Child processes: argument lists reach the program untouched, the working directory and the
// standard streams are as asked, failed starts leave nothing behind, termination reaps, and a
// child dies with its parent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/Process.h"
#include "tests/platform/ProcessTestSupport.h"

namespace fs = std::filesystem;
using namespace process_test;

namespace {

std::string Sleep() { return platform::ResolveProgram("sleep"); }

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms) {
    std::ofstream(path) << text;
    fs::permissions(path, perms);
}

bool Reaped(pid_t pid) { return !IsChild(pid); }

struct OwnedDescriptor {
    int fd = -1;
    ~OwnedDescriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

TEST(Process, StartsTheArgumentListInTheWorkingDirectoryWithNullStreams) {
    ScratchDir dir;
    // Descriptors opened without close-on-exec, as a library or the launching shell may leave
    // them: Start has to keep these out of the child as well as its own.
    const fs::path marker = dir.path() / "parent-only";
    OwnedDescriptor file{open(marker.c_str(), O_RDWR | O_CREAT, 0600)};
    ASSERT_GE(file.fd, 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    OwnedDescriptor reading{pipeEnds[0]}, writing{pipeEnds[1]};
    const std::map<int, std::string> ours = DescriptorsOf(getpid());
    ASSERT_EQ(ours.count(file.fd), 1u);
    ASSERT_EQ(ours.count(reading.fd), 1u);

    // The shell stays (a command follows the sleep) and ignores the arguments after the script.
    const std::vector<std::string> argv = {
        platform::ResolveProgram("sh"), "-c", "sleep 30; :", "two words", "\"quoted\"\t\\", ""};
    platform::Process child;
    ASSERT_TRUE(child.Start(argv, dir.path().string()));
    ASSERT_TRUE(child.Running());
    const pid_t pid = child.Pid();
    // The exec is complete once Start returns: the pipe closed on it.
    EXPECT_EQ(CommandLineOf(pid), argv);
    EXPECT_EQ(LinkOf(pid, "cwd"), dir.path());
    for (const char* stream : {"fd/0", "fd/1", "fd/2"}) {
        EXPECT_EQ(LinkOf(pid, stream), fs::path("/dev/null")) << stream;
    }
    // Right after the exec the child's loader holds descriptors of its own for a moment (the
    // libraries it maps); once the shell has started its sleep it is past that. A descriptor
    // inherited from us would stay for good.
    ASSERT_TRUE(WaitUntil([&] { return !ChildrenOf(pid).empty(); })) << "the shell never ran";
    for (const auto& [fd, target] : DescriptorsOf(pid)) {
        for (const auto& [ourFd, ourTarget] : ours) {
            EXPECT_NE(target, ourTarget)
                << "the child's descriptor " << fd << " points where our " << ourFd
                << " does: " << ourTarget;
        }
    }
    child.Terminate();
    EXPECT_FALSE(child.Running());
    EXPECT_TRUE(WaitUntil([&] { return Reaped(pid); })) << "child left as a zombie";
}

TEST(Process, RootStaysTheWorkingDirectory) {
    platform::Process child;
    ASSERT_TRUE(child.Start({Sleep(), "30"}, "/"));
    EXPECT_EQ(LinkOf(child.Pid(), "cwd"), fs::path("/"));
}

TEST(Process, FailedStartsLeaveNoChild) {
    ScratchDir dir;
    WriteFile(dir.path() / "plain", "not a program",
              fs::perms::owner_read | fs::perms::owner_write);
    WriteFile(dir.path() / "broken", "#!/nonexistent/interpreter\n", fs::perms::owner_all);
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::string directory;
    };
    const Case cases[] = {
        {"no arguments", {}, ""},
        {"empty program", {""}, ""},
        {"missing file", {(dir.path() / "missing").string()}, ""},
        {"a directory", {dir.path().string()}, ""},
        {"not executable", {(dir.path() / "plain").string()}, ""},
        {"interpreter missing", {(dir.path() / "broken").string()}, ""},
        {"not in PATH", {"zumbira-no-such-program"}, ""},
        {"missing working directory", {Sleep(), "30"}, (dir.path() / "gone").string()},
    };
    const std::size_t childrenBefore = ChildrenOf(getpid()).size();
    for (const Case& c : cases) {
        platform::Process child;
        EXPECT_FALSE(child.Start(c.argv, c.directory)) << c.name;
        EXPECT_FALSE(child.Running()) << c.name;
        EXPECT_EQ(child.Pid(), -1) << c.name;
    }
    // A child that could not exec is reaped before Start returns. (Children of earlier tests
    // may still be on their way out, never more of them.)
    EXPECT_LE(ChildrenOf(getpid()).size(), childrenBefore) << "a failed child was not reaped";
}

TEST(Process, RestartAndStopLeaveNoZombie) {
    platform::Process child;
    ASSERT_TRUE(child.Start({Sleep(), "30"}, ""));
    const pid_t first = child.Pid();
    ASSERT_TRUE(child.Start({Sleep(), "31"}, ""));
    const pid_t second = child.Pid();
    EXPECT_NE(first, second);
    EXPECT_TRUE(WaitUntil([&] { return Reaped(first); })) << "the replaced child lingers";
    EXPECT_EQ(CommandLineOf(second).at(1), "31");
    child.Terminate();
    child.Terminate();  // nothing left to signal
    EXPECT_TRUE(WaitUntil([&] { return Reaped(second); }));
}

TEST(Process, TerminatingAChildThatAlreadyExitedReapsIt) {
    platform::Process child;
    ASSERT_TRUE(child.Start({platform::ResolveProgram("true")}, ""));
    const pid_t pid = child.Pid();
    // It exits at once and waits as a zombie for us; the pid stays ours until reaped.
    ASSERT_TRUE(WaitUntil([&] {
        for (const ChildState& c : ChildrenOf(getpid())) {
            if (c.pid == pid) return c.state == 'Z';
        }
        return false;
    }));
    EXPECT_TRUE(child.Running());
    child.Terminate();
    EXPECT_TRUE(WaitUntil([&] { return Reaped(pid); }));
}

TEST(Process, DestructionTerminates) {
    pid_t pid = -1;
    {
        platform::Process child;
        ASSERT_TRUE(child.Start({Sleep(), "30"}, ""));
        pid = child.Pid();
    }
    EXPECT_TRUE(WaitUntil([&] { return Reaped(pid); }));
}

TEST(Process, DetachedRunIsReaped) {
    ScratchDir dir;
    const fs::path mark = dir.path() / "ran";
    ASSERT_TRUE(platform::RunDetached({platform::ResolveProgram("touch"), mark.string()}, ""));
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(mark); }));
    EXPECT_TRUE(WaitUntil([] { return Zombies().empty(); })) << "the detached run was not reaped";
    EXPECT_FALSE(platform::RunDetached({(dir.path() / "missing").string()}, ""));
}

TEST(Process, AQuoteInTheFolderNameStartsTheRightFile) {
    // Quoting a path only when it has a space and splitting it again would run ".../a" here.
    ScratchDir dir;
    const fs::path folder = dir.path() / "a \"b\tc\\";
    fs::create_directory(folder);
    const fs::path program = folder / "sleeper";
    fs::copy_file(Sleep(), program);
    WriteFile(dir.path() / "a", "#!/bin/sh\nexit 0\n", fs::perms::owner_all);
    platform::Process child;
    ASSERT_TRUE(child.Start({program.string(), "30"}, folder.string()));
    EXPECT_EQ(LinkOf(child.Pid(), "exe"), program);
    EXPECT_EQ(LinkOf(child.Pid(), "cwd"), folder);
}

TEST(Process, ChildDiesWithItsKilledParent) {
    // Orphans come to this process instead of init, so their end can be watched.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ScratchDir dir;
    const fs::path pidFile = dir.path() / "pid";
    platform::Process parent;
    ASSERT_TRUE(parent.Start({ZUMBIRA_PROCESS_HELPER, pidFile.string(), Sleep(), "60"}, ""));
    const pid_t orphan = WaitForPidFile(pidFile);
    ASSERT_GT(orphan, 0);
    parent.Terminate();  // SIGKILL: the helper cleans up nothing
    // The orphan comes to us once the kernel has torn its parent down.
    ASSERT_TRUE(WaitUntil([&] { return IsChild(orphan); }));
    int status = 0;
    pid_t got;
    do {
        got = waitpid(orphan, &status, 0);
    } while (got < 0 && errno == EINTR);
    ASSERT_EQ(got, orphan);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}
