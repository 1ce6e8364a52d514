// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "ModalAnswerer.h"
#include "RecordingClickSound.h"
#include "FindChild.h"
#include "TestSuites.h"
#include "engine/MetronomeCommon.h"
#include "metronome/MainForm.h"
#include "metronome/OptionsForm.h"
#include "metronome/SystemBeepTonePanelForm.h"
#include "platform/ProfileFile.h"

namespace {

// Settings file name relative to the working directory. The tests create, read and delete it
// there. refusedSaveKeepsTheDialogOpen puts a directory of this name in its place so that saving
// fails.
constexpr int kGenerousMs = 5000;
const char* const kSettingsFile = "ZumbiraMetronome.ini";

// The engine's sound settings as one line, for comparing before and after.
QString EngineSounds() {
    // The two-argument arg fills %1 and %2 together, and each later arg fills the lowest marker
    // left. Booleans become 1 or 0, so the text lines up with StoredSounds: after init it reads
    // high.wav|low.wav|0|0|880|440.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(QString::fromStdString(ClickList->HighWave),
             QString::fromStdString(ClickList->LowWave))
        .arg(ClickList->Silent ? 1 : 0)
        .arg(ClickList->SystemBeep ? 1 : 0)
        .arg(ClickList->HighFreq)
        .arg(ClickList->LowFreq);
}

// Reads the Sounds section in the same field order as EngineSounds, so the two strings compare
// field for field. A key never written shows as - for a name or -1 for a number, which makes a
// missing key visible in the comparison.
QString StoredSounds() {
    const platform::ProfileFile file(kSettingsFile);
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(QString::fromStdString(file.ReadString("Sounds", "High", "-")),
             QString::fromStdString(file.ReadString("Sounds", "Low", "-")))
        .arg(file.ReadInteger("Sounds", "Silent", -1))
        .arg(file.ReadInteger("Sounds", "SystemBeep", -1))
        .arg(file.ReadInteger("Sounds", "HighFreq", -1))
        .arg(file.ReadInteger("Sounds", "LowFreq", -1));
}

// Creates an empty file at path so the file dialog has an existing file to select. The QFile
// closes it on leaving scope. If it cannot be created, qFatal aborts the whole run rather than
// failing one row.
void Touch(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot create %s", qPrintable(path));
}

}  // namespace

// Drives the options dialog through its children by object name. Each modal it opens is answered
// by a ModalAnswerer handler. Each test checks the engine fields, the settings file and the sounds
// collected by the recorder.
class OptionsFormTest : public QObject {
    Q_OBJECT

  private slots:
    // Points the engine's sound output at the recorder for the whole class; cleanupTestCase points
    // it back at the platform sound afterwards.
    void initTestCase() { ClickList->SoundOutput = &sound; }
    void cleanupTestCase() { ClickList->SoundOutput = &PlatformClickSound(); }

    // Runs before every test function and every data row. It sets the engine's sound fields to
    // known values, removes any leftover settings file or directory, clears the recorder, and only
    // then builds the dialog, because the dialog takes its opening values from the engine when
    // constructed.
    void init() {
        ClickList->HighWave = "high.wav";
        ClickList->LowWave = "low.wav";
        ClickList->Silent = false;
        ClickList->SystemBeep = false;
        ClickList->HighFreq = 880;
        ClickList->LowFreq = 440;
        // The directory removal covers refusedSaveKeepsTheDialogOpen, which creates a directory
        // under the settings name that QFile::remove would not delete.
        QDir(kSettingsFile).removeRecursively();
        QFile::remove(kSettingsFile);
        sound.Clear();
        dialog = std::make_unique<T_frmOptions>(nullptr);
        dialog->show();
        // Waiting until the window is exposed makes the synthesized clicks of the test land on a
        // mapped dialog.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }
    // Destroys the dialog, then removes whatever file or directory the test left under the
    // settings name.
    void cleanup() {
        dialog.reset();
        QDir(kSettingsFile).removeRecursively();
        QFile::remove(kSettingsFile);
    }

    void openingShowsTheEngine() {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Sound Options"));
        QCOMPARE(Edit("edtHighFileName")->text(), QStringLiteral("high.wav"));
        QCOMPARE(Edit("edtLowFileName")->text(), QStringLiteral("low.wav"));
        // 880 and 440 Hz are shown as note names; frequencyOnNoKeyIsKept shows that 1000 Hz
        // appears as a number with Hz instead.
        QCOMPARE(Label("lblHighBeep")->text(), QStringLiteral("A4"));
        QCOMPARE(Label("lblLowBeep")->text(), QStringLiteral("A3"));
        QVERIFY(!Check("ckbSilent")->isChecked());
        QVERIFY(!Check("ckbSystemBeep")->isChecked());
        // The names change only through the open buttons.
        QVERIFY(Edit("edtHighFileName")->isReadOnly());
        // With NoFocus, neither a click nor Tab puts the cursor into the name edit.
        QCOMPARE(Edit("edtHighFileName")->focusPolicy(), Qt::NoFocus);
        // Opening the dialog plays no sound.
        QCOMPARE(sound.Plays(), QStringList());
    }

    // chosen is the name typed into the file dialog, relative to the working directory. The value
    // =current means the edit is first set to current.wav and that same file is chosen again.
    // taken says whether the edit takes the new path. heard says whether that path is played once.
    void openButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("chosen");  // empty: cancelled
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("heard");
        QTest::newRow("beat, another file") << "btnOpenHigh" << "edtHighFileName"
                                            << "Open High Sound" << "click.wav" << true << true;
        // An upper-case extension is accepted just as .wav is.
        QTest::newRow("sub-beat, another file") << "btnOpenLow" << "edtLowFileName"
                                                << "Open Low Sound" << "tock.WAV" << true << true;
        QTest::newRow("beat, cancelled") << "btnOpenHigh" << "edtHighFileName"
                                         << "Open High Sound" << "" << false << false;
        // Choosing the path the edit already holds keeps the text and plays nothing.
        QTest::newRow("beat, the file already set")
            << "btnOpenHigh" << "edtHighFileName" << "Open High Sound" << "=current" << true
            << false;
        // A path with a line break is refused: the edit keeps its text, nothing plays, and a
        // message box appears, caught through warning.
        QTest::newRow("a name with a line break is refused")
            << "btnOpenHigh" << "edtHighFileName" << "Open High Sound" << "two\nlines.wav"
            << false << false;
    }
    // Prepares the file on disk and installs handlers for the file dialog and a possible message
    // box. It then clicks the open button and checks what the file dialog offered and what the
    // form did with the answer.
    void openButtons() {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, title);
        QFETCH(QString, chosen);
        QFETCH(bool, taken);
        QFETCH(bool, heard);
        // For the cancelled row chosen is empty, and path is neither created nor typed; the checks
        // below expect the old text and no sound in that case.
        QString path = QDir::current().absoluteFilePath(chosen);
        // The edit is preset to the full path so that choosing current.wav matches its text
        // exactly.
        if (chosen == "=current") {
            path = QDir::current().absoluteFilePath("current.wav");
            Edit(edit)->setText(path);
        }
        if (!chosen.isEmpty()) Touch(path);
        const QString before = Edit(edit)->text();
        // Kept to prove the file dialog leaves the process working directory alone, since
        // kSettingsFile is resolved against it.
        const QString workDir = QDir::currentPath();

        QString seenTitle;
        QString presetName = "?";
        QStringList filters;
        QString warning;
        // The first handler answers only a QFileDialog and the second only a QMessageBox. Each
        // returns false for any other widget, so one answerer serves both the file dialog and a
        // warning that may follow it.
        ModalAnswerer answerer({[&](QWidget* modal) {
                                    auto* files = qobject_cast<QFileDialog*>(modal);
                                    if (files == nullptr) return false;
                                    seenTitle = files->windowTitle();
                                    // fileNameEdit is the name field of Qt's widget-based file
                                    // dialog. Reading it before typing checks the name the dialog
                                    // opens with.
                                    presetName = files->findChild<QLineEdit*>("fileNameEdit")->text();
                                    filters = files->nameFilters();
                                    if (chosen.isEmpty()) {
                                        files->reject();
                                    } else {
                                        // As typed by the user.
                                        files->findChild<QLineEdit*>("fileNameEdit")->setText(path);
                                        // The path is accepted as typed, line break included, so
                                        // the form's own check has to refuse it.
                                        QMetaObject::invokeMethod(files, "accept");
                                    }
                                    return true;
                                },
                                [&](QWidget* modal) {
                                    auto* box = qobject_cast<QMessageBox*>(modal);
                                    if (box == nullptr) return false;
                                    warning = box->text();
                                    box->accept();
                                    return true;
                                }});
        QTest::mouseClick(Button(button), Qt::LeftButton);

        QCOMPARE(seenTitle, title);
        // The name field starts empty even in the =current row, where the edit already holds a
        // full path.
        QCOMPARE(presetName, QString());
        QCOMPARE(filters, QStringList({"Wave Files (*.wav)", "All Files (*)"}));
        QCOMPARE(Edit(edit)->text(), taken ? path : before);
        QCOMPARE(sound.Plays(), heard ? QStringList({path}) : QStringList());
        // A warning must appear exactly when the chosen name holds a line break; an empty chosen
        // name never does, so the cancelled row expects none.
        QCOMPARE(warning.isEmpty(), !chosen.contains('\n'));
        // The settings file stays where it is.
        QCOMPARE(QDir::currentPath(), workDir);
        // Deletes the created file so later rows and tests do not find it.
        if (!chosen.isEmpty()) QFile::remove(path);
    }

    // An empty or blank-only name plays nothing. A name with spaces around it is played as it
    // stands, without trimming.
    void playButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("plays");
        QTest::newRow("beat") << "btnPlayHigh" << "high.wav" << QStringList({"high.wav"});
        QTest::newRow("sub-beat") << "btnPlayLow" << "low.wav" << QStringList({"low.wav"});
        QTest::newRow("empty") << "btnPlayHigh" << "" << QStringList();
        QTest::newRow("blanks") << "btnPlayHigh" << " \t" << QStringList();
        QTest::newRow("blanks around a name, played as written")
            << "btnPlayLow" << " x.wav " << QStringList({" x.wav "});
    }
    // Writes the name straight into the edit matching the button, high for btnPlayHigh and low
    // otherwise, then clicks play and compares the recorded plays.
    void playButtons() {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(QStringList, plays);
        Edit(button == "btnPlayHigh" ? "edtHighFileName" : "edtLowFileName")->setText(name);
        QTest::mouseClick(Button(button), Qt::LeftButton);
        QCOMPARE(sound.Plays(), plays);
    }

    // Both boxes are toggled from off to on, so the file must hold 1|1 while the engine keeps its
    // init values. Cancel afterwards must not apply them either, and it closes the dialog
    // rejected.
    void saveAsDefaultWritesTheWorkingCopyOnly() {
        const QString engine = EngineSounds();
        QTest::mouseClick(Check("ckbSilent"), Qt::LeftButton);
        QTest::mouseClick(Check("ckbSystemBeep"), Qt::LeftButton);
        QTest::mouseClick(Button("btnSetAsDefault"), Qt::LeftButton);
        QCOMPARE(StoredSounds(), QStringLiteral("high.wav|low.wav|1|1|880|440"));
        QCOMPARE(EngineSounds(), engine);
        QVERIFY(dialog->isVisible());
        // Closing without applying leaves the engine alone.
        QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
        QCOMPARE(EngineSounds(), engine);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }

    // Rebuilds the dialog after HighFreq is set to 1000. Both Set as default and Apply must keep
    // 1000, in the file and in the engine alike.
    void frequencyOnNoKeyIsKept() {
        dialog.reset();
        ClickList->HighFreq = 1000;
        dialog = std::make_unique<T_frmOptions>(nullptr);
        QCOMPARE(Label("lblHighBeep")->text(), QStringLiteral("1000Hz"));
        QTest::mouseClick(Button("btnSetAsDefault"), Qt::LeftButton);
        QCOMPARE(StoredSounds(), QStringLiteral("high.wav|low.wav|0|0|1000|440"));
        QTest::mouseClick(Button("btnApply"), Qt::LeftButton);
        QCOMPARE(ClickList->HighFreq, 1000);
    }

    // The file holds only High, HighFreq and SystemBeep. Loading plays stored-high.wav and an
    // empty name for the low sound, each followed by a 250 ms wait in the recorder. The loaded
    // values also go to the engine at once: Low becomes empty while Silent and LowFreq keep 0 and
    // 440.
    void loadDefaultKeepsTheEngineWhateverCloses() {
        QVERIFY(platform::ProfileFile(kSettingsFile).WriteString("Sounds", "High", "stored-high.wav"));
        QVERIFY(platform::ProfileFile(kSettingsFile).WriteString("Sounds", "HighFreq", "523"));
        QVERIFY(platform::ProfileFile(kSettingsFile).WriteString("Sounds", "SystemBeep", "1"));
        QTest::mouseClick(Button("btnLoadDefault"), Qt::LeftButton);
        QCOMPARE(sound.Plays(), QStringList({"stored-high.wav", "wait 250", "", "wait 250"}));
        QCOMPARE(Edit("edtHighFileName")->text(), QStringLiteral("stored-high.wav"));
        // 523 Hz is shown as C4.
        QCOMPARE(Label("lblHighBeep")->text(), QStringLiteral("C4"));
        QVERIFY(Check("ckbSystemBeep")->isChecked());
        const QString loaded = EngineSounds();
        QCOMPARE(loaded, QStringLiteral("stored-high.wav||0|1|523|440"));

        // Discarding shows the opening values again; the engine keeps what was loaded.
        QTest::mouseClick(Button("btnDiscardChanges"), Qt::LeftButton);
        QCOMPARE(Edit("edtHighFileName")->text(), QStringLiteral("high.wav"));
        QCOMPARE(Label("lblHighBeep")->text(), QStringLiteral("A4"));
        QVERIFY(!Check("ckbSystemBeep")->isChecked());
        // Escape closes the dialog without touching the engine, which still holds the loaded
        // values.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(EngineSounds(), loaded);
    }

    // Apply copies the fields to the engine and closes the dialog accepted, without writing the
    // settings file. Return is pressed while a check box has focus, so Apply has to be the default
    // button.
    void applySetsTheEngine() {
        Edit("edtLowFileName")->setText(QStringLiteral("other.wav"));
        QTest::mouseClick(Check("ckbSilent"), Qt::LeftButton);
        QTest::mouseClick(Check("ckbSystemBeep"), Qt::LeftButton);
        // Enter presses Apply.
        Check("ckbSilent")->setFocus();
        QTest::keyClick(dialog.get(), Qt::Key_Return);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(EngineSounds(), QStringLiteral("high.wav|other.wav|1|1|880|440"));
        QVERIFY(!QFile::exists(kSettingsFile));
    }

    void refusedSaveKeepsTheDialogOpen() {
        // A directory under the settings name makes writing fail. The error must be reported in a
        // message box, and the dialog must stay open with its fields unchanged.
        QVERIFY(QDir().mkdir(kSettingsFile));
        QTest::mouseClick(Check("ckbSilent"), Qt::LeftButton);
        QString error;
        ModalAnswerer answerer({[&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return false;
            error = box->text();
            box->accept();
            return true;
        }});
        QTest::mouseClick(Button("btnSetAsDefault"), Qt::LeftButton);
        // The message is compared verbatim, including the ./ before the file name.
        QCOMPARE(error, QStringLiteral("./ZumbiraMetronome.ini に書き込めません"));
        QVERIFY(dialog->isVisible());
        QVERIFY(Check("ckbSilent")->isChecked());
    }

    // key is the object name of a note key in the picker, and CS4 is shown as C#4. previewed is
    // the one beep recorded as the picker opens, starting with the side's current frequency of 880
    // or 440.
    void noteButtonsPickThroughThePicker_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");       // the key clicked in the picker
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("previewed");  // what the picker sounded on opening
        QTest::newRow("beat, C#4, OK") << "btnHighBeep" << "lblHighBeep" << "CS4" << true
                                       << "C#4" << "880/30";
        QTest::newRow("sub-beat, C2, OK") << "btnLowBeep" << "lblLowBeep" << "C2" << true
                                          << "C2" << "440/30";
        QTest::newRow("beat, cancelled") << "btnHighBeep" << "lblHighBeep" << "CS4" << false
                                         << "A4" << "880/30";
    }
    // The handler runs while the picker is modal. It records the beeps heard so far, clicks the
    // key, then closes with OK or Escape. After Apply, the engine frequency must equal the panel's
    // conversion of the shown note, so a cancelled pick keeps A4.
    void noteButtonsPickThroughThePicker() {
        QFETCH(QString, button);
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        QFETCH(QString, previewed);
        QStringList beepsAtOpening;
        ModalAnswerer answerer({[&](QWidget* modal) {
            auto* picker = qobject_cast<T_frmBeepTone*>(modal);
            if (picker == nullptr) return false;
            beepsAtOpening = sound.Beeps();
            QTest::mouseClick(picker->findChild<QWidget*>(key), Qt::LeftButton);
            if (ok) {
                QTest::mouseClick(picker->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
            } else {
                QTest::keyClick(picker, Qt::Key_Escape);
            }
            return true;
        }});
        QTest::mouseClick(Button(button), Qt::LeftButton);
        QCOMPARE(answerer.Pending(), std::size_t(0));
        QCOMPARE(beepsAtOpening, QStringList({previewed}));
        QCOMPARE(Label(label)->text(), shown);
        QTest::mouseClick(Button("btnApply"), Qt::LeftButton);
        const int frequency = label == "lblHighBeep" ? ClickList->HighFreq : ClickList->LowFreq;
        QCOMPARE(frequency, dialog->BeepTonePanel()->NoteToFrequency(shown));
    }

    // Opens the options dialog from the main window with F7, then checks both boxes and applies.
    // The window must then show the new engine state in its beep action and silent button. No
    // options dialog may remain among its children.
    void mainWindowFollowsTheDialog() {
        dialog.reset();
        T_frmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ModalAnswerer answerer({[&](QWidget* modal) {
            auto* options = qobject_cast<T_frmOptions*>(modal);
            if (options == nullptr) return false;
            options->findChild<QCheckBox*>("ckbSystemBeep")->setChecked(true);
            options->findChild<QCheckBox*>("ckbSilent")->setChecked(true);
            options->findChild<QPushButton*>("btnApply")->click();
            return true;
        }});
        QTest::keyClick(&window, Qt::Key_F7);
        QCOMPARE(answerer.Pending(), std::size_t(0));
        QVERIFY(ClickList->SystemBeep);
        QVERIFY(window.findChild<QAction*>("acnHardwareBeep")->isChecked());
        QCOMPARE(window.findChild<QPushButton*>("btnToggleSilent")->text(),
                 QStringLiteral("Sound &On"));
        // The dialog is gone with its picker.
        QCOMPARE(window.findChild<T_frmOptions*>(), nullptr);
    }

  private:
    // Looks up a named child of the current dialog through FindChild. The typed shorthands below
    // reduce each lookup to one name.
    template <typename T>
    T* Child(const QString& name) const { return FindChild<T>(dialog.get(), name); }
    QLineEdit* Edit(const QString& name) const { return Child<QLineEdit>(name); }
    QLabel* Label(const QString& name) const { return Child<QLabel>(name); }
    QCheckBox* Check(const QString& name) const { return Child<QCheckBox>(name); }
    QPushButton* Button(const QString& name) const { return Child<QPushButton>(name); }

    // Collects the engine's click output between initTestCase and cleanupTestCase; init clears it
    // before every test.
    RecordingClickSound sound;
    // Rebuilt by init for every test. Some tests reset it to build a dialog after changing engine
    // values, or to open one from the main window instead.
    std::unique_ptr<T_frmOptions> dialog;
};

// Returns a new instance of this suite as a QObject, for running with Qt Test.
std::unique_ptr<QObject> MakeOptionsFormTest() { return std::make_unique<OptionsFormTest>(); }

#include "OptionsFormTest.moc"
