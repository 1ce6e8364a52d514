// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/KbdHintForm.h"

#include <QFont>

#include "common/Colors.h"
#include "common/GothicFont.h"
#include "ui_KbdHintForm.h"

T_frmKbdHint::T_frmKbdHint(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::T_frmKbdHint>()) {
    ui->setupUi(this);
    // setupUi sets the window's flags from the layout; only a title, no close box: "Close"
    // hides the window and keeps it.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Left open, it must not keep the program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(TahomaFont(12));
    QPalette tips = ui->memTips->palette();
    tips.setColor(QPalette::Base, ColorToQColor(clBtnFace));
    ui->memTips->setPalette(tips);
    connect(ui->ckbStayOnTop, &QCheckBox::clicked, this, &T_frmKbdHint::ckbStayOnTopClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &T_frmKbdHint::btnCloseClick);
}

T_frmKbdHint::~T_frmKbdHint() = default;

void T_frmKbdHint::ckbStayOnTopClick() {
    // Changing a window's flags hides it; it comes back where it was.
    const bool visible = isVisible();
    const QPoint where = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, ui->ckbStayOnTop->isChecked());
    if (visible) {
        move(where);
        show();
    }
}

void T_frmKbdHint::btnCloseClick() { hide(); }
