// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/OptionsForm.h"

#include <QFileDialog>
#include <QFont>
#include <QMessageBox>
#include <exception>

#include "common/Colors.h"
#include "common/GothicFont.h"
#include "common/PMVFunctions.h"
#include "engine/ClickSound.h"
#include "engine/MetronomeCommon.h"
#include "metronome/MetronomeApplication.h"
#include "metronome/SystemBeepTonePanelForm.h"
#include "ui_OptionsForm.h"

namespace {

// A line break in a file name would become a line of its own in the settings file.
bool HasLineBreak(const QString& name) {
    return name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'));
}

QString FromEngine(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

T_frmOptions::T_frmOptions(QWidget* owner)
    : QDialog(owner), ui(std::make_unique<Ui::T_frmOptions>()), sound_(*ClickList->SoundOutput) {
    ui->setupUi(this);
    // A fixed dialog frame: a title and a close box, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(TahomaFont(12));
    // The file names change only through the open buttons; the edits show them on the
    // dialog's face.
    for (QLineEdit* edit : {ui->edtHighFileName, ui->edtLowFileName}) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, ColorToQColor(clBtnFace));
        edit->setPalette(palette);
    }
    ui->btnApply->setDefault(true);

    dlgOpenSoundFile = new QFileDialog(this);
    dlgOpenSoundFile->setObjectName(QStringLiteral("dlgOpenSoundFile"));
    dlgOpenSoundFile->setFileMode(QFileDialog::ExistingFile);
    dlgOpenSoundFile->setAcceptMode(QFileDialog::AcceptOpen);
    dlgOpenSoundFile->setDefaultSuffix(QStringLiteral("wav"));
    // Qt's own dialog: it matches ".WAV" as well as ".wav", and never changes the process's
    // current directory, which the settings file is relative to.
    dlgOpenSoundFile->setOption(QFileDialog::DontUseNativeDialog);
    dlgOpenSoundFile->setNameFilters(
        {QStringLiteral("Wave Files (*.wav)"), QStringLiteral("All Files (*)")});

    connect(ui->btnOpenHigh, &QPushButton::clicked, this, &T_frmOptions::btnOpenHighClick);
    connect(ui->btnOpenLow, &QPushButton::clicked, this, &T_frmOptions::btnOpenLowClick);
    connect(ui->btnPlayHigh, &QPushButton::clicked, this, &T_frmOptions::btnPlayHighClick);
    connect(ui->btnPlayLow, &QPushButton::clicked, this, &T_frmOptions::btnPlayLowClick);
    connect(ui->btnHighBeep, &QPushButton::clicked, this,
            [this] { btnBeepClick(ui->btnHighBeep); });
    connect(ui->btnLowBeep, &QPushButton::clicked, this, [this] { btnBeepClick(ui->btnLowBeep); });
    connect(ui->btnSetAsDefault, &QPushButton::clicked, this,
            &T_frmOptions::btnSetAsDefaultClick);
    connect(ui->btnLoadDefault, &QPushButton::clicked, this, &T_frmOptions::btnLoadDefaultClick);
    connect(ui->btnDiscardChanges, &QPushButton::clicked, this,
            &T_frmOptions::btnDiscardChangesClick);
    connect(ui->btnApply, &QPushButton::clicked, this, &T_frmOptions::btnApplyClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &T_frmOptions::btnCancelClick);

    FormCreate();
}

T_frmOptions::~T_frmOptions() = default;

void T_frmOptions::FormCreate() {
    FBeepTonePanel = new T_frmBeepTone(this, sound_);
    highTone_.label = ui->lblHighBeep;
    lowTone_.label = ui->lblLowBeep;
    FillFromEngine();
    FInitialHighFileName = ui->edtHighFileName->text();
    FInitialLowFileName = ui->edtLowFileName->text();
    FInitialSilent = ui->ckbSilent->isChecked();
    FInitialSystemBeep = ui->ckbSystemBeep->isChecked();
    FInitialHighFreq = ClickList->HighFreq;
    FInitialLowFreq = ClickList->LowFreq;
}

void T_frmOptions::FillFromEngine() {
    ShowWorkingCopy(FromEngine(ClickList->HighWave), FromEngine(ClickList->LowWave),
                    ClickList->Silent, ClickList->SystemBeep, ClickList->HighFreq,
                    ClickList->LowFreq);
}

void T_frmOptions::ShowWorkingCopy(const QString& highFile, const QString& lowFile, bool silent,
                                   bool systemBeep, int highFreq, int lowFreq) {
    ui->edtHighFileName->setText(highFile);
    ui->edtLowFileName->setText(lowFile);
    ui->ckbSilent->setChecked(silent);
    ui->ckbSystemBeep->setChecked(systemBeep);
    ShowBeepTone(highTone_, highFreq);
    ShowBeepTone(lowTone_, lowFreq);
}

void T_frmOptions::ShowBeepTone(TBeepTone& tone, int frequency) {
    tone.frequency = frequency;
    const QString note = FBeepTonePanel->FrequencyToNote(frequency);
    // A frequency on no key is shown as a number rather than an empty label.
    tone.label->setText(note.isEmpty() ? QStringLiteral("%1Hz").arg(frequency) : note);
}

void T_frmOptions::PlaySoundFile(const QString& fileName) {
    sound_.PlayWave(fileName.toStdString());
}

void T_frmOptions::btnOpenHighClick() {
    OpenSoundFile(ui->edtHighFileName, QStringLiteral("Open High Sound"));
}

void T_frmOptions::btnOpenLowClick() {
    OpenSoundFile(ui->edtLowFileName, QStringLiteral("Open Low Sound"));
}

void T_frmOptions::OpenSoundFile(QLineEdit* edit, const QString& title) {
    dlgOpenSoundFile->setWindowTitle(title);
    dlgOpenSoundFile->selectFile(QString());
    if (dlgOpenSoundFile->exec() != QDialog::Accepted) return;
    const QStringList chosen = dlgOpenSoundFile->selectedFiles();
    if (chosen.isEmpty()) return;
    const QString fileName = chosen.front();
    if (HasLineBreak(fileName)) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("ファイル名に改行が含まれているため、このファイルは"
                                            "設定できません。\n%1")
                                 .arg(fileName));
        return;
    }
    // A newly chosen file is heard once.
    if (fileName != edit->text()) PlaySoundFile(fileName);
    edit->setText(fileName);
}

void T_frmOptions::btnPlayHighClick() { PlayEditFile(ui->edtHighFileName); }

void T_frmOptions::btnPlayLowClick() { PlayEditFile(ui->edtLowFileName); }

void T_frmOptions::PlayEditFile(const QLineEdit* edit) {
    if (!IsBlank(edit->text().toStdString())) PlaySoundFile(edit->text());
}

void T_frmOptions::btnBeepClick(QPushButton* sender) {
    if (sender == ui->btnHighBeep) {
        PickBeepTone(highTone_);
    } else if (sender == ui->btnLowBeep) {
        PickBeepTone(lowTone_);
    }
}

void T_frmOptions::PickBeepTone(TBeepTone& tone) {
    // A frequency on no key starts the picker with nothing selected.
    FBeepTonePanel->SelectNote(FBeepTonePanel->FrequencyToNote(tone.frequency));
    FBeepTonePanel->exec();
    if (!FBeepTonePanel->Accepted()) return;
    const QString note = FBeepTonePanel->GetSelectedNote();
    const int frequency = FBeepTonePanel->NoteToFrequency(note);
    // OK without a note picked keeps the frequency there was.
    if (frequency > 0) {
        tone.frequency = frequency;
        tone.label->setText(note);
    }
}

void T_frmOptions::btnSetAsDefaultClick() {
    try {
        ClickList->SaveSoundSettings(
            ui->edtHighFileName->text().toStdString(), ui->edtLowFileName->text().toStdString(),
            ui->ckbSilent->isChecked(), highTone_.frequency, lowTone_.frequency,
            ui->ckbSystemBeep->isChecked());
    } catch (const std::exception& error) {
        // The dialog stays open with its values, so the musician can try again.
        TMetronomeApplication::ShowException(error.what());
    }
}

void T_frmOptions::btnLoadDefaultClick() {
    // Plays both wave files, a quarter second apart, so the musician hears what was loaded.
    ClickList->LoadSoundSettings();
    FillFromEngine();
}

void T_frmOptions::btnDiscardChangesClick() {
    ShowWorkingCopy(FInitialHighFileName, FInitialLowFileName, FInitialSilent,
                    FInitialSystemBeep, FInitialHighFreq, FInitialLowFreq);
}

void T_frmOptions::btnApplyClick() {
    ClickList->HighWave = ui->edtHighFileName->text().toStdString();
    ClickList->LowWave = ui->edtLowFileName->text().toStdString();
    ClickList->Silent = ui->ckbSilent->isChecked();
    ClickList->SystemBeep = ui->ckbSystemBeep->isChecked();
    ClickList->HighFreq = highTone_.frequency;
    ClickList->LowFreq = lowTone_.frequency;
    accept();
}

void T_frmOptions::btnCancelClick() { reject(); }
