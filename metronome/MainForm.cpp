// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/MainForm.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFont>
#include <QMenu>
#include <QPalette>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <exception>
#include <stdexcept>

#include "engine/MMTimer10_D05.h"
#include "engine/MetronomeCommon.h"
#include "common/CAboutForm.h"
#include "common/Colors.h"
#include "metronome/AnchoredChildren.h"
#include "metronome/ColorSchemes.h"
#include "metronome/IndicatorPainter.h"
#include "metronome/KbdHintForm.h"
#include "metronome/LabelIndicator.h"
#include "metronome/MetronomeApplication.h"
#include "metronome/MonitorNoteClasses.h"
#include "metronome/MonitorNoteForm.h"
#include "metronome/OptionsForm.h"
#include "metronome/PracticeTools.h"
#include "metronome/SyncTools.h"
#include "engine/PracticePresets.h"
#include "metronome/VolumeControl.h"
#include "platform/Clock.h"
#include "ui_MainForm.h"

namespace {

// The pattern controls are told apart by a number: 10 + pattern number for the ten buttons, and
// the subdivision button's number (16, 17, 18) for every shape of its note group. Locking and
// colouring go by these numbers rather than by lists of names.
constexpr const char* kTag = "tag";
constexpr int kDupleTag = 16;
constexpr int kTripleTag = 17;
constexpr int kQuadTag = 18;

int TagOf(const QObject* object) { return object->property(kTag).toInt(); }

bool IsSubdivisionTag(int tag) { return tag == kDupleTag || tag == kTripleTag || tag == kQuadTag; }

// The system's colour for greyed-out text; taken from the application, not the window, so that
// the colour schemes of the window do not change it.
QColor GrayText() { return ColorToQColor(clGrayText); }

// The layout was drawn for a client area of 1016 × 686: the top panel is 149 high, the tempo
// bar's panel 21 wide, the indicator panel has the rest.
constexpr QSize kStepOptionDesign(1016, 149);
constexpr QSize kCommandsDesign(1016, 33);
constexpr QSize kBarAndLedDesign(1016 - 21, 686 - 149);

// Font sizes of the layout are pixels at 96 dpi, which are Qt's logical pixels; point sizes
// would grow with the screen's dpi setting while the positions do not.
QFont BoldFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

QFont CourierNew(int pixels) { return BoldFont(QStringLiteral("Courier New"), pixels); }

void SetTextColor(QWidget* widget, const QColor& text) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
}

void SetPanelColors(QWidget* panel, const QColor& background, const QColor& text) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
}

// The sound toggle's caption size: 24 points as the layout's 96-dpi pixels.
constexpr int kSoundCaptionPixels = 32;

// The font as it is now, with every attribute the widget's own: it no longer follows the
// parent's font.
QFont OwnFont(QFont font) {
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

void SetAllStateColors(TColorButton* button, const QColor& face) {
    for (auto state : {TColorButton::bsDefault, TColorButton::bsDisabled, TColorButton::bsHot,
                       TColorButton::bsNormal, TColorButton::bsPressed}) {
        button->SetStateColor(state, face);
    }
}

// Whether the widget could take the keyboard focus now.
bool CanFocus(const QWidget* widget) { return widget->isVisible() && widget->isEnabled(); }

const char* const kMonitorBeepLegend = " [Shift+F2: Monitor Beep]";

const char* const kBarSpeedHint =
    "Beats per minutes (Alt + B)\r\nUp/PageUp -> slower\r\nDown/PageDown -> faster";

}  // namespace

T_frmMain::T_frmMain(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::T_frmMain>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    ApplyLayoutLook();
    AnchorChildren();

    painter_ = new TIndicatorPainter(this);
    lblLeft1stIndicator = std::make_unique<TLabelIndicator>(ui->lblLeft1st, *painter_);
    lblRight1stIndicator = std::make_unique<TLabelIndicator>(ui->lblRight1st, *painter_);
    lblLeftIndicator = std::make_unique<TLabelIndicator>(ui->lblLeft, *painter_);
    lblRightIndicator = std::make_unique<TLabelIndicator>(ui->lblRight, *painter_);
    lblLeftBarIndicator = std::make_unique<TLabelIndicator>(ui->lblLeftBar, *painter_);
    lblRightBarIndicator = std::make_unique<TLabelIndicator>(ui->lblRightBar, *painter_);
    practice_ = new TPracticeTools(*this, ui->pnlBarAndLED, *painter_);
    sync_ = new TSyncTools(*this, ui->pnlBarAndLED);

    BuildCommands();
    BuildContextMenu();
    frmAbout = new TCAboutForm(this);
    frmAbout->setUseVersionInfoFromFile(true);
    frmAbout->setAppendix(
        {QStringLiteral("このプログラムは Qt 6 (GNU LGPL v3) を使用しています。"),
         QStringLiteral("音声の出力と読み込みに PulseAudio (libpulse)、SDL2、libsndfile、"
                        "libsamplerate を使用しています。")});
    connect(ui->btnStart, &QPushButton::clicked, this, &T_frmMain::btnStartClick);
    connect(ui->btnToggleSilent, &QPushButton::clicked, this, &T_frmMain::btnToggleSilentClick);
    connect(ui->shpOffButton1, &TShapeWidget::MouseReleased, this,
            &T_frmMain::shpOffButton2MouseUp);
    connect(ui->shpOffButton2, &TShapeWidget::MouseReleased, this,
            &T_frmMain::shpOffButton2MouseUp);
    connect(ui->barSpeed, &QSlider::valueChanged, this, &T_frmMain::barSpeedChange);
    connect(ui->edtSpeed, &QLineEdit::editingFinished, this, [this] {
        // A closing window loses the focus too; no error box for a text nobody will use.
        if (isVisible()) edtSpeedPropertiesEditValueChanged();
    });

    FormCreate();
}

T_frmMain::~T_frmMain() {
    // The base class destructor still closes the window, which takes the focus from the tempo
    // edit; its handlers must not run on a window that is half gone.
    disconnect(ui->edtSpeed, nullptr, this, nullptr);
    disconnect(ui->barSpeed, nullptr, this, nullptr);
    tmrClick.reset();
    // The engine keeps pointers to the indicators of the last start, which go with this window.
    if (ClickList != nullptr && CycleUsesIndicators()) ClickList->ClearCycle();
}

void T_frmMain::BuildCommands() {
    const struct {
        QAction* action;
        void (T_frmMain::*handler)();
    } commands[] = {
        {ui->acnWaveFileSound, &T_frmMain::acnWaveFileSoundExecute},
        {ui->acnHardwareBeep, &T_frmMain::acnHardwareBeepExecute},
        {ui->acnSoundOptions, &T_frmMain::acnSoundOptionsExecute},
        {ui->acnVolumeControl, &T_frmMain::acnVolumeControlExecute},
        {ui->acnMonitorBeep, &T_frmMain::acnMonitorBeepExecute},
        {ui->acnHeavyContrastColor, &T_frmMain::acnHeavyContrastColorExecute},
        {ui->acnSystemDefaultColor, &T_frmMain::acnSystemDefaultColorExecute},
        {ui->acnStartStop, &T_frmMain::acnStartStopExecute},
        {ui->acnSoundOnOff, &T_frmMain::acnSoundOnOffExecute},
        {ui->acnSaveStepOptions, &T_frmMain::acnSaveStepOptionsExecute},
        {ui->acnLoadStepOptions, &T_frmMain::acnLoadStepOptionsExecute},
        {ui->acnHint, &T_frmMain::acnHintExecute},
        {ui->acnAbout, &T_frmMain::acnAboutExecute},
        {ui->acnExit, &T_frmMain::acnExitExecute},
    };
    for (const auto& command : commands) {
        // A command that fails ends with its error box, here, rather than unwinding through the
        // menu or shortcut code that ran it.
        connect(command.action, &QAction::triggered, this, [this, handler = command.handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& error) {
                TMetronomeApplication::ShowException(error.what());
            }
        });
    }
    grpSoundKind = new QActionGroup(this);
    grpSoundKind->addAction(ui->acnWaveFileSound);
    grpSoundKind->addAction(ui->acnHardwareBeep);
    grpColorScheme = new QActionGroup(this);
    grpColorScheme->addAction(ui->acnHeavyContrastColor);
    grpColorScheme->addAction(ui->acnSystemDefaultColor);
}

void T_frmMain::BuildContextMenu() {
    ppmContextMenu = new QMenu(this);
    ppmContextMenu->setObjectName(QStringLiteral("ppmContextMenu"));
    QMenu* sound = ppmContextMenu->addMenu(QStringLiteral("&Sound..."));
    sound->setObjectName(QStringLiteral("mniSoundSubMenu"));
    sound->addAction(ui->acnWaveFileSound);
    sound->addAction(ui->acnHardwareBeep);
    sound->addSeparator();
    sound->addAction(ui->acnSoundOptions);
    sound->addAction(ui->acnVolumeControl);
    sound->addSeparator();
    sound->addAction(ui->acnMonitorBeep);
    ppmContextMenu->addSeparator();
    QMenu* color = ppmContextMenu->addMenu(QStringLiteral("C&olor..."));
    color->setObjectName(QStringLiteral("mniColorSubMenu"));
    color->addAction(ui->acnHeavyContrastColor);
    color->addAction(ui->acnSystemDefaultColor);
    ppmContextMenu->addSeparator();
    ppmContextMenu->addAction(ui->acnStartStop);
    ppmContextMenu->addAction(ui->acnSoundOnOff);
    ppmContextMenu->addSeparator();
    ppmContextMenu->addMenu(practice_->BuildMenu(ppmContextMenu));
    ppmContextMenu->addMenu(sync_->BuildMenu(ppmContextMenu));
    ppmContextMenu->addSeparator();
    ppmContextMenu->addAction(ui->acnSaveStepOptions);
    ppmContextMenu->addAction(ui->acnLoadStepOptions);
    ppmContextMenu->addSeparator();
    ppmContextMenu->addAction(ui->acnHint);
    ppmContextMenu->addAction(ui->acnAbout);
    ppmContextMenu->addSeparator();
    ppmContextMenu->addAction(ui->acnExit);
}

void T_frmMain::contextMenuEvent(QContextMenuEvent* event) {
    // Anywhere on the window, by the right mouse button or the keyboard's menu key.
    ppmContextMenu->popup(event->globalPos());
    event->accept();
}

void T_frmMain::FormCreate() {
    // Whether the tone tool is there is decided once, now.
    ui->acnMonitorBeep->setEnabled(BeepToolExists());
    if (ui->acnMonitorBeep->isEnabled()) {
        ui->lblFnKeyLegend2->setText(ui->lblFnKeyLegend2->text() +
                                     QString::fromLatin1(kMonitorBeepLegend));
    }
    tmrClick = std::make_unique<TMMTimer10>();
    // A new timer starts at once; the metronome starts stopped.
    tmrClick->SetEnabled(false);
    tmrClick->SetResolution(20);
    tmrClick->OnTimer = [this](TMMTimer10* timer) {
        // With a shared session the timer wakes shortly before each click and waits for the
        // click's beat as the session has it now, which a peer's tempo change may have moved.
        if (sync_->Active()) {
            if (const auto due = sync_->Postponed(platform::CurrentMoment(),
                                                  ClickList->BeatsToNextClick(),
                                                  ClickList->BeatsPerBar())) {
                timer->ContinueWith({*due - platform::CurrentMoment(), 1});
                return;
            }
        }
        tmrClickTimer();
        // A practice run changes the period at a bar line or after the count-in; a shared
        // session puts every next click on its beat grid. The timer goes on from this click's
        // moment with the new period.
        const auto period = ClickList->TakeNextPeriod();
        if (sync_->Active()) {
            timer->ContinueWith(sync_->PeriodToNext(platform::CurrentMoment(),
                                                    ClickList->BeatsToNextClick(),
                                                    ClickList->BeatsPerBar()));
        } else if (period) {
            timer->ContinueWith(*period);
        }
    };
    move(0, 0);
    StepButtons = {ui->rdbStep2, ui->rdbStep3, ui->rdbStep4,  ui->rdbStep5, ui->rdbStep6,
                   ui->rdbStep7, ui->rdbDuple, ui->rdbTriple, ui->rdbQuad,  ui->rdbNone};
    for (std::size_t i = 0; i < StepButtons.size(); ++i) {
        QRadioButton* button = StepButtons[i];
        button->setProperty(kTag, 10 + int(i));
        // toggled rather than clicked: a button checked by code must act as one clicked, and a
        // click on the button already checked has nothing to change.
        connect(button, &QRadioButton::toggled, this, [this, button](bool checked) {
            if (checked) rdbStepClick(button);
        });
    }
    const struct {
        const char* prefix;
        int tag;
        void (T_frmMain::*handler)(Qt::MouseButton, QPoint);
    } groups[] = {{"shpDuple", kDupleTag, &T_frmMain::shpDupleMouseUp},
                  {"shpTriple", kTripleTag, &T_frmMain::shpTripleMouseUp},
                  {"shpQuad", kQuadTag, &T_frmMain::shpQuadMouseUp}};
    for (TShapeWidget* shape : ui->pnlStepOption->findChildren<TShapeWidget*>()) {
        for (const auto& group : groups) {
            if (shape->objectName().startsWith(QLatin1String(group.prefix))) {
                shape->setProperty(kTag, group.tag);
                connect(shape, &TShapeWidget::MouseReleased, this, group.handler);
            }
        }
    }
    SelectStepButton(ClickList->Pattern);
    ui->edtSpeed->setText(QString::number(ClickList->Speed));
    UpdateSoundButtonCaption();
    // The menu's bullets follow the engine's sound kind.
    ExecuteEngineSoundKind();
    ApplySavedColorScheme();
    ui->barSpeed->setToolTip(QString::fromLatin1(kBarSpeedHint));
    frmKbdHint = new T_frmKbdHint(this);
    // The tips window is read while the metronome is driven: the window's commands answer their
    // keys there too. Each action stays one shortcut, so a key never runs its command twice,
    // and a modal dialog, the active window then, keeps its keys to itself.
    frmKbdHint->addActions(actions());
}

void T_frmMain::ApplyLayoutLook() {
    // What no colour scheme changes; the scheme applied at creation paints the rest.
    const QColor black = ColorToQColor(clBlack);
    const QColor lime = ColorToQColor(clLime);
    setFont(CourierNew(48));
    SetPanelColors(this, black, lime);

    ui->pnlCommands->setFont(CourierNew(13));
    ui->lblJumpToEdit->setFont(CourierNew(16));
    ui->lblJumpToBar->setFont(CourierNew(16));
    SetTextColor(ui->lblJumpToEdit, lime);
    SetTextColor(ui->lblJumpToBar, lime);
    // A right click on the edit opens the window's menu, not the edit's own.
    ui->edtSpeed->setContextMenuPolicy(Qt::NoContextMenu);

    ui->btnStart->setFont(CourierNew(48));
    ui->btnToggleSilent->setFont(CourierNew(32));

    ui->pnlBarAndLED->setFont(CourierNew(120));
    // A round dot about the size the lamps were drawn for; the lamp label shrinks the glyph
    // should the font that supplies it draw it larger.
    const QFont lamp = BoldFont(QStringLiteral("DejaVu Sans"), 160);
    for (QWidget* label : {ui->lblLeft, ui->lblRight, ui->lblLeft1st, ui->lblRight1st}) {
        label->setFont(lamp);
    }
    for (QWidget* bar : {ui->lblLeftBar, ui->lblRightBar}) bar->setFont(CourierNew(480));
}

void T_frmMain::AnchorChildren() {
    // The helpers belong to their panels.
    auto* step = new TAnchoredChildren(ui->pnlStepOption, kStepOptionDesign);
    step->Anchor(ui->pnlCommands, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    auto* commands = new TAnchoredChildren(ui->pnlCommands, kCommandsDesign);
    commands->Anchor(ui->lblFnKeyLegend1, Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge);
    commands->Anchor(ui->lblFnKeyLegend2, Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge);

    auto* led = new TAnchoredChildren(ui->pnlBarAndLED, kBarAndLedDesign);
    led->Anchor(ui->lblLeft, Qt::TopEdge | Qt::LeftEdge);
    led->Anchor(ui->lblLeft1st, Qt::TopEdge | Qt::LeftEdge);
    led->Anchor(ui->lblRight, Qt::TopEdge | Qt::RightEdge);
    led->Anchor(ui->lblRight1st, Qt::TopEdge | Qt::RightEdge);
    led->Anchor(ui->lblLeftBar, Qt::LeftEdge | Qt::BottomEdge);
    led->Anchor(ui->lblRightBar, Qt::RightEdge | Qt::BottomEdge);
    led->Anchor(ui->shpOffButton1, Qt::RightEdge | Qt::BottomEdge);
    led->Anchor(ui->shpOffButton2, Qt::RightEdge | Qt::BottomEdge);
}

std::vector<const TLabelIndicator*> T_frmMain::Indicators() const {
    return {lblLeft1stIndicator.get(), lblRight1stIndicator.get(), lblLeftIndicator.get(),
            lblRightIndicator.get(),   lblLeftBarIndicator.get(),  lblRightBarIndicator.get()};
}

void T_frmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show sets up the tempo; showing again after a minimise keeps what the user
    // has typed.
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        FormShow();
    }
}

void T_frmMain::FormShow() {
    // The edit holds the stored tempo; the bar takes it, and the engine and the timer follow
    // the bar (a stored tempo outside the bar's range comes back clamped).
    edtSpeedPropertiesEditValueChanged();
    // The bar may already stand at the stored tempo and then reports no change.
    ApplyEngineInterval();
    // Only now, with the stored tempo in place, may a shared session be joined: setting up the
    // tempo is no change a user made, and must not pull the session to it.
    sync_->Begin();
    // The window is not active yet; the edit gets the focus when it is.
    if (ui->edtSpeed->isEnabled()) ui->edtSpeed->setFocus();
}

void T_frmMain::SelectStepButton(int index) {
    if (index >= 0 && index < int(StepButtons.size())) {
        StepButtons[std::size_t(index)]->setChecked(true);
    } else {
        // Clicks like "None", but the engine keeps the stored value; only the timer is brought
        // in line with it.
        const QSignalBlocker quiet(ui->rdbNone);
        ui->rdbNone->setChecked(true);
        ApplyEngineInterval();
    }
    UpdateStepHighlight();
    QCoreApplication::processEvents();
}

void T_frmMain::UpdateStepHighlight() {
    const QPalette panel = ui->pnlStepOption->palette();
    const QColor background = panel.color(QPalette::Window);
    const QColor text = panel.color(QPalette::WindowText);
    for (QRadioButton* button : StepButtons) {
        const int tag = TagOf(button);
        if (IsSubdivisionTag(tag)) {
            // The note group shows the choice; the one-letter caption stays invisible.
            SetTextColor(button, background);
            if (button->isChecked()) {
                ColorNoteShapes(tag, ColorToQColor(clRed), ColorToQColor(clRed));
            } else {
                ColorNoteShapes(tag, text, text);
            }
        } else if (button->isChecked()) {
            SetTextColor(button, ColorToQColor(clRed));
        } else {
            // An empty palette inherits every role again, so the caption follows the panel's
            // colours when a colour scheme changes them.
            button->setPalette(QPalette());
        }
    }
}

void T_frmMain::ColorNoteShapes(int tag, const QColor& fill, const QColor& outline) {
    const bool running = tmrClick->Enabled();
    for (TShapeWidget* shape : findChildren<TShapeWidget*>()) {
        if (TagOf(shape) != tag) continue;
        shape->SetBrushColor(running ? GrayText() : fill);
        shape->SetPenColor(running ? GrayText() : outline);
    }
}

void T_frmMain::EnableStepControls(bool value) {
    for (QWidget* control : findChildren<QWidget*>()) {
        if (TagOf(control) / 10 == 1) control->setEnabled(value);
    }
}

void T_frmMain::rdbStepClick(QRadioButton* sender) {
    ClickList->Pattern = std::uint8_t(TagOf(sender) % 10);
    // The cycle is built at the next start (the buttons are locked while running); the interval
    // is ready now.
    ApplyEngineInterval();
    UpdateStepHighlight();
    // The new colours show at once, even when more work follows in the same event.
    QCoreApplication::processEvents();
}

void T_frmMain::shpDupleMouseUp(Qt::MouseButton, QPoint globalPos) {
    NoteGroupMouseUp(kDupleTag, ui->rdbDuple, globalPos);
}

void T_frmMain::shpTripleMouseUp(Qt::MouseButton, QPoint globalPos) {
    NoteGroupMouseUp(kTripleTag, ui->rdbTriple, globalPos);
}

void T_frmMain::shpQuadMouseUp(Qt::MouseButton, QPoint globalPos) {
    NoteGroupMouseUp(kQuadTag, ui->rdbQuad, globalPos);
}

void T_frmMain::NoteGroupMouseUp(int tag, QRadioButton* button, QPoint globalPos) {
    // Any mouse button counts; the press may have been on another shape of the same group.
    for (const TShapeWidget* shape : findChildren<TShapeWidget*>()) {
        if (TagOf(shape) == tag && shape->rect().contains(shape->mapFromGlobal(globalPos))) {
            button->setChecked(true);
            UpdateStepHighlight();
            return;
        }
    }
}

void T_frmMain::barSpeedChange(int position) {
    ui->edtSpeed->setText(QString::number(position));
    ClickList->Speed = position;
    sync_->LocalTempo(position);
    // A running timer restarts with the new period; the cycle goes on where it was.
    ApplyEngineInterval();
}

void T_frmMain::edtSpeedPropertiesEditValueChanged() {
    const QString text = ui->edtSpeed->text();
    bool whole = false;
    const int value = text.toInt(&whole);
    if (!whole) {
        throw std::runtime_error(
            QStringLiteral("'%1' は整数ではありません").arg(text).toUtf8().toStdString());
    }
    // The bar clamps to 1..208; a changed position comes back through barSpeedChange.
    ui->barSpeed->setValue(value);
    // The bar did not move (same position, or clamped to where it already was): the edit still
    // shows what it should, as the edit holds 1..208 only.
    const QString position = QString::number(ui->barSpeed->value());
    if (ui->edtSpeed->text() != position) ui->edtSpeed->setText(position);
}

namespace {
std::uint32_t RoundedMs(const platform::ExactPeriod& period) {
    const std::int64_t denominatorMs = period.denominator * platform::kNsPerMs;
    return std::uint32_t((period.numeratorNs + denominatorMs / 2) / denominatorMs);
}
}  // namespace

void T_frmMain::ApplyEngineInterval() {
    // A shared session's tempo reaches the clicks through the session, at the next click: a
    // restart would put them off its beat.
    if (tmrClick->Enabled() && sync_->Active()) return;
    if (tmrClick->Enabled() && ClickList->PracticeRun() != nullptr) {
        // The run knows whether a count-in beat or a bar's click comes next; the timer is
        // stopped while the run takes the tempo, then restarts with the run's period.
        tmrClick->SetEnabled(false);
        const platform::ExactPeriod period = ClickList->SetPracticeTempo();
        tmrClick->SetInterval(RoundedMs(period));
        tmrClick->SetExactPeriod(period);
        tmrClick->SetEnabled(true);
        return;
    }
    // The exact period goes with the interval, so that the timer keeps the tempo's own grid.
    tmrClick->SetInterval(std::uint32_t(ClickList->GetInterval()));
    tmrClick->SetExactPeriod(ClickList->GetExactPeriod());
}

void T_frmMain::closeEvent(QCloseEvent* event) {
    // Closing is never refused; the timer only has to be off before the window goes.
    if (tmrClick->Enabled()) {
        tmrClick->SetEnabled(false);
        ClickList->EndPractice();
        try {
            practice_->Stopped();
        } catch (const std::exception& error) {
            TMetronomeApplication::ShowException(error.what());
        }
    }
    QWidget::closeEvent(event);
}

void T_frmMain::acnStartStopExecute() {
    if (tmrClick->Enabled()) {
        // The indicators lit now stay lit until the next start.
        tmrClick->SetEnabled(false);
        ClickList->EndPractice();
        EnableStepControls(true);
        ui->btnStart->setText(QStringLiteral("&Start"));
        ui->acnSoundOptions->setEnabled(true);
        ui->acnLoadStepOptions->setEnabled(true);
        FocusTempoEdit();
        UpdateStepHighlight();
        sync_->RunningChanged(false);
        // Last: logging the run may fail with its error box, the metronome stopped all the same.
        practice_->Stopped();
    } else {
        practice_->BeforeStart();
        const std::int32_t interval = ClickList->BuildCycle(
            lblLeft1stIndicator.get(), lblRight1stIndicator.get(), lblLeftIndicator.get(),
            lblRightIndicator.get(), lblLeftBarIndicator.get(), lblRightBarIndicator.get());
        // The cycle does not change while it runs, so neither may the pattern, nor the sound
        // settings the clicks read.
        EnableStepControls(false);
        for (int tag : {kDupleTag, kTripleTag, kQuadTag}) {
            ColorNoteShapes(tag, GrayText(), GrayText());
        }
        ui->acnSoundOptions->setEnabled(false);
        ui->acnLoadStepOptions->setEnabled(false);
        ui->btnStart->setText(QStringLiteral("&Stop"));
        tmrClick->SetInterval(std::uint32_t(interval));
        tmrClick->SetExactPeriod(ClickList->GetExactPeriod());
        ClickList->BeginPractice(practice_->CountInLamp());
        if (sync_->Active()) {
            // The first click is the timer's, on the session's next bar line as heard.
            const platform::Moment first =
                sync_->StartMoment(platform::Now(), ClickList->BeatsPerBar());
            const platform::ExactPeriod period = tmrClick->EffectivePeriod();
            tmrClick->SetOrigin(first - period.numeratorNs / period.denominator);
        } else {
            // The first click now, here; the timer counts its periods from the moment this
            // click was meant for, so the second click comes exactly one period after it.
            const platform::Moment origin = platform::Now();
            {
                platform::ScopedMoment pinned(origin);
                tmrClickTimer();
            }
            // A count-in beat is longer than a subdivided bar's click.
            if (const auto period = ClickList->TakeNextPeriod()) {
                tmrClick->SetInterval(RoundedMs(*period));
                tmrClick->SetExactPeriod(*period);
            }
            tmrClick->SetOrigin(origin);
        }
        tmrClick->SetEnabled(true);
        sync_->RunningChanged(true);
        practice_->Started();
    }
    FocusTempoEdit();
}

void T_frmMain::acnSoundOnOffExecute() {
    // The timer thread reads the flag at the next click.
    ClickList->Silent = !ClickList->Silent;
    UpdateSoundButtonCaption();
    FocusTempoEdit();
}

void T_frmMain::UpdateSoundButtonCaption() {
    ui->btnToggleSilent->setText(ClickList->Silent ? QStringLiteral("Sound &On")
                                                   : QStringLiteral("Sound &Off"));
}

void T_frmMain::ExecuteEngineSoundKind() {
    (ClickList->SystemBeep ? ui->acnHardwareBeep : ui->acnWaveFileSound)->trigger();
}

void T_frmMain::acnWaveFileSoundExecute() {
    ClickList->SystemBeep = false;
    ui->acnWaveFileSound->setChecked(true);
}

void T_frmMain::acnHardwareBeepExecute() {
    ClickList->SystemBeep = true;
    ui->acnHardwareBeep->setChecked(true);
}

void T_frmMain::acnSoundOptionsExecute() {
    // Released however the dialog ends, also when showing it fails.
    const auto dialog = std::make_unique<T_frmOptions>(this);
    dialog->exec();
    // The dialog may have changed the engine's sound settings; the button and the bullets
    // follow them.
    UpdateSoundButtonCaption();
    ExecuteEngineSoundKind();
}

void T_frmMain::acnVolumeControlExecute() {
    // No mixer on this desktop: nothing to show, nothing to report.
    StartVolumeControl();
}

void T_frmMain::acnMonitorBeepExecute() {
    // The tuning tone and the clicks never sound together.
    if (tmrClick->Enabled()) acnStartStopExecute();
    // Released however it ends; its end stops the tone.
    const auto window = std::make_unique<T_frmMonitorNote>(this);
    window->exec();
}

void T_frmMain::acnSaveStepOptionsExecute() {
    // One replacement of the file; a refused key ends the command with its error box.
    ClickList->SaveAsDefaults(ui->acnSystemDefaultColor->isChecked());
}

void T_frmMain::acnLoadStepOptionsExecute() {
    ClickList->LoadStepSettings();
    SelectStepButton(ClickList->Pattern);
    ui->barSpeed->setValue(ClickList->Speed);
    // A stored tempo outside 1..208, or one the bar already stood at, does not move the bar;
    // the engine and the timer must still click what the bar and the edit show.
    if (ClickList->Speed != ui->barSpeed->value()) barSpeedChange(ui->barSpeed->value());
    UpdateSoundButtonCaption();
    ApplySavedColorScheme();
    // Plays both wave files, so the musician hears what was loaded.
    ClickList->LoadSoundSettings();
    ExecuteEngineSoundKind();
    ClickList->LoadPracticeSettings();
    practice_->SettingsChanged();
    ClickList->LoadSyncSettings();
    sync_->SettingsChanged();
}

void T_frmMain::ToggleRunning() { acnStartStopExecute(); }

bool T_frmMain::Running() const { return tmrClick != nullptr && tmrClick->Enabled(); }

void T_frmMain::SetTempoFromUser(int bpm) {
    ui->barSpeed->setValue(bpm);
    // The bar clamps; the edit shows where it stands even when it did not move.
    if (ui->edtSpeed->text() != QString::number(ui->barSpeed->value())) {
        ui->edtSpeed->setText(QString::number(ui->barSpeed->value()));
    }
}

void T_frmMain::FollowEngineTempo(int bpm) {
    ShowTempo(bpm);
    sync_->LocalTempo(bpm);
}

void T_frmMain::ShowTempo(int bpm) {
    const QSignalBlocker quiet(ui->barSpeed);
    ui->barSpeed->setValue(bpm);
    ui->edtSpeed->setText(QString::number(bpm));
    ClickList->Speed = bpm;
    tmrClick->AdoptPeriod(std::uint32_t(ClickList->GetInterval()), ClickList->GetExactPeriod());
}

void T_frmMain::ApplyPreset(const TPreset& preset) {
    if (Running()) acnStartStopExecute();
    ClickList->SystemBeep = preset.SystemBeep;
    ClickList->HighWave = preset.HighWave;
    ClickList->LowWave = preset.LowWave;
    ClickList->HighFreq = preset.HighFreq;
    ClickList->LowFreq = preset.LowFreq;
    ClickList->Practice = preset.Practice;
    ExecuteEngineSoundKind();
    SelectStepButton(preset.Pattern);
    SetTempoFromUser(preset.Speed);
    practice_->SettingsChanged();
}

TPreset T_frmMain::CapturePreset(const TPracticeSettings& practice, const std::string& name) const {
    TPreset preset;
    preset.Name = name;
    preset.Pattern = ClickList->Pattern;
    preset.Speed = ClickList->Speed;
    preset.SystemBeep = ClickList->SystemBeep;
    preset.HighWave = ClickList->HighWave;
    preset.LowWave = ClickList->LowWave;
    preset.HighFreq = ClickList->HighFreq;
    preset.LowFreq = ClickList->LowFreq;
    preset.Practice = practice;
    return preset;
}

void T_frmMain::acnHintExecute() {
    if (frmKbdHint->isVisible()) {
        frmKbdHint->raise();
        frmKbdHint->activateWindow();
    } else {
        frmKbdHint->show();
    }
}

void T_frmMain::acnAboutExecute() { frmAbout->Execute(); }

void T_frmMain::btnToggleSilentClick() { ui->acnSoundOnOff->trigger(); }

void T_frmMain::ApplySavedColorScheme() {
    (ClickList->ReadUseSystemColors() ? ui->acnSystemDefaultColor : ui->acnHeavyContrastColor)
        ->trigger();
}

void T_frmMain::acnHeavyContrastColorExecute() {
    ApplyColorScheme(kHeavyContrastScheme, ui->acnHeavyContrastColor);
}

void T_frmMain::acnSystemDefaultColorExecute() {
    ApplyColorScheme(kSystemDefaultScheme, ui->acnSystemDefaultColor);
}

void T_frmMain::ApplyColorScheme(const TColorScheme& scheme, QAction* own) {
    const QColor panelText = ColorToQColor(scheme.PanelFontColor);
    SetPanelColors(ui->pnlStepOption, ColorToQColor(scheme.PanelColor), panelText);
    // The key legend takes the top panel's colours, keeping its own font.
    const QPalette panel = ui->pnlStepOption->palette();
    SetPanelColors(ui->pnlCommands, panel.color(QPalette::Window),
                   panel.color(QPalette::WindowText));
    UpdateStepHighlight();

    if (scheme.StartParentFont) {
        // The panel's font as it is: a styled button reset to an empty font would take the
        // application's instead, and the panel's font never changes afterwards.
        ui->btnStart->setFont(OwnFont(ui->pnlStepOption->font()));
        ui->btnStart->SetFontColor(panelText);
    } else {
        ui->btnStart->setFont(OwnFont(ui->btnStart->font()));
        ui->btnStart->SetFontColor(ColorToQColor(scheme.StartFontColor));
    }
    SetAllStateColors(ui->btnStart, ColorToQColor(scheme.StartFace));

    ui->shpNote1->SetBrushColor(ColorToQColor(scheme.NoteSymbol));
    ui->shpNote2->SetBrushColor(ColorToQColor(scheme.NoteSymbol));

    SetAllStateColors(ui->btnToggleSilent, ColorToQColor(scheme.SoundFace));
    // The toggle takes the panel's face once, not for good: it stays at its own size.
    QFont sound = OwnFont(scheme.SoundParentFont ? ui->pnlStepOption->font()
                                                 : ui->btnToggleSilent->font());
    sound.setPixelSize(kSoundCaptionPixels);
    ui->btnToggleSilent->setFont(sound);
    ui->btnToggleSilent->SetFontColor(scheme.SoundParentFont ? panelText
                                                             : ColorToQColor(scheme.SoundFontColor));

    // The edit writes in the panel's font, colour included.
    QPalette edit = ui->edtSpeed->palette();
    edit.setColor(QPalette::Base, ColorToQColor(scheme.EditColor));
    edit.setColor(QPalette::Text, panelText);
    ui->edtSpeed->setPalette(edit);

    SetPanelColors(ui->pnlGauge, ColorToQColor(scheme.GaugeColor),
                   ui->pnlGauge->palette().color(QPalette::WindowText));
    SetPanelColors(ui->pnlBarAndLED, ColorToQColor(scheme.LedPanelColor),
                   ColorToQColor(scheme.LedPanelFontColor));
    SetTextColor(ui->lblLeft, ColorToQColor(scheme.LampColor));
    SetTextColor(ui->lblRight, ColorToQColor(scheme.LampColor));
    SetTextColor(ui->lblLeft1st, ColorToQColor(scheme.AccentLampColor));
    SetTextColor(ui->lblRight1st, ColorToQColor(scheme.AccentLampColor));
    SetTextColor(ui->lblLeftBar, ColorToQColor(scheme.BarColor));
    SetTextColor(ui->lblRightBar, ColorToQColor(scheme.BarColor));

    // The focus ends on the tempo edit, passing the bar; a window not yet shown gets none.
    try {
        if (CanFocus(ui->barSpeed)) ui->barSpeed->setFocus();
        if (CanFocus(ui->edtSpeed)) ui->edtSpeed->setFocus();
    } catch (const std::exception&) {
        // Focusing is a courtesy; the colours matter more.
    }

    ui->shpOffButton1->SetBrushColor(ColorToQColor(scheme.OffRingBrush));
    ui->shpOffButton1->SetPenColor(ColorToQColor(scheme.OffRingPen));
    ui->shpOffButton2->SetBrushColor(ColorToQColor(scheme.OffBarBrush));
    ui->shpOffButton2->SetPenColor(ColorToQColor(scheme.OffBarPen));

    own->setChecked(true);
    // Painted now, not after whatever work follows in the same event.
    QCoreApplication::processEvents();
}

bool T_frmMain::event(QEvent* event) {
    // The desktop's colours changed (a window, as this one, is told): the system scheme takes
    // them up. Later, not inside the palette change, which is still being handed to every widget.
    if (event->type() == QEvent::ApplicationPaletteChange &&
        ui->acnSystemDefaultColor->isChecked()) {
        QTimer::singleShot(0, this, [this] {
            if (ui->acnSystemDefaultColor->isChecked()) ui->acnSystemDefaultColor->trigger();
        });
    }
    return QWidget::event(event);
}

void T_frmMain::acnExitExecute() { close(); }

void T_frmMain::btnStartClick() { ui->acnStartStop->trigger(); }

void T_frmMain::shpOffButton2MouseUp(Qt::MouseButton button, QPoint globalPos) {
    if (button != Qt::LeftButton) return;
    // The press may have been on the other shape of the symbol; a release over either counts.
    for (const QWidget* shape : {ui->shpOffButton1, ui->shpOffButton2}) {
        if (shape->rect().contains(shape->mapFromGlobal(globalPos))) {
            ui->acnExit->trigger();
            return;
        }
    }
}

void T_frmMain::tmrClickTimer() { ClickList->Tick(); }

void T_frmMain::FocusTempoEdit() {
    if (ui->edtSpeed->isVisible() && ui->edtSpeed->isEnabled() && isActiveWindow()) {
        ui->edtSpeed->setFocus();
    }
}

bool T_frmMain::CycleUsesIndicators() const {
    const std::vector<const TLabelIndicator*> ours = Indicators();
    for (int i = 0; i < ClickList->Count(); ++i) {
        const TClickItem* item = ClickList->ItemAt(i);
        for (const TLabelIndicator* indicator : ours) {
            if (item->Indicator1 == indicator || item->Indicator2 == indicator) return true;
        }
    }
    return false;
}
