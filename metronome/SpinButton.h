// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Two small arrow buttons, one above the other, that step a value up or down; the control
// itself takes the keyboard focus as one piece. GUI thread.
#include <QWidget>

class QToolButton;

class TSpinButton : public QWidget {
    Q_OBJECT

  public:
    explicit TSpinButton(QWidget* parent = nullptr);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

  signals:
    // An arrow was clicked: index 1 for the up arrow, 0 for the down arrow.
    void ButtonClick(int index);

  private:
    QToolButton* up_;
    QToolButton* down_;
};
