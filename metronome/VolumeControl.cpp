// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/VolumeControl.h"

#include <QProcess>
#include <QString>
#include <QStringList>

bool StartVolumeControl() {
    const QString chosen = qEnvironmentVariable("ZUMBIRA_VOLUME_CONTROL");
    const QStringList candidates =
        !chosen.isEmpty() ? QStringList{chosen}
                          : QStringList{QStringLiteral("pavucontrol"),
                                        QStringLiteral("pavucontrol-qt"),
                                        QStringLiteral("pwvucontrol")};
    for (const QString& candidate : candidates) {
        // Detached: the mixer lives on its own, and nothing is left for this process to reap.
        // A program that is not there fails to start; the next one is tried.
        if (QProcess::startDetached(candidate, {})) return true;
    }
    return false;
}
