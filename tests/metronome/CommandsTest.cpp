// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ModalAnswerer.h"
#include "RecordingClickSound.h"
#include "FindChild.h"
#include "TestSuites.h"
#include "VisibilityLog.h"
#include "engine/MMTimer10_D05.h"
#include "engine/MetronomeCommon.h"
#include "metronome/MainForm.h"
#include "metronome/MonitorNoteForm.h"
#include "platform/ProfileFile.h"

namespace {

// Upper bound in milliseconds for each QTRY wait on a timer-driven change; a wait ends as soon as
// its condition holds, so a large bound costs time only when a test is going to fail anyway.
constexpr int kGenerousMs = 5000;

// The settings file is looked up in the working directory; init and cleanup delete it, so each
// test starts with no stored defaults, and refusedSaveShowsTheErrorAndStops puts a directory of
// this name in its place.
const char* const kSettingsFile = "ZumbiraMetronome.ini";
// Whether this name exists as a regular file when the window is built decides whether
// acnMonitorBeep is enabled; a directory of the same name does not count.
const char* const kToneTool = "Tonkit";
// A mixer command that cannot be found; cleanup sets ZUMBIRA_VOLUME_CONTROL to it, so an F8 in a
// later test starts nothing.
const char* const kMissingMixer = "zumbira-test-no-such-mixer";
// The second legend line as it reads without the tone tool; monitorBeepNeedsTheToneTool expects "
// [Shift+F2: Monitor Beep]" appended when the tool is present.
const QString kLegend2 = QStringLiteral("[F11:Start/Stop] [F12:Sound On/Off] [Shift+F1: About]");

// The menu as a list of lines: "-" for a separator, "<title> {" ... "}" around a submenu, and
// for a command its action's name followed by its marks: "(o)" drawn as a radio item, "*"
// checked, "[off]" disabled, and the shortcut it shows.
QStringList Describe(const QMenu* menu) {
    // The marks are added in a fixed order and the whole line is compared, so "acnHardwareBeep (o)
    // * F6" and "acnHardwareBeep * (o) F6" would not match.
    QStringList lines;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            lines << "-";
        } else if (action->menu() != nullptr) {
            lines << action->text() + " {";
            lines << Describe(action->menu());
            lines << "}";
        } else {
            QString line = action->objectName();
            // Only a checkable action in an exclusive group counts as a radio item; a checkable
            // action with no group, or with a non-exclusive group, gets no "(o)".
            const bool radio = action->isCheckable() && action->actionGroup() != nullptr &&
                               action->actionGroup()->isExclusive();
            if (radio) line += " (o)";
            if (action->isChecked()) line += " *";
            if (!action->isEnabled()) line += " [off]";
            // The space is added even when the shortcut is empty, so an action without a key still
            // ends in a space.
            line += " " + action->shortcut().toString();
            lines << line;
        }
    }
    return lines;
}

// Builds the lines Describe should give for one state of the window. Running disables sound
// options, practice, trainer, muted bars, count-in, link sync and load; systemBeep and
// systemColors choose the checked radio item in each pair; toneTool enables the monitor beep. For
// example, (true, true, true, false) gives "acnSoundOptions [off] F7" and "acnHardwareBeep (o) *
// F6".
QStringList ExpectedMenu(bool running, bool systemBeep, bool systemColors, bool toneTool) {
    const QString off = running ? " [off]" : "";
    return {"&Sound... {",
            QString("acnWaveFileSound (o)") + (systemBeep ? "" : " *") + " F5",
            QString("acnHardwareBeep (o)") + (systemBeep ? " *" : "") + " F6",
            "-",
            "acnSoundOptions" + off + " F7",
            "acnVolumeControl F8",
            "-",
            QString("acnMonitorBeep") + (toneTool ? "" : " [off]") + " Shift+F2",
            "}",
            "-",
            "C&olor... {",
            QString("acnHeavyContrastColor (o)") + (systemColors ? "" : " *") + " F9",
            QString("acnSystemDefaultColor (o)") + (systemColors ? " *" : "") + " F10",
            "}",
            "-",
            "acnStartStop F11",
            "acnSoundOnOff F12",
            "-",
            "&Practice... {",
            "acnTapTempo F2",
            "acnPractice" + off + " Ctrl+P",
            "-",
            "acnTrainer" + off + " Ctrl+T",
            "acnMutedBars" + off + " Ctrl+M",
            "acnCountIn" + off + " Ctrl+I",
            "-",
            "acnNextPreset Ctrl+PgDown",
            "acnPreviousPreset Ctrl+PgUp",
            "}",
            "S&ync... {",
            "acnLinkSync" + off + " Ctrl+L",
            "acnLinkStartStop Ctrl+Shift+L",
            "}",
            "-",
            "acnSaveStepOptions F3",
            "acnLoadStepOptions" + off + " F4",
            "-",
            "acnHint F1",
            "acnAbout Shift+F1",
            "-",
            "acnExit Alt+F4"};
}

// Answers the next modal message box from inside its own event loop and remembers its text.
class MessageBoxAnswerer : public QObject {
  public:
    // The test's key click does not return while the box's exec() runs, so a 10 ms timer polls
    // from inside the box's own event loop.
    MessageBoxAnswerer() {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Only a QMessageBox that is the active modal widget is answered. Other dialogs, or no
            // modal at all (which gives null), are left alone.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts_ << box->text();
                box->accept();
            }
        });
        // The timer runs for the whole life of the object, so every box shown in that time is
        // answered and logged in order.
        timer_.start();
    }
    const QStringList& Texts() const { return texts_; }

  private:
    QTimer timer_;
    QStringList texts_;
};

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT

  private slots:
    // Every click the engine makes is sent to the recorder for the whole suite, so the tests can
    // read what played from sound.Plays().
    void initTestCase() { ClickList->SoundOutput = &sound; }
    // Restores the platform output so that suites run after this one make real sound again.
    void cleanupTestCase() { ClickList->SoundOutput = &PlatformClickSound(); }

    // ClickList is engine state shared by all tests, so each test first gets a known tempo,
    // pattern, wave names and sound kind.
    void init() {
        ClickList->Speed = 120;
        ClickList->Pattern = 2;  // 4/4
        ClickList->HighWave = "high.wav";
        ClickList->LowWave = "low.wav";
        ClickList->Silent = false;
        ClickList->SystemBeep = false;
        // The files are removed before OpenWindow, so the window is built without stored settings
        // and without the tone tool.
        RemoveFromWorkDir(kSettingsFile);
        RemoveFromWorkDir(kToneTool);
        OpenWindow();
    }
    void cleanup() {
        // The window is destroyed before its files are removed and before the next init builds
        // another.
        window.reset();
        RemoveFromWorkDir(kSettingsFile);
        RemoveFromWorkDir(kToneTool);
        qputenv("ZUMBIRA_VOLUME_CONTROL", kMissingMixer);
    }

    // One row per command that has a key. F1 and F4 each appear twice and are told apart by their
    // modifiers: Shift+F1 for About, Alt+F4 for Exit.
    void everyKeyExecutesItsCommand_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const int none = Qt::NoModifier;
        const struct {
            const char* action;
            const char* category;
            const char* caption;
            Qt::Key key;
            int modifiers;
        } rows[] = {
            {"acnWaveFileSound", "Sound", "&Wave File Sound", Qt::Key_F5, none},
            {"acnHardwareBeep", "Sound", "Hardware &Beep", Qt::Key_F6, none},
            {"acnSoundOptions", "Sound", "So&und Options...", Qt::Key_F7, none},
            {"acnVolumeControl", "Sound", "Volume &Control...", Qt::Key_F8, none},
            {"acnHeavyContrastColor", "Color", "&Heavy Contrast", Qt::Key_F9, none},
            {"acnSystemDefaultColor", "Color", "S&ystem Default", Qt::Key_F10, none},
            {"acnStartStop", "Main", "Sta&rt/Stop", Qt::Key_F11, none},
            {"acnSoundOnOff", "Main", "Sound On/O&ff", Qt::Key_F12, none},
            {"acnSaveStepOptions", "Main", "Sa&ve Current Settings As Default", Qt::Key_F3, none},
            {"acnLoadStepOptions", "Main", "&Load Default Settings", Qt::Key_F4, none},
            {"acnHint", "Main", "Keyboard Shortcut &Hint...", Qt::Key_F1, none},
            {"acnAbout", "Main", "About...", Qt::Key_F1, Qt::ShiftModifier},
            {"acnExit", "Main", "E&xit", Qt::Key_F4, Qt::AltModifier},
        };
        for (const auto& row : rows) {
            QTest::newRow(row.action) << row.action << row.category << row.caption
                                      << int(row.key) << row.modifiers;
        }
    }
    // Checks each command's category, caption and key together. A QSignalSpy counts triggered, so
    // a key that ran the command twice, or not at all, fails.
    void everyKeyExecutesItsCommand() {
        QFETCH(QString, action);
        QFETCH(QString, category);
        QFETCH(QString, caption);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QAction* command = Action(action);
        QCOMPARE(command->property("category").toString(), category);
        QCOMPARE(command->text(), caption);
        QSignalSpy executed(command, &QAction::triggered);
        // The commands that open a dialog (F7, Shift+F1) get it closed again, with any box it
        // shows (this test program carries no version information to show).
        const ModalAnswerer::Step close = [](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (dialog != nullptr) dialog->reject();
            return dialog != nullptr;
        };
        // Three steps cover a command that opens a dialog and then a box from within it.
        ModalAnswerer answerer({close, close, close});
        // Wherever the focus is: on the tempo bar here.
        Child<QSlider>("barSpeed")->setFocus();
        QTest::keyClick(window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(executed.count(), 1);
    }

    // Covers the whole switch on F11: the timer, the button caption, which commands are disabled
    // while running, and where the focus goes.
    void startStopSwitchesTheWholeWindow() {
        auto* start = Child<QPushButton>("btnStart");
        auto* edit = Child<QLineEdit>("edtSpeed");
        QCOMPARE(start->text(), QStringLiteral("&Start"));
        QVERIFY(Action("acnSoundOptions")->isEnabled());
        QVERIFY(Action("acnLoadStepOptions")->isEnabled());

        QTest::keyClick(window.get(), Qt::Key_F11);
        QVERIFY(window->ClickTimer().Enabled());
        // The first click has sounded before the key returns.
        QCOMPARE(sound.Plays(), QStringList({"high.wav"}));
        QCOMPARE(start->text(), QStringLiteral("&Stop"));
        QVERIFY(!Action("acnSoundOptions")->isEnabled());
        QVERIFY(!Action("acnLoadStepOptions")->isEnabled());
        // The commands that work in both states stay enabled.
        for (const char* name : {"acnWaveFileSound", "acnHardwareBeep", "acnVolumeControl",
                                 "acnHeavyContrastColor", "acnSystemDefaultColor",
                                 "acnSoundOnOff", "acnSaveStepOptions", "acnHint", "acnAbout",
                                 "acnExit"}) {
            QVERIFY2(Action(name)->isEnabled(), name);
        }
        // Starting leaves the focus on the tempo edit, and stopping keeps it there.
        QVERIFY(edit->hasFocus());

        // Alt+S stops, whatever the caption says.
        QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
        // Alt+S matches the S mnemonic in both "&Start" and "&Stop"; the wait allows the stop to
        // take effect after the key returns.
        QTRY_VERIFY_WITH_TIMEOUT(!window->ClickTimer().Enabled(), kGenerousMs);
        QCOMPARE(start->text(), QStringLiteral("&Start"));
        QVERIFY(Action("acnSoundOptions")->isEnabled());
        QVERIFY(Action("acnLoadStepOptions")->isEnabled());
        QVERIFY(edit->hasFocus());
        // The lamp of the last click stays lit.
        QVERIFY(Child<QLabel>("lblLeft1st")->isVisible() ||
                Child<QLabel>("lblRight1st")->isVisible() ||
                Child<QLabel>("lblLeft")->isVisible() || Child<QLabel>("lblRight")->isVisible());
    }

    // If either command ran, loading would change Pattern to 7 and Speed to 60, so the unchanged 2
    // and 120 show that neither keys nor trigger() got through while running.
    void disabledCommandsIgnoreKeysAndMenu() {
        // A stored pattern and tempo that loading would bring.
        WriteSettings({{"Step", "Pattern", "7"}, {"Step", "Speed", "60"}});
        QTest::keyClick(window.get(), Qt::Key_F11);
        QVERIFY(window->ClickTimer().Enabled());
        QSignalSpy options(Action("acnSoundOptions"), &QAction::triggered);
        QSignalSpy load(Action("acnLoadStepOptions"), &QAction::triggered);

        QTest::keyClick(window.get(), Qt::Key_F7);
        QTest::keyClick(window.get(), Qt::Key_F4);
        // QAction::trigger() does nothing on a disabled action, so the spies stay at zero.
        Action("acnSoundOptions")->trigger();     // what the menu entry does when chosen
        Action("acnLoadStepOptions")->trigger();
        QCOMPARE(options.count(), 0);
        QCOMPARE(load.count(), 0);
        QCOMPARE(int(ClickList->Pattern), 2);
        QCOMPARE(ClickList->Speed, 120);
        QVERIFY(window->ClickTimer().Enabled());
    }

    void soundToggleReachesTheNextClick() {
        auto* toggle = Child<QPushButton>("btnToggleSilent");
        auto* bar = Child<QSlider>("barSpeed");
        // 208 is the top of the tempo range, so clicks come fastest and the lamp waits below
        // finish soonest.
        bar->setValue(208);
        QCOMPARE(toggle->text(), QStringLiteral("Sound &Off"));
        QTest::keyClick(window.get(), Qt::Key_F11);

        QTest::keyClick(window.get(), Qt::Key_F12);
        QVERIFY(ClickList->Silent);
        QCOMPARE(toggle->text(), QStringLiteral("Sound &On"));
        QVERIFY(Child<QLineEdit>("edtSpeed")->hasFocus());
        sound.Clear();
        VisibilityLog lamps;
        for (const char* name : {"lblLeft1st", "lblRight1st", "lblLeft", "lblRight"}) {
            lamps.Watch(Child<QWidget>(name));
        }
        // The clicks go on, unheard: several light their lamps and none plays.
        QTRY_VERIFY_WITH_TIMEOUT(lamps.Shown().size() >= 3, kGenerousMs);
        QCOMPARE(sound.Plays(), QStringList());

        // Alt+O turns it back on whatever the caption; so does a click on the button.
        QTest::keyClick(window.get(), Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!ClickList->Silent, kGenerousMs);
        QCOMPARE(toggle->text(), QStringLiteral("Sound &Off"));
        QTRY_VERIFY_WITH_TIMEOUT(!sound.Plays().isEmpty(), kGenerousMs);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(ClickList->Silent);
        QCOMPARE(toggle->text(), QStringLiteral("Sound &On"));
        // Stops the metronome before cleanup destroys the window.
        QTest::keyClick(window.get(), Qt::Key_F11);
    }

    void soundKindReachesTheNextClick() {
        Child<QSlider>("barSpeed")->setValue(208);
        QTest::keyClick(window.get(), Qt::Key_F11);

        QTest::keyClick(window.get(), Qt::Key_F6);
        QVERIFY(ClickList->SystemBeep);
        QVERIFY(Action("acnHardwareBeep")->isChecked());
        QVERIFY(!Action("acnWaveFileSound")->isChecked());
        sound.Clear();
        // At least two plays are waited for, and every one must be a beep. A wave play still
        // queued from before F6 would make the loop fail.
        QTRY_VERIFY_WITH_TIMEOUT(sound.Plays().size() >= 2, kGenerousMs);
        for (const QString& play : sound.Plays()) QVERIFY2(play.startsWith("beep "), qPrintable(play));

        QTest::keyClick(window.get(), Qt::Key_F5);
        QVERIFY(!ClickList->SystemBeep);
        QVERIFY(Action("acnWaveFileSound")->isChecked());
        QVERIFY(!Action("acnHardwareBeep")->isChecked());
        sound.Clear();
        QTRY_VERIFY_WITH_TIMEOUT(sound.Plays().size() >= 2, kGenerousMs);
        for (const QString& play : sound.Plays()) QVERIFY2(play.endsWith(".wav"), qPrintable(play));
        // Executing the checked one again keeps it checked.
        QTest::keyClick(window.get(), Qt::Key_F5);
        QVERIFY(Action("acnWaveFileSound")->isChecked());
        QTest::keyClick(window.get(), Qt::Key_F11);
    }

    // Saving is done while running, since F3 stays enabled then, with every setting moved off its
    // default so the file shows each change.
    void saveThenLoadRoundTrip() {
        // The running pattern and tempo are what F3 stores.
        QTest::keyClick(window.get(), Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(Child<QRadioButton>("rdbTriple")->isChecked(), kGenerousMs);
        Child<QSlider>("barSpeed")->setValue(150);
        QTest::keyClick(window.get(), Qt::Key_F11);
        QTest::keyClick(window.get(), Qt::Key_F10);
        QTest::keyClick(window.get(), Qt::Key_F12);
        QTest::keyClick(window.get(), Qt::Key_F6);
        QTest::keyClick(window.get(), Qt::Key_F3);
        QTest::keyClick(window.get(), Qt::Key_F11);

        const platform::ProfileFile file(kSettingsFile);
        // Pattern 7 is what the triple radio button (Alt+T) selected.
        QCOMPARE(file.ReadInteger("Step", "Pattern", -1), 7);
        QCOMPARE(file.ReadInteger("Step", "Speed", -1), 150);
        QCOMPARE(file.ReadBool("Sounds", "Silent", false), true);
        QCOMPARE(file.ReadBool("Sounds", "SystemBeep", false), true);
        QCOMPARE(file.ReadBool("Color", "UseSystemColors", false), true);
        QCOMPARE(QString::fromStdString(file.ReadString("Sounds", "High", "")), "high.wav");
        QCOMPARE(QString::fromStdString(file.ReadString("Sounds", "Low", "")), "low.wav");

        // Everything changed back by hand, then the stored defaults loaded.
        QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(Child<QRadioButton>("rdbStep2")->isChecked(), kGenerousMs);
        Child<QSlider>("barSpeed")->setValue(60);
        QTest::keyClick(window.get(), Qt::Key_F9);
        QTest::keyClick(window.get(), Qt::Key_F12);
        QTest::keyClick(window.get(), Qt::Key_F5);
        // Cleared just before F4, so the comparison below covers only what loading itself plays.
        sound.Clear();
        QTest::keyClick(window.get(), Qt::Key_F4);

        QVERIFY(Child<QRadioButton>("rdbTriple")->isChecked());
        QCOMPARE(int(ClickList->Pattern), 7);
        QCOMPARE(Child<QSlider>("barSpeed")->value(), 150);
        QCOMPARE(Child<QLineEdit>("edtSpeed")->text(), QStringLiteral("150"));
        QCOMPARE(ClickList->Speed, 150);
        // At tempo 150 in triple the interval is (120000 + 450) / 900 = 133, which is 20000 / 150
        // = 133.3 rounded to the nearest integer.
        QCOMPARE(int(window->ClickTimer().Interval()), (120000 + 450) / 900);
        QVERIFY(Action("acnSystemDefaultColor")->isChecked());
        QVERIFY(ClickList->Silent);
        QCOMPARE(Child<QPushButton>("btnToggleSilent")->text(), QStringLiteral("Sound &On"));
        QVERIFY(ClickList->SystemBeep);
        QVERIFY(Action("acnHardwareBeep")->isChecked());
        QCOMPARE(sound.Plays(), QStringList({"high.wav", "wait 250", "low.wav", "wait 250"}));
    }

    // Stored tempos outside 1..208 are clamped. Rows where the bar already holds the result check
    // the case where the slider's value does not change, in which Qt emits no valueChanged.
    void loadBringsAStoredTempoIntoRange_data() {
        QTest::addColumn<int>("barBefore");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("above the range") << 120 << "300" << 208;
        QTest::newRow("above, bar already at the top") << 208 << "300" << 208;
        QTest::newRow("below the range") << 120 << "0" << 1;
        QTest::newRow("negative, bar already at the bottom") << 1 << "-40" << 1;
        QTest::newRow("in range, bar already there") << 96 << "96" << 96;
    }
    void loadBringsAStoredTempoIntoRange() {
        QFETCH(int, barBefore);
        QFETCH(QString, stored);
        QFETCH(int, expected);
        Child<QSlider>("barSpeed")->setValue(barBefore);
        WriteSettings({{"Step", "Speed", stored}});
        QTest::keyClick(window.get(), Qt::Key_F4);
        QCOMPARE(Child<QSlider>("barSpeed")->value(), expected);
        QCOMPARE(Child<QLineEdit>("edtSpeed")->text(), QString::number(expected));
        QCOMPARE(ClickList->Speed, expected);
        // This is 60000 / tempo rounded to the nearest integer: tempo 1 gives (120000 + 1) / 2 =
        // 60000, and tempo 208 gives 120208 / 416 = 288.
        QCOMPARE(int(window->ClickTimer().Interval()), (120000 + expected) / (2 * expected));
    }

    void refusedSaveShowsTheErrorAndStops() {
        // A directory where the file should be: no write can replace it.
        QVERIFY(QDir().mkdir(kSettingsFile));
        MessageBoxAnswerer answerer;
        QTest::keyClick(window.get(), Qt::Key_F3);
        // The box's exact text, relative path included, is compared, and the list shows it
        // appeared only once.
        QCOMPARE(answerer.Texts(),
                 QStringList({QStringLiteral("./ZumbiraMetronome.ini に書き込めません")}));
        QVERIFY(window->isVisible());
        // The offscreen platform does not give activation back after the box closes, so it is
        // restored before the next key is sent.
        Reactivate();
        // Starting and stopping still work after the failed save, so the failure left the window
        // usable.
        QTest::keyClick(window.get(), Qt::Key_F11);
        QVERIFY(window->ClickTimer().Enabled());
        QTest::keyClick(window.get(), Qt::Key_F11);
    }

    void volumeControlStartsTheMixerOrNothing() {
        const QString mixer = QDir::current().absoluteFilePath("mixer.sh");
        const QString marker = mixer + ".started";
        QFile script(mixer);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script only creates a marker file next to itself ("$0.started"), so the marker's
        // existence proves that F8 launched it.
        script.write("#!/bin/sh\ntouch \"$0.started\"\n");
        script.close();
        // Owner execute permission is needed for the script to be run directly.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        qputenv("ZUMBIRA_VOLUME_CONTROL", mixer.toLocal8Bit());
        QTest::keyClick(window.get(), Qt::Key_F8);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), kGenerousMs);
        QFile::remove(marker);
        QFile::remove(mixer);

        // No mixer: no message, no window, nothing.
        qputenv("ZUMBIRA_VOLUME_CONTROL", kMissingMixer);
        QTest::keyClick(window.get(), Qt::Key_F8);
        // There is nothing to wait for on this path, so a short fixed wait gives any error box or
        // window a chance to appear before the checks.
        QTest::qWait(100);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(QApplication::activeWindow(), window.get());
    }

    void monitorBeepNeedsTheToneTool_data() {
        QTest::addColumn<QString>("present");  // "", "file" or "directory"
        QTest::addColumn<bool>("offered");
        QTest::newRow("no tool") << "" << false;
        QTest::newRow("tool file") << "file" << true;
        QTest::newRow("a directory of that name") << "directory" << false;
    }
    void monitorBeepNeedsTheToneTool() {
        QFETCH(QString, present);
        QFETCH(bool, offered);
        if (present == "file") {
            QFile tool(kToneTool);
            QVERIFY(tool.open(QIODevice::WriteOnly));
        } else if (present == "directory") {
            QVERIFY(QDir().mkdir(kToneTool));
        }
        // init built the window with no tool present, so the window is built again after the
        // tool's file or directory is created.
        OpenWindow();
        QCOMPARE(Action("acnMonitorBeep")->isEnabled(), offered);
        QCOMPARE(Child<QLabel>("lblFnKeyLegend2")->text(),
                 offered ? kLegend2 + " [Shift+F2: Monitor Beep]" : kLegend2);
        QSignalSpy executed(Action("acnMonitorBeep"), &QAction::triggered);
        ModalAnswerer answerer({CloseTuningWindow()});
        QTest::keyClick(window.get(), Qt::Key_F2, Qt::ShiftModifier);
        QCOMPARE(executed.count(), offered ? 1 : 0);
        // The tuning-window step stays pending only when the command did not run and so opened no
        // window.
        QCOMPARE(answerer.Pending(), std::size_t(offered ? 0 : 1));
    }

    void monitorBeepStopsTheMetronome() {
        QFile tool(kToneTool);
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.close();
        OpenWindow();
        QTest::keyClick(window.get(), Qt::Key_F11);
        QVERIFY(window->ClickTimer().Enabled());
        bool stoppedBeforeOpening = false;
        // The step runs while the tuning window is already modal, so reading the timer here shows
        // whether the metronome stopped before the window opened.
        ModalAnswerer answerer({[&](QWidget* modal) {
            stoppedBeforeOpening = !window->ClickTimer().Enabled();
            return CloseTuningWindow()(modal);
        }});
        QTest::keyClick(window.get(), Qt::Key_F2, Qt::ShiftModifier);
        QCOMPARE(answerer.Pending(), std::size_t(0));
        QVERIFY(stoppedBeforeOpening);
        QVERIFY(!window->ClickTimer().Enabled());
        QCOMPARE(Child<QPushButton>("btnStart")->text(), QStringLiteral("&Start"));
        QVERIFY(Action("acnLoadStepOptions")->isEnabled());
    }

    void contextMenuShowsEveryCommandAndItsState() {
        auto* menu = Child<QMenu>("ppmContextMenu");
        // The right mouse button anywhere: here over the lamps' panel and over the tempo edit.
        for (const char* where : {"pnlBarAndLED", "edtSpeed"}) {
            QWidget* target = Child<QWidget>(where);
            // The event is sent straight to the widget with mouse coordinates at its centre, which
            // is how a right click there arrives.
            QContextMenuEvent event(QContextMenuEvent::Mouse, target->rect().center(),
                                    target->mapToGlobal(target->rect().center()));
            QApplication::sendEvent(target, &event);
            QVERIFY2(menu->isVisible(), where);
            menu->close();
            // The popup's closing leaves no active window offscreen, and the next round and the
            // key clicks below need the main window active.
            Reactivate();
        }

        // Describe is checked idle, running with beep and system colors, and idle again. The last
        // check shows that the two radio choices outlast the stop while the running-only disables
        // go away.
        QCOMPARE(Describe(menu), ExpectedMenu(false, false, false, false));
        QTest::keyClick(window.get(), Qt::Key_F11);
        QTest::keyClick(window.get(), Qt::Key_F6);
        QTest::keyClick(window.get(), Qt::Key_F10);
        QCOMPARE(Describe(menu), ExpectedMenu(true, true, true, false));
        QTest::keyClick(window.get(), Qt::Key_F11);
        QCOMPARE(Describe(menu), ExpectedMenu(false, true, true, false));
    }

  private:
    template <typename T>
    T* Child(const QString& name) const { return FindChild<T>(window.get(), name); }
    QAction* Action(const QString& name) const { return Child<QAction>(name); }

    void OpenWindow() {
        // The old window is destroyed before the new one is built, so no two main windows exist at
        // once. The recorder is cleared so that it holds only what the new window plays.
        window.reset();
        sound.Clear();
        window = std::make_unique<T_frmMain>();
        window->show();
        // Shortcut keys reach the window only while it is active, so every test waits for
        // activation before its first key.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // The offscreen platform leaves no window active when a popup or a box closes; a desktop
    // gives the activation back to the window.
    void Reactivate() {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Closes the tuning window the way its Exit button does.
    static ModalAnswerer::Step CloseTuningWindow() {
        return [](QWidget* modal) {
            auto* tuning = qobject_cast<T_frmMonitorNote*>(modal);
            if (tuning == nullptr) return false;
            // Clicking the tuning window's own Exit button closes it through the same path a
            // user's click takes.
            tuning->findChild<QPushButton*>("btnExit")->click();
            return true;
        };
    }

    static void RemoveFromWorkDir(const char* name) {
        // Tests leave either a directory or a file of the given name, so both removals are tried.
        // Each does nothing when the name is absent.
        QDir(name).removeRecursively();
        QFile::remove(name);
    }

    struct Entry {
        const char* section;
        const char* key;
        QString value;
    };
    // Writes through the same ProfileFile class that the window reads, so the keys and formats
    // match. A failed QVERIFY here returns only from this helper but still marks the test as
    // failed.
    static void WriteSettings(std::initializer_list<Entry> entries) {
        const platform::ProfileFile file(kSettingsFile);
        for (const Entry& entry : entries) {
            QVERIFY(file.WriteString(entry.section, entry.key, entry.value.toStdString()));
        }
    }

    // The recorder is installed as the engine's output in initTestCase and cleared by OpenWindow
    // and by tests before each comparison.
    RecordingClickSound sound;
    std::unique_ptr<T_frmMain> window;
};

// Hands the suite to the test runner as a QObject whose private slots are run as tests.
std::unique_ptr<QObject> MakeCommandsTest() { return std::make_unique<CommandsTest>(); }

#include "CommandsTest.moc"
