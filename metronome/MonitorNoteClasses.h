// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The notes of the tuning tone and where the tone tool is looked for. GUI thread.
#include <QObject>
#include <QString>
#include <string>

// One note of the tuning window's octave. Notes are linked into a ring, each knowing the next
// note up and down; the links are always mutual. Owned, and freed, by its owner.
class TMonitorNote : public QObject {
    Q_OBJECT

  public:
    TMonitorNote(QObject* owner, int noteFreq, const QString& noteName);

    TMonitorNote* HigherNote() const { return higherNote_; }
    TMonitorNote* LowerNote() const { return lowerNote_; }
    int NoteFreq() const { return noteFreq_; }
    const QString& NoteName() const { return noteName_; }
    int BaseAFreq() const { return baseAFreq_; }

    // The note's frequency for the current concert A, rounded half up.
    int GetTunedFreq() const;
    // Retunes this note and, following the links upwards, every note not tuned to `value`
    // yet: on a ring, all of them.
    void SetBaseAFreq(int value);
    // Links `note` above this one (and this one below it).
    void SetHigherNote(TMonitorNote* note);
    // Links `note` below this one (and this one above it).
    void SetLowerNote(TMonitorNote* note);

  private:
    TMonitorNote* higherNote_ = nullptr;
    TMonitorNote* lowerNote_ = nullptr;
    int noteFreq_;
    QString noteName_;
    int baseAFreq_ = 440;
};

// The current directory (at the moment of the call), a separator unless it already ends in one,
// and the tool's file name.
std::string GetBeepToolPath();

// True when a file (not a directory) is at GetBeepToolPath().
bool BeepToolExists();
