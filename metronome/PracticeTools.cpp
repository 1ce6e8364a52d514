// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/PracticeTools.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <ctime>
#include <functional>

#include "engine/MetronomeCommon.h"
#include "engine/PracticePresets.h"
#include "metronome/CountInLamp.h"
#include "metronome/MainForm.h"
#include "metronome/MetronomeApplication.h"
#include "metronome/PracticeForm.h"

namespace {
// Often enough that a trainer step shows within a beat of 208 bpm, cheap enough to be nothing.
constexpr int kPollMs = 100;
// The count-in label's text colour, applied through the WindowText role of its palette below.
const QColor kCountInColor(255, 165, 0);

// Text for the count-in command, with "&" making C its accelerator: 0 gives "None", 1 gives "1
// Bar", 3 gives "3 Bars".
QString CountInText(int bars) {
    return bars == 0 ? QStringLiteral("&Count-in: None")
                     : QStringLiteral("&Count-in: %1 Bar%2").arg(bars).arg(bars == 1 ? "" : "s");
}
}  // namespace

// Both labels are children of the panel, hidden until there is something to show, and they let the
// mouse reach the panel beneath them. The filter on the panel places them on each resize. The
// commands go into commands_ in the order the submenu lists them. SettingsChanged comes last
// because it sets the check state and text of trainer_, mutedBars_ and countInCommand_, so those
// must already exist.
TPracticeTools::TPracticeTools(T_frmMain& window, QWidget* lampPanel, TIndicatorPainter& painter)
    : QObject(&window), window_(window), panel_(lampPanel) {
    status_ = new QLabel(panel_);
    status_->setObjectName(QStringLiteral("lblPracticeStatus"));
    status_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    status_->setAttribute(Qt::WA_TransparentForMouseEvents);
    status_->hide();
    countIn_ = new QLabel(panel_);
    countIn_->setObjectName(QStringLiteral("lblCountIn"));
    countIn_->setAlignment(Qt::AlignCenter);
    countIn_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = countIn_->palette();
    palette.setColor(QPalette::WindowText, kCountInColor);
    countIn_->setPalette(palette);
    countIn_->hide();
    // The lamp is owned here and shows the count through countIn_ and the shared painter.
    countInLamp_ = std::make_unique<TCountInLamp>(countIn_, painter);
    panel_->installEventFilter(this);

    AddCommand("acnTapTempo", QStringLiteral("&Tap Tempo"), Qt::Key_F2, [this] { Tap(); });
    dialog_ = AddCommand("acnPractice", QStringLiteral("&Practice..."), Qt::CTRL | Qt::Key_P,
                         [this] { OpenDialog(); });
    trainer_ = AddCommand("acnTrainer", QStringLiteral("Tempo T&rainer"), Qt::CTRL | Qt::Key_T,
                          [this] { ToggleTrainer(); });
    mutedBars_ = AddCommand("acnMutedBars", QStringLiteral("&Muted Bars"), Qt::CTRL | Qt::Key_M,
                            [this] { ToggleMutedBars(); });
    countInCommand_ = AddCommand("acnCountIn", CountInText(0), Qt::CTRL | Qt::Key_I,
                                 [this] { CycleCountIn(); });
    AddCommand("acnNextPreset", QStringLiteral("&Next Preset"), Qt::CTRL | Qt::Key_PageDown,
               [this] { StepPreset(1); });
    AddCommand("acnPreviousPreset", QStringLiteral("Pre&vious Preset"), Qt::CTRL | Qt::Key_PageUp,
               [this] { StepPreset(-1); });
    // Only these two carry a check mark; the count-in command shows its setting in its text
    // instead.
    trainer_->setCheckable(true);
    mutedBars_->setCheckable(true);

    // The timer is started by Started and stopped by Stopped, so polling happens only during a
    // run.
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &TPracticeTools::Poll);
    SettingsChanged();
}

TPracticeTools::~TPracticeTools() = default;

// The window owns the action, so its shortcut works anywhere in the window, and commands_ keeps it
// for BuildMenu. `run` is moved into the slot, so each command keeps its own callable.
QAction* TPracticeTools::AddCommand(const char* name, const QString& text, const QKeySequence& key,
                                    std::function<void()> run) {
    auto* action = new QAction(text, &window_);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    window_.addAction(action);
    // A command that fails ends with its error box, as the window's own commands do.
    connect(action, &QAction::triggered, this, [run = std::move(run)] {
        try {
            run();
        } catch (const std::exception& error) {
            TMetronomeApplication::ShowException(error.what());
        }
    });
    commands_.push_back(action);
    return action;
}

// Commands appear in the order AddCommand made them. A separator follows the dialog command and
// another follows the count-in command, which gives three groups: tap tempo and dialog; trainer,
// muted bars and count-in; the preset steps.
QMenu* TPracticeTools::BuildMenu(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("&Practice..."), parent);
    menu->setObjectName(QStringLiteral("mniPracticeSubMenu"));
    for (QAction* action : commands_) {
        menu->addAction(action);
        if (action == dialog_ || action == countInCommand_) menu->addSeparator();
    }
    return menu;
}

TCountIndicator* TPracticeTools::CountInLamp() const { return countInLamp_.get(); }

// Called before the click cycle is built. Clearing the taps keeps taps from before the start out
// of the next tempo. The trainer's start tempo is set here so that the cycle is built at it.
void TPracticeTools::BeforeStart() {
    taps_.Reset();
    if (ClickList->Practice.Trainer) window_.SetTempoFromUser(ClickList->Practice.TrainerStart);
}

// The clock starts with both the monotonic moment and wall time, plus the tempo. The commands that
// change practice settings are disabled until Stopped, while tap tempo and the preset steps stay
// enabled.
void TPracticeTools::Started() {
    clock_.Start(platform::Now(), std::time(nullptr), ClickList->Speed);
    for (QAction* action : {dialog_, trainer_, mutedBars_, countInCommand_}) {
        action->setEnabled(false);
    }
    poll_.start();
    ShowStatus();
}

// The commands are re-enabled and the status is redrawn before the log is written. A failed append
// therefore throws ESettingsWriteError only after the window is already in its stopped state. A
// run is logged only when clock_.Stop yields one and SessionLog is on.
void TPracticeTools::Stopped() {
    poll_.stop();
    for (QAction* action : {dialog_, trainer_, mutedBars_, countInCommand_}) {
        action->setEnabled(true);
    }
    const std::optional<TPracticeClock::Run> run = clock_.Stop(platform::Now());
    ShowStatus();
    if (run && ClickList->Practice.SessionLog) {
        const std::filesystem::path log = TPracticeLog::DefaultPath();
        if (!TPracticeLog::Append(log, *run)) throw ESettingsWriteError(log.string());
    }
}

// The check marks and the count-in text are read back from ClickList->Practice, so they match
// whichever path changed the settings.
void TPracticeTools::SettingsChanged() {
    const TPracticeSettings& practice = ClickList->Practice;
    trainer_->setChecked(practice.Trainer);
    mutedBars_->setChecked(practice.MutedBars);
    countInCommand_->setText(CountInText(practice.CountIn));
    ShowStatus();
}

// A tap that yields no tempo leaves the tempo as it is.
void TPracticeTools::Tap() {
    if (const std::optional<int> tempo = taps_.Tap(platform::Now())) {
        window_.SetTempoFromUser(*tempo);
    }
}

// The preset list is read from the settings file on each opening. The dialog gets a callback that
// turns settings and a name into a preset through the window. Cancelling changes nothing. On
// accept, the settings are taken whole. The file is written only when the dialog changed the
// presets or chose one, and a failed write throws after the settings are already applied.
void TPracticeTools::OpenDialog() {
    TPresetList presets = TPresetList::Read(TClickList::SettingsPath());
    const auto dialog = std::make_unique<T_frmPractice>(
        &window_, ClickList->Practice, ClickList->BeatsPerBar(), presets,
        [this](const TPracticeSettings& settings, const std::string& name) {
            return window_.CapturePreset(settings, name);
        });
    if (dialog->exec() != QDialog::Accepted) return;
    ClickList->Practice = dialog->Settings();
    presets = dialog->Presets();
    const std::optional<int> chosen = dialog->ChosenPreset();
    // The index is checked against the list the dialog returned: with 2 presets, a chosen index of
    // 2 applies nothing, yet it still causes the write below.
    if (chosen && *chosen >= 0 && *chosen < int(presets.Presets.size())) {
        presets.Current = *chosen;
        const TPreset& preset = presets.Presets[std::size_t(*chosen)];
        window_.ApplyPreset(preset);
        presetName_ = QString::fromStdString(preset.Name);
    }
    SettingsChanged();
    if ((dialog->PresetsChanged() || chosen) && !presets.Write(TClickList::SettingsPath())) {
        throw ESettingsWriteError(TClickList::SettingsPath());
    }
}

void TPracticeTools::ToggleTrainer() {
    ClickList->Practice.Trainer = !ClickList->Practice.Trainer;
    SettingsChanged();
}

void TPracticeTools::ToggleMutedBars() {
    ClickList->Practice.MutedBars = !ClickList->Practice.MutedBars;
    SettingsChanged();
}

void TPracticeTools::CycleCountIn() {
    // The count wraps through 0..kMaxCountIn, so at kMaxCountIn the next press gives 0, shown as
    // "None".
    ClickList->Practice.CountIn = (ClickList->Practice.CountIn + 1) % (TPracticeSettings::kMaxCountIn + 1);
    SettingsChanged();
}

// The list is read fresh, stepped and written back. When Step yields no index, nothing changes and
// nothing is written. The status name is one-based: index 2 of five presets named Ballad shows
// "3/5 Ballad".
void TPracticeTools::StepPreset(int by) {
    TPresetList presets = TPresetList::Read(TClickList::SettingsPath());
    const std::optional<int> next = presets.Step(by);
    if (!next) return;
    presets.Current = *next;
    const TPreset& preset = presets.Presets[std::size_t(*next)];
    window_.ApplyPreset(preset);
    presetName_ = QStringLiteral("%1/%2 %3")
                      .arg(*next + 1)
                      .arg(presets.Presets.size())
                      .arg(QString::fromStdString(preset.Name));
    SettingsChanged();
    if (!presets.Write(TClickList::SettingsPath())) {
        throw ESettingsWriteError(TClickList::SettingsPath());
    }
}

// Outside the count-in, a run tempo that differs from ClickList->Speed is passed to the window, so
// the shown tempo follows tempo changes the run makes. The clock then notes the tempo, and the
// redraw advances the clock text.
void TPracticeTools::Poll() {
    const TPracticeRun* run = ClickList->PracticeRun();
    if (run != nullptr) {
        const TPracticeStatus status = run->Status();
        if (!status.CountIn && status.Tempo != ClickList->Speed) {
            window_.FollowEngineTempo(status.Tempo);
        }
    }
    clock_.NoteTempo(ClickList->Speed);
    ShowStatus();
}

// The lines are, in order: the preset name, the run's status (only while the window runs and a run
// exists), and the practice clock. The font is refitted only when the text changed, so a 100 ms
// poll with unchanged text does no font work. Empty text hides the label.
void TPracticeTools::ShowStatus() {
    QStringList lines;
    if (!presetName_.isEmpty()) lines << presetName_;
    const TPracticeRun* run = ClickList->PracticeRun();
    if (run != nullptr && window_.Running()) {
        const TPracticeStatus s = run->Status();
        if (s.CountIn) {
            lines << QStringLiteral("Count-in");
        } else if (s.Trainer) {
            lines << QStringLiteral("%1 bpm  step %2/%3").arg(s.Tempo).arg(s.Step).arg(s.Steps);
            // A bar count of 0 or less shows "target" instead of a count.
            lines << (s.BarsToChange > 0 ? QStringLiteral("next in %1 bar%2")
                                               .arg(s.BarsToChange)
                                               .arg(s.BarsToChange == 1 ? "" : "s")
                                         : QStringLiteral("target"));
        }
        // A muted bar is shown only after the count-in.
        if (!s.CountIn && s.Muted) lines << QStringLiteral("silent bar");
    }
    if (ClickList->Practice.ShowClock) {
        lines << QStringLiteral("Practice %1")
                     .arg(QString::fromStdString(TPracticeClock::Format(clock_.Total(platform::Now()))));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    if (status_->text() != text) {
        status_->setText(text);
        FitStatusFont();
    }
    status_->setVisible(!text.isEmpty());
}

// The first size tried is the smaller of a twelfth of the panel height and four fifths of one
// line's share of the label height. It then drops by 2 px until the widest line fits the label
// width, stopping at the 12 floor. For example, a 600 px panel and a 240 px label with 3 lines
// start at min(50, 64) = 50, then try 48, 46 and so on.
void TPracticeTools::FitStatusFont() {
    // As large as the space between the lamps allows: the longest line sets the size.
    QFont font = status_->font();
    const int lines = std::max<qsizetype>(1, status_->text().count(QLatin1Char('\n')) + 1);
    int size = std::max(12, std::min(panel_->height() / 12, status_->height() / lines * 4 / 5));
    for (; size > 12; size -= 2) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString& line : status_->text().split(QLatin1Char('\n'))) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        if (widest <= status_->width()) break;
    }
    font.setPixelSize(size);
    status_->setFont(font);
}

// The filter only watches; it returns the base result, so the panel still handles its own resize.
bool TPracticeTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::Resize) PlaceLabels();
    return QObject::eventFilter(watched, event);
}

// For a 600x500 panel, the status goes to (100,10) at 400x200, and the count-in goes to (150,150)
// at 300x200 with a 150 px font. The count-in's size is set on the copy after status_ took its own
// font, so the status font is unaffected.
void TPracticeTools::PlaceLabels() {
    const int w = panel_->width();
    const int h = panel_->height();
    // Between the lamps in the panel's top corners, above the pendulum bars' tops.
    status_->setGeometry(w / 6, h / 50, w * 2 / 3, h * 2 / 5);
    QFont font = panel_->font();
    font.setBold(true);
    status_->setFont(font);
    FitStatusFont();
    // Large and central: the count is read from across the room.
    countIn_->setGeometry(w / 4, h * 3 / 10, w / 2, h * 2 / 5);
    font.setPixelSize(std::max(24, h * 3 / 10));
    countIn_->setFont(font);
}
