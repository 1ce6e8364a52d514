// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/MonitorNoteForm.h"

#include <QFont>
#include <QKeyEvent>
#include <QRadioButton>
#include <chrono>
#include <string>

#include "metronome/MonitorNoteClasses.h"
#include "metronome/SpinButton.h"
#include "platform/Kernel.h"
#include "ui_MonitorNoteForm.h"

namespace {

// The tone tool sounds this many ms: as long as it may, until the window stops it.
constexpr const char* kEndlessMs = "2147483647";
// Asked to end, the tone tool fades its tone out and exits once that has been heard, a little
// over its output latency (200 ms) later. A tool still there long after that is stuck, and
// killed; until then the window goes on, and a new note starts without waiting for it.
constexpr std::chrono::milliseconds kToneEndGrace{1000};

bool IsEnterKey(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

T_frmMonitorNote::T_frmMonitorNote(QWidget* owner)
    : QDialog(owner), ui(std::make_unique<Ui::T_frmMonitorNote>()) {
    ui->setupUi(this);
    // A fixed dialog frame: a title and a close box, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(32);
    font.setBold(true);
    setFont(font);
    // No default button, not even the one a dialog makes of its first button: Enter presses
    // only the button that has the focus (see eventFilter).
    for (QPushButton* button : {ui->btnBeep, ui->btnStop, ui->btnExit}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(ui->btnBeep, &QPushButton::clicked, this, &T_frmMonitorNote::btnStartBeepClick);
    connect(ui->btnStop, &QPushButton::clicked, this, &T_frmMonitorNote::btnStopBeepClick);
    connect(ui->btnExit, &QPushButton::clicked, this, &T_frmMonitorNote::btnExitClick);
    for (QRadioButton* radio : {ui->rdbBaseFreqIs440, ui->rdbBaseFreqIs442}) {
        connect(radio, &QRadioButton::toggled, this, [this, radio](bool checked) {
            if (checked) rdbBaseAFreqClick(radio);
        });
    }
    // The window sees every key first, whichever control has the focus.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    ui->btnChangeNote->installEventFilter(this);
    FormCreate();
}

T_frmMonitorNote::~T_frmMonitorNote() { StopBeep(); }

void T_frmMonitorNote::FormCreate() {
    connect(ui->btnChangeNote, &TSpinButton::ButtonClick, this,
            &T_frmMonitorNote::btnChangeNoteButtonClick);
    TMonitorNote* previous = nullptr;
    std::array<TMonitorNote*, 12> notes{};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        notes[i] = new TMonitorNote(this, MonitorNoteFrequencies[i],
                                    QString::fromLatin1(MonitorNoteNames[i]));
        if (previous != nullptr) notes[i]->SetLowerNote(previous);
        previous = notes[i];
    }
    // A ring: stepping never leaves the octave.
    notes.front()->SetLowerNote(notes.back());
    FCurrentNote = notes[9];
    ShowCurrentNote();
}

void T_frmMonitorNote::StartBeep(std::uint32_t frequency) {
    if (FBeeping) StopBeep();
    // The tool's path and the numbers go to it as they are: no shell, no quoting. The tone
    // runs in the directory the metronome runs in, "/" included.
    FBeeping = tone_.Start({GetBeepToolPath(), std::to_string(frequency), kEndlessMs},
                           platform::GetCurrentDirectory());
}

void T_frmMonitorNote::StopBeep() {
    if (!FBeeping) return;
    // SIGTERM, not SIGKILL: killed mid-waveform, the tone would end with a pop.
    tone_.Stop(kToneEndGrace);
    FBeeping = false;
}

void T_frmMonitorNote::ShowCurrentNote() {
    ui->lblNote->setText(FCurrentNote->NoteName());
    // A sounding tone follows the change; a silent window stays silent.
    if (FBeeping) {
        StopBeep();
        StartBeep(std::uint32_t(FCurrentNote->GetTunedFreq()));
    }
}

void T_frmMonitorNote::NoteUp() {
    FCurrentNote = FCurrentNote->HigherNote();
    ShowCurrentNote();
}

void T_frmMonitorNote::NoteDown() {
    FCurrentNote = FCurrentNote->LowerNote();
    ShowCurrentNote();
}

void T_frmMonitorNote::StepNote(bool up) {
    if (up) {
        NoteUp();
    } else {
        NoteDown();
    }
}

void T_frmMonitorNote::btnStartBeepClick() {
    StartBeep(std::uint32_t(FCurrentNote->GetTunedFreq()));
}

void T_frmMonitorNote::btnStopBeepClick() { StopBeep(); }

void T_frmMonitorNote::btnExitClick() { close(); }

void T_frmMonitorNote::rdbBaseAFreqClick(QRadioButton* sender) {
    const int tag = sender->property("tag").toInt();
    if (FCurrentNote == nullptr || tag <= 0) return;
    FCurrentNote->SetBaseAFreq(tag);
    ShowCurrentNote();
}

void T_frmMonitorNote::btnChangeNoteButtonClick(int index) { StepNote(index != 0); }

void T_frmMonitorNote::btnChangeNoteEnter() {
    QPalette palette = ui->btnChangeNote->palette();
    palette.setColor(QPalette::Window, Qt::black);
    ui->btnChangeNote->setPalette(palette);
    ui->btnChangeNote->setAutoFillBackground(true);
}

void T_frmMonitorNote::btnChangeNoteExit() {
    ui->btnChangeNote->setAutoFillBackground(false);
    ui->btnChangeNote->setPalette(QPalette());
}

bool T_frmMonitorNote::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->btnChangeNote) {
        if (event->type() == QEvent::FocusIn) btnChangeNoteEnter();
        if (event->type() == QEvent::FocusOut) btnChangeNoteExit();
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (StepKey(*key)) return true;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button != nullptr && IsEnterKey(*key) && key->modifiers() == Qt::NoModifier) {
            button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void T_frmMonitorNote::keyPressEvent(QKeyEvent* event) {
    // Esc does not close the window: only Exit and the close box do, so a stray key never
    // ends a tone the musician is tuning to. Enter away from a button presses nothing.
    if (StepKey(*event) || event->key() == Qt::Key_Escape || IsEnterKey(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool T_frmMonitorNote::StepKey(const QKeyEvent& key) {
    const bool plain =
        (key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (!plain || (key.key() != Qt::Key_Up && key.key() != Qt::Key_Down)) return false;
    // Taken here, so one press is one step: the focused control (a radio button would move
    // the tuning) never sees it.
    StepNote(key.key() == Qt::Key_Up);
    return true;
}
