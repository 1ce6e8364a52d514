#include "metronome/KbdHintForm.h"
T_frmKbdHint::T_frmKbdHint(QWidget* owner) : QWidget(owner) {}
