// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The practice tools on the main window: their commands (tap tempo, the practice dialog, the
// trainer, muted bars and count-in toggles, the set list's steps), the count-in's lamp and the
// status shown in large type on the lamps' panel (trainer step, bars to the next change, the
// practice clock, the preset chosen). Everything here runs on the GUI thread.
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/PracticeLog.h"
#include "engine/TapTempo.h"

class QAction;
class QKeySequence;
class QLabel;
class QMenu;
class QWidget;
class T_frmMain;
class TCountInLamp;
class TCountIndicator;
class TIndicatorPainter;

class TPracticeTools : public QObject {
    Q_OBJECT

  public:
    // The labels go on `lampPanel`; the commands are added to `window` as window shortcuts.
    TPracticeTools(T_frmMain& window, QWidget* lampPanel, TIndicatorPainter& painter);
    ~TPracticeTools() override;

    // The commands, for the context menu's "Practice" submenu.
    QMenu* BuildMenu(QWidget* parent);
    TCountIndicator* CountInLamp() const;

    // Around the start/stop command: the trainer sets its start tempo before the cycle is built;
    // a run's clock and status follow the start and the stop.
    void BeforeStart();
    void Started();
    void Stopped();
    // The practice settings changed (loaded, the dialog, a preset): the toggles and the status
    // follow them.
    void SettingsChanged();

  private:
    void Tap();
    void OpenDialog();
    void ToggleTrainer();
    void ToggleMutedBars();
    void CycleCountIn();
    void StepPreset(int by);
    QAction* AddCommand(const char* name, const QString& text, const QKeySequence& key,
                        std::function<void()> run);
    void Poll();
    void ShowStatus();
    void PlaceLabels();
    void FitStatusFont();
    bool eventFilter(QObject* watched, QEvent* event) override;

    T_frmMain& window_;
    QWidget* const panel_;
    QLabel* status_ = nullptr;
    QLabel* countIn_ = nullptr;
    std::unique_ptr<TCountInLamp> countInLamp_;
    std::vector<QAction*> commands_;
    QAction* trainer_ = nullptr;
    QAction* mutedBars_ = nullptr;
    QAction* countInCommand_ = nullptr;
    QAction* dialog_ = nullptr;
    QTimer poll_;
    TTapTempo taps_;
    TPracticeClock clock_;
    QString presetName_;  // the preset last chosen from the set list, shown while set
};
