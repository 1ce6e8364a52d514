// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/PracticeForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/PracticeRun.h"

namespace {

// The settings keep at most this many accent letters.
constexpr int kMaxBeats = 16;
// The text an accent button shows when accents_ is empty, meaning the beat follows the pattern's
// own accent rather than a letter set here.
const QString kPatternsOwn = QStringLiteral("\u00B7");

// Sets the object name and hands the same widget back, so a widget can be made, named and stored
// in a member in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A named spin box with its range set. ShowSettings sets values only later, so QSpinBox clamps any
// stored value into this range.
QSpinBox* Spin(const char* name, int min, int max, const QString& suffix = {}) {
    auto* spin = Named(new QSpinBox, name);
    spin->setRange(min, max);
    spin->setSuffix(suffix);
    return spin;
}

// A label whose & letter moves focus to `buddy`. It is used where a form row's plain string label
// can't be used, because the field is a layout or the label stands in a row of its own.
QLabel* Caption(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// One click moves N to A, A to S, and S (or any other letter) back to N, so three clicks bring a
// beat back to where it started.
char NextAccent(char letter) {
    switch (letter) {
        case 'N':
            return 'A';
        case 'A':
            return 'S';
        default:
            return 'N';
    }
}

// Words for a beat's tooltip. ShowAccents passes '\0' for a beat that follows the pattern, which
// lands in the default.
QString AccentMeaning(char letter) {
    switch (letter) {
        case 'A':
            return QStringLiteral("accented");
        case 'S':
            return QStringLiteral("silent");
        case 'N':
            return QStringLiteral("normal");
        default:
            return QStringLiteral("as the pattern has it");
    }
}

// `unit` is the trainer unit combo's index: 1 is seconds, and anything else reads as bars. For
// example, Every(1, 0) gives "every bar" and Every(4, 1) gives "every 4 seconds".
QString Every(int every, int unit) {
    const bool seconds = unit == 1;
    if (every == 1) return seconds ? QStringLiteral("every second") : QStringLiteral("every bar");
    return QStringLiteral("every %1 %2").arg(every).arg(seconds ? "seconds" : "bars");
}

// The one-line trainer summary shown under the trainer fields. The step count comes from
// TPracticeRun::TrainerSteps rather than being worked out here.
QString TrainerPlan(const TPracticeSettings& s) {
    const int steps = TPracticeRun::TrainerSteps(s);
    // Zero steps is reported as start and target being equal.
    if (steps == 0) {
        return QStringLiteral("%1 bpm throughout: start and target are the same")
            .arg(s.TrainerStart);
    }
    // A single step shorter than the step set moves only as far as the target.
    const int size = std::min(s.TrainerStep, std::abs(s.TrainerTarget - s.TrainerStart));
    // Example: start 60, target 63, step 5 gives a size of min(5, 3) = 3, because the abs lets the
    // target lie on either side of the start. The step count placed before it is whatever
    // TrainerSteps returned.
    QString plan = QStringLiteral("%1 \u2192 %2 bpm in %3 %4 of %5, %6")
                       .arg(s.TrainerStart)
                       .arg(s.TrainerTarget)
                       .arg(steps)
                       .arg(steps == 1 ? "step" : "steps")
                       .arg(size)
                       .arg(Every(s.TrainerEvery, s.TrainerUnit));
    // With looping on, the plan also says that the run begins again at the start tempo.
    if (s.TrainerLoop) plan += QStringLiteral(", then again from %1").arg(s.TrainerStart);
    return plan;
}

}  // namespace

// original_ keeps the sanitized settings and originalPresets_ the list as given, so reject can put
// both back. presets_ is the working copy that the preset buttons edit.
T_frmPractice::T_frmPractice(QWidget* parent, const TPracticeSettings& settings, int beatsPerBar,
                             const TPresetList& presets, TCapture capture)
    : QDialog(parent),
      original_(settings.Sanitized()),
      originalPresets_(presets),
      capture_(std::move(capture)),
      presets_(presets) {
    setWindowTitle(QStringLiteral("Practice"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // BuildAccents makes one button per slot, so the vector is sized first. The clamp turns a zero
    // or negative count into one button and cuts a longer bar to the 16 letters the settings keep.
    btnAccents.resize(std::size_t(std::clamp(beatsPerBar, 1, kMaxBeats)));

    // Widgets are made in the order Tab visits them.
    auto* practice = new QVBoxLayout;
    cmbCountIn = Named(new QComboBox, "cmbCountIn");
    cmbCountIn->addItems(
        {QStringLiteral("None"), QStringLiteral("1 bar"), QStringLiteral("2 bars")});
    auto* countIn = new QFormLayout;
    countIn->addRow(QStringLiteral("Count-&in:"), cmbCountIn);
    practice->addLayout(countIn);
    // Each Build function stores its widgets in members. Settings, ShowSettings and the signal
    // handlers use those members, so every Build call must come before the ShowSettings call
    // below.
    practice->addWidget(BuildTrainer());
    practice->addWidget(BuildMutedBars());
    practice->addWidget(BuildAccents());
    practice->addWidget(BuildClock());
    practice->addStretch();

    auto* columns = new QHBoxLayout;
    columns->addLayout(practice);
    columns->addWidget(BuildPresets());

    auto* buttons =
        Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel), "btnsDialog");
    // OK goes straight to QDialog::accept, while Cancel goes through the overriding reject, so the
    // copies are restored.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &T_frmPractice::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(buttons);

    // Runs once every control exists. Setting the values fires the plan's change signals, and
    // those read all the controls.
    ShowSettings(original_);
    // Selects the current preset's row. PresetRowChanged then sets the name edit and the buttons
    // for whatever row the list took.
    FillPresetList(presets_.Current);
}

QWidget* T_frmPractice::BuildTrainer() {
    grpTrainer = Named(new QGroupBox(QStringLiteral("&Tempo trainer")), "grpTrainer");
    // The group's check box is the trainer's on/off, and unchecking it greys out the fields
    // inside.
    grpTrainer->setCheckable(true);
    spnTrainerStart = Spin("spnTrainerStart", TPracticeSettings::kMinTempo,
                           TPracticeSettings::kMaxTempo, QStringLiteral(" bpm"));
    spnTrainerTarget = Spin("spnTrainerTarget", TPracticeSettings::kMinTempo,
                            TPracticeSettings::kMaxTempo, QStringLiteral(" bpm"));
    // The step starts at 1, so a step of zero can't be entered.
    spnTrainerStep =
        Spin("spnTrainerStep", 1, TPracticeSettings::kMaxTempo, QStringLiteral(" bpm"));
    spnTrainerEvery = Spin("spnTrainerEvery", 1, TPracticeSettings::kMaxEvery);
    cmbTrainerUnit = Named(new QComboBox, "cmbTrainerUnit");
    cmbTrainerUnit->addItems({QStringLiteral("bars"), QStringLiteral("seconds")});
    cmbTrainerUnit->setAccessibleName(QStringLiteral("Unit of every"));
    chkTrainerLoop =
        Named(new QCheckBox(QStringLiteral("Start over at t&he target")), "chkTrainerLoop");
    lblTrainerPlan = Named(new QLabel, "lblTrainerPlan");
    lblTrainerPlan->setWordWrap(true);

    auto* every = new QHBoxLayout;
    every->addWidget(spnTrainerEvery);
    every->addWidget(cmbTrainerUnit);
    auto* form = new QFormLayout(grpTrainer);
    form->addRow(QStringLiteral("&Start tempo:"), spnTrainerStart);
    form->addRow(QStringLiteral("Tar&get tempo:"), spnTrainerTarget);
    form->addRow(QStringLiteral("St&ep:"), spnTrainerStep);
    form->addRow(Caption(QStringLiteral("Ever&y:"), spnTrainerEvery), every);
    form->addRow(chkTrainerLoop);
    form->addRow(lblTrainerPlan);

    // ShowTrainerPlan rereads every control through Settings, so it ignores the new value each
    // signal carries.
    for (QSpinBox* spin : {spnTrainerStart, spnTrainerTarget, spnTrainerStep, spnTrainerEvery}) {
        connect(spin, &QSpinBox::valueChanged, this, &T_frmPractice::ShowTrainerPlan);
    }
    connect(cmbTrainerUnit, &QComboBox::currentIndexChanged, this, &T_frmPractice::ShowTrainerPlan);
    connect(chkTrainerLoop, &QCheckBox::toggled, this, &T_frmPractice::ShowTrainerPlan);
    return grpTrainer;
}

QWidget* T_frmPractice::BuildMutedBars() {
    auto* box = new QWidget;
    grpMutedBars = Named(new QGroupBox(QStringLiteral("M&uted bars")), "grpMutedBars");
    grpMutedBars->setCheckable(true);
    // A cycle must play at least one bar, while zero muted bars is allowed.
    spnPlayBars = Spin("spnPlayBars", 1, TPracticeSettings::kMaxBars);
    spnMuteBars = Spin("spnMuteBars", 0, TPracticeSettings::kMaxBars);
    auto* bars = new QFormLayout(grpMutedBars);
    bars->addRow(QStringLiteral("&Play bars:"), spnPlayBars);
    bars->addRow(QStringLiteral("&Mute bars:"), spnMuteBars);

    // Beats left out at random, and the lamps' darkness, work with muted bars off as well: the
    // unchecked group must not grey them out while they still act.
    spnRandomMute = Spin("spnRandomMute", 0, 100, QStringLiteral(" %"));
    chkMuteLamps =
        Named(new QCheckBox(QStringLiteral("Lamps dark in muted bars and beats le&ft out")),
              "chkMuteLamps");
    // A plain widget with no margins holds the group and the two rows below it, so they sit flush
    // with the rest of the column.
    auto* layout = new QFormLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addRow(grpMutedBars);
    layout->addRow(QStringLiteral("&Beats left out at random:"), spnRandomMute);
    layout->addRow(chkMuteLamps);
    return box;
}

QWidget* T_frmPractice::BuildAccents() {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // The letters are bold at 1.6 times the dialog's font. A font sized in pixels has no point
    // size (pointSizeF is then not positive), so its pixel size is scaled by 8/5 instead: for
    // example, 15 px becomes 24 px.
    QFont letters = font();
    letters.setBold(true);
    if (letters.pointSizeF() > 0) {
        letters.setPointSizeF(letters.pointSizeF() * 1.6);
    } else {
        letters.setPixelSize(letters.pixelSize() * 8 / 5);
    }
    for (std::size_t i = 0; i < btnAccents.size(); ++i) {
        const int beat = int(i);
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("btnAccent%1").arg(beat + 1));
        button->setFont(letters);
        button->setAutoDefault(false);
        button->setMinimumWidth(QFontMetrics(letters).height() * 2);
        button->setAccessibleName(QStringLiteral("Beat %1").arg(beat + 1));
        // `beat` is captured by value, so each button cycles its own slot.
        connect(button, &QPushButton::clicked, this, [this, beat] { CycleAccent(beat); });
        btnAccents[i] = button;
        // Only the first button gets the caption, so its & letter lands on beat 1.
        if (i == 0) row->addWidget(Caption(QStringLiteral("&Accents:"), button));
        row->addWidget(button);
    }
    // Empties accents_, so every beat goes back to the pattern's own accent.
    auto* clear = Named(new QPushButton(QStringLiteral("Pattern's o&wn")), "btnAccentsClear");
    clear->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, &T_frmPractice::ClearAccents);
    row->addWidget(clear);
    row->addStretch();
    return box;
}

QWidget* T_frmPractice::BuildClock() {
    auto* box = Named(new QGroupBox(QStringLiteral("Practice clock")), "grpClock");
    chkShowClock = Named(new QCheckBox(QStringLiteral("Show the practice cloc&k")), "chkShowClock");
    chkSessionLog =
        Named(new QCheckBox(QStringLiteral("&Log each run to practice-log.csv")), "chkSessionLog");
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(chkShowClock);
    layout->addWidget(chkSessionLog);
    return box;
}

QWidget* T_frmPractice::BuildPresets() {
    auto* box = Named(new QGroupBox(QStringLiteral("Presets / set list")), "grpPresets");
    lstPresets = Named(new QListWidget, "lstPresets");
    // The list's and the name edit's key presses pass through eventFilter first, which claims
    // Return.
    lstPresets->installEventFilter(this);
    edtPresetName = Named(new QLineEdit, "edtPresetName");
    edtPresetName->installEventFilter(this);
    auto* save = Named(new QPushButton(QStringLiteral("Sa&ve current as preset")), "btnPresetSave");
    btnPresetLoad = Named(new QPushButton(QStringLiteral("Loa&d")), "btnPresetLoad");
    btnPresetRemove = Named(new QPushButton(QStringLiteral("&Remove")), "btnPresetRemove");
    btnPresetUp = Named(new QPushButton(QStringLiteral("Up")), "btnPresetUp");
    btnPresetDown = Named(new QPushButton(QStringLiteral("Down")), "btnPresetDown");
    btnPresetUp->setToolTip(QStringLiteral("Move the preset one place up the set list"));
    btnPresetDown->setToolTip(QStringLiteral("Move the preset one place down the set list"));
    for (QPushButton* button : {save, btnPresetLoad, btnPresetRemove, btnPresetUp, btnPresetDown}) {
        // Return belongs to the dialog's OK, or to the list and the name edit (see eventFilter).
        button->setAutoDefault(false);
    }

    auto* order = new QHBoxLayout;
    order->addWidget(btnPresetLoad);
    order->addWidget(btnPresetRemove);
    order->addWidget(btnPresetUp);
    order->addWidget(btnPresetDown);
    auto* name = new QHBoxLayout;
    name->addWidget(Caption(QStringLiteral("&Name:"), edtPresetName));
    name->addWidget(edtPresetName);
    auto* layout = new QVBoxLayout(box);
    // No letter is left for the list: Name is one Tab away.
    layout->addWidget(Caption(QStringLiteral("Set list:"), lstPresets));
    layout->addWidget(lstPresets);
    layout->addLayout(order);
    layout->addLayout(name);
    layout->addWidget(save);

    // Moving the selection refreshes the name edit and the button states. A double-click loads, as
    // the Load button does.
    connect(lstPresets, &QListWidget::currentRowChanged, this, &T_frmPractice::PresetRowChanged);
    connect(lstPresets, &QListWidget::itemDoubleClicked, this, &T_frmPractice::LoadPreset);
    connect(save, &QPushButton::clicked, this, &T_frmPractice::SavePreset);
    connect(btnPresetLoad, &QPushButton::clicked, this, &T_frmPractice::LoadPreset);
    connect(btnPresetRemove, &QPushButton::clicked, this, &T_frmPractice::RemovePreset);
    connect(btnPresetUp, &QPushButton::clicked, this, [this] { MovePreset(-1); });
    connect(btnPresetDown, &QPushButton::clicked, this, [this] { MovePreset(+1); });
    return box;
}

// Built fresh from the controls on each call, with the accents taken from accents_ rather than the
// buttons' text. The result is sanitized, so the caller and the plan label see corrected values.
TPracticeSettings T_frmPractice::Settings() const {
    TPracticeSettings s;
    s.CountIn = cmbCountIn->currentIndex();
    s.Trainer = grpTrainer->isChecked();
    s.TrainerStart = spnTrainerStart->value();
    s.TrainerTarget = spnTrainerTarget->value();
    s.TrainerStep = spnTrainerStep->value();
    s.TrainerEvery = spnTrainerEvery->value();
    s.TrainerUnit = cmbTrainerUnit->currentIndex();
    s.TrainerLoop = chkTrainerLoop->isChecked();
    s.MutedBars = grpMutedBars->isChecked();
    s.PlayBars = spnPlayBars->value();
    s.MuteBars = spnMuteBars->value();
    s.MuteLamps = chkMuteLamps->isChecked();
    s.RandomMute = spnRandomMute->value();
    s.Accents = accents_;
    s.ShowClock = chkShowClock->isChecked();
    s.SessionLog = chkSessionLog->isChecked();
    return s.Sanitized();
}

// Compares the preset order as well, so moving a preset alone counts as a change, as does a
// different current index.
bool T_frmPractice::PresetsChanged() const {
    return presets_.Presets != originalPresets_.Presets ||
           presets_.Current != originalPresets_.Current;
}

// Escape and the close box also end here. The controls, the list and the chosen preset go back to
// what was given before the dialog closes.
void T_frmPractice::reject() {
    ShowSettings(original_);
    presets_ = originalPresets_;
    chosen_.reset();
    FillPresetList(presets_.Current);
    QDialog::reject();
}

bool T_frmPractice::ConfirmReplace(const QString& name) {
    return QMessageBox::question(
               this, windowTitle(),
               QStringLiteral("A preset called \"%1\" exists. Replace it?").arg(name)) ==
           QMessageBox::Yes;
}

void T_frmPractice::Warn(const QString& text) { QMessageBox::warning(this, windowTitle(), text); }

bool T_frmPractice::eventFilter(QObject* watched, QEvent* event) {
    // Return in the list loads, in the name edit saves; it must not reach OK as well.
    if (event->type() == QEvent::KeyPress && (watched == lstPresets || watched == edtPresetName)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == lstPresets) {
                LoadPreset();
            } else {
                SavePreset();
            }
            // Consuming the event keeps Return from also triggering the dialog's default OK
            // button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The final ShowTrainerPlan call matters when no value changed, because then no change signal
// fires to redraw the plan.
void T_frmPractice::ShowSettings(const TPracticeSettings& s) {
    cmbCountIn->setCurrentIndex(s.CountIn);
    grpTrainer->setChecked(s.Trainer);
    spnTrainerStart->setValue(s.TrainerStart);
    spnTrainerTarget->setValue(s.TrainerTarget);
    spnTrainerStep->setValue(s.TrainerStep);
    spnTrainerEvery->setValue(s.TrainerEvery);
    cmbTrainerUnit->setCurrentIndex(s.TrainerUnit);
    chkTrainerLoop->setChecked(s.TrainerLoop);
    grpMutedBars->setChecked(s.MutedBars);
    spnPlayBars->setValue(s.PlayBars);
    spnMuteBars->setValue(s.MuteBars);
    chkMuteLamps->setChecked(s.MuteLamps);
    spnRandomMute->setValue(s.RandomMute);
    chkShowClock->setChecked(s.ShowClock);
    chkSessionLog->setChecked(s.SessionLog);
    // Taken as given, even when longer than the buttons; the extra letters are simply not shown.
    accents_ = s.Accents;
    ShowAccents();
    ShowTrainerPlan();
}

void T_frmPractice::ShowAccents() {
    for (std::size_t i = 0; i < btnAccents.size(); ++i) {
        // Empty accents_ shows the pattern's own mark on every button. A shorter string shows N
        // past its end: "AN" on four buttons reads A, N, N, N.
        const char letter = accents_.empty() ? '\0' : i < accents_.size() ? accents_[i] : 'N';
        btnAccents[i]->setText(letter == '\0' ? kPatternsOwn : QString(QLatin1Char(letter)));
        btnAccents[i]->setToolTip(
            QStringLiteral("Beat %1: %2").arg(int(i) + 1).arg(AccentMeaning(letter)));
    }
}

void T_frmPractice::ShowTrainerPlan() { lblTrainerPlan->setText(TrainerPlan(Settings())); }

void T_frmPractice::CycleAccent(int beat) {
    // From the pattern's own accents, the first click starts a bar of plain beats.
    accents_.resize(btnAccents.size(), 'N');
    accents_[std::size_t(beat)] = NextAccent(accents_[std::size_t(beat)]);
    ShowAccents();
}

void T_frmPractice::ClearAccents() {
    accents_.clear();
    ShowAccents();
}

// Rebuilds the list from presets_ on every change, marking presets_.Current in bold. `select` is
// the row to make current, and -1 leaves none.
void T_frmPractice::FillPresetList(int select) {
    lstPresets->clear();
    for (std::size_t i = 0; i < presets_.Presets.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(presets_.Presets[i].Name));
        if (int(i) == presets_.Current) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        lstPresets->addItem(item);
    }
    lstPresets->setCurrentRow(select);
    // Called directly because setCurrentRow emits nothing when the row doesn't change, so the name
    // and buttons would otherwise go stale.
    PresetRowChanged(lstPresets->currentRow());
}

void T_frmPractice::PresetRowChanged(int row) {
    const int count = lstPresets->count();
    // With three rows: row 0 turns off Up, row 2 turns off Down, and -1 turns off all four. The
    // name edit keeps its text when no row is chosen.
    const bool chosen = row >= 0 && row < count;
    if (chosen) edtPresetName->setText(lstPresets->item(row)->text());
    btnPresetLoad->setEnabled(chosen);
    btnPresetRemove->setEnabled(chosen);
    btnPresetUp->setEnabled(chosen && row > 0);
    btnPresetDown->setEnabled(chosen && row < count - 1);
}

// The checks run in order: blank, bad characters, full list, then confirm replace. Whitespace-only
// names count as blank, since the name is trimmed first.
void T_frmPractice::SavePreset() {
    const QString trimmed = edtPresetName->text().trimmed();
    const std::string name = trimmed.toStdString();
    if (name.empty()) {
        Warn(QStringLiteral("Type a name for the preset."));
        return;
    }
    if (!TPresetList::ValidName(name)) {
        Warn(
            QStringLiteral("A preset name cannot hold a line break, a tab or another control "
                           "character."));
        return;
    }
    const bool exists = presets_.Find(name).has_value();
    // A full list refuses only new names, because replacing a preset doesn't grow the list.
    if (!exists && int(presets_.Presets.size()) >= TPresetList::kMaxPresets) {
        Warn(QStringLiteral("The list is full: it holds at most %1 presets. Remove one first.")
                 .arg(TPresetList::kMaxPresets));
        return;
    }
    if (exists && !ConfirmReplace(trimmed)) return;
    TPreset preset = capture_(Settings(), name);
    // The trimmed name is set after capture_, so the saved name is that one whatever the capture
    // filled in.
    preset.Name = name;
    const std::optional<int> at = presets_.Put(preset);
    edtPresetName->setText(trimmed);
    // Selects where Put placed the preset, or no row when it returned no position.
    FillPresetList(at.value_or(-1));
}

// Applies nothing itself: it records the row and closes with Accepted, and the caller applies that
// preset.
void T_frmPractice::LoadPreset() {
    const int row = lstPresets->currentRow();
    if (row < 0 || row >= int(presets_.Presets.size())) return;
    chosen_ = row;
    accept();
}

void T_frmPractice::RemovePreset() {
    const int row = lstPresets->currentRow();
    if (row < 0) return;
    presets_.Remove(row);
    // Keeps the same row, which now holds the next preset, or the new last one. Removing row 2 of
    // 3 selects min(2, 1) = 1; an emptied list selects -1.
    FillPresetList(std::min(row, int(presets_.Presets.size()) - 1));
}

void T_frmPractice::MovePreset(int by) {
    const int row = lstPresets->currentRow();
    const int to = row + by;
    // `by` is -1 or +1. A move that would leave the list is ignored: row 0 with -1 gives -1, and
    // nothing happens.
    if (row < 0 || to < 0 || to >= int(presets_.Presets.size())) return;
    presets_.Move(row, by);
    FillPresetList(to);
    // At either end the button pressed turns off, and Qt would hand the keyboard to whatever
    // comes next, where another Space does something else; the list keeps it instead.
    const QPushButton* pressed = by < 0 ? btnPresetUp : btnPresetDown;
    if (!pressed->isEnabled()) lstPresets->setFocus();
}
