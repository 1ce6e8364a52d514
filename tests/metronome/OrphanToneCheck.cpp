// SPDX-License-Identifier: GPL-3.0-or-later
// The tuning tone must not outlive the metronome, however the metronome ends. This program
// plays both parts: started with "--window", it is the metronome with its tuning window open
// and sounding (the real tone tool, started by the real window); otherwise it is the test,
// which starts that part, kills it with SIGKILL and checks that the tone tool is gone too.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "metronome/MonitorNoteForm.h"

namespace {

bool ProcessLives(pid_t pid) {
    // A zombie has been killed already; only its parent has yet to reap it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

int RunWindow(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    T_frmMonitorNote window(nullptr);
    window.show();
    window.StartBeep(440);
    std::printf("%d\n", window.Beeping() ? int(window.ToneProcess().Pid()) : -1);
    std::fflush(stdout);
    return app.exec();
}

int RunCheck(const char* self, const char* toneTool, int rounds) {
    const QString folder = QDir::temp().filePath(QStringLiteral("orphan-tone-%1").arg(getpid()));
    QDir().mkpath(folder);
    const QString tool = QDir(folder).filePath(QStringLiteral("Tonkit"));
    QFile::remove(tool);
    if (!QFile::link(QString::fromLocal8Bit(toneTool), tool)) {
        std::fprintf(stderr, "cannot link the tone tool\n");
        return 1;
    }
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        int out[2];
        if (pipe(out) != 0) return 1;
        const pid_t metronome = fork();
        if (metronome == 0) {
            dup2(out[1], 1);
            close(out[0]);
            if (chdir(folder.toLocal8Bit().constData()) != 0) _exit(126);
            execl(self, self, "--window", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char line[32] = {};
        const ssize_t n = read(out[0], line, sizeof line - 1);
        close(out[0]);
        const pid_t tone = n > 0 ? pid_t(std::atoi(line)) : -1;
        if (tone <= 0 || !ProcessLives(tone)) {
            std::fprintf(stderr, "round %d: the tone did not start\n", round);
            ++failures;
        }
        kill(metronome, SIGKILL);
        waitpid(metronome, nullptr, 0);
        // The kernel kills the tone the moment its parent dies; give it a moment to go.
        bool gone = false;
        for (int wait = 0; wait < 500 && !gone; ++wait) {
            gone = tone <= 0 || !ProcessLives(tone);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!gone) {
            std::fprintf(stderr, "round %d: tone %d outlived the killed metronome\n", round, tone);
            kill(tone, SIGKILL);
            ++failures;
        }
    }
    QDir(folder).removeRecursively();
    std::printf("%d metronomes killed while the tuning tone sounded, %d tones left behind\n",
                rounds, failures);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--window") == 0) return RunWindow(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <path of the tone tool> [rounds]\n", argv[0]);
        return 2;
    }
    return RunCheck(argv[0], argv[1], argc >= 3 ? std::atoi(argv[2]) : 20);
}
