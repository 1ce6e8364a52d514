// SPDX-License-Identifier: GPL-3.0-or-later
#include "VisibilityLog.h"

#include <QEvent>
#include <QWidget>

// The log itself is the filter, so it sees each event of the widget before the widget does.
void VisibilityLog::Watch(QWidget* widget) { widget->installEventFilter(this); }

QStringList VisibilityLog::Changes() const {
    QStringList changes;
    // Both lists walk entries_ in arrival order.
    for (const Entry& entry : entries_) changes << entry.name + (entry.visible ? "+" : "-");
    return changes;
}

QStringList VisibilityLog::Shown() const {
    QStringList shown;
    for (const Entry& entry : entries_) {
        if (entry.visible) shown << entry.name;
    }
    return shown;
}

// Returning false passes every event, Show and Hide included, on to the widget; the moment is
// taken as the event arrives.
bool VisibilityLog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        entries_.push_back({watched->objectName(), event->type() == QEvent::Show, platform::Now()});
    }
    return false;
}
