// SPDX-License-Identifier: GPL-3.0-or-later
// The built beep tool as a real process: exact standard output and exit code over the grammar
// and junk, with no display and a sound layer that finds no server; the service command; and
// the tool as the metronome runs it, through platform::Process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "tests/platform/ProcessTestSupport.h"

// The test process's own environment, which ToolEnvironment filters and copies.
extern char** environ;

namespace fs = std::filesystem;
using namespace process_test;

namespace {

const std::string kTonkit = ZUMBIRA_TONKIT;

// The tool's environment: no display, SDL's silent driver, a PulseAudio address nobody
// serves, and PATH as given.
std::vector<std::string> ToolEnvironment(const std::string& path) {
    // Entries match by name plus '=', so only the exact variables go. PATH, SDL_AUDIODRIVER and
    // PULSE_SERVER are added back below, each exactly once; the display variables stay unset.
    const auto dropped = [](std::string_view entry) {
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "PATH=",
                                 "SDL_AUDIODRIVER=", "PULSE_SERVER="}) {
            if (entry.starts_with(name)) return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!dropped(*entry)) env.emplace_back(*entry);
    }
    env.push_back("SDL_AUDIODRIVER=dummy");
    // A socket path under a directory that does not exist, so the sound layer finds no server.
    env.push_back("PULSE_SERVER=unix:/nonexistent/zumbira-test");
    env.push_back("PATH=" + path);
    return env;
}

// pid -1 means the spawn failed. output is the read end of the tool's standard output, and Collect
// closes it.
struct ToolRun {
    pid_t pid = -1;
    int output = -1;
};

struct Result {
    std::string out;
    int status = -1;
};

// Standard input comes from /dev/null, standard output goes to the pipe, and standard error is
// inherited. O_CLOEXEC keeps both pipe ends out of the tool except as its descriptor 1, because
// dup2 clears that flag on the copy. If pipe2 fails, pid stays -1.
ToolRun Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    std::vector<std::string> argvText = {kTonkit};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Copied because data() needs non-const strings, and the pointers must stay valid until
    // posix_spawn returns.
    std::vector<std::string> envText = env;
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    ToolRun run;
    if (posix_spawn(&run.pid, kTonkit.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        run.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Without closing this write end, Collect's read would never see end of file.
    close(pipeFds[1]);
    run.output = pipeFds[0];
    return run;
}

// Reads to end of file, retrying only on EINTR, then reaps the process; status stays -1 if waitpid
// fails. Reading before waiting matters: the 100 KiB length message exceeds the usual 64 KiB pipe,
// and the tool would block writing it.
Result Collect(const ToolRun& run) {
    Result result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(run.output, buffer, sizeof buffer);
        if (got > 0) {
            result.out.append(buffer, std::size_t(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(run.output);
    while (waitpid(run.pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

// The same message as in the command-line test, as it reaches standard output with its newline.
std::string FrequencyLine(const std::string& text) {
    return "[Tonkit] (ERROR) 周波数 " + text + " は、無効な値です。\n";
}
std::string LengthLine(const std::string& text) {
    return "[Tonkit] (ERROR) 長さ " + text + " は、無効な値です。\n";
}

// Each argument is cut to 20 bytes, so the 100 KiB argument does not flood a failure message.
std::string Shown(const std::vector<std::string>& arguments) {
    std::string shown;
    for (const std::string& a : arguments) shown += "[" + a.substr(0, 20) + "] ";
    return shown;
}

}  // namespace

// Every case must exit with code 0, rejected values included; only standard output tells them
// apart.
TEST(TonkitProgram, OutputAndExitCodeOverTheGrammarAndJunk) {
    // 102400 sevens: far too large for a length, so the whole text comes back in the message.
    const std::string longArgument(100 * 1024, '7');
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    // Short beeps keep the whole table to about a second; the runs go side by side.
    const Case cases[] = {
        {{"440", "20"}, ""},
        {{"440", "abc"}, LengthLine("abc")},
        {{"4x0"}, FrequencyLine("4x0")},
        {{"abc", "def"}, FrequencyLine("abc") + LengthLine("def")},
        {{"-440", "500"}, ""},
        {{"$1B8", "20"}, ""},
        {{"440", "100", "200", "20"}, ""},
        {{"", "440", "20"}, ""},
        {{" ", "20"}, FrequencyLine(" ")},
        {{"440", "\t"}, LengthLine("\t")},
        {{"+"}, FrequencyLine("+")},
        {{"$"}, FrequencyLine("$")},
        {{"0x"}, FrequencyLine("0x")},
        {{"$100000000"}, FrequencyLine("$100000000")},
        {{"2147483648", "20"}, FrequencyLine("2147483648")},
        {{"440", longArgument}, LengthLine(longArgument)},
        {{"\xff\xfe\x80", "20"}, FrequencyLine("\xff\xfe\x80")},
        {{"1", "20"}, ""},
        {{"40000", "20"}, ""},
        {{"/Fx", "-1"}, ""},
        // The window's mode with no display to open it on: still nothing on standard output
        // and exit code 0.
        {{}, ""},
        {{"0", "500"}, ""},
    };
    // No service command on this PATH: "/F" here tests only the wait.
    const auto env = ToolEnvironment("/nonexistent");
    std::vector<ToolRun> runs;
    // All tools are started before any is collected, so their beeps run side by side. Collecting
    // in table order is still correct, because each pipe simply holds its output until read.
    for (const Case& c : cases) runs.push_back(Spawn(c.arguments, env));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_GT(runs[i].pid, 0) << Shown(cases[i].arguments);
        const Result result = Collect(runs[i]);
        EXPECT_EQ(result.out, cases[i].out) << Shown(cases[i].arguments);
        EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)
            << Shown(cases[i].arguments) << " status " << result.status;
    }
}

// The script writes its working directory, its arguments and its pid next to itself. It then execs
// sleep, so the recorded pid stays the running process.
TEST(TonkitProgram, ServiceSwitchRunsTheServiceCommandWithoutWaitingForIt) {
    // A stand-in "pulseaudio" that notes how it was run, then lingers far beyond the tool.
    ScratchDir dir;
    const fs::path script = dir.path() / "pulseaudio";
    std::ofstream(script) << "#!/bin/sh\n"
                             "pwd > \"$0.cwd\"\n"
                             "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                             "echo $$ > \"$0.pid\"\n"
                             "exec sleep 30\n";
    // owner_all makes the script executable, so a PATH search can run it.
    fs::permissions(script, fs::perms::owner_all);
    // The scratch directory comes first, so this script is found as pulseaudio; /usr/bin and /bin
    // supply sh, pwd and sleep.
    const auto env = ToolEnvironment(dir.path().string() + ":/usr/bin:/bin");
    const Result result = Collect(Spawn({"/F", "440", "20"}, env));
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0);

    const pid_t service = WaitForPidFile(dir.path() / "pulseaudio.pid");
    ASSERT_GT(service, 0);
    // The tool is gone while its service command still runs: it did not wait for it.
    EXPECT_EQ(kill(service, 0), 0);
    // Ended here so the 30 s sleep does not outlast the test.
    kill(service, SIGKILL);
    std::ifstream args(dir.path() / "pulseaudio.args");
    std::string all((std::istreambuf_iterator<char>(args)), std::istreambuf_iterator<char>());
    // Exactly one argument, "--start", and the service runs from the root directory.
    EXPECT_EQ(all, "--start\n");
    std::ifstream cwd(dir.path() / "pulseaudio.cwd");
    std::string where;
    std::getline(cwd, where);
    EXPECT_EQ(where, "/");
}

// The names of a process's threads.
std::vector<std::string> ThreadNamesOf(pid_t pid) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
    }
    return names;
}

// A length of 2147483647 ms, about 24.8 days, means only the signal ends the tone. An empty thread
// prefix matches any name, so the last case needs just a second thread.
TEST(TonkitProgram, TerminationSignalsEndTheToneWhateverPlaysIt) {
    struct Case {
        const char* sdlDriver;
        // A thread whose name starts so shows the tool got that far.
        const char* thread;
        int signal;
    };
    // SDL names its output thread SDLAudioP<n>; with no device at all, the tool's own thread
    // that waits for the signals is all there is to see.
    const Case cases[] = {{"dummy", "SDLAudioP", SIGTERM},
                          {"dummy", "SDLAudioP", SIGINT},
                          {"zumbira-no-such-driver", "", SIGTERM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sdlDriver) + " " + strsignal(c.signal));
        auto env = ToolEnvironment("/nonexistent");
        // ToolEnvironment adds exactly one SDL_AUDIODRIVER entry, so exactly one entry is swapped.
        std::replace(env.begin(), env.end(), std::string("SDL_AUDIODRIVER=dummy"),
                     "SDL_AUDIODRIVER=" + std::string(c.sdlDriver));
        const ToolRun run = Spawn({"440", "2147483647"}, env);
        ASSERT_GT(run.pid, 0);
        const bool ready = WaitUntil([&] {
            const std::vector<std::string> names = ThreadNamesOf(run.pid);
            return names.size() >= 2 &&
                   std::any_of(names.begin(), names.end(),
                               [&](const std::string& n) { return n.starts_with(c.thread); });
        });
        EXPECT_TRUE(ready) << "the tone never started";
        const auto asked = std::chrono::steady_clock::now();
        kill(run.pid, c.signal);
        // Nothing is read; closing the pipe here keeps the descriptor from leaking into later
        // cases.
        close(run.output);
        int status = -1;
        // On timeout, the tool is killed and reaped, so no zombie is left for later tests.
        const bool ended = WaitUntil([&] { return waitpid(run.pid, &status, WNOHANG) == run.pid; });
        if (!ended) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, nullptr, 0);
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - asked);
        ASSERT_TRUE(ended) << "the tool outlived the signal";
        // The tool must end by the very signal it was sent, not with an exit code.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        std::printf("[ figures  ] %s to exit: %lld ms\n", strsignal(c.signal),
                    static_cast<long long>(took.count()));
    }
}

class TonkitAsTone : public ::testing::Test {
  protected:
    // setenv changes this test process, and every tool that platform::Process starts inherits it.
    void SetUp() override {
        // The tone processes inherit this environment.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("PULSE_SERVER", "unix:/nonexistent/zumbira-test", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }

    // A tone as the monitor window starts it.
    static std::vector<std::string> Tone(const std::string& tool, int frequency) {
        // The argument list a tone uses: tool path, frequency, and the longest length, so it
        // sounds until stopped.
        return {tool, std::to_string(frequency), "2147483647"};
    }

    // Still running a while after its start: an endless tone, not an early exit.
    static bool StillSounding(pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const ChildState& child : ChildrenOf(getpid())) {
            if (child.pid == pid) return child.state != 'Z';
        }
        return false;
    }
};

// A second Start on the same Process must end and reap the first tone; Terminate then does the
// same for the second.
TEST_F(TonkitAsTone, StartRestartAndStopLeaveNoZombie) {
    ScratchDir dir;
    platform::Process tone;
    ASSERT_TRUE(tone.Start(Tone(kTonkit, 440), dir.path().string()));
    const pid_t first = tone.Pid();
    EXPECT_TRUE(StillSounding(first));
    ASSERT_TRUE(tone.Start(Tone(kTonkit, 442), dir.path().string()));
    const pid_t second = tone.Pid();
    EXPECT_TRUE(StillSounding(second));
    EXPECT_TRUE(WaitUntil([&] { return !IsChild(first); }));
    tone.Terminate();
    EXPECT_TRUE(WaitUntil([&] { return !IsChild(second); }));
    EXPECT_TRUE(Zombies().empty());
}

TEST_F(TonkitAsTone, KillingTheParentEndsTheTone) {
    // As a subreaper, this process adopts the tone once the helper parent dies. That is why
    // IsChild(tonePid) turns true and waitpid may reap it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ScratchDir dir;
    const fs::path pidFile = dir.path() / "pid";
    platform::Process parent;
    std::vector<std::string> helper = {ZUMBIRA_PROCESS_HELPER, pidFile.string()};
    const auto tone = Tone(kTonkit, 440);
    helper.insert(helper.end(), tone.begin(), tone.end());
    ASSERT_TRUE(parent.Start(helper, ""));
    // The helper is given the pid file and the tone's command line; the tone's pid is read back
    // from that file.
    const pid_t tonePid = WaitForPidFile(pidFile);
    ASSERT_GT(tonePid, 0);
    parent.Terminate();
    ASSERT_TRUE(WaitUntil([&] { return IsChild(tonePid); }));
    int status = 0;
    while (waitpid(tonePid, &status, 0) < 0 && errno == EINTR) {
    }
    // The tone is expected to die of SIGKILL when its parent goes.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    // Reset so later tests do not adopt orphans.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(TonkitAsTone, AQuotedFolderNameStartsTheRightFile) {
    ScratchDir dir;
    // A folder name with a space and a double quote. The argument list, executable and working
    // directory must all match exactly.
    const fs::path folder = dir.path() / "a \"b";
    fs::create_directory(folder);
    const fs::path tool = folder / "Tonkit";
    fs::copy_file(kTonkit, tool);
    platform::Process tone;
    ASSERT_TRUE(tone.Start(Tone(tool.string(), 440), folder.string()));
    EXPECT_EQ(CommandLineOf(tone.Pid()), Tone(tool.string(), 440));
    EXPECT_EQ(LinkOf(tone.Pid(), "exe"), tool);
    EXPECT_EQ(LinkOf(tone.Pid(), "cwd"), folder);
    EXPECT_TRUE(StillSounding(tone.Pid()));
}

TEST_F(TonkitAsTone, AToolThatCannotRunIsAFailedStart) {
    ScratchDir dir;
    const fs::path tool = dir.path() / "Tonkit";
    std::ofstream(tool) << "not a program";
    // Readable and writable but not executable; the second Start below names a file that does not
    // exist. Both must fail and leave nothing running.
    fs::permissions(tool, fs::perms::owner_read | fs::perms::owner_write);
    platform::Process tone;
    EXPECT_FALSE(tone.Start(Tone(tool.string(), 440), dir.path().string()));
    EXPECT_FALSE(tone.Start(Tone((dir.path() / "Missing").string(), 440), dir.path().string()));
    EXPECT_FALSE(tone.Running());
}
