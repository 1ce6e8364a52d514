// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "FindChild.h"
#include "TestSuites.h"
#include "metronome/MonitorNoteClasses.h"
#include "metronome/MonitorNoteForm.h"
#include "metronome/SpinButton.h"

namespace {

// Upper bound for the QTRY waits, which stop as soon as their condition holds.
constexpr int kGenerousMs = 5000;

// A stand-in for the tone tool: writes its arguments to tone.log beside itself, then sounds
// "forever" (sleeps) until it is killed.
void WriteFakeTool(const QString& directory) {
    // The script logs to tone.log beside itself via dirname "$0", so the log follows the tool's
    // folder, not the process's working folder; exec makes the sleeping process keep the pid the
    // window holds.
    QFile tool(QDir(directory).filePath("Tonkit"));
    if (!tool.open(QIODevice::WriteOnly)) qFatal("cannot write the fake tool");
    tool.write("#!/bin/sh\n"
               "echo \"$1 $2\" >> \"$(dirname \"$0\")/tone.log\"\n"
               "exec sleep 100000\n");
    tool.close();
    // Without the owner's execute bit the tool could not be started.
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A missing log reads as an empty list; SkipEmptyParts drops the empty piece after the last
// newline.
QStringList ToneLog(const QString& directory = QDir::currentPath()) {
    QFile log(QDir(directory).filePath("tone.log"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Whether a process of that pid still exists, a zombie included.
bool ProcessExists(pid_t pid) { return pid > 0 && QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

}  // namespace

class MonitorNoteFormTest : public QObject {
    Q_OBJECT

  private slots:
    // The tool and a fresh log are placed in the working folder before the window is made, where
    // directoryWithSpaceAndQuoteStartsTheRightFile shows the window looks for the tool.
    void init() {
        WriteFakeTool(QDir::currentPath());
        QFile::remove("tone.log");
        window = std::make_unique<T_frmMonitorNote>(nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // The window goes first, then the tool file and its log.
    void cleanup() {
        window.reset();
        QFile::remove("Tonkit");
        QFile::remove("tone.log");
    }

    void opensOnASilent() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Monitor Note"));
        QCOMPARE(Child<QLabel>("lblNote")->text(), QStringLiteral("A"));
        QVERIFY(Child<QRadioButton>("rdbBaseFreqIs440")->isChecked());
        QVERIFY(!window->Beeping());
        // Gives a wrongly started tool time to write its line before the log is checked.
        QTest::qWait(100);
        QCOMPARE(ToneLog(), QStringList());
    }

    void beepStartsTheToolAndStopEndsIt() {
        // Alt+B beeps and Alt+S stops; the tool gets the frequency and a fixed second argument.
        QTest::keyClick(window.get(), Qt::Key_B, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog(), QStringList({"440 2147483647"}), kGenerousMs);
        QVERIFY(window->Beeping());
        const pid_t pid = window->ToneProcess().Pid();
        QVERIFY(ProcessExists(pid));
        QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Beeping(), kGenerousMs);
        // Killed and reaped: no zombie is left behind.
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessExists(pid), kGenerousMs);
        // Stop while silent does nothing.
        QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
        QVERIFY(!window->Beeping());
    }

    // Steps count from A, and names go round a ring of twelve within one octave, so three up from
    // A lands on the C below at 262 Hz, ten down lands on the B above at 494 Hz, and twelve either
    // way is A again.
    void tuningFollowsTheBaseFrequency_data() {
        QTest::addColumn<bool>("at442");
        QTest::addColumn<int>("steps");  // from A; negative is down
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("frequency");
        QTest::newRow("A at 440") << false << 0 << "A" << 440;
        QTest::newRow("A at 442") << true << 0 << "A" << 442;
        QTest::newRow("E at 442") << true << -5 << "E" << 332;
        QTest::newRow("C at 442") << true << -9 << "C" << 263;
        QTest::newRow("B at 442") << true << 2 << "B" << 496;
        QTest::newRow("up from B is the C below") << false << 3 << "C" << 262;
        QTest::newRow("down from C is the B above") << false << -10 << "B" << 494;
        QTest::newRow("a whole turn") << false << 12 << "A" << 440;
    }
    void tuningFollowsTheBaseFrequency() {
        QFETCH(bool, at442);
        QFETCH(int, steps);
        QFETCH(QString, name);
        QFETCH(int, frequency);
        // Alt+2 picks 442 Hz; the QTRY below checks the choice in both cases.
        if (at442) QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(Child<QRadioButton>("rdbBaseFreqIs442")->isChecked(), at442,
                                  kGenerousMs);
        for (int i = 0; i < std::abs(steps); ++i) {
            QTest::keyClick(window.get(), steps > 0 ? Qt::Key_Up : Qt::Key_Down);
        }
        QCOMPARE(Child<QLabel>("lblNote")->text(), name);
        // Compared as a whole number of hertz.
        QCOMPARE(window->CurrentNote()->GetTunedFreq(), frequency);
        QTest::mouseClick(Child<QPushButton>("btnBeep"), Qt::LeftButton);
        // The tool's log must carry the same frequency the note reports.
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog(), QStringList({QStringLiteral("%1 2147483647").arg(frequency)}),
                                  kGenerousMs);
    }

    // One row for each focusable control, radio buttons included.
    void onePressIsOneStepWhateverHasTheFocus_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("spin button") << "btnChangeNote";
        QTest::newRow("440 Hz") << "rdbBaseFreqIs440";
        QTest::newRow("442 Hz") << "rdbBaseFreqIs442";
        QTest::newRow("Beep") << "btnBeep";
        QTest::newRow("Exit") << "btnExit";
    }
    void onePressIsOneStepWhateverHasTheFocus() {
        QFETCH(QString, focus);
        QWidget* target = Child<QWidget>(focus);
        target->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), kGenerousMs);
        const bool at442 = Child<QRadioButton>("rdbBaseFreqIs442")->isChecked();
        // One Up from A gives "A+/B-"; two Down from there give "G+/A-".
        QTest::keyClick(target, Qt::Key_Up);
        QCOMPARE(Child<QLabel>("lblNote")->text(), QStringLiteral("A+/B-"));
        QTest::keyClick(target, Qt::Key_Down);
        QTest::keyClick(target, Qt::Key_Down);
        QCOMPARE(Child<QLabel>("lblNote")->text(), QStringLiteral("G+/A-"));
        // The arrows never move the tuning choice.
        QCOMPARE(Child<QRadioButton>("rdbBaseFreqIs442")->isChecked(), at442);
        // With a modifier held, the window does not step.
        for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
            QTest::keyClick(target, Qt::Key_Up, modifier);
        }
        QCOMPARE(Child<QLabel>("lblNote")->text(), QStringLiteral("G+/A-"));
    }

    void spinArrowsStep() {
        auto* spin = Child<TSpinButton>("btnChangeNote");
        // Clicking the spin button's own arrows steps the note just like the keys.
        QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
        QCOMPARE(Child<QLabel>("lblNote")->text(), QStringLiteral("A+/B-"));
        QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
        QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
        QCOMPARE(Child<QLabel>("lblNote")->text(), QStringLiteral("G+/A-"));
    }

    // Each change starts a new tool: Up gives 466 and ends the first process, Alt+2 retunes that
    // note to 468, and Beep starts a fourth process with 468 again.
    void soundingToneFollowsEveryChange() {
        QTest::mouseClick(Child<QPushButton>("btnBeep"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog().size(), 1, kGenerousMs);
        const pid_t first = window->ToneProcess().Pid();
        QTest::keyClick(window.get(), Qt::Key_Up);
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog(),
                                  QStringList({"440 2147483647", "466 2147483647"}), kGenerousMs);
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessExists(first), kGenerousMs);
        QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog().size(), 3, kGenerousMs);
        QCOMPARE(ToneLog().back(), QStringLiteral("468 2147483647"));
        // Beep again restarts the same tone.
        QTest::mouseClick(Child<QPushButton>("btnBeep"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog().size(), 4, kGenerousMs);
        QCOMPARE(ToneLog().back(), QStringLiteral("468 2147483647"));
    }

    void closingStopsTheTone() {
        QTest::mouseClick(Child<QPushButton>("btnBeep"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog().size(), 1, kGenerousMs);
        const pid_t pid = window->ToneProcess().Pid();
        // Exit hides the window; the tone is checked to be gone once the window has been
        // destroyed.
        QTest::mouseClick(Child<QPushButton>("btnExit"), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        window.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessExists(pid), kGenerousMs);
    }

    void escapeDoesNothingAndEnterPressesTheFocusedButton() {
        // Escape leaves the window open.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(window->isVisible());
        Child<QRadioButton>("rdbBaseFreqIs440")->setFocus();
        // Return with a radio button focused neither beeps nor closes.
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTest::qWait(100);
        QVERIFY(!window->Beeping());
        QVERIFY(window->isVisible());
        Child<QPushButton>("btnBeep")->setFocus();
        // Return on the focused Beep button starts the tone at once.
        QTest::keyClick(Child<QPushButton>("btnBeep"), Qt::Key_Return);
        QVERIFY(window->Beeping());
    }

    void vanishedToolIsSilence() {
        // With the tool gone, Beep leaves the window silent and open.
        QFile::remove("Tonkit");
        QTest::mouseClick(Child<QPushButton>("btnBeep"), Qt::LeftButton);
        QVERIFY(!window->Beeping());
        QVERIFY(window->isVisible());
    }

    void directoryWithSpaceAndQuoteStartsTheRightFile() {
        window.reset();
        const QString home = QDir::currentPath();
        // A folder whose name holds a space and a double quote.
        const QString odd = QDir(home).filePath("a \"b");
        QVERIFY(QDir().mkpath(odd));
        // A file named like the first word of the path, in case the path were split.
        WriteFakeTool(odd);
        // The window is created only after the working folder changes, so it runs the tool inside
        // the odd folder.
        QVERIFY(QDir::setCurrent(odd));
        window = std::make_unique<T_frmMonitorNote>(nullptr);
        QTest::mouseClick(Child<QPushButton>("btnBeep"), Qt::LeftButton);
        QVERIFY(window->Beeping());
        QTRY_COMPARE_WITH_TIMEOUT(ToneLog(odd), QStringList({"440 2147483647"}), kGenerousMs);
        window.reset();
        // The working folder is restored before cleanup, which removes Tonkit and tone.log there.
        QVERIFY(QDir::setCurrent(home));
        QDir(odd).removeRecursively();
    }

    // Twelve Higher steps from the current note must end where they began, and each note's Higher
    // must lead back to it through Lower.
    void notesFormARingWithMutualLinks() {
        TMonitorNote* start = window->CurrentNote();
        TMonitorNote* note = start;
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(note->HigherNote()->LowerNote(), note);
            note = note->HigherNote();
        }
        QCOMPARE(note, start);
        // Retuning from any note reaches all twelve.
        start->HigherNote()->HigherNote()->SetBaseAFreq(442);
        for (int i = 0; i < 12; ++i, note = note->HigherNote()) QCOMPARE(note->BaseAFreq(), 442);
    }

  private:
    // Looks up a child of the current window, so it is valid only while window holds one.
    template <typename T>
    T* Child(const QString& name) const { return FindChild<T>(window.get(), name); }

    std::unique_ptr<T_frmMonitorNote> window;
};

// Hands the test object to the caller, which owns it.
std::unique_ptr<QObject> MakeMonitorNoteFormTest() {
    return std::make_unique<MonitorNoteFormTest>();
}

#include "MonitorNoteFormTest.moc"
