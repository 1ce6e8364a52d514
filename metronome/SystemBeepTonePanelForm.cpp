#include "metronome/SystemBeepTonePanelForm.h"

#include "engine/ClickSound.h"
#include "ui_SystemBeepTonePanelForm.h"

T_frmBeepTone::T_frmBeepTone(QWidget* owner, TClickSound& sound)
    : QDialog(owner), ui(std::make_unique<Ui::T_frmBeepTone>()), sound_(sound) {
    ui->setupUi(this);
}

T_frmBeepTone::~T_frmBeepTone() = default;

QString T_frmBeepTone::FrequencyToNote(int) const { return {}; }

int T_frmBeepTone::NoteToFrequency(const QString&) { return 0; }

void T_frmBeepTone::SelectNote(const QString&) {}

QString T_frmBeepTone::GetSelectedNote() const { return {}; }
