// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Brings indicator changes made on the click thread to the widgets on the GUI thread, each at
// the moment its click reaches the listener: a lamp lit when the sound is queued would be seen
// before it is heard by the whole output latency.
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/Clock.h"

class QLabel;
class QWidget;

class TIndicatorPainter : public QObject {
    Q_OBJECT

  public:
    // Lives on the GUI thread; the widgets it is given must outlive it.
    explicit TIndicatorPainter(QObject* parent = nullptr);

    // When a change made now on the calling thread is heard: the moment of the click being run
    // (CurrentMoment) plus the sound output's latency. Any thread.
    static platform::Moment HeardMoment();

    // Shows or hides the widget at HeardMoment() of the calling thread. Any thread.
    void Post(QWidget* widget, bool visible);
    // Shows or hides the widget on the GUI thread once `due` has come, after every change
    // posted before it. On the GUI thread a change that is due and has nothing waiting before it
    // is applied before this returns. Any thread.
    void PostAt(QWidget* widget, bool visible, platform::Moment due);
    // The same for a label that also changes its text (when `text` is not null). Any thread.
    void PostText(QLabel* label, const QString& text, bool visible);

  private:
    struct Change {
        QWidget* widget;
        bool visible;
        platform::Moment due;
        // Set only by PostText, whose widget is a label: the label takes the text too.
        std::optional<QString> text;
    };

    void Enqueue(Change change);

    // Applies the changes that are due, in order, and arms the timer for the next. GUI thread.
    void ApplyDue();

    std::mutex mutex_;
    std::deque<Change> pending_;  // in posting order; guarded by mutex_
    QTimer timer_;                // GUI thread only
};
