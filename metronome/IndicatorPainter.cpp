// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/IndicatorPainter.h"

#include <QLabel>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/Sound.h"

namespace {
// Keeps the timer's millisecond count in range for a far-off moment; a wake-up before the moment
// only re-arms.
constexpr platform::Moment kMaxWait = 60 * platform::kNsPerSecond;
}  // namespace

TIndicatorPainter::TIndicatorPainter(QObject* parent) : QObject(parent), timer_(this) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TIndicatorPainter::ApplyDue);
}

platform::Moment TIndicatorPainter::HeardMoment() {
    return platform::CurrentMoment() + platform::Sound::OutputLatency();
}

void TIndicatorPainter::Post(QWidget* widget, bool visible) {
    PostAt(widget, visible, HeardMoment());
}

void TIndicatorPainter::PostAt(QWidget* widget, bool visible, platform::Moment due) {
    Enqueue({widget, visible, due, std::nullopt});
}

void TIndicatorPainter::PostText(QLabel* label, const QString& text, bool visible) {
    Enqueue({label, visible, HeardMoment(), text});
}

void TIndicatorPainter::Enqueue(Change change) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        // The GUI thread keeps the timer armed for the head of a non-empty queue (or is about to
        // look at it), so only a change that becomes the head needs to wake it.
        wake = pending_.empty();
        pending_.push_back(std::move(change));
    }
    if (QThread::currentThread() == thread()) {
        ApplyDue();
    } else if (wake) {
        QMetaObject::invokeMethod(this, &TIndicatorPainter::ApplyDue, Qt::QueuedConnection);
    }
}

void TIndicatorPainter::ApplyDue() {
    std::vector<Change> due;
    platform::Moment next = 0;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        const platform::Moment now = platform::Now();
        // Strictly in posting order: a change is never applied before one posted ahead of it,
        // even if its own moment has come first.
        while (!pending_.empty() && pending_.front().due <= now) {
            due.push_back(pending_.front());
            pending_.pop_front();
        }
        more = !pending_.empty();
        if (more) next = pending_.front().due;
    }
    // Outside the lock: showing a widget sends events, and nothing here must block a click.
    for (const Change& change : due) {
        if (change.text) static_cast<QLabel*>(change.widget)->setText(*change.text);
        change.widget->setVisible(change.visible);
    }
    if (!more) {
        timer_.stop();
        return;
    }
    // Rounded up, so the timer never fires before the moment; it is re-armed if it does anyway.
    const platform::Moment wait = std::clamp<platform::Moment>(next - platform::Now(), 0, kMaxWait);
    timer_.start(int((wait + platform::kNsPerMs - 1) / platform::kNsPerMs));
}
