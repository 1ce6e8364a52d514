// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test fixture: takes the place of the sound output and remembers what every click and every
// settings load played, in order: a wave file by name, "beep <frequency>", "wait <ms>"; and
// every beep with its length. Clicks
// run on the timer thread, the test reads on the GUI thread.
#include <QString>
#include <QStringList>
#include <mutex>

#include "engine/ClickSound.h"

class RecordingClickSound : public TClickSound {
  public:
    void PlayWave(const std::string& fileName) override { Add(QString::fromStdString(fileName)); }
    void Beep(int frequency, int lengthMs) override {
        Add(QStringLiteral("beep %1").arg(frequency));
        std::lock_guard lock(mutex_);
        beeps_ << QStringLiteral("%1/%2").arg(frequency).arg(lengthMs);
    }
    void Wait(int ms) override { Add(QStringLiteral("wait %1").arg(ms)); }

    QStringList Plays() const {
        std::lock_guard lock(mutex_);
        return plays_;
    }
    // Every beep as "<frequency>/<length in ms>", in order.
    QStringList Beeps() const {
        std::lock_guard lock(mutex_);
        return beeps_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        plays_.clear();
        beeps_.clear();
    }

  private:
    void Add(const QString& play) {
        std::lock_guard lock(mutex_);
        plays_ << play;
    }

    mutable std::mutex mutex_;
    QStringList plays_;
    QStringList beeps_;
};
