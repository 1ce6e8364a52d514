// SPDX-License-Identifier: GPL-3.0-or-later
// The player as a user runs it: the real main window (on Qt's offscreen platform), started by
// its start/stop command after the sound output has settled.
#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "Player.h"
#include "engine/MetronomeCommon.h"
#include "metronome/MainForm.h"
#include "metronome/MetronomeApplication.h"
#include "platform/AudioBackend.h"
#include "platform/Sound.h"

namespace {
// CPU seconds of each thread of this process, by thread name.
std::map<std::string, double> ThreadCpu() {
    std::map<std::string, double> result;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stod(field);
            if (i == 15) stime = std::stod(field);
        }
        result[line.substr(open + 1, close - open - 1)] += (utime + stime) / tick;
    }
    return result;
}

// The process's resident memory in kB, from the kernel's status file; 0 when unreadable.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int RunPlayer(int tempo, int pattern, double seconds, int argc, char** argv) {
    // Every tool off unless asked for: a settings file in the current folder must not turn
    // one on behind the benchmark's back.
    TPracticeSettings practice;
    bool link = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--link") {
            link = true;
        } else if (arg == "--sdl") {
            platform::Sound::UseBackend(platform::MakeSdlBackend());
        } else if (arg == "--count-in" && i + 1 < argc) {
            practice.CountIn = std::atoi(argv[++i]);
        } else if (arg == "--trainer" && i + 4 < argc) {
            practice.Trainer = true;
            practice.TrainerStart = std::atoi(argv[++i]);
            practice.TrainerTarget = std::atoi(argv[++i]);
            practice.TrainerStep = std::atoi(argv[++i]);
            practice.TrainerEvery = std::atoi(argv[++i]);
        } else if (arg == "--muted" && i + 2 < argc) {
            practice.MutedBars = true;
            practice.PlayBars = std::atoi(argv[++i]);
            practice.MuteBars = std::atoi(argv[++i]);
        }
    }
    InitializeMetronomeCommon();
    platform::Sound::Open();
    ClickList->Speed = tempo;
    ClickList->Pattern = std::uint8_t(pattern);
    ClickList->Practice = practice;
    // Read when the window is made: it joins the session then. Starting stays the benchmark's
    // command alone, not a peer's.
    ClickList->LinkSync = link;
    ClickList->LinkStartStop = false;
    int result = 0;
    {
        TMetronomeApplication app(argc, argv);
        T_frmMain form;
        form.resize(1280, 800);
        form.show();
        auto* startStop = form.findChild<QAction*>(QStringLiteral("acnStartStop"));
        double cpuAtStart = 0;
        long rssAtStart = 0;
        std::map<std::string, double> threadsAtStart;
        // Counted from when the run may begin: at once, or with sync once both sides see each
        // other.
        const auto begin = [&] {
            // A user does not press the key in the first seconds; the stream settles meanwhile.
            QTimer::singleShot(2000, &form, [&] {
                cpuAtStart = CpuSeconds();
                rssAtStart = ResidentKb();
                threadsAtStart = ThreadCpu();
                std::printf("KEY %lld\n", static_cast<long long>(platform::Now()));
                startStop->trigger();
                // The grid's origin is taken inside the command, between these two moments.
                std::printf("KEYEND %lld\n", static_cast<long long>(platform::Now()));
                // A benchmark with a peer times its tempo changes from this line.
                std::fflush(stdout);
            });
            QTimer::singleShot(2000 + int(seconds * 1000), &form, [&] {
                std::printf("STOP %lld\n", static_cast<long long>(platform::Now()));
                startStop->trigger();
                std::printf("CPU %.6f\n", (CpuSeconds() - cpuAtStart) / seconds);
                std::printf("MEM %ld %ld\n", rssAtStart, ResidentKb());
                std::string threads;
                for (const auto& [name, cpu] : ThreadCpu()) {
                    const double used = cpu - threadsAtStart[name];
                    if (used > 0)
                        threads += " " + name + "=" +
                                   std::to_string(100 * used / seconds).substr(0, 4) + "%";
                }
                std::printf("THREADS%s\n", threads.c_str());
            });
            QTimer::singleShot(2500 + int(seconds * 1000), &form, [&] { form.close(); });
        };
        // With sync, the benchmark says "GO" on stdin once its peer sees this one; this one must
        // see its peer too before it starts, or it would start alone on a grid of its own.
        std::unique_ptr<QSocketNotifier> input;
        std::string heard;
        QTimer peerWatch;
        platform::Moment goAt = 0;
        if (link) {
            const auto* peers = form.findChild<QLabel*>(QStringLiteral("lblSyncStatus"));
            QObject::connect(&peerWatch, &QTimer::timeout, &form, [&, peers] {
                const bool seen = peers != nullptr && peers->text().endsWith(QStringLiteral(": 1"));
                const platform::Moment waited = platform::Now() - goAt;
                if (!seen && waited < 10 * platform::kNsPerSecond) return;
                peerWatch.stop();
                std::printf("LINK %d %.0f\n", seen ? 1 : 0, double(waited) / 1e6);
                std::fflush(stdout);
                begin();
            });
            input = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
            QObject::connect(input.get(), &QSocketNotifier::activated, &form, [&] {
                char buffer[64];
                const ssize_t got = read(0, buffer, sizeof buffer);
                if (got <= 0) {
                    // The benchmark gave up before the run began.
                    input->setEnabled(false);
                    if (goAt == 0) form.close();
                    return;
                }
                heard.append(buffer, std::size_t(got));
                if (goAt == 0 && heard.find("GO") != std::string::npos) {
                    goAt = platform::Now();
                    input->setEnabled(false);
                    peerWatch.start(10);
                }
            });
        } else {
            begin();
        }
        result = app.exec();
    }
    const platform::SoundStats stats = platform::Sound::Stats();
    std::printf("STATS late=%llu dropped=%llu underruns=%llu backend=%s\n",
                static_cast<unsigned long long>(stats.lateRequests),
                static_cast<unsigned long long>(stats.droppedRequests),
                static_cast<unsigned long long>(stats.underruns),
                platform::Sound::BackendName().c_str());
    std::fflush(stdout);
    FinalizeMetronomeCommon();
    platform::Sound::Close();
    return result;
}
