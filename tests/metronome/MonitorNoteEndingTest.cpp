// SPDX-License-Identifier: GPL-3.0-or-later
// The tuning window ends its tone by asking the tone tool to end, so that the tool can fade the
// tone out: a note change starts the new tone at once while the old one finishes, and a tool
// that does not end is killed after a while. A shell script stands in for the tool.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "FindChild.h"
#include "metronome/MonitorNoteForm.h"

namespace {

constexpr int kGenerousMs = 5000;

// Logs "start <Hz>" beside itself; on SIGTERM it finishes only once a file named "go" exists,
// then logs "faded <Hz>" and exits.
constexpr const char* kFadingTool =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    "echo \"start $1\" >> \"$d/tone.log\"\n"
    "trap 'while [ ! -e \"$d/go\" ]; do sleep 0.01; done; echo \"faded $1\" >> \"$d/tone.log\"; "
    "exit 0' TERM\n"
    "while :; do sleep 0.01; done\n";
// Logs "start <Hz>", then ignores SIGTERM for good.
constexpr const char* kStuckTool =
    "#!/bin/sh\n"
    "echo \"start $1\" >> \"$(dirname \"$0\")/tone.log\"\n"
    "trap '' TERM\n"
    "exec sleep 100000\n";

void WriteTool(const char* script) {
    QFile tool(QStringLiteral("Tonkit"));
    if (!tool.open(QIODevice::WriteOnly)) qFatal("cannot write the fake tool");
    tool.write(script);
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList ToneLog() {
    QFile log(QStringLiteral("tone.log"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A process of that pid exists and is not a zombie.
bool ProcessLives(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

bool ProcessExists(pid_t pid) {
    return pid > 0 && QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

}  // namespace

class MonitorNoteEndingTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        QVERIFY(folder.isValid());
        QVERIFY(QDir::setCurrent(folder.path()));
        QFile::remove(QStringLiteral("tone.log"));
        QFile::remove(QStringLiteral("go"));
    }
    void cleanup() { window.reset(); }

    void aNoteChangeLetsTheOldToneFadeWhileTheNewOneStarts() {
        WriteTool(kFadingTool);
        Open();
        QTest::mouseClick(FindChild<QPushButton>(window.get(), "btnBeep"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog(), QStringList({"start 440"}), kGenerousMs);
        const pid_t first = window->ToneProcess().Pid();
        QTest::keyClick(window.get(), Qt::Key_Up);
        // The new tone starts while the old tool is still finishing: it was neither killed nor
        // waited for.
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog(), QStringList({"start 440", "start 466"}), kGenerousMs);
        QVERIFY(ProcessLives(first));
        QFile go(QStringLiteral("go"));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog(), QStringList({"start 440", "start 466", "faded 440"}),
                                  kGenerousMs);
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessExists(first), kGenerousMs);
        // Closing the window ends the tone the same way.
        const pid_t second = window->ToneProcess().Pid();
        window.reset();
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog().size(), 4, kGenerousMs);
        QCOMPARE(ToneLog().back(), QStringLiteral("faded 466"));
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessExists(second), kGenerousMs);
    }

    void aToolThatWillNotEndIsKilled() {
        WriteTool(kStuckTool);
        Open();
        QTest::mouseClick(FindChild<QPushButton>(window.get(), "btnBeep"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog(), QStringList({"start 440"}), kGenerousMs);
        const pid_t pid = window->ToneProcess().Pid();
        QTest::mouseClick(FindChild<QPushButton>(window.get(), "btnStop"), Qt::LeftButton);
        QVERIFY(!window->Beeping());
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessExists(pid), kGenerousMs);
    }

  private:
    void Open() {
        window = std::make_unique<T_frmMonitorNote>(nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    QTemporaryDir folder;
    std::unique_ptr<T_frmMonitorNote> window;
};

QTEST_MAIN(MonitorNoteEndingTest)

#include "MonitorNoteEndingTest.moc"
