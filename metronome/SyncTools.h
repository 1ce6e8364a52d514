// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playing in time with other music programs on the network (Ableton Link): the sync commands,
// the peers shown on the lamps' panel, the tempo passed both ways, and the moments that put each
// click, as heard, on the session's beat. The session exists only while sync is on, so a
// metronome with sync off opens no socket.
#include <QObject>
#include <memory>
#include <optional>

#include "platform/Clock.h"
#include "platform/MultimediaTimer.h"

class QAction;
class QLabel;
class QMenu;
class QWidget;
class T_frmMain;

namespace platform {
class LinkSession;
}

class TSyncTools : public QObject {
    Q_OBJECT

  public:
    // The label goes on `lampPanel`; the commands are added to `window`. GUI thread.
    TSyncTools(T_frmMain& window, QWidget* lampPanel);
    ~TSyncTools() override;

    // The window is set up: from now on a session is joined when sync is on. GUI thread.
    void Begin();
    // The "Sync" submenu. GUI thread.
    QMenu* BuildMenu(QWidget* parent);
    // The settings changed (loaded): the session follows LinkSync and LinkStartStop. GUI thread.
    void SettingsChanged();
    // Whether clicks follow a session now. GUI thread, or the click thread while running (the
    // session is made and ended only while stopped).
    bool Active() const { return session_ != nullptr; }

    // The moment of the first click of a start: the session's next bar line as heard, or, alone
    // in the session, a bar that starts as soon as a click can be heard. Tells peers that share
    // starting. GUI thread.
    platform::Moment StartMoment(platform::Moment now, int beatsPerBar);
    // The metronome started or stopped: sync is turned on or off only while stopped, and a stop
    // is told to peers that share starting. GUI thread.
    void RunningChanged(bool running);
    // The click thread, as the timer wakes at `moment` for the click `beats` after the one
    // before on the session's grid: the moment to wake again and make the click, on its beat as
    // the session stands now; nothing when it is to be made now (a beat that came earlier than
    // `moment` is made at once, the nearest it can be).
    std::optional<platform::Moment> Postponed(platform::Moment moment, double beats,
                                              int beatsPerBar);
    // The click thread, after the click meant for `moment` was made: the period to the wake-up
    // before the next click, `beats` later on the session's grid, which asks the session again
    // (Postponed) shortly before the click is due.
    platform::ExactPeriod PeriodToNext(platform::Moment moment, double beats, int beatsPerBar);
    // A tempo set here (edit, bar, tap tempo, trainer) goes to the session. GUI thread.
    void LocalTempo(int bpm);

  private:
    void Toggle();
    void ToggleStartStop();
    void SessionTempo(double bpm);
    void SessionPlaying(bool playing);
    void ShowPeers(std::size_t peers);
    void PlaceLabel();
    // One click's period at the session's tempo now, `beats` long.
    double NominalPeriod(double beats) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    T_frmMain& window_;
    QWidget* const panel_;
    QLabel* status_ = nullptr;
    QAction* link_ = nullptr;
    QAction* startStop_ = nullptr;
    std::unique_ptr<platform::LinkSession> session_;
    bool begun_ = false;
    // The session's beat the coming click is meant to be heard on. The click thread while
    // running; set by the start.
    double nextBeat_ = 0;
};
