// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound options dialog: edits the engine's six sound settings (the beat and sub-beat wave
// files, their beep frequencies, sound off, beep instead of waves) on a working copy, and moves
// that copy between the engine and the settings file. Opened only while the metronome is
// stopped, so the clicks never see the settings change under them. GUI thread.
#include <QDialog>
#include <QString>
#include <memory>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class TClickSound;
class T_frmBeepTone;

namespace Ui {
class T_frmOptions;
}

class T_frmOptions : public QDialog {
    Q_OBJECT

  public:
    // Works on the engine (ClickList) and sounds through its sound output.
    explicit T_frmOptions(QWidget* owner);
    ~T_frmOptions() override;

    // The file dialog of the two open buttons; shown modally by them.
    QFileDialog* OpenSoundFileDialog() const { return dlgOpenSoundFile; }
    // The picker the two note buttons show.
    T_frmBeepTone* BeepTonePanel() const { return FBeepTonePanel; }

    // Plays a wave file once and returns at once; a file that cannot be played sounds the
    // default click.
    void PlaySoundFile(const QString& fileName);

  private:
    // One of the two beep tones: its label and the frequency the working copy holds. The
    // frequency is kept as a number, so that one on no key of the picker (only a hand-edited
    // settings file holds one) survives until the musician picks a note.
    struct TBeepTone {
        QLabel* label;
        int frequency;
    };

    void FormCreate();
    void FillFromEngine();
    void ShowWorkingCopy(const QString& highFile, const QString& lowFile, bool silent,
                         bool systemBeep, int highFreq, int lowFreq);
    void ShowBeepTone(TBeepTone& tone, int frequency);

    void btnOpenHighClick();
    void btnOpenLowClick();
    void OpenSoundFile(QLineEdit* edit, const QString& title);
    void btnPlayHighClick();
    void btnPlayLowClick();
    void PlayEditFile(const QLineEdit* edit);
    void btnBeepClick(QPushButton* sender);
    void PickBeepTone(TBeepTone& tone);
    void btnSetAsDefaultClick();
    void btnLoadDefaultClick();
    void btnDiscardChangesClick();
    void btnApplyClick();
    void btnCancelClick();

    std::unique_ptr<Ui::T_frmOptions> ui;
    TClickSound& sound_;
    QFileDialog* dlgOpenSoundFile = nullptr;
    T_frmBeepTone* FBeepTonePanel = nullptr;
    TBeepTone highTone_{};
    TBeepTone lowTone_{};

    QString FInitialHighFileName;
    QString FInitialLowFileName;
    bool FInitialSilent = false;
    int FInitialHighFreq = 0;
    int FInitialLowFreq = 0;
    bool FInitialSystemBeep = false;
};
