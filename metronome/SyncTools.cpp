// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/SyncTools.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "engine/MetronomeCommon.h"
#include "metronome/MainForm.h"
#include "platform/LinkSession.h"
#include "platform/Sound.h"

namespace {
// Time for the first click's request to reach the sound output before its moment.
constexpr platform::Moment kStartLead = 30 * platform::kNsPerMs;
constexpr double kNsPerMinute = 60e9;
// A click whose beat now comes later than its timer woke by more than this waits for it.
constexpr platform::Moment kPostponeAfter = 100'000;
// The timer wakes this much before a click is due and asks the session again. Until then the
// output holds the samples from that much before the beat unwritten, so a beat that a peer's
// faster tempo brought up to this much earlier is still heard on it.
constexpr platform::Moment kRecheckLead = 50 * platform::kNsPerMs;
}  // namespace

TSyncTools::TSyncTools(T_frmMain& window, QWidget* lampPanel)
    : QObject(&window), window_(window), panel_(lampPanel) {
    status_ = new QLabel(panel_);
    status_->setObjectName(QStringLiteral("lblSyncStatus"));
    status_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    status_->setAttribute(Qt::WA_TransparentForMouseEvents);
    status_->hide();
    panel_->installEventFilter(this);

    link_ = new QAction(QStringLiteral("&Link Sync"), &window_);
    link_->setObjectName(QStringLiteral("acnLinkSync"));
    link_->setShortcut(Qt::CTRL | Qt::Key_L);
    link_->setCheckable(true);
    startStop_ = new QAction(QStringLiteral("Link &Start/Stop Sync"), &window_);
    startStop_->setObjectName(QStringLiteral("acnLinkStartStop"));
    startStop_->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
    startStop_->setCheckable(true);
    for (QAction* action : {link_, startStop_}) window_.addAction(action);
    connect(link_, &QAction::triggered, this, [this] { Toggle(); });
    connect(startStop_, &QAction::triggered, this, [this] { ToggleStartStop(); });
    SettingsChanged();
}

TSyncTools::~TSyncTools() = default;

void TSyncTools::Begin() {
    begun_ = true;
    SettingsChanged();
}

QMenu* TSyncTools::BuildMenu(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("S&ync..."), parent);
    menu->setObjectName(QStringLiteral("mniSyncSubMenu"));
    menu->addAction(link_);
    menu->addAction(startStop_);
    return menu;
}

void TSyncTools::SettingsChanged() {
    link_->setChecked(ClickList->LinkSync);
    startStop_->setChecked(ClickList->LinkStartStop);
    if (ClickList->LinkSync && session_ == nullptr && begun_) {
        session_ = std::make_unique<platform::LinkSession>(ClickList->Speed);
        // Told on Link's thread: handed to this one.
        session_->OnPeers([this](std::size_t peers) {
            QMetaObject::invokeMethod(this, [this, peers] { ShowPeers(peers); },
                                      Qt::QueuedConnection);
        });
        session_->OnTempo([this](double bpm) {
            QMetaObject::invokeMethod(this, [this, bpm] { SessionTempo(bpm); },
                                      Qt::QueuedConnection);
        });
        session_->OnPlaying([this](bool playing) {
            QMetaObject::invokeMethod(this, [this, playing] { SessionPlaying(playing); },
                                      Qt::QueuedConnection);
        });
        session_->Enable(true);
    } else if (!ClickList->LinkSync) {
        session_.reset();
    }
    if (session_ != nullptr) session_->EnableStartStopSync(ClickList->LinkStartStop);
    ShowPeers(session_ != nullptr ? session_->Peers() : 0);
}

void TSyncTools::Toggle() {
    // The clicks' grid is chosen at a start: sync is turned on or off while stopped (the
    // command is disabled while running).
    ClickList->LinkSync = !ClickList->LinkSync;
    SettingsChanged();
}

void TSyncTools::ToggleStartStop() {
    ClickList->LinkStartStop = !ClickList->LinkStartStop;
    SettingsChanged();
}

platform::Moment TSyncTools::StartMoment(platform::Moment now, int beatsPerBar) {
    const platform::Moment latency = platform::Sound::OutputLatency();
    const platform::Moment earliest = now + latency + kStartLead;
    // Alone, the session's bar starts when this start can first be heard; with others, the
    // start joins at their next bar line.
    session_->RequestBeat(0, earliest, beatsPerBar);
    const platform::Moment bar = session_->NextBarLine(earliest, beatsPerBar);
    if (ClickList->LinkStartStop && !session_->Playing()) session_->SetPlaying(true, bar);
    nextBeat_ = std::round(session_->BeatAt(bar, beatsPerBar));
    return bar - latency;
}

void TSyncTools::RunningChanged(bool running) {
    link_->setEnabled(!running);
    if (!running && session_ != nullptr && ClickList->LinkStartStop && session_->Playing()) {
        session_->SetPlaying(false, platform::Now());
    }
}

double TSyncTools::NominalPeriod(double beats) const {
    return beats * kNsPerMinute / std::max(1.0, session_->Tempo());
}

std::optional<platform::Moment> TSyncTools::Postponed(platform::Moment moment, double beats,
                                                       int beatsPerBar) {
    const platform::Moment latency = platform::Sound::OutputLatency();
    const platform::Moment due = session_->MomentOfBeat(nextBeat_, beatsPerBar) - latency;
    const double nominal = NominalPeriod(beats);
    if (std::abs(double(due - moment)) > 2 * nominal) {
        // A peer moved the session's beat far (or renumbered it): the click is heard on the grid
        // point nearest to now and the count goes on from there.
        const double beat = session_->BeatAt(moment + latency, beatsPerBar);
        nextBeat_ = std::round(beat / beats) * beats;
        return std::nullopt;
    }
    if (due - moment > kPostponeAfter) return due;
    return std::nullopt;
}

platform::ExactPeriod TSyncTools::PeriodToNext(platform::Moment moment, double beats,
                                               int beatsPerBar) {
    const platform::Moment latency = platform::Sound::OutputLatency();
    nextBeat_ += beats;
    const platform::Moment period =
        session_->MomentOfBeat(nextBeat_, beatsPerBar) - latency - moment;
    // Asked again when the timer wakes (Postponed), so a tempo change in between is followed;
    // a period far off the session's tempo closes a moved beat over a few clicks instead.
    const double nominal = NominalPeriod(beats);
    const double kept = std::clamp(double(period), nominal / 2, nominal * 2);
    // Fast clicks leave less room before the next: a quarter of the period at most.
    const double recheck = std::min(double(kRecheckLead), nominal / 4);
    return {platform::Moment(std::llround(kept - recheck)), 1};
}

void TSyncTools::LocalTempo(int bpm) {
    if (session_ == nullptr || std::lround(session_->Tempo()) == bpm) return;
    session_->SetTempo(bpm, platform::Now());
}

void TSyncTools::SessionTempo(double bpm) {
    if (session_ == nullptr) return;
    window_.ShowTempo(int(std::lround(std::clamp(bpm, 1.0, 208.0))));
}

void TSyncTools::SessionPlaying(bool playing) {
    if (session_ == nullptr || !ClickList->LinkStartStop) return;
    if (playing != window_.Running()) window_.ToggleRunning();
}

void TSyncTools::ShowPeers(std::size_t peers) {
    status_->setText(QStringLiteral("Link: %1").arg(peers));
    status_->setVisible(session_ != nullptr);
}

bool TSyncTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::Resize) PlaceLabel();
    return QObject::eventFilter(watched, event);
}

void TSyncTools::PlaceLabel() {
    const int w = panel_->width();
    const int h = panel_->height();
    // Bottom centre, between the pendulum bars' feet: read across the room.
    status_->setGeometry(w / 4, h * 4 / 5, w / 2, h / 6);
    QFont font = panel_->font();
    font.setBold(true);
    font.setPixelSize(std::max(12, h / 12));
    status_->setFont(font);
}
