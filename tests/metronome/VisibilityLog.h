// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test fixture: records every show and hide of the watched widgets, in the order they happen
// and with the moment they happened, from the widgets' own events.
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/Clock.h"

class QWidget;

class VisibilityLog : public QObject {
  public:
    struct Entry {
        QString name;
        bool visible;
        platform::Moment at;
    };

    void Watch(QWidget* widget);
    const std::vector<Entry>& Entries() const { return entries_; }
    // "name+" for a show, "name-" for a hide, in order.
    QStringList Changes() const;
    // The names of the widgets shown, in order.
    QStringList Shown() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<Entry> entries_;
};
