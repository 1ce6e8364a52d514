// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metronome's one window: full screen, the tempo and pattern controls along the top, the
// tempo bar down the left edge, and the lamps and pendulum bars filling the rest. It owns the
// click timer and connects the engine's indicators to its labels.
#include <QColor>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QCloseEvent;
class QContextMenuEvent;
class QMenu;
class QRadioButton;
class QShowEvent;
class TCAboutForm;
class TIndicatorPainter;
class T_frmKbdHint;
class TLabelIndicator;
class TMMTimer10;
class TPracticeTools;
class TSyncTools;
struct TColorScheme;
struct TPracticeSettings;
struct TPreset;

namespace Ui {
class T_frmMain;
}

class T_frmMain : public QWidget {
    Q_OBJECT

  public:
    // Needs the engine (ClickList). GUI thread, as everything here but tmrClickTimer.
    explicit T_frmMain(QWidget* parent = nullptr);
    ~T_frmMain() override;

    // The click timer; enabled exactly while the metronome runs.
    const TMMTimer10& ClickTimer() const { return *tmrClick; }
    // The engine's indicators in the order BuildCycle takes them: left and right accent lamps,
    // left and right lamps, left and right bars.
    std::vector<const TLabelIndicator*> Indicators() const;

    // Pattern controls, used at start-up, by the start/stop command and by the colour schemes.
    // Checks the button of pattern `index` (which runs rdbStepClick if it was unchecked) and
    // recolours the captions. A pattern of 10 or more (only a settings file can hold one) has no
    // button of its own; it clicks like "None", so "None" is checked without writing 9 over it.
    void SelectStepButton(int index);
    // Recolours the captions and note groups from the checked button, the panel's colours and
    // the running state.
    void UpdateStepHighlight();
    // Colours every shape of the note group `tag` (16, 17, 18); grey while the metronome runs.
    void ColorNoteShapes(int tag, const QColor& fill, const QColor& outline);
    // Enables or disables the ten pattern buttons and all note-group shapes.
    void EnableStepControls(bool value);

    // The tempo edit's value changed: the bar takes it (and, through barSpeedChange, the engine
    // and the timer). Runs when the typing is committed (Enter or the edit losing the focus),
    // not at every keystroke, so that typing "150" does not pass through 1 and 15 first.
    // Throws std::runtime_error, message "'<text>' は整数ではありません", for a text that is not
    // a whole number; the application's error box shows it and nothing else changes.
    void edtSpeedPropertiesEditValueChanged();

    // The sound toggle names what it will do: "Sound &On" while the engine is silent, "Sound
    // &Off" otherwise.
    void UpdateSoundButtonCaption();
    // Applies the colour scheme stored in the settings file (read now) by executing its action.
    void ApplySavedColorScheme();

    // For the practice tools.
    bool Running() const;
    // A tempo set by a command (tap tempo, a preset): the bar, the edit, the engine and the
    // timer take it as if the bar had been moved.
    void SetTempoFromUser(int bpm);
    // A tempo the running engine set itself (the trainer's step): the edit and the bar show it,
    // the timer already follows it, and a shared session takes it.
    void FollowEngineTempo(int bpm);
    // A tempo that came from elsewhere (a shared session): the edit, the bar and the engine show
    // it; the timer follows the session by itself.
    void ShowTempo(int bpm);
    // The start/stop command.
    void ToggleRunning();
    // Stops a running metronome and takes the preset's pattern, tempo, sounds and practice
    // settings.
    void ApplyPreset(const TPreset& preset);
    // What the metronome plays now, with `practice`, as a preset called `name`.
    TPreset CapturePreset(const TPracticeSettings& practice, const std::string& name) const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void FormCreate();
    void ApplyLayoutLook();
    void AnchorChildren();

    void BuildCommands();
    void BuildContextMenu();

    // The commands, one per action. Each runs on the GUI thread when its action is executed (its
    // key, its menu entry or its button); a disabled action runs nothing.
    // Executes the wave-file or the hardware-beep command, whichever the engine uses, so that
    // the bullets follow it.
    void ExecuteEngineSoundKind();
    void acnWaveFileSoundExecute();
    void acnHardwareBeepExecute();
    void acnSoundOptionsExecute();
    void acnVolumeControlExecute();
    void acnMonitorBeepExecute();
    void acnHeavyContrastColorExecute();
    void acnSystemDefaultColorExecute();
    void acnStartStopExecute();
    void acnSoundOnOffExecute();
    void acnSaveStepOptionsExecute();
    void acnLoadStepOptionsExecute();
    void acnHintExecute();
    void acnAboutExecute();
    void acnExitExecute();
    void btnStartClick();
    void btnToggleSilentClick();
    // Paints the window in `scheme` and checks `own`, its action.
    void ApplyColorScheme(const TColorScheme& scheme, QAction* own);
    void shpOffButton2MouseUp(Qt::MouseButton button, QPoint globalPos);
    // The timer's event: one click. Timer thread while running; the GUI thread for the first
    // click of a start.
    void tmrClickTimer();

    // A pattern button became checked, by the mouse, its Alt accelerator or code.
    void rdbStepClick(QRadioButton* sender);
    // A mouse button was released over one of the shapes of a note group.
    void shpDupleMouseUp(Qt::MouseButton button, QPoint globalPos);
    void shpTripleMouseUp(Qt::MouseButton button, QPoint globalPos);
    void shpQuadMouseUp(Qt::MouseButton button, QPoint globalPos);
    void NoteGroupMouseUp(int tag, QRadioButton* button, QPoint globalPos);
    // The tempo bar moved, by the user or by code.
    void barSpeedChange(int position);
    void FormShow();
    // The timer's period follows the engine's tempo and pattern.
    void ApplyEngineInterval();

    void FocusTempoEdit();
    bool CycleUsesIndicators() const;

    std::unique_ptr<Ui::T_frmMain> ui;
    TIndicatorPainter* painter_ = nullptr;
    std::unique_ptr<TLabelIndicator> lblLeft1stIndicator;
    std::unique_ptr<TLabelIndicator> lblRight1stIndicator;
    std::unique_ptr<TLabelIndicator> lblLeftIndicator;
    std::unique_ptr<TLabelIndicator> lblRightIndicator;
    std::unique_ptr<TLabelIndicator> lblLeftBarIndicator;
    std::unique_ptr<TLabelIndicator> lblRightBarIndicator;
    // The ten pattern buttons; index = pattern number.
    std::vector<QRadioButton*> StepButtons;
    // Exclusive groups of actions: the sound kind (wave file or beep) and the colour scheme.
    QActionGroup* grpSoundKind = nullptr;
    QActionGroup* grpColorScheme = nullptr;
    QMenu* ppmContextMenu = nullptr;
    // Made once, hidden until F1; goes with the window.
    T_frmKbdHint* frmKbdHint = nullptr;
    // The about box's settings; each Shift+F1 shows a fresh box.
    TCAboutForm* frmAbout = nullptr;
    bool shown_ = false;
    TPracticeTools* practice_ = nullptr;
    TSyncTools* sync_ = nullptr;
    // Declared last so that it goes first: no click may run while the indicators are destroyed.
    std::unique_ptr<TMMTimer10> tmrClick;
};
