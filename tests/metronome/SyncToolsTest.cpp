// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window in a shared session, run in a private network namespace: a peer of the
// test's own (the same library) sees it join and leave, they pass the tempo both ways, and every
// click is heard on the session's beat grid, before and after the peer changes the tempo.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "FindChild.h"
#include "engine/ClickSound.h"
#include "engine/MetronomeCommon.h"
#include "metronome/MainForm.h"
#include "metronome/MetronomeApplication.h"
#include "platform/LinkSession.h"
#include "platform/OfflineBackend.h"
#include "platform/Sound.h"

namespace {

// Remembers the moment each click was meant for (the timer's deadline, on its thread), and where
// a session puts the moment it is heard, asked as the click is made: a session's timeline holds
// only its present tempo, so asked later it would place past clicks by a tempo they never had.
class MomentRecorder : public TClickSound {
  public:
    std::function<double(platform::Moment)> beatOf;
    std::vector<double> Beats() const {
        std::lock_guard lock(mutex_);
        return beats_;
    }
    void PlayWave(const std::string&) override { Add(); }
    void Beep(int, int) override { Add(); }
    void Wait(int) override {}
    std::vector<platform::Moment> Moments() const {
        std::lock_guard lock(mutex_);
        return moments_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        moments_.clear();
        beats_.clear();
    }

  private:
    void Add() {
        const platform::Moment moment = platform::CurrentMoment();
        const double beat = beatOf ? beatOf(moment + platform::Sound::OutputLatency()) : 0;
        std::lock_guard lock(mutex_);
        moments_.push_back(moment);
        beats_.push_back(beat);
    }
    mutable std::mutex mutex_;
    std::vector<platform::Moment> moments_;
    std::vector<double> beats_;
};

}  // namespace

class SyncToolsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        ClickList->SoundOutput = &sound;
        ClickList->Speed = 120;
        ClickList->Pattern = 2;  // 4/4
        ClickList->LinkSync = false;
        ClickList->LinkStartStop = false;
        sound.Clear();
        window = std::make_unique<T_frmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() {
        window.reset();
        ClickList->LinkSync = false;
        ClickList->LinkStartStop = false;
        ClickList->SoundOutput = &PlatformClickSound();
    }

    void joinsShowsItsPeersAndLeaves() {
        platform::LinkSession peer(100);
        peer.Enable(true);
        auto* status = FindChild<QLabel>(window.get(), "lblSyncStatus");
        QVERIFY(!status->isVisible());
        QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(ClickList->LinkSync);
        QTRY_COMPARE_WITH_TIMEOUT(peer.Peers(), std::size_t(1), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Link: 1"), 15000);
        QVERIFY(status->isVisible());
        QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(peer.Peers(), std::size_t(0), 15000);
        QVERIFY(!status->isVisible());
    }

    void theTempoGoesBothWays() {
        platform::LinkSession peer(100);
        peer.Enable(true);
        QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(peer.Peers(), std::size_t(1), 15000);
        peer.SetTempo(133.3, platform::Now());
        QTRY_COMPARE_WITH_TIMEOUT(FindChild<QLineEdit>(window.get(), "edtSpeed")->text(),
                                  QStringLiteral("133"), 15000);
        QCOMPARE(ClickList->Speed, 133);
        FindChild<QSlider>(window.get(), "barSpeed")->setValue(150);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(peer.Tempo() - 150) < 1e-3, 15000);
    }

    void everyClickIsHeardOnTheSessionsBeat() {
        platform::LinkSession peer(120);
        peer.Enable(true);
        QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(peer.Peers(), std::size_t(1), 15000);
        peer.SetTempo(121.37, platform::Now());
        QTRY_COMPARE_WITH_TIMEOUT(ClickList->Speed, 121, 15000);
        sound.beatOf = [&peer](platform::Moment heard) { return peer.BeatAt(heard, 4); };
        QTest::keyClick(window.get(), Qt::Key_F11);
        QTRY_VERIFY_WITH_TIMEOUT(sound.Moments().size() >= 8, 15000);
        // The peer speeds up while the clicks go on, right after a click: the next click's
        // moment was set on the old tempo, and it must still be heard on the new beat.
        const std::size_t before = sound.Moments().size();
        QTRY_VERIFY_WITH_TIMEOUT(sound.Moments().size() > before, 15000);
        const platform::Moment changed = platform::Now();
        peer.SetTempo(128.5, changed);
        QTRY_COMPARE_WITH_TIMEOUT(ClickList->Speed, 129, 15000);
        const platform::Moment seen = platform::Now();
        const std::size_t after = sound.Moments().size();
        QTRY_VERIFY_WITH_TIMEOUT(sound.Moments().size() >= after + 12, 15000);
        QTest::keyClick(window.get(), Qt::Key_F11);
        sound.beatOf = nullptr;
        const std::vector<double> beats = sound.Beats();
        const std::vector<platform::Moment> moments = sound.Moments();
        // Each click is asked about as it is made, so a click made before the change counts
        // on the old grid. The timer asks the session again this long before a click; a click
        // whose last asking may have come before this metronome learnt of the change (by
        // `seen` at the latest) is left out.
        constexpr platform::Moment kAskedBefore = 50 * platform::kNsPerMs;
        for (std::size_t i = 0; i < beats.size(); ++i) {
            const bool madeAfter = moments[i] >= changed;
            if (madeAfter && moments[i] - kAskedBefore <= seen) continue;
            const double beatMs = 60000.0 / (madeAfter ? 128.5 : 121.37);
            const double off = std::abs(beats[i] - std::round(beats[i])) * beatMs;
            QVERIFY2(off < 1.0,
                     qPrintable(QStringLiteral("click %1 is %2 ms off the beat").arg(i).arg(off)));
        }
        // The first click came on a bar line.
        QCOMPARE(std::lround(beats.front()) % 4, 0L);
    }

    void startAndStopAreShared() {
        platform::LinkSession peer(120);
        peer.EnableStartStopSync(true);
        peer.Enable(true);
        ClickList->LinkStartStop = true;
        QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(peer.Peers(), std::size_t(1), 15000);
        peer.SetPlaying(true, platform::Now());
        QTRY_VERIFY_WITH_TIMEOUT(window->Running(), 15000);
        peer.SetPlaying(false, platform::Now());
        QTRY_VERIFY_WITH_TIMEOUT(!window->Running(), 15000);
        QTest::keyClick(window.get(), Qt::Key_F11);
        QTRY_VERIFY_WITH_TIMEOUT(peer.Playing(), 15000);
        QTest::keyClick(window.get(), Qt::Key_F11);
        QTRY_VERIFY_WITH_TIMEOUT(!peer.Playing(), 15000);
    }

    void aSecondMetronomeJoinsTheSameSessionAtItsTempo() {
        platform::LinkSession peer(100);
        peer.Enable(true);
        QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(peer.Peers(), std::size_t(1), 15000);
        peer.SetTempo(121.37, platform::Now());
        QTRY_COMPARE_WITH_TIMEOUT(ClickList->Speed, 121, 15000);

        // The real program, in a folder of its own whose settings turn sync on at 90 bpm.
        QTemporaryDir folder;
        QFile settings(folder.filePath(QStringLiteral("ZumbiraMetronome.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Step]\nSpeed=90\n[Sync]\nLink=1\n");
        settings.close();
        QProcess other;
        other.setWorkingDirectory(folder.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/none"));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        other.setProcessEnvironment(environment);
        other.start(QStringLiteral(ZUMBIRA_METRONOME), {});
        QVERIFY(other.waitForStarted());
        auto* status = FindChild<QLabel>(window.get(), "lblSyncStatus");
        QTRY_COMPARE_WITH_TIMEOUT(peer.Peers(), std::size_t(2), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Link: 2"), 15000);
        // The newcomer takes the session's tempo; it does not pull the session to its own 90.
        QTest::qWait(500);
        QVERIFY2(std::abs(peer.Tempo() - 121.37) < 1e-3, qPrintable(QString::number(peer.Tempo())));
        QCOMPARE(ClickList->Speed, 121);
        other.terminate();
        QVERIFY(other.waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(peer.Peers(), std::size_t(1), 20000);
    }

  private:
    MomentRecorder sound;
    std::unique_ptr<T_frmMain> window;
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) qFatal("no working directory");
    // A real output latency, so that "heard on the beat" means something.
    platform::Sound::UseBackend(
        std::make_unique<platform::OfflineBackend>(48000, 200 * platform::kNsPerMs, platform::Now()));
    platform::Sound::Open();
    InitializeMetronomeCommon();
    int failures = 0;
    {
        TMetronomeApplication app(argc, argv);
        SyncToolsTest test;
        failures = QTest::qExec(&test, argc, argv);
    }
    FinalizeMetronomeCommon();
    platform::Sound::Close();
    return failures == 0 ? 0 : 1;
}

#include "SyncToolsTest.moc"
