// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyboard tips window: the main window's keys at a glance, so the metronome can be driven
// from the keyboard alone. Modeless and created once; closing only hides it, so its scroll
// position and its stay-on-top choice are there again at the next show. GUI thread.
#include <QWidget>
#include <memory>

class QCloseEvent;

namespace Ui {
class T_frmKbdHint;
}

class T_frmKbdHint : public QWidget {
    Q_OBJECT

  public:
    explicit T_frmKbdHint(QWidget* owner);
    ~T_frmKbdHint() override;

  private:
    void ckbStayOnTopClick();
    void btnCloseClick();

    std::unique_ptr<Ui::T_frmKbdHint> ui;
};
