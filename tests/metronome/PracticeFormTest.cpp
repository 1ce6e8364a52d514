// SPDX-License-Identifier: GPL-3.0-or-later
// The practice dialog: its controls and the settings they stand for, the accent buttons, the
// trainer's plan, the preset list and the ways the dialog closes.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "FindChild.h"
#include "metronome/PracticeForm.h"

// Checks the practice dialog by driving its widgets, found by object name, with mouse clicks and
// key presses, then reading back Settings(), Presets(), PresetsChanged(), ChosenPreset() and the
// dialog result. Each test first calls Open, which destroys any earlier dialog and builds a
// TestPractice. That subclass records replace questions and warnings instead of showing boxes, and
// it gets a save callback that logs the settings it receives. Data-driven tests pair a _data slot
// of columns and rows with a slot that fetches them, so TPracticeSettings is declared a metatype
// here to travel in a column.
Q_DECLARE_METATYPE(TPracticeSettings)

namespace {

// Answers the dialog's questions without a modal box, and keeps what was asked.
class TestPractice : public T_frmPractice {
  public:
    using T_frmPractice::T_frmPractice;

    // The answer ConfirmReplace gives; tests set it before clicking Save to take either branch of
    // the replace question.
    bool replace = true;
    // Every name ConfirmReplace was asked about, in order, so a test can tell whether the question
    // came up and for which preset.
    QStringList asked;
    // Texts passed to Warn; the tests only check whether this is empty or how many there are,
    // never the wording.
    QStringList warnings;

  protected:
    // Records the name and answers at once, so a save on an existing name finishes inside the
    // click without a modal box.
    bool ConfirmReplace(const QString& name) override {
        asked << name;
        return replace;
    }
    void Warn(const QString& text) override { warnings << text; }
};

// Every switch on and every value away from its default. These are exactly the values
// controlsSetEverySetting turns the controls to, so the two must change together. Accents "ASNA"
// comes from clicking beats 0, 1, 1, 3 starting from no accents.
TPracticeSettings EverythingOn() {
    TPracticeSettings s;
    s.CountIn = 2;
    s.Trainer = true;
    s.TrainerStart = 60;
    s.TrainerTarget = 140;
    s.TrainerStep = 8;
    s.TrainerEvery = 16;
    // Unit 1 counts in seconds and 0 in bars, as the trainer plan texts show; it matches index 1
    // of cmbTrainerUnit.
    s.TrainerUnit = 1;
    s.TrainerLoop = true;
    s.MutedBars = true;
    s.PlayBars = 3;
    s.MuteBars = 0;
    s.MuteLamps = true;
    s.RandomMute = 35;
    s.Accents = "ASNA";
    s.ShowClock = true;
    s.SessionLog = true;
    return s;
}

// Trainer-only settings for the plan label cases; all fields not named keep their defaults.
TPracticeSettings Trainer(int start, int target, int step, int every, int unit, bool loop) {
    TPracticeSettings s;
    s.Trainer = true;
    s.TrainerStart = start;
    s.TrainerTarget = target;
    s.TrainerStep = step;
    s.TrainerEvery = every;
    s.TrainerUnit = unit;
    s.TrainerLoop = loop;
    return s;
}

// Builds a list whose presets have only a name and a speed of 80 plus their index: 80, 81, 82 and
// so on. A preset overwritten by a save then shows kCapturedSpeed instead. A current of -1 marks
// no current preset.
TPresetList Presets(const QStringList& names, int current) {
    TPresetList list;
    for (const QString& name : names) {
        TPreset preset;
        preset.Name = name.toStdString();
        preset.Speed = 80 + int(list.Presets.size());
        list.Presets.push_back(preset);
    }
    list.Current = current;
    return list;
}

// Names in list order, for comparing the model against expected QStringLists.
QStringList Names(const TPresetList& list) {
    QStringList names;
    for (const TPreset& preset : list.Presets) names << QString::fromStdString(preset.Name);
    return names;
}

}  // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that the slot of the
// same name without it runs once per row.
class PracticeFormTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs after every test function and after every data row, so no dialog window outlives its
    // case.
    void cleanup() { dialog.reset(); }

    // The beats column is the bar length given to the dialog. It is 7 for seven accent letters,
    // and 3 for seven letters to show that a longer string still comes back unchanged.
    void settingsComeBackAsGiven_data() {
        QTest::addColumn<TPracticeSettings>("given");
        QTest::addColumn<int>("beats");
        TPracticeSettings shortAccents;
        shortAccents.Accents = "S";
        TPracticeSettings longAccents;
        longAccents.Accents = "ANNSANN";
        TPracticeSettings extremes = EverythingOn();
        extremes.CountIn = 1;
        extremes.TrainerStart = 208;
        extremes.TrainerTarget = 1;
        extremes.TrainerStep = 208;
        extremes.TrainerEvery = 999;
        extremes.TrainerUnit = 0;
        extremes.PlayBars = 99;
        extremes.MuteBars = 99;
        extremes.RandomMute = 100;
        extremes.Accents = "SSSSSSS";
        // Everything off but the values behind the switches: unchecked groups still keep them.
        TPracticeSettings switchedOff = EverythingOn();
        switchedOff.Trainer = false;
        switchedOff.MutedBars = false;
        // Values outside the controls' ranges, and accent letters other than A, S and N.
        TPracticeSettings outOfRange;
        outOfRange.CountIn = 7;
        outOfRange.TrainerStep = 0;
        outOfRange.RandomMute = 150;
        outOfRange.Accents = "axs";
        QTest::newRow("defaults") << TPracticeSettings{} << 4;
        QTest::newRow("everything on") << EverythingOn() << 4;
        QTest::newRow("every control at an end") << extremes << 7;
        QTest::newRow("switched off, values kept") << switchedOff << 4;
        QTest::newRow("accents shorter than the bar") << shortAccents << 4;
        QTest::newRow("accents longer than the bar") << longAccents << 3;
        QTest::newRow("out of range comes back sanitized") << outOfRange << 2;
    }
    // Compares against given.Sanitized() rather than given, so in-range rows must return exactly
    // what was given, and out-of-range rows whatever Sanitized makes of them.
    void settingsComeBackAsGiven() {
        QFETCH(TPracticeSettings, given);
        QFETCH(int, beats);
        Open(given, beats);
        QCOMPARE(dialog->Settings(), given.Sanitized());
    }

    // Opens on defaults and turns every control by hand. Each step maps one control to one field,
    // so a control wired to the wrong field fails the final comparison.
    void controlsSetEverySetting() {
        Open(TPracticeSettings{}, 4);
        Child<QComboBox>("cmbCountIn")->setCurrentIndex(2);
        Child<QGroupBox>("grpTrainer")->setChecked(true);
        Child<QSpinBox>("spnTrainerStart")->setValue(60);
        Child<QSpinBox>("spnTrainerTarget")->setValue(140);
        Child<QSpinBox>("spnTrainerStep")->setValue(8);
        Child<QSpinBox>("spnTrainerEvery")->setValue(16);
        Child<QComboBox>("cmbTrainerUnit")->setCurrentIndex(1);
        Child<QCheckBox>("chkTrainerLoop")->setChecked(true);
        Child<QGroupBox>("grpMutedBars")->setChecked(true);
        Child<QSpinBox>("spnPlayBars")->setValue(3);
        Child<QSpinBox>("spnMuteBars")->setValue(0);
        Child<QCheckBox>("chkMuteLamps")->setChecked(true);
        Child<QSpinBox>("spnRandomMute")->setValue(35);
        // Accent buttons step N, A, S, N on each click, and the first click on a bar without a
        // pattern starts from N. Beat 0 becomes A, beat 1 becomes A then S, beat 3 becomes A, and
        // untouched beat 2 stays N: "ASNA".
        for (int beat : {0, 1, 1, 3}) QTest::mouseClick(Accent(beat), Qt::LeftButton);
        Child<QCheckBox>("chkShowClock")->setChecked(true);
        Child<QCheckBox>("chkSessionLog")->setChecked(true);
        QCOMPARE(dialog->Settings(), EverythingOn());
    }

    void accentButtons_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("beats");
        // The shown column is the buttons' texts joined; "·" marks a beat left to the rhythm
        // pattern, when the accents string is empty.
        QTest::addColumn<QList<int>>("clicks");  // beats from 0; -1: "Pattern's own"
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("accents");
        QTest::newRow("the pattern's own") << "" << 4 << QList<int>{} << "····"
                                           << "";
        QTest::newRow("first click accents that beat, the rest plain")
            << "" << 4 << QList<int>{2} << "NNAN"
            << "NNAN";
        // Four clicks on beat 0 of a two-beat bar go A, S, N and back to A, while beat 1 has been
        // filled with N by the first click.
        QTest::newRow("a full turn: A, S, N, A") << "" << 2 << QList<int>{0, 0, 0, 0} << "AN"
                                                 << "AN";
        QTest::newRow("silent") << "NNN" << 3 << QList<int>{1, 1} << "NSN"
                                << "NSN";
        // "S" on a four-beat bar shows S then plain beats, but Settings() keeps "S" as given until
        // any accent button changes.
        QTest::newRow("short letters show plain beats, kept until a change")
            << "S" << 4 << QList<int>{} << "SNNN"
            << "S";
        QTest::newRow("a change fills the bar") << "S" << 4 << QList<int>{3} << "SNNA"
                                                << "SNNA";
        // "ANNSA" on three beats: clicking beat 1 turns N to A and rewrites the string to the
        // bar's three letters, "AAN", dropping "SA".
        QTest::newRow("a change drops letters past the bar")
            << "ANNSA" << 3 << QList<int>{1} << "AAN"
            << "AAN";
        QTest::newRow("pattern's own clears") << "ASA" << 3 << QList<int>{-1} << "···"
                                              << "";
        // After the clear button, the next click again starts the bar from plain N, so beat 1
        // alone becomes A.
        QTest::newRow("and starts over from plain") << "ASA" << 3 << QList<int>{-1, 1} << "NAN"
                                                    << "NAN";
        QTest::newRow("seven beats") << "" << 7 << QList<int>{6} << "NNNNNNA"
                                     << "NNNNNNA";
    }
    // Also checks that exactly one accent button exists per beat, by counting children named
    // btnAccent followed by digits.
    void accentButtons() {
        QFETCH(QString, given);
        QFETCH(int, beats);
        QFETCH(QList<int>, clicks);
        QFETCH(QString, shown);
        QFETCH(QString, accents);
        TPracticeSettings settings;
        settings.Accents = given.toStdString();
        Open(settings, beats);
        const QRegularExpression accentName(QStringLiteral("^btnAccent\\d+$"));
        QCOMPARE(dialog->findChildren<QPushButton*>(accentName).size(), beats);
        for (int beat : clicks) {
            // -1 in the clicks column stands for the "Pattern's own" clear button instead of a
            // beat.
            QPushButton* button = beat < 0 ? Child<QPushButton>("btnAccentsClear") : Accent(beat);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QString faces;
        for (int beat = 0; beat < beats; ++beat) faces += Accent(beat)->text();
        QCOMPARE(faces, shown);
        QCOMPARE(QString::fromStdString(dialog->Settings().Accents), accents);
    }

    // Steps are the difference over the step, rounded up, and the last one may be shorter. For 120
    // to 100 by 7 the tempo goes 113, 106, then 100, which is 3 steps. For 100 to 102 by 5 the
    // single step shrinks to 2.
    void trainerPlan_data() {
        QTest::addColumn<TPracticeSettings>("settings");
        QTest::addColumn<QString>("plan");
        QTest::newRow("up, in bars")
            << Trainer(100, 120, 5, 2, 0, false) << "100 → 120 bpm in 4 steps of 5, every 2 bars";
        QTest::newRow("down, in seconds, a shorter last step")
            << Trainer(120, 100, 7, 30, 1, false)
            << "120 → 100 bpm in 3 steps of 7, every 30 seconds";
        QTest::newRow("one step, shorter than the step set")
            << Trainer(100, 102, 5, 1, 0, false) << "100 → 102 bpm in 1 step of 2, every bar";
        QTest::newRow("every second, starting over") << Trainer(60, 80, 10, 1, 1, true)
                                                     << "60 → 80 bpm in 2 steps of 10, every "
                                                        "second, then again from 60";
        QTest::newRow("start and target the same")
            << Trainer(90, 90, 5, 2, 0, false)
            << "90 bpm throughout: start and target are the same";
    }
    // The label must read the same whether it is built from the opening settings or rebuilt as
    // each control changes. Only the second half catches a control whose change does not refresh
    // the label.
    void trainerPlan() {
        QFETCH(TPracticeSettings, settings);
        QFETCH(QString, plan);
        Open(settings, 4);
        QCOMPARE(Child<QLabel>("lblTrainerPlan")->text(), plan);
        // The same plan once the controls are turned to it by hand.
        Open(TPracticeSettings{}, 4);
        Child<QSpinBox>("spnTrainerStart")->setValue(settings.TrainerStart);
        Child<QSpinBox>("spnTrainerTarget")->setValue(settings.TrainerTarget);
        Child<QSpinBox>("spnTrainerStep")->setValue(settings.TrainerStep);
        Child<QSpinBox>("spnTrainerEvery")->setValue(settings.TrainerEvery);
        Child<QComboBox>("cmbTrainerUnit")->setCurrentIndex(settings.TrainerUnit);
        Child<QCheckBox>("chkTrainerLoop")->setChecked(settings.TrainerLoop);
        QCOMPARE(Child<QLabel>("lblTrainerPlan")->text(), plan);
    }

    void savePreset_data() {
        QTest::addColumn<QString>("typed");
        // When a row is picked, its name fills the name box, which is why that row's typed text is
        // empty.
        QTest::addColumn<int>("selected");  // a row clicked instead of typing; -1: none
        QTest::addColumn<bool>("replace");  // the answer to "Replace it?"
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("savedAt");  // -1: nothing saved
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("warned");
        const QStringList before = {"Blues in F", "Waltz"};
        const QStringList added = {"Blues in F", "Waltz", "Samba"};
        QTest::newRow("a new name goes last")
            << "Samba" << -1 << true << added << 2 << QStringList() << false;
        // Leading and trailing spaces and tabs are trimmed before the name is looked up; a tab
        // inside the name is refused with a warning, as the row after next shows.
        QTest::newRow("blanks around the name are dropped")
            << " \tSamba  " << -1 << true << added << 2 << QStringList() << false;
        // An existing name is saved in its own slot, index 0 here, and only after ConfirmReplace
        // agrees. A refusal leaves the list alone and calls the callback zero times.
        QTest::newRow("a name that exists, replaced in its place")
            << "Blues in F" << -1 << true << before << 0 << QStringList{"Blues in F"} << false;
        QTest::newRow("a name that exists, kept")
            << "Blues in F" << -1 << false << before << -1 << QStringList{"Blues in F"} << false;
        QTest::newRow("a row picked names the preset to replace")
            << "" << 1 << true << before << 1 << QStringList{"Waltz"} << false;
        QTest::newRow("no name") << "   " << -1 << true << before << -1 << QStringList() << true;
        QTest::newRow("a control character")
            << "Blues\tin F" << -1 << true << before << -1 << QStringList() << true;
        // Names match exactly: another case is another preset.
        QTest::newRow("another case is another name")
            << "waltz" << -1 << true << QStringList{"Blues in F", "Waltz", "waltz"} << 2
            << QStringList() << false;
    }
    // The opening list is "Blues in F" and "Waltz" with Waltz current. The assertions check model
    // and widget names, questions, warnings, how often the callback ran and the changed flag, all
    // against the one savedAt value.
    void savePreset() {
        QFETCH(QString, typed);
        QFETCH(int, selected);
        QFETCH(bool, replace);
        QFETCH(QStringList, names);
        QFETCH(int, savedAt);
        QFETCH(QStringList, asked);
        QFETCH(bool, warned);
        Open(EverythingOn(), 4, Presets({"Blues in F", "Waltz"}, 1));
        dialog->replace = replace;
        // Changes the settings before saving: beat 0 goes from A to S, "ASNA" becomes "SSNA". The
        // saved preset must then hold the dialog's current settings, not the ones it opened with.
        QTest::mouseClick(Accent(0), Qt::LeftButton);
        const TPracticeSettings now = dialog->Settings();
        if (selected >= 0) {
            ClickRow(selected);
        } else {
            Child<QLineEdit>("edtPresetName")->setText(typed);
        }
        QTest::mouseClick(Child<QPushButton>("btnPresetSave"), Qt::LeftButton);

        QCOMPARE(Names(dialog->Presets()), names);
        QCOMPARE(ListNames(), names);
        QCOMPARE(dialog->asked, asked);
        QCOMPARE(!dialog->warnings.isEmpty(), warned);
        QCOMPARE(captured.size(), savedAt < 0 ? 0 : 1);
        QCOMPARE(dialog->PresetsChanged(), savedAt >= 0);
        // Saving chooses nothing.
        QCOMPARE(dialog->Presets().Current, 1);
        QCOMPARE(BoldRows(), QList<int>{1});
        if (savedAt < 0) return;
        QCOMPARE(captured.front(), now);
        const TPreset& saved = dialog->Presets().Presets[std::size_t(savedAt)];
        QCOMPARE(QString::fromStdString(saved.Name), names[savedAt]);
        // The saved preset is the one the callback returned, speed 133 included, not one the
        // dialog builds itself.
        QCOMPARE(saved.Speed, kCapturedSpeed);
        QCOMPARE(saved.Practice, now);
        // After a save the list selects the saved row, whether it was added or replaced.
        QCOMPARE(List()->currentRow(), savedAt);
    }

    // A full list with no current preset: a new name is refused with exactly one warning and no
    // callback call, but saving over an existing name still goes through.
    void aFullListTakesNoNewName() {
        QStringList many;
        for (int i = 0; i < TPresetList::kMaxPresets; ++i) many << QStringLiteral("Song %1").arg(i);
        Open(TPracticeSettings{}, 4, Presets(many, -1));
        Child<QLineEdit>("edtPresetName")->setText("One more");
        QTest::mouseClick(Child<QPushButton>("btnPresetSave"), Qt::LeftButton);
        QCOMPARE(dialog->warnings.size(), 1);
        QVERIFY(captured.isEmpty());
        QCOMPARE(int(dialog->Presets().Presets.size()), TPresetList::kMaxPresets);
        // Replacing one still works.
        Child<QLineEdit>("edtPresetName")->setText("Song 7");
        QTest::mouseClick(Child<QPushButton>("btnPresetSave"), Qt::LeftButton);
        QCOMPARE(captured.size(), 1);
        // "Song 7" sits at index 7 because Presets keeps the given order.
        QCOMPARE(dialog->Presets().Presets[7].Speed, kCapturedSpeed);
    }

    // Return in the name field saves like the Save button, and the dialog stays open instead of
    // taking Return as OK.
    void returnInTheNameSavesWithoutClosing() {
        Open(TPracticeSettings{}, 4, Presets({"Waltz"}, -1));
        QLineEdit* name = Child<QLineEdit>("edtPresetName");
        name->setFocus();
        name->setText("Samba");
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(Names(dialog->Presets()), QStringList({"Waltz", "Samba"}));
        QVERIFY(dialog->isVisible());
    }

    void removeAndMove_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("selectedAfter");
        // The list is A B C D, C the current one.
        QTest::newRow("remove before the current one")
            << 0 << "btnPresetRemove" << QStringList{"B", "C", "D"} << 1 << 0;
        // Removing the current row clears the current preset, and the selection stays at row 2,
        // now D.
        QTest::newRow("remove the current one")
            << 2 << "btnPresetRemove" << QStringList{"A", "B", "D"} << -1 << 2;
        QTest::newRow("remove the last")
            << 3 << "btnPresetRemove" << QStringList{"A", "B", "C"} << 2 << 2;
        QTest::newRow("the current one up")
            << 2 << "btnPresetUp" << QStringList{"A", "C", "B", "D"} << 1 << 1;
        QTest::newRow("the current one down")
            << 2 << "btnPresetDown" << QStringList{"A", "B", "D", "C"} << 3 << 3;
        // Moving B down swaps it with C, so the current preset follows C up to index 1 while the
        // selection follows B to row 2.
        QTest::newRow("the one above the current one down")
            << 1 << "btnPresetDown" << QStringList{"A", "C", "B", "D"} << 1 << 2;
        QTest::newRow("another one up")
            << 1 << "btnPresetUp" << QStringList{"B", "A", "C", "D"} << 2 << 0;
    }
    // Every action here must set PresetsChanged and keep the bold row on the current preset.
    void removeAndMove() {
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(QStringList, names);
        QFETCH(int, current);
        QFETCH(int, selectedAfter);
        Open(TPracticeSettings{}, 4, Presets({"A", "B", "C", "D"}, 2));
        ClickRow(row);
        QTest::mouseClick(Child<QPushButton>(button), Qt::LeftButton);
        QCOMPARE(Names(dialog->Presets()), names);
        QCOMPARE(ListNames(), names);
        QCOMPARE(dialog->Presets().Current, current);
        QCOMPARE(BoldRows(), current < 0 ? QList<int>{} : QList<int>{current});
        QCOMPARE(List()->currentRow(), selectedAfter);
        QCOMPARE(Child<QLineEdit>("edtPresetName")->text(), names[selectedAfter]);
        QVERIFY(dialog->PresetsChanged());
    }

    // PresetsChanged compares the list with the one given at opening rather than counting edits,
    // so down then up on A clears it again.
    void movesThatUndoEachOtherChangeNothing() {
        Open(TPracticeSettings{}, 4, Presets({"A", "B", "C"}, 0));
        ClickRow(0);
        QTest::mouseClick(Child<QPushButton>("btnPresetDown"), Qt::LeftButton);
        QVERIFY(dialog->PresetsChanged());
        QTest::mouseClick(Child<QPushButton>("btnPresetUp"), Qt::LeftButton);
        QVERIFY(!dialog->PresetsChanged());
    }

    // Up is off on the first row and Down off on the last; with nothing picked all four are off.
    void buttonsFollowTheSelection_data() {
        QTest::addColumn<int>("row");          // -1: nothing picked
        QTest::addColumn<QString>("enabled");  // Load, Remove, Up, Down: 1 on, 0 off
        QTest::newRow("nothing picked") << -1 << "0000";
        QTest::newRow("first") << 0 << "1101";
        QTest::newRow("middle") << 1 << "1111";
        QTest::newRow("last") << 2 << "1110";
    }
    void buttonsFollowTheSelection() {
        QFETCH(int, row);
        QFETCH(QString, enabled);
        // No current preset is given, so no row starts selected and the -1 row sees the list
        // untouched.
        Open(TPracticeSettings{}, 4, Presets({"A", "B", "C"}, -1));
        if (row >= 0) ClickRow(row);
        QString state;
        for (const char* name :
             {"btnPresetLoad", "btnPresetRemove", "btnPresetUp", "btnPresetDown"}) {
            state += Child<QPushButton>(name)->isEnabled() ? '1' : '0';
        }
        QCOMPARE(state, enabled);
    }

    // The current preset at opening is bold, selected, and its name is in the name box; the last
    // two drive the button states above.
    void theCurrentPresetIsPickedAtOpening() {
        Open(TPracticeSettings{}, 4, Presets({"A", "B", "C"}, 1));
        QCOMPARE(BoldRows(), QList<int>{1});
        QCOMPARE(List()->currentRow(), 1);
        QCOMPARE(Child<QLineEdit>("edtPresetName")->text(), QStringLiteral("B"));
    }

    void loadChoosesAndAccepts_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("double click") << "double click";
        QTest::newRow("Return in the list") << "return";
    }
    // Each way loads the selected row, C at index 2, not the current one, A. It accepts and
    // closes, reports the choice through ChosenPreset, and leaves both the presets and Settings()
    // as they were opened.
    void loadChoosesAndAccepts() {
        QFETCH(QString, how);
        Open(EverythingOn(), 4, Presets({"A", "B", "C"}, 0));
        ClickRow(2);
        if (how == "button") {
            QTest::mouseClick(Child<QPushButton>("btnPresetLoad"), Qt::LeftButton);
        } else if (how == "double click") {
            QListWidget* list = List();
            // A double click on the row's centre in the viewport, where the list receives mouse
            // events.
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                               list->visualItemRect(list->item(2)).center());
        } else {
            List()->setFocus();
            QTest::keyClick(List(), Qt::Key_Return);
        }
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->ChosenPreset().value_or(-1), 2);
        QVERIFY(!dialog->PresetsChanged());
        QCOMPARE(dialog->Settings(), EverythingOn());
    }

    // The focused column names the widget holding focus when the dialog is closed; kept says
    // whether the edits survive.
    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("kept");
        const QString spin = QStringLiteral("spnTrainerStart");
        QTest::newRow("Escape") << QStringLiteral("escape") << spin << false;
        QTest::newRow("Cancel") << QStringLiteral("cancel") << spin << false;
        QTest::newRow("OK") << QStringLiteral("ok") << spin << true;
        QTest::newRow("Return in a spin box") << QStringLiteral("return") << spin << true;
        // Return is OK's, never a focused button's: no second save, no accent changed.
        QTest::newRow("Return on the save button")
            << QStringLiteral("return") << QStringLiteral("btnPresetSave") << true;
        QTest::newRow("Return on an accent")
            << QStringLiteral("return") << QStringLiteral("btnAccent2") << true;
    }
    // Before closing, the trainer is switched on at 150, an accent set, A moved below B and "New"
    // added. The list becomes B, A, New, and the current preset B moves to index 0.
    void closing() {
        QFETCH(QString, how);
        QFETCH(QString, focused);
        QFETCH(bool, kept);
        const TPresetList presets = Presets({"A", "B"}, 1);
        Open(TPracticeSettings{}, 4, presets);
        QSpinBox* start = Child<QSpinBox>("spnTrainerStart");
        start->setValue(150);
        Child<QGroupBox>("grpTrainer")->setChecked(true);
        QTest::mouseClick(Accent(1), Qt::LeftButton);
        ClickRow(0);
        QTest::mouseClick(Child<QPushButton>("btnPresetDown"), Qt::LeftButton);
        Child<QLineEdit>("edtPresetName")->setText("New");
        QTest::mouseClick(Child<QPushButton>("btnPresetSave"), Qt::LeftButton);
        const TPracticeSettings edited = dialog->Settings();
        QCOMPARE(Names(dialog->Presets()), QStringList({"B", "A", "New"}));

        auto* buttons = Child<QDialogButtonBox>("btnsDialog");
        QWidget* focus = Child<QWidget>(focused);
        focus->setFocus();
        if (how == "escape") QTest::keyClick(focus, Qt::Key_Escape);
        if (how == "cancel") {
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        }
        if (how == "ok") QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        if (how == "return") QTest::keyClick(focus, Qt::Key_Return);

        QVERIFY(!dialog->isVisible());
        // Escape and Cancel reject and put back the opening settings, the opening list and current
        // index 1. OK and Return accept with the edits, and none of these ways chooses a preset.
        QCOMPARE(dialog->result(), int(kept ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(dialog->Settings(), kept ? edited : TPracticeSettings{});
        QCOMPARE(dialog->PresetsChanged(), kept);
        QCOMPARE(Names(dialog->Presets()),
                 kept ? QStringList({"B", "A", "New"}) : QStringList({"A", "B"}));
        QCOMPARE(dialog->Presets().Current, kept ? 0 : 1);
        QVERIFY(!dialog->ChosenPreset());
    }

    // Both groups are switched on because an unchecked checkable QGroupBox disables its children
    // and Tab would skip them. The current preset at row 1 keeps the four list buttons enabled for
    // the same reason.
    void tabReachesEveryControl() {
        TPracticeSettings settings;
        settings.Trainer = true;
        settings.MutedBars = true;
        Open(settings, 4, Presets({"A", "B", "C"}, 1));
        QList<QWidget*> controls;
        // Only the first and last accent buttons are listed; the middle ones are not required
        // here.
        for (const char* name :
             {"cmbCountIn",     "grpTrainer",      "spnTrainerStart", "spnTrainerTarget",
              "spnTrainerStep", "spnTrainerEvery", "cmbTrainerUnit",  "chkTrainerLoop",
              "grpMutedBars",   "spnPlayBars",     "spnMuteBars",     "spnRandomMute",
              "chkMuteLamps",   "btnAccent1",      "btnAccent4",      "btnAccentsClear",
              "chkShowClock",   "chkSessionLog",   "lstPresets",      "edtPresetName",
              "btnPresetSave",  "btnPresetLoad",   "btnPresetRemove", "btnPresetUp",
              "btnPresetDown"}) {
            controls << Child<QWidget>(name);
        }
        auto* buttons = Child<QDialogButtonBox>("btnsDialog");
        controls << buttons->button(QDialogButtonBox::Ok)
                 << buttons->button(QDialogButtonBox::Cancel);

        QSet<QWidget*> reached;
        // Bounded at twice the number of controls, so a tab chain that cycles without reaching
        // everything, or loses focus, still ends.
        for (int i = 0; i < 2 * controls.size() && QApplication::focusWidget() != nullptr; ++i) {
            QWidget* focus = QApplication::focusWidget();
            // A spin box may keep the focus in its inner edit.
            while (focus != nullptr && !controls.contains(focus)) focus = focus->parentWidget();
            if (focus != nullptr) reached << focus;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QStringList missed;
        for (QWidget* control : controls) {
            if (reached.contains(control)) continue;
            const auto* button = qobject_cast<QAbstractButton*>(control);
            // Buttons in the button box are named by their text in the failure list, the rest by
            // object name.
            missed << (InButtonBox(control) ? button->text() : control->objectName());
        }
        QCOMPARE(missed, QStringList());
    }

    // Collects the letter after the first '&' in each label, button and group title, in lower
    // case, and fails on any letter used twice. OK and Cancel are seeded as "o" and "c" and
    // skipped in the loop.
    void mnemonicsAreUnique() {
        Open(TPracticeSettings{}, 4);
        // Desktop themes underline O in OK and C in Cancel.
        QStringList letters = {"o", "c"};
        for (QWidget* widget : dialog->findChildren<QWidget*>()) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                text = label->text();
                // A label with a mnemonic must have a buddy, or Alt plus its letter would have
                // nowhere to send focus.
                if (text.contains('&')) QVERIFY2(label->buddy() != nullptr, qPrintable(text));
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                if (InButtonBox(button)) continue;
                text = button->text();
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                text = group->title();
            }
            const qsizetype at = text.indexOf('&');
            // The size check skips a '&' at the end of a text, which has no letter after it.
            if (at >= 0 && at + 1 < text.size()) letters << text.mid(at + 1, 1).toLower();
        }
        QStringList twice;
        for (const QString& letter : letters) {
            if (letters.count(letter) > 1 && !twice.contains(letter)) twice << letter;
        }
        QCOMPARE(twice, QStringList());
    }

    void mnemonicsMoveTheFocus_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focused");
        QTest::newRow("a label's buddy") << int(Qt::Key_G) << "spnTrainerTarget";
        QTest::newRow("the first accent") << int(Qt::Key_A) << "btnAccent1";
        QTest::newRow("the preset name") << int(Qt::Key_N) << "edtPresetName";
    }
    // The trainer is on so its target spin box is enabled, and one preset exists. Focus may land
    // inside a child, so the check walks up the parents looking for the expected name.
    void mnemonicsMoveTheFocus() {
        QFETCH(int, key);
        QFETCH(QString, focused);
        TPracticeSettings settings;
        settings.Trainer = true;
        Open(settings, 4, Presets({"A"}, -1));
        QTest::keyClick(dialog.get(), Qt::Key(key), Qt::AltModifier);
        QWidget* focus = QApplication::focusWidget();
        while (focus != nullptr && focus->objectName() != focused) focus = focus->parentWidget();
        QVERIFY(focus != nullptr);
    }

    // Alt plus a checkable group's mnemonic toggles its check box, switching the trainer and the
    // muted bars on from their off defaults.
    void aGroupsMnemonicSwitchesIt() {
        Open(TPracticeSettings{}, 4);
        QTest::keyClick(dialog.get(), Qt::Key_T, Qt::AltModifier);
        QVERIFY(dialog->Settings().Trainer);
        QTest::keyClick(dialog.get(), Qt::Key_U, Qt::AltModifier);
        QVERIFY(dialog->Settings().MutedBars);
    }

  private:
    // Differs from the speeds Presets gives its entries, so a preset the callback produced is
    // recognisable.
    static constexpr int kCapturedSpeed = 133;

    // Clears the capture log and destroys any old dialog before building a new one, so each Open
    // starts from nothing. The wait for an active window is needed before key clicks and focus
    // checks reach the dialog.
    void Open(const TPracticeSettings& settings, int beats, const TPresetList& presets = {}) {
        captured.clear();
        dialog.reset();
        dialog = std::make_unique<TestPractice>(
            nullptr, settings, beats, presets,
            [this](const TPracticeSettings& practice, const std::string& name) {
                captured << practice;
                TPreset preset;
                preset.Name = name;
                preset.Speed = kCapturedSpeed;
                preset.Practice = practice;
                return preset;
            });
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    }

    template <typename T>
    T* Child(const QString& name) const {
        return FindChild<T>(dialog.get(), name);
    }
    // Beats count from 0, while the buttons are numbered from 1: beat 0 is btnAccent1.
    QPushButton* Accent(int beat) const {
        return FindChild<QPushButton>(dialog.get(), QStringLiteral("btnAccent%1").arg(beat + 1));
    }
    // True for the OK and Cancel buttons, whose parent is the dialog's button box.
    static bool InButtonBox(const QWidget* widget) {
        return qobject_cast<const QDialogButtonBox*>(widget->parentWidget()) != nullptr;
    }
    QListWidget* List() const { return Child<QListWidget>("lstPresets"); }
    // Clicks the centre of the row's rectangle in the viewport, so selection changes as for a user
    // click.
    void ClickRow(int row) const {
        QListWidget* list = List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    QStringList ListNames() const {
        QStringList names;
        for (int i = 0; i < List()->count(); ++i) names << List()->item(i)->text();
        return names;
    }
    // The current preset is the one drawn in bold; these tests read it back by font.
    QList<int> BoldRows() const {
        QList<int> rows;
        for (int i = 0; i < List()->count(); ++i) {
            if (List()->item(i)->font().bold()) rows << i;
        }
        return rows;
    }

    std::unique_ptr<TestPractice> dialog;
    // Settings passed to the save callback since the last Open, one entry per save.
    QList<TPracticeSettings> captured;
};

// Creates the application object the widgets need and runs every private slot.
QTEST_MAIN(PracticeFormTest)

#include "PracticeFormTest.moc"
