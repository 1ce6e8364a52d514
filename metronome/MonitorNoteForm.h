// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tuning window: a sustained reference tone, one of the twelve notes from C to B, tuned to
// a concert A of 440 or 442 Hz. The tone is the tone tool run as a separate process for as
// long as it should sound; a change of note or tuning restarts it at the new frequency, and
// the window's end stops it. A stopped tone is asked to end, so that it fades out; the window
// never waits for that. GUI thread.
#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/Process.h"

class QKeyEvent;
class QRadioButton;
class TMonitorNote;

namespace Ui {
class T_frmMonitorNote;
}

// The octave from middle C, for a concert A of 440 Hz; "+" is sharp, "-" flat.
inline constexpr std::array<const char*, 12> MonitorNoteNames = {
    "C", "C+/D-", "D", "D+/E-", "E", "F", "F+/G-", "G", "G+/A-", "A", "A+/B-", "B"};
inline constexpr std::array<int, 12> MonitorNoteFrequencies = {262, 277, 294, 311, 330, 349,
                                                                370, 392, 415, 440, 466, 494};

class T_frmMonitorNote : public QDialog {
    Q_OBJECT

  public:
    explicit T_frmMonitorNote(QWidget* owner);
    ~T_frmMonitorNote() override;

    // Starts the tone tool sounding `frequency` Hz, ending a tone already sounding. A tool that
    // is not there, or will not start, leaves the window silent, without a message.
    void StartBeep(std::uint32_t frequency);
    // Ends the tone, if this window started one: the tool fades it out and exits by itself
    // (or is killed a second later). Returns at once.
    void StopBeep();
    // True from a successful start of the tone until the window stops it.
    bool Beeping() const { return FBeeping; }
    // The tone's process, while there is one.
    const platform::Process& ToneProcess() const { return tone_; }
    TMonitorNote* CurrentNote() const { return FCurrentNote; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FormCreate();
    void ShowCurrentNote();
    void NoteUp();
    void NoteDown();
    void StepNote(bool up);
    // Up or Down without Shift, Ctrl or Alt: steps the note and returns true.
    bool StepKey(const QKeyEvent& key);

    void btnStartBeepClick();
    void btnStopBeepClick();
    void btnExitClick();
    void rdbBaseAFreqClick(QRadioButton* sender);
    void btnChangeNoteButtonClick(int index);
    void btnChangeNoteEnter();
    void btnChangeNoteExit();

    std::unique_ptr<Ui::T_frmMonitorNote> ui;
    platform::Process tone_;
    bool FBeeping = false;
    TMonitorNote* FCurrentNote = nullptr;
};
