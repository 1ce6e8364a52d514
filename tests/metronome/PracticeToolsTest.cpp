// SPDX-License-Identifier: GPL-3.0-or-later
// The practice tools on the real main window: their keys wherever the focus is, the count-in's
// lamp and the trainer's status on the full screen, the set list's steps, and the practice
// section kept by the save and the load.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <memory>

#include "FindChild.h"
#include "RecordingClickSound.h"
#include "TestSuites.h"
#include "engine/MMTimer10_D05.h"
#include "engine/MetronomeCommon.h"
#include "engine/PracticePresets.h"
#include "metronome/MainForm.h"

namespace {
// The settings file the window works with in the current directory; init and cleanup delete it, so
// no test finds presets or a saved practice section left by another, and the set list test writes
// its presets into it.
const char* const kSettingsFile = "ZumbiraMetronome.ini";
}  // namespace

class PracticeToolsTest : public QObject {
    Q_OBJECT

  private slots:
    // Every click of every test in this class lands in the recorder. XDG_DATA_HOME points into the
    // working directory, so the session log goes to data/zumbira-metronome, where the clock test
    // reads it and cleanup deletes it.
    void initTestCase() {
        ClickList->SoundOutput = &sound;
        qputenv("XDG_DATA_HOME", QDir::currentPath().toUtf8() + "/data");
    }
    // Later test classes in this executable must not click into this class's recorder.
    void cleanupTestCase() { ClickList->SoundOutput = &PlatformClickSound(); }

    // The engine is reset before the window is made: 120 bpm, 4/4, sound on, every practice tool
    // off.
    void init() {
        ClickList->Speed = 120;
        ClickList->Pattern = 2;  // 4/4
        ClickList->Silent = false;
        ClickList->SystemBeep = false;
        ClickList->Practice = {};
        QFile::remove(kSettingsFile);
        // Beeps() then holds only the clicks of the test in progress.
        sound.Clear();
        window = std::make_unique<T_frmMain>();
        window->show();
        // The tests drive everything by shortcuts, which need the window active.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() {
        window.reset();
        // The engine outlives every window of this program: the next test class finds it as
        // the Parts' tests expect it, every tool off.
        ClickList->Practice = {};
        QFile::remove(kSettingsFile);
        // Removes the session log written under XDG_DATA_HOME.
        QDir(QStringLiteral("data")).removeRecursively();
    }

    void tapTempoReachesTheTempoFromTheEditAndTheBar() {
        // The tap key must work wherever the focus is, in the edit or on the slider.
        for (const char* focus : {"edtSpeed", "barSpeed"}) {
            Child<QWidget>(focus)->setFocus();
            // Two taps as fast as keys go: far above the bar's top, so the top.
            QTest::keyClick(window.get(), Qt::Key_F2);
            // Two taps this close give a tempo above the bar's top, which is clamped to 208; edit,
            // slider and engine must all agree.
            QTest::keyClick(window.get(), Qt::Key_F2);
            QCOMPARE(ClickList->Speed, 208);
            QCOMPARE(Child<QLineEdit>("edtSpeed")->text(), QStringLiteral("208"));
            QCOMPARE(Child<QSlider>("barSpeed")->value(), 208);
            // Back to 120, so the second pass has to move the tempo again to reach 208.
            Child<QSlider>("barSpeed")->setValue(120);
        }
    }

    void togglesChangeTheEngineAndAreLockedWhileRunning() {
        const struct {
            const char* action;
            Qt::Key key;
        } toggles[] = {{"acnTrainer", Qt::Key_T}, {"acnMutedBars", Qt::Key_M}, {"acnCountIn", Qt::Key_I}};
        // From an empty Practice, one press each turns trainer and muted bars on and raises the
        // count-in from 0 to 1 bar.
        for (const auto& t : toggles) QTest::keyClick(window.get(), t.key, Qt::ControlModifier);
        QVERIFY(ClickList->Practice.Trainer);
        QVERIFY(ClickList->Practice.MutedBars);
        QCOMPARE(ClickList->Practice.CountIn, 1);
        QVERIFY(Action("acnTrainer")->isChecked());
        QCOMPARE(Action("acnCountIn")->text(), QStringLiteral("&Count-in: 1 Bar"));
        // F11 starts the metronome; the second F11 below stops it.
        QTest::keyClick(window.get(), Qt::Key_F11);
        for (const auto& t : toggles) {
            QVERIFY2(!Action(t.action)->isEnabled(), t.action);
            // The key of a disabled action must not reach the engine, which the Trainer check
            // below confirms.
            QTest::keyClick(window.get(), t.key, Qt::ControlModifier);
        }
        QVERIFY(!Action("acnPractice")->isEnabled());
        QVERIFY2(ClickList->Practice.Trainer, "unchanged while running");
        QTest::keyClick(window.get(), Qt::Key_F11);
        QVERIFY(Action("acnTrainer")->isEnabled());
    }

    void countInAndTrainerShowOnTheFullScreen() {
        ClickList->Practice.CountIn = 1;
        ClickList->Practice.Trainer = true;
        ClickList->Practice.TrainerStart = 200;
        ClickList->Practice.TrainerTarget = 208;
        // With a start of 200 and a target of 208, the trainer steps 200, 204, 208 and then holds.
        ClickList->Practice.TrainerStep = 4;
        ClickList->Practice.TrainerEvery = 1;
        auto* count = Child<QLabel>("lblCountIn");
        auto* status = Child<QLabel>("lblPracticeStatus");
        QVERIFY(!status->isVisible());
        QTest::keyClick(window.get(), Qt::Key_F11);
        // Starting sets the speed to TrainerStart at once.
        QCOMPARE(Child<QLineEdit>("edtSpeed")->text(), QStringLiteral("200"));
        QCOMPARE(ClickList->Speed, 200);
        // The first count is lit by the start itself; the lamp goes out at the first bar.
        QTRY_VERIFY(count->isVisible());
        // At 200 bpm a 4/4 bar lasts 1.2 s, so the count-in is well inside the 10 s allowed.
        QTRY_VERIFY_WITH_TIMEOUT(!count->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QStringLiteral("bpm  step")), 10000);
        // The trainer's steps reach the edit while the clicks go on: 204, then 208 held.
        QTRY_COMPARE_WITH_TIMEOUT(Child<QLineEdit>("edtSpeed")->text(), QStringLiteral("208"),
                                  15000);
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QStringLiteral("target")), 10000);
        QTest::keyClick(window.get(), Qt::Key_F11);
        QVERIFY(!count->isVisible());
        const QStringList beeps = sound.Beeps();
        QVERIFY(beeps.size() >= 4);
        // The first four beeps are the count-in bar of 4/4: one different first beep, then three
        // alike.
        QCOMPARE(beeps.mid(0, 4), (QStringList{"1760/30", "1320/30", "1320/30", "1320/30"}));
    }

    void thePracticeClockAndItsLog() {
        ClickList->Practice.ShowClock = true;
        ClickList->Practice.SessionLog = true;
        // Shown as soon as it is turned on, before anything has clicked.
        window.reset();
        window = std::make_unique<T_frmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* status = Child<QLabel>("lblPracticeStatus");
        QTRY_COMPARE(status->text(), QStringLiteral("Practice 0:00"));
        QVERIFY(status->isVisible());
        QTest::keyClick(window.get(), Qt::Key_F11);
        QTRY_VERIFY_WITH_TIMEOUT(status->text() != QStringLiteral("Practice 0:00"), 10000);
        // The wait above is at most 10 s, so the clock still reads below 0:10.
        QVERIFY(status->text().startsWith(QStringLiteral("Practice 0:0")));
        QTest::keyClick(window.get(), Qt::Key_F11);
        QFile log(QStringLiteral("data/zumbira-metronome/practice-log.csv"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        // One header and one row for the single session; the row's minimum and maximum are both
        // 120, since the tempo never changed.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("date,minutes,min_bpm,max_bpm"));
        QVERIFY2(lines[1].endsWith(QStringLiteral(",120,120")), qPrintable(lines[1]));
    }

    void theSetListStepsThroughThePresetsInOrder() {
        TPresetList list;
        TPreset ballad;
        ballad.Name = "Ballad";
        ballad.Pattern = 1;  // 3/4
        ballad.Speed = 66;
        TPreset shuffle;
        shuffle.Name = "Shuffle";
        shuffle.Pattern = 7;  // triple
        shuffle.Speed = 132;
        shuffle.Practice.CountIn = 2;
        list.Put(ballad);
        list.Put(shuffle);
        // The presets must be on disk before the first step, which reads them from the file.
        QVERIFY(list.Write(kSettingsFile));
        // Started first, so the check below shows that stepping stops it.
        QTest::keyClick(window.get(), Qt::Key_F11);  // a step stops a running metronome
        QTest::keyClick(window.get(), Qt::Key_PageDown, Qt::ControlModifier);
        QVERIFY(!window->Running());
        QCOMPARE(ClickList->Speed, 66);
        QVERIFY(Child<QRadioButton>("rdbStep3")->isChecked());
        // "1/2": the first of two presets.
        QVERIFY(Child<QLabel>("lblPracticeStatus")->text().contains(QStringLiteral("1/2 Ballad")));
        QTest::keyClick(window.get(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(ClickList->Speed, 132);
        // A step loads the preset's practice section too, not only tempo and pattern.
        QCOMPARE(ClickList->Practice.CountIn, 2);
        QVERIFY(Child<QRadioButton>("rdbTriple")->isChecked());
        QTest::keyClick(window.get(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(ClickList->Speed, 66);
        // Current counts from 0, so 0 is Ballad, the first preset.
        QCOMPARE(TPresetList::Read(kSettingsFile).Current, 0);  // the choice is kept
    }

    void theSaveAndTheLoadKeepThePracticeSection() {
        // F3 saves with the trainer on, Ctrl+T turns it off, and F4 loads it back; the action's
        // check must follow the engine.
        QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_F3);
        QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(!ClickList->Practice.Trainer);
        QTest::keyClick(window.get(), Qt::Key_F4);
        QVERIFY(ClickList->Practice.Trainer);
        QVERIFY(Action("acnTrainer")->isChecked());
    }

  private:
    template <typename T>
    T* Child(const QString& name) const { return FindChild<T>(window.get(), name); }
    QAction* Action(const QString& name) const { return Child<QAction>(name); }

    // Declared before window, so it is destroyed after it and the window cannot click into a
    // destroyed recorder.
    RecordingClickSound sound;
    std::unique_ptr<T_frmMain> window;
};

// TestMain builds one instance through this and runs it with the other classes.
std::unique_ptr<QObject> MakePracticeToolsTest() { return std::make_unique<PracticeToolsTest>(); }

#include "PracticeToolsTest.moc"
