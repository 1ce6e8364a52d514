#include "metronome/OptionsForm.h"
T_frmOptions::T_frmOptions(QWidget* owner) : QDialog(owner) {}
