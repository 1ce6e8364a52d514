// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/MonitorNoteClasses.h"

#include "platform/Kernel.h"

TMonitorNote::TMonitorNote(QObject* owner, int noteFreq, const QString& noteName)
    : QObject(owner), noteFreq_(noteFreq), noteName_(noteName) {}

int TMonitorNote::GetTunedFreq() const {
    if (baseAFreq_ == 440) return noteFreq_;
    // Scales by the ratio to 440 and adds 0.5 before truncating, so it rounds half up; for 442 Hz,
    // C gives 262 × 442 / 440 = 263.19, plus 0.5 = 263.69, so 263.
    return int(noteFreq_ * (double(baseAFreq_) / 440.0) + 0.5);
}

void TMonitorNote::SetBaseAFreq(int value) {
    // Stops at the first note already tuned, so a ring is walked once.
    for (TMonitorNote* note = this; note != nullptr;) {
        note->baseAFreq_ = value;
        note = note->higherNote_;
        if (note != nullptr && note->baseAFreq_ == value) break;
    }
}

void TMonitorNote::SetHigherNote(TMonitorNote* note) {
    higherNote_ = note;
    // The test on the other note's back link ends the mutual calls: SetLowerNote finds higherNote_
    // already this and returns without calling back.
    if (note != nullptr && note->lowerNote_ != this) note->SetLowerNote(this);
}

void TMonitorNote::SetLowerNote(TMonitorNote* note) {
    lowerNote_ = note;
    if (note != nullptr && note->higherNote_ != this) note->SetHigherNote(this);
}

std::string GetBeepToolPath() {
    std::string path = platform::GetCurrentDirectory();
    // An empty current directory yields "/" plus the tool's name.
    if (path.empty() || path.back() != '/') path += '/';
    return path + "Tonkit" + platform::kExecutableSuffix;
}

bool BeepToolExists() { return platform::FileExists(GetBeepToolPath()); }
